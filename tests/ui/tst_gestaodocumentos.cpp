/*
 * Drives a real GestaoWidget over a test database built afresh for each test, and reads the result
 * back from the widget's table, the message boxes and the database itself. A test first issues
 * documents through the sale and credit note code, then calls atualizarDocumentos so the list
 * holds them, then selects a row and clicks a button found by its object name. Modal windows would
 * hold up the click, so the objects that answer and record them are created beforehand and must
 * live until it returns. The signing key lasts for the whole run, while database and widget are
 * dropped after each test.
 */
#include "FiscalTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"
#include "../devices/ImpressoraFalsa.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/pagamento/ReceiptDialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// The documents tab on documents issued by the real code: states and
// colours, the detail, second copies and the credit note with its checks.
class TstGestaoDocumentos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void estados();
    void detalhe();
    void segundasVias_data();
    void segundasVias();
    void notaCredito();
    void recusasAntesDoDialogo_data();
    void recusasAntesDoDialogo();
    void clienteEPagamento_data();
    void clienteEPagamento();
    void semLinhaSelecionada();

private:
    // Created once in initTestCase and deleted in cleanupTestCase, so the documents of all tests
    // are issued under one key and notaCredito can check a signature with it.
    ChaveTeste *m_chave = nullptr;
    // Declared before the widget, which is given a pointer to this database: members are destroyed
    // in reverse order, so the widget goes first even without cleanup.
    std::unique_ptr<BdTeste> m_bd;
    std::unique_ptr<GestaoWidget> m_g;
    // Without itens the sale is one line worth valor. With itens, valor is still the amount paid,
    // so the caller must pass their total: detalhe sells 0.4 at 10.00 and 2 at 1.50 and passes
    // 7.0.
    ResultadoVenda vender(double valor, const QString &cliente = QString(), const QString &tipo = QStringLiteral("FR"),
                          const QList<ItemComanda> &itens = {});
    QTableWidget *tabela() { return m_g->findChild<QTableWidget *>("tabelaDocumentos"); }
    int linhaDe(const QString &ref);
    void selecionar(const QString &ref);
    // Builds the reference as the list shows it, which makes it the key for linhaDe: type FR,
    // series X and number 3 give "FR X/3".
    QString ref(const ResultadoVenda &v) { return QStringLiteral("%1 %2/%3").arg(v.doc_type, v.doc_serie).arg(v.numero); }
    // The table name is pasted into the SQL because a bound value cannot stand for a table; pass
    // only literals.
    int contar(const char *tabela) { return m_bd->valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela)).toInt(); }
};

namespace {

// The receipt dialog shown instead of printed: recorded and closed.
struct Recibos {
    int vistos = 0;
    // The lambda holds this, so a Recibos must stay where it was built and outlive the clicks it
    // watches. Rejecting the dialog is what lets the click return, and Sempre keeps the watch on
    // for a second receipt.
    QuandoModal<QDialog> quando{"receiptDialog",
                                [this](QDialog *d) {
                                    ++vistos;
                                    d->reject();
                                },
                                QuandoModal<QDialog>::Sempre};
};

// The dialog must hold a button box with an Ok button; finding it by role spares the tests from
// depending on its translated caption.
QPushButton *botaoOk(QDialog *d)
{
    return d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

} // namespace

void TstGestaoDocumentos::initTestCase()
{
    // The tests open and close windows all the time; by default Qt asks the application to quit
    // once the last one is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // The key comes before the first document is issued, since init and the tests build on it.
    m_chave = new ChaveTeste;
    QVERIFY(m_chave->valida());
}

void TstGestaoDocumentos::cleanupTestCase()
{
    delete m_chave;
}

void TstGestaoDocumentos::init()
{
    // A new database per test is what allows exact counts, such as the six rows in estados or the
    // credit note numbered 1 in notaCredito.
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // Series, company and open till are in place before the widget exists. The "caixa" case of
    // recusasAntesDoDialogo later closes this till to provoke a refusal.
    QVERIFY(registarSeriesTeste(*m_bd, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(*m_bd));
    QVERIFY(abrirCaixaTeste(*m_bd));
    AppFiscal::carregar(&m_bd->db());
    m_g = std::make_unique<GestaoWidget>(&m_bd->db());
    // The same operator id that vender records on its sales; the "permissao" case replaces it with
    // an operator whose role is denied credit notes.
    m_g->definirOperador(1);
    // clienteEPagamento compares a text's width with its column's width, so the window has a fixed
    // size and is really on screen before anything is measured.
    m_g->resize(1366, 700);
    m_g->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_g.get()));
    m_g->mostrarDocumentos();
}

void TstGestaoDocumentos::cleanup()
{
    // The widget works on a pointer to the database, so it is destroyed while the database still
    // exists.
    m_g.reset();
    m_bd.reset();
}

ResultadoVenda TstGestaoDocumentos::vender(double valor, const QString &cliente, const QString &tipo,
                                           const QList<ItemComanda> &itens)
{
    // An empty list becomes the single line "A" at price valor, so lines and payment agree without
    // the caller spelling them out.
    const QList<ItemComanda> linhas = itens.isEmpty() ? QList<ItemComanda>{itemTeste(0, "A", valor)} : itens;
    const QList<Parcela> pagamentos = tipo == QLatin1String("FT") ? QList<Parcela>{} : QList<Parcela>{{"cash", valor, valor}};
    Adquirente comprador;
    comprador.nome = cliente;
    if (tipo == QLatin1String("FT"))
        comprador.nif = QStringLiteral("500100200");
    const ResultadoVenda r = m_bd->db().registarVendaReal({}, linhas, pagamentos, 1, {}, comprador, tipo);
    // QVERIFY returns without a value and so cannot be used in a function that has a result; this
    // check hands back r on failure instead.
    VERIFICAR_OU_DEVOLVER(r.ok, r);
    return r;
}

// Searches column 0 of the table as last filled. A document issued since then gives -1 until
// atualizarDocumentos has run.
int TstGestaoDocumentos::linhaDe(const QString &r)
{
    for (int i = 0; i < tabela()->rowCount(); ++i)
        if (tabela()->item(i, 0)->text() == r)
            return i;
    return -1;
}

void TstGestaoDocumentos::selecionar(const QString &r)
{
    const int i = linhaDe(r);
    // The reference is the failure message, so the log tells which document was missing from the
    // list.
    QVERIFY2(i >= 0, qPrintable(r));
    // Makes the row current, which the buttons need; semLinhaSelecionada does the opposite with
    // cell -1, -1.
    tabela()->setCurrentCell(i, 3);
}

// Sets up one document for each state, plus one that is both credited and cancelled, to pin down
// which of the two the list shows.
void TstGestaoDocumentos::estados()
{
    // Long on purpose: the cell must keep the whole name as its text, however much of it the
    // column has room to show.
    const QString longo = QStringLiteral("Restaurante Marisqueira Oceano Atlântico do Largo da Sé, Lda");
    const ResultadoVenda normal = vender(10.0, longo);
    const ResultadoVenda anulado = vender(20.0);
    const ResultadoVenda creditado = vender(30.0);
    const ResultadoVenda ambos = vender(40.0);
    // The flag is written straight into the table, so the test depends on how the list reads a
    // cancelled document and not on how one gets cancelled.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id IN (%1, %2)").arg(anulado.doc_id).arg(ambos.doc_id)));
    const ResultadoNotaCredito nc1 = m_bd->db().emitirNotaCredito(int(creditado.doc_id), "desconto", QString(), 1);
    QVERIFY2(nc1.ok, qPrintable(nc1.erro));
    // The cancelled document was credited before it was cancelled.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET anulado = 0 WHERE id = %1").arg(ambos.doc_id)));
    // Issued while the flag is lifted, because a cancelled document is refused a credit note, as
    // the "anulado" case of recusasAntesDoDialogo shows.
    const ResultadoNotaCredito nc2 = m_bd->db().emitirNotaCredito(int(ambos.doc_id), "desconto", QString(), 1);
    QVERIFY2(nc2.ok, qPrintable(nc2.erro));
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id = %1").arg(ambos.doc_id)));

    m_g->atualizarDocumentos();
    // Four sales and two credit notes: the notes are documents of the same day and get rows of
    // their own.
    QCOMPARE(tabela()->rowCount(), 6);
    // Newest first.
    QCOMPARE(tabela()->item(0, 0)->text(), nc2.ref);
    // The document that is both credited and cancelled is expected as cancelled, in text and
    // colour, so cancellation outranks the credit. The credit note's own row reads as a normal
    // document.
    const QList<std::tuple<QString, QString, QString>> esperado{
        {ref(normal), I18n::t("gestao.doc_normal"), COR_VERDE},
        {ref(anulado), I18n::t("gestao.doc_anulado"), COR_ANULACAO},
        {ref(creditado), I18n::t("nc.estado_creditado", {{"nc", nc1.ref}}), COR_AMBAR},
        {ref(ambos), I18n::t("gestao.doc_anulado"), COR_ANULACAO},
        {nc1.ref, I18n::t("gestao.doc_normal"), COR_VERDE},
    };
    for (const auto &[r, estado, cor] : esperado) {
        const int i = linhaDe(r);
        QVERIFY2(i >= 0, qPrintable(r));
        QCOMPARE(tabela()->item(i, 6)->text(), estado);
        QCOMPARE(tabela()->item(i, 6)->foreground().color(), QColor(cor));
    }
    const int i = linhaDe(ref(normal));
    // Column 0 carries the database id beside the visible reference; the id identifies the
    // document even where the text would have to be parsed.
    QCOMPARE(tabela()->item(i, 0)->data(Qt::UserRole).toInt(), int(normal.doc_id));
    QCOMPARE(tabela()->item(i, 2)->text(), longo);
    QCOMPARE(tabela()->item(i, 5)->text(), AppFiscal::fmtMoeda(10.0));
    QCOMPARE(tabela()->item(i, 5)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    // Another day: its own documents; the chosen day stays through a refresh.
    auto *data = m_g->findChild<QDateEdit *>("dataDocumentos");
    // Changing the date reloads the list by itself, with no refresh call here. All documents were
    // issued just now, so the day before has none.
    data->setDate(data->date().addDays(-1));
    QCOMPARE(tabela()->rowCount(), 0);
    // A full refresh must not jump back to today; if it did, the six rows would return.
    m_g->atualizarTudo();
    QCOMPARE(tabela()->rowCount(), 0);
}

void TstGestaoDocumentos::detalhe()
{
    // 0.4 at 10.00 makes 4.00 and 2 at 1.50 makes 3.00, hence the 7.0 paid below.
    ItemComanda peso = itemTeste(0, "Q", 10.0, 0.4);
    ItemComanda dois = itemTeste(0, "D", 1.5, 2.0);
    // Markup characters in an item name must come out literally in the table, not as bold text.
    dois.designacao = QStringLiteral("<b>Bica</b> & pão");
    const ResultadoVenda v = vender(7.0, QString(), "FR", {peso, dois});
    m_g->atualizarDocumentos();
    // The action runs while the dialog is open, so the table is checked before it is gone; it has
    // to be registered before the double click.
    Dialogos d({[](QDialog *dlg) {
        auto *t = dlg->findChild<QTableWidget *>("tabelaDetalhe");
        QCOMPARE(t->rowCount(), 2);
        // Quantities use the decimal comma and drop needless zeros: 0.4 reads "0,4" and 2.0 reads
        // "2".
        QCOMPARE(t->item(0, 1)->text(), QStringLiteral("0,4"));
        QCOMPARE(t->item(1, 1)->text(), QStringLiteral("2"));
        QCOMPARE(t->item(1, 0)->text(), QStringLiteral("<b>Bica</b> & pão"));
        QCOMPARE(t->item(1, 2)->text(), AppFiscal::fmtMoeda(1.5));
        // The last column is the line total, 2 times 1.50, next to the unit price.
        QCOMPARE(t->item(1, 3)->text(), AppFiscal::fmtMoeda(3.0));
        dlg->reject();
    }});
    // A double click on any cell opens its row.
    selecionar(ref(v));
    // The signal is emitted directly with the item in column 4, while the current cell is in
    // column 3, so the row and not the cell decides what opens.
    emit tabela()->itemDoubleClicked(tabela()->item(linhaDe(ref(v)), 4));
    // The count proves that the action ran; otherwise its checks could be passed over without a
    // failure.
    QCOMPARE(d.dialogos, 1);
    QVERIFY(d.caixas.textos.isEmpty());
}

void TstGestaoDocumentos::segundasVias_data()
{
    QTest::addColumn<bool>("direta");
    QTest::newRow("impressora") << true;
    QTest::newRow("dialogo") << false;
}

void TstGestaoDocumentos::segundasVias()
{
    QFETCH(bool, direta);
    // Started in both rows of the test: the "dialogo" row needs a listening printer to show that
    // nothing was sent to it.
    ImpressoraFalsa impressora;
    QVERIFY(impressora.iniciar());
    if (direta) {
        // Direct printing is set up here in full: an active default printer, the direct setting on
        // and the preview off. The other row leaves all of this out and expects the receipt
        // dialog.
        QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, destino, ativo, por_defeito) VALUES "
                                          "('Balcão', 'fisica', '%1', 1, 1)").arg(impressora.destino())));
        QVERIFY(m_bd->db().configSet("receipt_impressao_direta", "1"));
        QVERIFY(m_bd->db().configSet("receipt_mostrar_previsualizacao", "0"));
    }
    const ResultadoVenda v = vender(12.3);
    m_g->atualizarDocumentos();
    Recibos recibos;
    // Two rounds, because the copy number must grow: the first copy stores 1, the second 2. The
    // row is selected again in each round, after the click has reloaded the list.
    for (int n = 1; n <= 2; ++n) {
        selecionar(ref(v));
        m_g->findChild<QPushButton *>("btnSegundaVia")->click();
        QCOMPARE(m_bd->valor(QStringLiteral("SELECT n_reimp FROM docs WHERE id = %1").arg(v.doc_id)).toInt(), n);
        // The space after the number closes it, so "#1 " would not be satisfied by a "#10".
        QVERIFY(m_bd->valor(QStringLiteral("SELECT motivo_reimp FROM docs WHERE id = %1").arg(v.doc_id))
                    .toString()
                    .startsWith(QStringLiteral("2a via #%1 ").arg(n)));
        if (direta) {
            // The bytes arrive through a connection and not within the click, so the test waits
            // for the nth job before reading the one at index n - 1.
            QVERIFY(impressora.esperar(n));
            QVERIFY(impressora.recebidos().value(n - 1).contains(QStringLiteral("2a VIA (No %1)").arg(n).toLatin1()));
        }
    }
    // The two ways exclude each other: two receipts on screen or two on the printer.
    QCOMPARE(recibos.vistos, direta ? 0 : 2);
    if (!direta)
        QCOMPARE(impressora.recebidos().size(), 0);
    // The list was read again: the row is still there, still chosen by its id.
    QVERIFY(linhaDe(ref(v)) >= 0);

    // A document that is gone: the warning, nothing printed.
    CaixasVistas caixas;
    // Sempre keeps answering, so a second, unexpected box would be recorded too and break the
    // comparison with a single text.
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    QVERIFY(!m_g->reimprimirDocumento(987654));
    QCOMPARE(caixas.textos, QStringList{I18n::t("erro.documento_nao_encontrado")});
}

// Walks the whole credit note dialog in one go: a refused entry, a No, then a Yes, and afterwards
// checks the money text, the signature, the receipt and the list.
void TstGestaoDocumentos::notaCredito()
{
    // The customer's name from data is shown as typed, never as markup.
    const QString cliente = QStringLiteral("<img src=x> & <b>");
    const ResultadoVenda fr = vender(12.3, cliente);
    QCOMPARE(fr.doc_type, QStringLiteral("FR"));
    m_g->atualizarDocumentos();
    selecionar(ref(fr));
    // Compared after the dialog closes: one document more also proves that the refused entry and
    // the No issued nothing.
    const int docsAntes = contar("docs");
    const QString valor = AppFiscal::fmtMoeda(12.3);

    Recibos recibos;
    CaixasVistas caixas;
    QStringList vistos;
    int respostasNao = 0;
    // Inside the dialog: "Outro" with blanks warns and stays; No stays; Yes issues.
    QuandoModal<QDialog> quando("dialogoNotaCredito", [&](QDialog *d) {
        auto *motivo = d->findChild<QComboBox *>("ncMotivo");
        auto *detalhe = d->findChild<QLineEdit *>("ncDetalhe");
        auto *nota = d->findChild<QLabel *>("ncNota");
        QCOMPARE(d->windowTitle(), I18n::t("nc.titulo") + " — " + ref(fr));
        // The dialog starts on the return of goods, where the detail is optional and the note says
        // that stock is put back. Choosing "outro" reverses both.
        QCOMPARE(motivo->currentData().toString(), QStringLiteral("devolucao"));
        QCOMPARE(detalhe->placeholderText(), I18n::t("nc.detalhe_opcional"));
        QVERIFY(nota->text().endsWith(I18n::t("nc.nota_stock_sim")));
        QCOMPARE(d->findChild<QLabel *>("ncCliente")->text(), cliente);
        QCOMPARE(d->findChild<QLabel *>("ncCliente")->textFormat(), Qt::PlainText);
        QCOMPARE(detalhe->maxLength(), 200);
        motivo->setCurrentIndex(motivo->findData("outro"));
        QCOMPARE(detalhe->placeholderText(), I18n::t("nc.detalhe_obrigatorio"));
        QVERIFY(nota->text().endsWith(I18n::t("nc.nota_stock_nao")));
        // Blanks are not an empty string, so this fails unless the detail is trimmed before it is
        // judged.
        detalhe->setText("   ");
        {
            // The block ends this watcher's life before the next one is made, so each message box
            // has one responder with the intended answer.
            CaixasVistas aviso;
            QuandoModal<QMessageBox> q(responderCaixa(&aviso));
            botaoOk(d)->click();
            QCOMPARE(aviso.textos, QStringList{I18n::t("nc.erro_motivo_detalhe")});
        }
        QVERIFY(d->isVisible());
        // The detail still holds only blanks, but for this reason it is optional, so Ok now gets
        // as far as the question.
        motivo->setCurrentIndex(motivo->findData("devolucao"));
        {
            CaixasVistas pergunta;
            QuandoModal<QMessageBox> q(responderCaixa(&pergunta, botaoComPapel(QMessageBox::NoRole)));
            botaoOk(d)->click();
            // Kept outside the lambda, since the question's text is compared after the click has
            // returned.
            vistos = pergunta.textos;
            ++respostasNao;
        }
        QVERIFY(d->isVisible());
        CaixasVistas pergunta;
        // Answers by role, as the No did, so the test does not depend on captions. This time Ok
        // issues the note and the dialog closes.
        QuandoModal<QMessageBox> q(responderCaixa(&pergunta, botaoComPapel(QMessageBox::YesRole)));
        botaoOk(d)->click();
    });
    // Bound to the result box by name, which keeps it from answering the warning and the questions
    // raised inside the dialog.
    QuandoModal<QMessageBox> resultado("ncResultado", responderCaixa(&caixas));
    m_g->findChild<QPushButton *>("btnNotaCredito")->click();
    // One opening in all: neither the warning nor the No closed the dialog and opened it again.
    QCOMPARE(quando.vistos, 1);
    QCOMPARE(respostasNao, 1);
    QCOMPARE(vistos, QStringList{I18n::t("nc.confirmar", {{"ref", ref(fr)}, {"valor", valor}})});
    QCOMPARE(caixas.textos.size(), 1);
    // The one money text: symbol and decimal comma.
    QVERIFY2(caixas.textos.first().contains(QStringLiteral("Devolver ao cliente: \u20AC12,30")),
             qPrintable(caixas.textos.first()));
    // With an empty amount the message is reduced to its fixed words, so the check catches them
    // whatever the sum. This sale was paid in cash, and the money goes back to the customer.
    QVERIFY(!caixas.textos.first().contains(I18n::t("nc.sucesso_abatido", {{"valor", ""}})));

    // One signed credit note in a chain that verifies, printed as a first print.
    QCOMPARE(contar("docs"), docsAntes + 1);
    const QString serieNc = m_bd->valor("SELECT doc_serie FROM docs WHERE doc_type = 'NC'").toString();
    QSqlQuery q(m_bd->db().ligacao());
    QVERIFY(q.exec("SELECT key_bin, d_doc, h_doc, numero FROM docs WHERE doc_type = 'NC'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(3).toInt(), 1);
    // Builds the signed text again from the stored date, time, series, number and total, and
    // checks the stored signature against it. Number 1 has no predecessor in its series, so no
    // earlier signature goes in.
    QVERIFY(m_chave->verificar(FiscalManager::textoAssinado(QByteArray(), q.value(1).toString(), q.value(1).toString(),
                                                            q.value(2).toString(), "NC", serieNc, 1, 12.30),
                               q.value(0).toByteArray()));
    QCOMPARE(recibos.vistos, 1);
    QCOMPARE(m_bd->valor("SELECT n_reimp FROM docs WHERE doc_type = 'NC'").toInt(), 0);
    // Issuing the note must not count as a second copy of the original either; COALESCE reads a
    // NULL counter as 0.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT COALESCE(n_reimp, 0) FROM docs WHERE id = %1").arg(fr.doc_id)).toInt(), 0);
    const QString refNc = QStringLiteral("NC %1/1").arg(serieNc);
    // No refresh is called here: the button itself must have reloaded the list with the new state
    // and the new row.
    QCOMPARE(tabela()->item(linhaDe(ref(fr)), 6)->text(), I18n::t("nc.estado_creditado", {{"nc", refNc}}));
    QVERIFY(linhaDe(refNc) >= 0);
}

void TstGestaoDocumentos::recusasAntesDoDialogo_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("creditado") << "creditado";
    QTest::newRow("anulado") << "anulado";
    QTest::newRow("nota de credito") << "nc";
    QTest::newRow("sem permissao") << "permissao";
    QTest::newRow("caixa fechada") << "caixa";
}

// Each case prepares one reason for refusal, then the same click must give one warning, open no
// dialog and write nothing.
void TstGestaoDocumentos::recusasAntesDoDialogo()
{
    QFETCH(QString, caso);
    const ResultadoVenda v = vender(15.0);
    QString alvo = ref(v);
    QString esperado;
    // Both cases need a note already issued; "creditado" then aims at the original and "nc" at the
    // note itself.
    if (caso == "creditado" || caso == "nc") {
        const ResultadoNotaCredito nc = m_bd->db().emitirNotaCredito(int(v.doc_id), "desconto", QString(), 1);
        QVERIFY(nc.ok);
        if (caso == "nc") {
            alvo = nc.ref;
            esperado = I18n::t("nc.erro_tipo", {{"tipo", "NC"}});
        } else {
            esperado = I18n::t("nc.erro_ja_existe", {{"nc", nc.ref}});
        }
    } else if (caso == "anulado") {
        QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id = %1").arg(v.doc_id)));
        esperado = I18n::t("nc.erro_anulado");
    } else if (caso == "caixa") {
        // The refund would leave a closed drawer.
        QVERIFY(m_bd->exec("UPDATE caixa_sessao SET estado = 'fechada'"));
        esperado = I18n::t("nc.erro_caixa_fechada");
    } else {
        // A new employee whose role has the credit note permission set to 0; the widget is then
        // switched to that operator.
        QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, papel) VALUES "
                           "(20, 'Zé', '864208', 1, 1, 'empregado')"));
        QVERIFY(m_bd->exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES "
                           "('empregado', 'misc_nota_credito', 0)"));
        m_g->definirOperador(20);
        esperado = I18n::t("nc.erro_sem_permissao");
    }
    m_g->atualizarDocumentos();
    selecionar(alvo);
    // Counted after the preparation, because the credit note made there is itself a document.
    const int docs = contar("docs");
    const int linhas = contar("doc_linhas");
    Dialogos d;
    m_g->findChild<QPushButton *>("btnNotaCredito")->click();
    QCOMPARE(d.caixas.textos, QStringList{esperado});
    QCOMPARE(d.caixas.titulos, QStringList{I18n::t("nc.titulo")});
    QCOMPARE(d.dialogos, 0);
    QCOMPARE(contar("docs"), docs);
    QCOMPARE(contar("doc_linhas"), linhas);
}

// The parts of each row must add up to the sale of 8.20 that the test registers, as in 3.2 + 5;
// the invoice on credit has none.
void TstGestaoDocumentos::clienteEPagamento_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("nif");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("partes"); // "metodo:valor;..."
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QString>("pagamento");
    QTest::addColumn<QString>("dica"); // the tooltip of a text cut short; empty when whole
    // The stored customer with this NIF is Maria Gomes, so the name written on the document wins
    // over the stored one.
    QTest::newRow("nome escrito") << "Ana Sousa" << "123456789" << "FR" << "cash:8.2" << "Ana Sousa"
                                  << "💵 Numerário €8,20" << "";
    QTest::newRow("NIF de um cliente guardado") << "" << "123456789" << "FR" << "mb:3.2;cash:5" << "Maria Gomes"
                                                << "💳 Multibanco €3,20 · 💵 Numerário €5,00" << "";
    // A NIF without a stored customer leaves the cell blank; the final consumer label is for
    // documents with neither name nor NIF.
    QTest::newRow("NIF sem cliente guardado") << "" << "500100209" << "FR" << "mbway:8.2" << "" << "📱 MB Way €8,20"
                                              << "";
    QTest::newRow("consumidor final") << "" << "" << "FR" << "cash:8.2" << I18n::t("gestao.consumidor_final")
                                      << "💵 Numerário €8,20" << "";
    // Without parts the payment column shows the whole total as credit.
    QTest::newRow("fatura a credito") << "Maria Gomes" << "123456789" << "FT" << "" << "Maria Gomes"
                                      << "🧾 " + I18n::t("gestao.metodo_credito") + " €8,20" << "";
    // Four parts, 1 + 2 + 3 + 2.2, are too wide for the column; the tooltip then lists the same
    // parts one to a line.
    QTest::newRow("quatro partes") << "" << "" << "FR" << "mb:1;mbway:2;outros:3;cash:2.2"
                                   << I18n::t("gestao.consumidor_final")
                                   << "💳 Multibanco €1,00 · 📱 MB Way €2,00 · 📄 Outros €3,00 · 💵 Numerário €2,20"
                                   << "💳 Multibanco €1,00\n📱 MB Way €2,00\n📄 Outros €3,00\n💵 Numerário €2,20";
}

// The customer column names the customer the document carries, and the
// payment column each part by its method's name in the screen's money format.
void TstGestaoDocumentos::clienteEPagamento()
{
    QFETCH(QString, nome);
    QFETCH(QString, nif);
    QFETCH(QString, tipo);
    QFETCH(QString, partes);
    QFETCH(QString, cliente);
    QFETCH(QString, pagamento);
    QFETCH(QString, dica);
    // Stored for all rows before the sale, even where the name must not come from it.
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome) VALUES ('123456789', 'Maria Gomes')"));
    QList<Parcela> pagamentos;
    // "mb:3.2;cash:5" gives two parts, and an empty text gives none, as the invoice on credit
    // needs.
    for (const QString &p : partes.split(';', Qt::SkipEmptyParts))
        pagamentos << Parcela{p.section(':', 0, 0), p.section(':', 1).toDouble(), p.section(':', 1).toDouble()};
    const bool ft = tipo == QLatin1String("FT");
    // Only the invoice gets address, postcode and town along with the NIF and name.
    const ResultadoVenda v = m_bd->db().registarVendaReal({}, {itemTeste(0, "A", 8.2)}, pagamentos, 1, {},
                                                          Adquirente{nif, nome, ft ? "Rua 1" : "", ft ? "1000-001" : "", ft ? "Lisboa" : ""},
                                                          tipo);
    QVERIFY2(v.ok, qPrintable(v.erro));
    m_g->atualizarDocumentos();
    const int i = linhaDe(ref(v));
    QVERIFY(i >= 0);
    QCOMPARE(tabela()->item(i, 2)->text(), cliente);
    QCOMPARE(tabela()->item(i, 4)->text(), pagamento);
    QCOMPARE(tabela()->item(i, 4)->toolTip(), dica);
    // Whole when it fits; else cut at the column's width, never hidden.
    const int largura = QFontMetrics(tabela()->font()).horizontalAdvance(pagamento) + 22;
    // Compares two truths, so it fails both ways: a text that is cut without a tooltip, and a
    // tooltip on a text that fits.
    QCOMPARE(tabela()->columnWidth(4) >= largura, dica.isEmpty());
}

void TstGestaoDocumentos::semLinhaSelecionada()
{
    // A document is in the list, so the warnings come from the missing selection and not from an
    // empty table.
    vender(5.0);
    m_g->atualizarDocumentos();
    tabela()->setCurrentCell(-1, -1);
    Dialogos d;
    // The click order matters: the titles below are compared in the same order.
    for (const char *b : {"btnVerDetalhe", "btnSegundaVia", "btnNotaCredito"})
        m_g->findChild<QPushButton *>(b)->click();
    QCOMPARE(d.caixas.textos, QStringList(3, I18n::t("gestao.selecionar_doc")));
    QCOMPARE(d.caixas.titulos, (QStringList{I18n::t("gestao.detalhe_titulo"), I18n::t("gestao.segunda_via_titulo"),
                                            I18n::t("nc.titulo")}));
    QCOMPARE(d.dialogos, 0);
    // The transport documents need no row: their list opens.
    QString aberto;
    // Added only now, after the three clicks that must open no dialog; it notes the name of the
    // window and closes it so the click can return.
    d.acoes << [&](QDialog *dlg) {
        aberto = dlg->objectName();
        dlg->reject();
    };
    m_g->findChild<QPushButton *>("btnGuias")->click();
    QCOMPARE(aberto, QStringLiteral("listaGuias"));
    // Still the three warnings from before: opening the list added none.
    QCOMPARE(d.caixas.textos.size(), 3);
}

// Supplies main with a QApplication, which widgets need. The class is declared in a .cpp, so its
// moc output is included right below.
QTEST_MAIN(TstGestaoDocumentos)
#include "tst_gestaodocumentos.moc"
