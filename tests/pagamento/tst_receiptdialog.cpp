#include "../devices/ImpressoraFalsa.h"
#include "../ui/UiTeste.h"
#include "ApoioRecibo.h"
#include "FiscalTeste.h"

#include "app/Relogio.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/pagamento/ReceiptDialog.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtTest>

namespace {

const int kOperador = 7;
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
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                r << it.fragment().charFormat().toImageFormat().name();
    return r;
}

// A port where nothing listens.
quint16 portaFechada()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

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
    AppFiscal::carregar(&m_t->db());
    Relogio::definir(nullptr);
}

void TstReceiptDialog::cleanup()
{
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
    const QString perigoso = "<img src=x> & <b>";
    const QList<ItemComanda> itens{linhaRecibo(0, perigoso, 3.10, 2, 23), linhaRecibo(0, "Água", 1.00, 1, 6),
                                   linhaRecibo(0, "Pão", 0.45, 4, 13)};

    // Registered yesterday just before midnight, printed now.
    g_relogio = QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 58));
    Relogio::definir(relogioTeste);
    const ResultadoVenda r = db.registarVendaReal(0, itens, {Parcela{"cash", 9.0, 10.0}}, kOperador, {}, {}, {}, {},
                                                  {}, {}, "FR");
    Relogio::definir(nullptr);
    QVERIFY2(r.ok, qPrintable(r.erro));

    // The QR text recomputed from the stored document alone.
    QList<ItemComanda> guardadas;
    QString nome, erro;
    const ResultadoVenda guardado = db.prepararReimpressao(int(r.doc_id), guardadas, nome, erro, true);
    QVERIFY2(guardado.ok, qPrintable(erro));
    const QString esperado = FiscalManager::textoQrCode(
        guardado, FiscalManager::resumoIva(guardadas),
        QDate::fromString(guardado.d_doc, "yyyy-MM-dd").toString("yyyyMMdd"));
    QVERIFY(esperado.contains("*F:" + g_relogio.date().toString("yyyyMMdd") + "*"));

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
    QVERIFY(dlg.impressaoDireta());
    dlg.imprimir();
    QVERIFY(falsa.esperar(1));
    const QByteArray b = falsa.recebidos().constFirst();
    QCOMPARE(b, dlg.textoEscPos());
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
    QVERIFY(texto.contains("IVA 13%  Base:"));
}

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
    QTest::newRow("sem impressora por defeito") << "" << false << "1" << "0" << true << "aviso";
    QTest::newRow("valor com espaco nao conta") << "fisica" << false << " 1" << "0" << false << "dialogo";
    QTest::newRow("primeira sem destino") << "fisica" << true << "1" << "0" << true << "bytes";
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
    EscolhaImpressora::definir([&](QPrinter &p, QWidget *, const QString &) {
        ++escolhas;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return aceitar;
    });
    CaixasVistas vistas;
    {
        QuandoModal<QMessageBox> caixa(responderCaixa(&vistas), QuandoModal<QMessageBox>::Sempre);
        dlg.imprimir(); // a cancelled choice prints nothing
        aceitar = true;
        dlg.imprimir();
    }
    if (resultado == "dialogo") {
        QCOMPARE(escolhas, 2);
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

void TstReceiptDialog::impressoraMorta()
{
    BdTeste &t = *m_t;
    const QString destino = QStringLiteral("127.0.0.1:%1").arg(portaFechada());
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
    QVERIFY(!dlg.impressaoDireta());
    QVERIFY(dlg.html().contains("2ª VIA (Nº 1)"));
}

QTEST_MAIN(TstReceiptDialog)
#include "tst_receiptdialog.moc"
