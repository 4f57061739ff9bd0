/*
 * Checks what the receipt dialog shows and prints: the page, the QR code, the receipt-printer
 * bytes, the way to the printer, and second copies. A sale, made by hand or registered in a fresh
 * test database, goes to ReceiptDialog, and the outcome is read back from its accessors, a fake
 * network printer, a PDF or the message boxes seen. The tests that register sales first set up the
 * series, the company and an open cash session. The clock and the printer choice are replaced
 * through static functions, so cleanup puts them back after each test.
 */
#include "../devices/ImpressoraFalsa.h"
#include "RedeTeste.h"
#include "../ui/UiTeste.h"
#include "ApoioRecibo.h"
#include "FiscalTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/pagamento/ReceiptDialog.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtTest>

namespace {

// Matches the literal id 7 of the user row and of the open account inserted in
// segundaViaComoOriginal; change them together.
const int kOperador = 7;
// Relogio::definir gets a plain function, which can capture nothing, so the time it returns is
// kept here. Set it before installing relogioTeste.
QDateTime g_relogio;
QDateTime relogioTeste()
{
    return g_relogio;
}

// Adds a printer row; an empty tipo leaves the column default.
bool impressora(BdTeste &t, int id, const QString &tipo, const QString &destino, bool porDefeito, bool ativo = true)
{
    QSqlQuery q(t.db().ligacao());
    VERIFICAR_OU_DEVOLVER(q.prepare("INSERT INTO impressoras (id, nome, tipo, destino, ordem, ativo, por_defeito) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                          false);
    q.addBindValue(id);
    q.addBindValue(QStringLiteral("P%1").arg(id));
    q.addBindValue(tipo);
    q.addBindValue(destino);
    // The id serves as ordem too, so a printer with a lower id comes first: in caminhos, printer 2
    // is met before printer 3.
    q.addBindValue(id);
    q.addBindValue(ativo ? 1 : 0);
    q.addBindValue(porDefeito ? 1 : 0);
    VERIFICAR_OU_DEVOLVER(q.exec(), false);
    return true;
}

// Image names the document of a text view shows.
QStringList imagens(QTextDocument *doc)
{
    QStringList r;
    // A document is made of blocks and these of fragments. An image is a fragment whose character
    // format is an image format, named after its source.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                r << it.fragment().charFormat().toImageFormat().name();
    return r;
}

// A result built by hand and registered nowhere: one cash payment of 1.00, tendered exactly, with
// no date or time set. Tests pair it with a single line of 1.00.
ResultadoVenda vendaSimples()
{
    ResultadoVenda v;
    v.ok = true;
    v.doc_type = QStringLiteral("FR");
    v.doc_serie = QStringLiteral("FR26A1");
    v.numero = 3;
    v.total = 1.0;
    v.adq_nif = QStringLiteral("999999990");
    v.pagamentos = {Parcela{QStringLiteral("cash"), 1.0, 1.0}};
    return v;
}

// The receipt page one element a line.
QStringList linhasHtml(const QString &html)
{
    // Breaks wherever two tags touch, while text stays with its tags. Comparing lists makes a
    // failed QCOMPARE report the first differing element instead of two whole pages.
    return QString(html).replace(QStringLiteral("><"), QStringLiteral(">\n<")).split(QLatin1Char('\n'));
}

// What the original printed that the document does not store, taken out as
// its copy must leave it out: the change line (its text, not the printer
// commands before it) when the cash tendered was not kept.
QString semOQueNaoGuarda(QString impresso, const QString &troco, bool trocoGuardado)
{
    // The pattern comes from the caller, as the change line differs between printer text and page.
    // When the cash was stored the text returns untouched, so the copy must show the change as
    // well.
    if (!trocoGuardado)
        impresso.remove(QRegularExpression(troco));
    return impresso;
}

} // namespace

class TstReceiptDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void vendaRegistada();
    void caminhos_data();
    void caminhos();
    void impressoraMorta();
    void segundaViaUsaDataDoDocumento();
    void segundaViaComoOriginal_data();
    void segundaViaComoOriginal();

private:
    std::unique_ptr<ChaveTeste> m_chave;
    std::unique_ptr<BdTeste> m_t;
    QTemporaryDir m_pdfs;
};

void TstReceiptDialog::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    QVERIFY(m_pdfs.isValid());
}

void TstReceiptDialog::cleanupTestCase()
{
    m_chave.reset();
}

void TstReceiptDialog::init()
{
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    // Each test has its own database, so the fiscal setup is loaded from the new one. Tests that
    // add company rows afterwards repeat the call.
    AppFiscal::carregar(&m_t->db());
    Relogio::definir(nullptr);
}

void TstReceiptDialog::cleanup()
{
    // Removes the function caminhos installs, which refers to that test's local variables. cleanup
    // also runs after a failed check, so the function cannot outlive them into the next test.
    EscolhaImpressora::definir({});
    Relogio::definir(nullptr);
    m_t.reset();
}

void TstReceiptDialog::vendaRegistada()
{
    BdTeste &t = *m_t;
    DatabaseManager &db = t.db();
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t, kOperador));
    QVERIFY(db.configSet("loja_nome", "Café <Central>"));
    AppFiscal::carregar(&db);
    // Markup in an article name must appear on the page as text. If it were read as HTML, imagens
    // would list a second image named x.
    const QString perigoso = "<img src=x> & <b>";
    // 2 x 3.10 + 1 x 1.00 + 4 x 0.45 = 9.00, the amount of the cash payment below, for which 10.00
    // is tendered. Each line has its own VAT rate.
    const QList<ItemComanda> itens{linhaRecibo(0, perigoso, 3.10, 2, taxaIva("normal")),
                                   linhaRecibo(0, "Água", 1.00, 1, taxaIva("reduzida")),
                                   linhaRecibo(0, "Pão", 0.45, 4, taxaIva("intermedia"))};

    // Registered yesterday just before midnight, printed now.
    g_relogio = QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 58));
    // Only the registration sees this time. The dialog is built after the clock is put back, so
    // yesterday's date on the receipt can come only from the document.
    Relogio::definir(relogioTeste);
    const ResultadoVenda r = db.registarVendaReal({}, itens, {Parcela{"cash", 9.0, 10.0}}, kOperador, {}, {}, "FR");
    Relogio::definir(nullptr);
    QVERIFY2(r.ok, qPrintable(r.erro));

    // The QR text recomputed from the stored document alone.
    QList<ItemComanda> guardadas;
    QString nome, erro;
    // The last argument, true, asks for the document as a first print; segundaViaComoOriginal
    // passes false to get a numbered copy.
    const ResultadoVenda guardado = db.prepararReimpressao(int(r.doc_id), guardadas, nome, erro, true);
    QVERIFY2(guardado.ok, qPrintable(erro));
    // d_doc is stored as yyyy-MM-dd, while the QR text needs the date without dashes: 2026-03-05
    // becomes 20260305.
    const QString esperado = FiscalManager::textoQrCode(
        guardado, FiscalManager::resumoIva(guardadas),
        QDate::fromString(guardado.d_doc, "yyyy-MM-dd").toString("yyyyMMdd"));
    QVERIFY(esperado.contains("*F:" + g_relogio.date().toString("yyyyMMdd") + "*"));

    // Built from the lines as sold, not from the stored ones, so equal QR texts show that storing
    // lost nothing the code depends on.
    ReceiptDialog dlg(&db, "Salão 1", "Ana", itens, r);
    QCOMPARE(dlg.dados().dataDoc, g_relogio.date().toString("dd/MM/yyyy"));
    QCOMPARE(dlg.dados().horaDoc, QStringLiteral("23:59:58"));
    QCOMPARE(dlg.dados().textoQr, esperado);

    // The QR image decodes back to that text.
    QVERIFY(!dlg.imagemQr().isNull());
    const QString png = m_pdfs.filePath("qr.png");
    QVERIFY(dlg.imagemQr().save(png));
    QProcess zbar;
    zbar.start("zbarimg", {"--raw", "-q", png});
    QVERIFY2(zbar.waitForFinished(30000), "zbarimg (zbar-tools) must be installed");
    QCOMPARE(zbar.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), esperado);

    // The page shows the designation as text and loads only the QR image.
    auto *browser = dlg.findChild<QTextBrowser *>("receiptBrowser");
    QVERIFY(browser);
    QVERIFY(browser->toPlainText().contains(perigoso));
    QVERIFY(browser->toPlainText().contains("Café <Central>"));
    QCOMPARE(imagens(browser->document()), QStringList{"qr"});

    // Direct printing: the bytes reach the default printer, and nothing is shown.
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    QVERIFY(t.exec("DELETE FROM impressoras"));
    QVERIFY(impressora(t, 1, "fisica", falsa.destino(), true));
    QVERIFY(db.configSet("receipt_impressao_direta", "1"));
    QVERIFY(db.configSet("receipt_mostrar_previsualizacao", "0"));
    // The dialog already existed when the printer and the settings were written, so
    // impressaoDireta and imprimir must read them at the time of the call.
    QVERIFY(dlg.impressaoDireta());
    dlg.imprimir();
    QVERIFY(falsa.esperar(1));
    const QByteArray b = falsa.recebidos().constFirst();
    QCOMPARE(b, dlg.textoEscPos());
    // Printer commands come first, then the shop name with é reduced to e. The angle brackets
    // stay, as printer text is not HTML.
    QVERIFY(b.startsWith(QByteArray::fromHex("1b401b61011d21111b4501") + "Cafe <Central>\n"));
    QVERIFY(b.endsWith(QByteArray::fromHex("0a0a0a1d5600")));
    const TalaoLido lido = lerTalao(b);
    QVERIFY(lido.lengthOk);
    QCOMPARE(lido.qrBlocos, 1);
    QCOMPARE(QString::fromUtf8(lido.qrDados), esperado);
    const QString texto = QString::fromLatin1(lido.texto);
    QCOMPARE(PrinterManager::normalizarTexto(texto), texto);
    for (const QString &l : lido.linhas())
        QVERIFY2(l.size() <= 42, qPrintable(l));
    QVERIFY(texto.contains("2x " + perigoso + "\n"));
    QVERIFY(texto.contains("IVA " + QString::number(taxaIva("intermedia")).replace('.', ',') + "%  Base:"));
}

// Each row sets a default printer and two settings, then gives the expected impressaoDireta and
// the path imprimir takes. The two can differ: impressaoDireta also needs the preview switched
// off, while bytes are sent with the preview on or off.
void TstReceiptDialog::caminhos_data()
{
    QTest::addColumn<QString>("porDefeito"); // type of the default printer; empty: none
    QTest::addColumn<bool>("destinoVazioAntes"); // a default printer without destination comes first
    QTest::addColumn<QString>("direta");
    QTest::addColumn<QString>("previsualizar"); // "-": not set
    QTest::addColumn<bool>("impressaoDireta");
    QTest::addColumn<QString>("resultado"); // "bytes", "dialogo" or "aviso"

    QTest::newRow("definicoes de origem") << "fisica" << false << "-" << "-" << false << "dialogo";
    QTest::newRow("ecra por defeito") << "ecra" << false << "1" << "0" << false << "dialogo";
    QTest::newRow("direta com pre-visualizacao") << "fisica" << false << "1" << "1" << false << "bytes";
    QTest::newRow("direta sem pre-visualizacao") << "fisica" << false << "1" << "0" << true << "bytes";
    // impressaoDireta stays true without a default printer; the lack shows only as a warning when
    // printing.
    QTest::newRow("sem impressora por defeito") << "" << false << "1" << "0" << true << "aviso";
    // The value is compared untrimmed, so a leading space leaves direct printing off.
    QTest::newRow("valor com espaco nao conta") << "fisica" << false << " 1" << "0" << false << "dialogo";
    QTest::newRow("primeira sem destino") << "fisica" << true << "1" << "0" << true << "bytes";
    // The first default's type counts even with a blank destination: ecra leads to the printer
    // choice although printer 3, a physical default, follows.
    QTest::newRow("primeira sem destino e ecra") << "ecra" << true << "1" << "0" << false << "dialogo";
}

void TstReceiptDialog::caminhos()
{
    QFETCH(QString, porDefeito);
    QFETCH(bool, destinoVazioAntes);
    QFETCH(QString, direta);
    QFETCH(QString, previsualizar);
    QFETCH(bool, impressaoDireta);
    QFETCH(QString, resultado);
    BdTeste &t = *m_t;
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    QVERIFY(t.exec("DELETE FROM impressoras"));
    QVERIFY(impressora(t, 1, "fisica", "127.0.0.1:1", false)); // active, not default
    // Two spaces stand for no destination, so a check for an empty string would not be enough.
    if (destinoVazioAntes)
        QVERIFY(impressora(t, 2, porDefeito, "  ", true));
    if (!porDefeito.isEmpty())
        QVERIFY(impressora(t, 3, destinoVazioAntes ? "fisica" : porDefeito, falsa.destino(), true));
    QVERIFY(impressora(t, 4, "fisica", "127.0.0.1:2", true, false)); // default, inactive
    if (direta != "-")
        QVERIFY(t.db().configSet("receipt_impressao_direta", direta));
    if (previsualizar != "-")
        QVERIFY(t.db().configSet("receipt_mostrar_previsualizacao", previsualizar));

    ReceiptDialog dlg(&t.db(), "Mesa 1", "Ana", {linhaRecibo(1, "Bica", 1.0)}, vendaSimples());
    QCOMPARE(dlg.impressaoDireta(), impressaoDireta);
    QCOMPARE(impressoraPorDefeitoEcra(&t.db()), porDefeito == "ecra");

    int escolhas = 0;
    bool aceitar = false;
    const QString pdf = m_pdfs.filePath(QString(QTest::currentDataTag()).replace(' ', '_') + ".pdf");
    // Stands in for the printer choice: counts the calls, sends the page to a PDF and answers as
    // aceitar says at that moment.
    EscolhaImpressora::definir([&](QPrinter &p, QWidget *, const QString &) {
        ++escolhas;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return aceitar;
    });
    CaixasVistas vistas;
    {
        // Sempre keeps the handler for more boxes after the first, as the warning case shows one
        // on each imprimir. The braces remove it before the results are checked.
        QuandoModal<QMessageBox> caixa(responderCaixa(&vistas), QuandoModal<QMessageBox>::Sempre);
        dlg.imprimir(); // a cancelled choice prints nothing
        aceitar = true;
        dlg.imprimir();
    }
    if (resultado == "dialogo") {
        QCOMPARE(escolhas, 2);
        // QFile::size is 0 for a missing file, so this checks both that the accepted call wrote
        // the PDF and that it has content.
        QVERIFY(QFile(pdf).size() > 1000);
        QVERIFY(vistas.textos.isEmpty());
    } else if (resultado == "bytes") {
        QCOMPARE(escolhas, 0);
        QVERIFY(falsa.esperar(2));
        QCOMPARE(falsa.recebidos().constFirst(), dlg.textoEscPos());
        QVERIFY(vistas.textos.isEmpty());
    } else {
        QCOMPARE(escolhas, 0);
        QCOMPARE(vistas.textos, QStringList(2, I18n::t("receipt.erro_sem_impressora_defeito")));
        QCOMPARE(vistas.titulos.value(0), I18n::t("receipt.titulo"));
        QVERIFY(falsa.recebidos().isEmpty());
    }
}

// Takes the expected text from a direct send to the same dead port, so the test does not depend on
// how the system words a refused connection.
void TstReceiptDialog::impressoraMorta()
{
    BdTeste &t = *m_t;
    const QString destino = QStringLiteral("127.0.0.1:%1").arg(portaLivre());
    QVERIFY(t.exec("DELETE FROM impressoras"));
    QVERIFY(impressora(t, 1, "fisica", destino, true));
    QVERIFY(t.db().configSet("receipt_impressao_direta", "1"));
    QVERIFY(t.db().configSet("receipt_mostrar_previsualizacao", "0"));
    QString esperado;
    QVERIFY(!PrinterManager::enviar(destino, "x", &esperado));
    QVERIFY(!esperado.isEmpty());

    ReceiptDialog dlg(&t.db(), "Mesa 1", "Ana", {linhaRecibo(1, "Bica", 1.0)}, vendaSimples());
    CaixasVistas vistas;
    {
        QuandoModal<QMessageBox> caixa(responderCaixa(&vistas));
        dlg.imprimir();
    }
    QCOMPARE(vistas.textos, QStringList{esperado});
}

// A copy must carry the document's own date and time, not those of printing. The dialog gets no
// database here, so it must work from the result alone.
void TstReceiptDialog::segundaViaUsaDataDoDocumento()
{
    ResultadoVenda v = vendaSimples();
    v.segunda_via = true;
    v.n_via = 1;
    v.d_doc = "2026-03-05";
    v.h_doc = "10:11:12";
    v.nr_cert = 0;
    ReceiptDialog dlg(nullptr, "Mesa 1", QString(), {linhaRecibo(1, "Bica", 1.0)}, v);
    QCOMPARE(dlg.dados().dataDoc, QStringLiteral("05/03/2026"));
    QCOMPARE(dlg.dados().horaDoc, QStringLiteral("10:11:12"));
    QVERIFY(dlg.dados().textoQr.contains("*F:20260305*"));
    QVERIFY(dlg.dados().modoTeste);
    // Without a database there are no printer settings to read, and the answer is false.
    QVERIFY(!dlg.impressaoDireta());
    QVERIFY(dlg.html().contains("2ª VIA (Nº 1)"));
}

void TstReceiptDialog::segundaViaComoOriginal_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<bool>("mesaGuardada");
    QTest::addColumn<bool>("trocoGuardado");
    QTest::addColumn<QStringList>("impresso"); // in the original's receipt-printer text, so in its copy
    // The discount is taken on 18.90 x 0.375 = 7.0875: 10 % is 0.70875, printed as 0,71. Two
    // separate lines of one Bica print as a single 2x line.
    QTest::newRow("FR de uma consulta de mesa")
        << "consulta" << true << true
        << QStringList{"Mesa: Salao 1 - Rui Almeida", "Origem: CM ", "2x Bica", "Desconto 10%  -EUR0,71",
                       "Troco: EUR", "Numerario: EUR", "Isento de IVA:", "ATCUD: "};
    // The consultation of a counter sale stores the counter's caption, no table.
    QTest::newRow("FR de uma consulta ao balcao") << "consulta balcao" << false << true
                                                  << QStringList{"Origem: CM ", "\nRui Almeida\n"};
    QTest::newRow("FT com cliente") << "ft" << false << true
                                    << QStringList{"Nome: Restaurante O Pescador, Lda", "NIF: 501234567",
                                                   "Morada: Rua do Cais 4", "A CREDITO - Vencimento: "};
    QTest::newRow("nota de credito") << "nc" << false << true
                                     << QStringList{"Nota de Credito NC ", "Ref.: Fatura-Recibo FR ",
                                                    "Motivo: Devolucao de artigos", "Devolvido - Multibanco: EUR"};
    // A counter sale names no table: the operator alone.
    QTest::newRow("venda ao balcao") << "balcao" << false << true
                                     << QStringList{"\nRui Almeida\n", "Multibanco: EUR5,00", "Numerario: EUR",
                                                    "Troco: EUR"};
    QTest::newRow("troco nao guardado") << "sem troco" << false << false << QStringList{"Troco: EUR"};
}

// Documents issued by the product's own writers, printed as their screens
// print them, then printed again as second copies: every line of the copy is
// the original's, apart from the banner and from what was never stored.
void TstReceiptDialog::segundaViaComoOriginal()
{
    QFETCH(QString, caso);
    QFETCH(bool, mesaGuardada);
    QFETCH(bool, trocoGuardado);
    QFETCH(QStringList, impresso);
    BdTeste &t = *m_t;
    DatabaseManager &db = t.db();
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES (7, 'Rui Almeida', '', 1, 1)"));
    QVERIFY(abrirCaixaTeste(t, kOperador));
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, uid, iva_isencao) VALUES "
                   "(41, 'K2', 'Bica', 0.80, 'k2', NULL), (42, 'Q1', 'Queijo da Serra', 18.90, 'q1', NULL), "
                   "(43, 'A1', 'Água das Pedras', 1.20, 'a1', 'M07')"));
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) VALUES "
                   "('501234567', 'Restaurante O Pescador, Lda', 'Rua do Cais 4', '4450-001', 'Matosinhos')"));
    AppFiscal::carregar(&db);
    // Two lines of one article, a weighed line with a 10 % discount, an exempt line.
    const QList<ItemComanda> itens{linhaRecibo(41, "Bica", 0.80),
                                   linhaRecibo(42, "Queijo da Serra", 18.90, 0.375, taxaIva("reduzida"), 10),
                                   linhaRecibo(41, "Bica", 0.80), linhaRecibo(43, "Água das Pedras", 1.20, 2, 0)};
    // 0.80 + 0.80 + 2.40 and the cheese at 7.09 - 0.71 = 6.38 come to about 10.38. Payments are
    // derived from this total so that they cover the document.
    const double total = FiscalManager::totaisDocumento(itens).total;
    const QString operador = QStringLiteral("Rui Almeida");

    // The original, as the screen that issued it printed it.
    ResultadoVenda original;
    QList<ItemComanda> linhasOriginal = itens;
    QString mesa; // a counter sale's screen names no table
    QString operadorOriginal = operador;
    if (caso == "consulta") {
        mesa = QStringLiteral("Salão 1");
        QVERIFY(t.exec(QStringLiteral("INSERT INTO contas_abertas (mesa_id, operador_id, total) VALUES (1, 7, %1)")
                           .arg(total)));
        const int conta = t.valor("SELECT MAX(id) FROM contas_abertas").toInt();
        const ResultadoVenda cm = db.registarConsulta(itens, 1, mesa, kOperador, conta);
        QVERIFY2(cm.ok, qPrintable(cm.erro));
        original = db.registarVendaReal(ContaLida{conta}, itens, {Parcela{"cash", total, 50.0}}, kOperador,
                                        {int(cm.doc_id)}, {}, "FR");
    } else if (caso == "consulta balcao") {
        // No table and no account, only the caption Balcão. mesa stays empty, so the copy must not
        // turn that caption into a table.
        const ResultadoVenda cm = db.registarConsulta(itens, 0, QStringLiteral("Balcão"), kOperador, 0);
        QVERIFY2(cm.ok, qPrintable(cm.erro));
        original = db.registarVendaReal({}, itens, {Parcela{"cash", total, 50.0}}, kOperador, {int(cm.doc_id)}, {},
                                        "FR");
    } else if (caso == "ft") {
        original = db.registarVendaReal({}, itens, {}, kOperador, {},
                                        Adquirente{"501234567", "Restaurante O Pescador, Lda", "Rua do Cais 4", "4450-001", "Matosinhos"},
                                        "FT");
    } else if (caso == "balcao") {
        original = db.registarVendaReal({}, itens, {Parcela{"mb", 5.0, 5.0}, Parcela{"cash", total - 5.0, 20.0}},
                                        kOperador, {}, {}, "FS");
    } else {
        original = db.registarVendaReal({}, itens, {Parcela{caso == "nc" ? "mb" : "cash", total, 20.0}}, kOperador, {},
                                        {}, "FR");
    }
    QVERIFY2(original.ok, qPrintable(original.erro));
    if (caso == "nc") {
        // The credit note's first print is the management screen's.
        const ResultadoNotaCredito nc = db.emitirNotaCredito(int(original.doc_id), "devolucao", QString(), kOperador);
        QVERIFY2(nc.ok, qPrintable(nc.erro));
        QString erro;
        // Replaces the result, lines, table and operator with those of the credit note, so the
        // rest of the test treats it as the original.
        original = db.prepararReimpressao(int(nc.nc_id), linhasOriginal, mesa, erro, true, &operadorOriginal);
        QVERIFY2(original.ok, qPrintable(erro));
        QCOMPARE(operadorOriginal, operador);
    }
    // Only the stored row loses the amount; the result in memory keeps it, and the original still
    // prints the change.
    if (caso == "sem troco")
        QVERIFY(t.exec(QStringLiteral("UPDATE docs SET recebido = NULL WHERE id = %1").arg(original.doc_id)));
    const ReceiptDialog antes(&db, mesa, operadorOriginal, linhasOriginal, original);

    // The copy, as the management screen prints it.
    QList<ItemComanda> linhasCopia;
    QString mesaCopia, operadorCopia, erro;
    const ResultadoVenda copia =
        db.prepararReimpressao(int(original.doc_id), linhasCopia, mesaCopia, erro, false, &operadorCopia);
    QVERIFY2(copia.ok, qPrintable(erro));
    QCOMPARE(mesaCopia, mesa);
    QCOMPARE(operadorCopia, operador);
    const ReceiptDialog depois(&db, mesaCopia, operadorCopia, linhasCopia, copia);
    QCOMPARE(depois.dados().textoQr, antes.dados().textoQr);

    const QByteArray talao = antes.textoEscPos();
    const QString texto = QString::fromLatin1(lerTalao(talao).texto);
    for (const QString &i : impresso)
        QVERIFY2(texto.contains(i), qPrintable(i + " not in\n" + texto));
    // Never an empty "Mesa:" label: the table where stored, else the operator alone.
    QCOMPARE(texto.contains("Mesa:"), mesaGuardada);
    QVERIFY2(texto.contains(mesaGuardada ? "Mesa: Salao 1 - Rui Almeida\n" : "\nRui Almeida\n"), qPrintable(texto));
    const QByteArray faixa = QByteArray::fromHex("1b61011b4501") + "== 2a VIA (No 1) ==\n" + QByteArray::fromHex("1b4500");
    QByteArray talaoCopia = depois.textoEscPos();
    QVERIFY(talaoCopia.startsWith(QByteArray::fromHex("1b40") + faixa));
    // Cuts the banner out after the two leading bytes, leaving what must equal the original.
    talaoCopia.remove(2, faixa.size());
    // Latin-1 maps each byte to one character, so this compares printer commands as well as text.
    // The pattern takes the change line with its leading spaces and line break, and leaves any
    // command that stands before those spaces.
    QCOMPARE(QString::fromLatin1(talaoCopia).split('\n'),
             semOQueNaoGuarda(QString::fromLatin1(talao), QStringLiteral(" *Troco: [^\n]*\n"), trocoGuardado).split('\n'));

    const QString faixaHtml = QStringLiteral("<div class=\"center bold\" style=\"border:2px solid #111;padding:4px;"
                                             "margin-bottom:8px;letter-spacing:2px;font-size:14px;\">2ª VIA (Nº 1)</div>");
    QString html = depois.html();
    // Counted before removal, as remove takes out all occurrences and would hide a repeated
    // banner.
    QCOMPARE(html.count(faixaHtml), 1);
    html.remove(faixaHtml);
    QCOMPARE(linhasHtml(html),
             linhasHtml(semOQueNaoGuarda(antes.html(), QStringLiteral("<div[^>]*>Troco: [^<]*</div>"), trocoGuardado)));
    QCOMPARE(html.contains("Mesa:"), mesaGuardada);
}

// QTEST_MAIN creates the QApplication that dialogs and message boxes need. The moc file is
// included because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstReceiptDialog)
#include "tst_receiptdialog.moc"
