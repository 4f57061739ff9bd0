/*
 * Drives the payment screen as a cashier would, by clicking its buttons and typing in its field,
 * and checks both what it shows and what it stores. Each run gets a fresh test database and a new
 * PagamentoWidget, and the _data tables supply the steps and the expected outcome. Dialogs open
 * inside the click that causes them, so the object that answers them (Modais or a QuandoModal) has
 * to exist before that click. The answers are logged as short strings, which the tests compare
 * with the expected sequence before looking at the remaining amount, the signals and the docs
 * table.
 */
#include "../devices/ImpressoraFalsa.h"
#include "../ui/UiTeste.h"
#include "ApoioRecibo.h"
#include "FiscalTeste.h"

#include "clientes/Cliente.h"
#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "sala/ContaAberta.h"
#include "ui/pagamento/PagamentoWidget.h"
#include "ui/pagamento/ReceiptDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The operator whose cash session init() opens, so sales under this id can be registered.
const int kOperador = 7;
const int kSemCredito = 20; // role "caixa" without "venda_fatura_credito"

// Answers every modal window while alive and records what it saw, in order:
// "dados" (tax-data dialog), "recibo", "aviso: …", "info: …", "critico: …",
// "pergunta: …" (with the default button's text after " | ").
struct Modais {
    QStringList eventos;
    bool aceitarDados = true;
    // A QMap is walked in key order, so the fields are filled alphabetically by object name, not
    // in the order a test lists them.
    QMap<QString, QString> dados; // field object name -> text typed
    bool confirmar = true;        // questions: OK, else the default button

    // The callback captures this, so a Modais must stay where it was built: a copy would still
    // answer into the first object's lists.
    Modais()
        : quando([this](QDialog *d) { responder(d); }, QuandoModal<QDialog>::Sempre)
    {
    }

    // Message boxes are recognised by type and the other dialogs by object name. Each branch logs
    // its event and then closes the dialog, since an unanswered modal window would block the click
    // that opened it.
    void responder(QDialog *d)
    {
        if (auto *m = qobject_cast<QMessageBox *>(d)) {
            static const QMap<int, QString> tipo{{QMessageBox::Warning, "aviso"},
                                                 {QMessageBox::Information, "info"},
                                                 {QMessageBox::Critical, "critico"},
                                                 {QMessageBox::Question, "pergunta"}};
            QString e = tipo.value(m->icon()) + ": " + m->text();
            // With confirmar set, the button taken is the one in AcceptRole, which OK has and Yes
            // does not. If no button has that role, b stays the default button, the same one used
            // when confirmar is false.
            if (m->icon() == QMessageBox::Question) {
                e += " | " + (m->defaultButton() ? m->defaultButton()->text() : QString());
                QAbstractButton *b = m->defaultButton();
                if (confirmar)
                    for (QAbstractButton *x : m->buttons())
                        if (m->buttonRole(x) == QMessageBox::AcceptRole)
                            b = x;
                // Logged before the click, because the click closes the box and lets the screen go
                // on to its next dialog, whose event has to come later in the list.
                eventos << e;
                b->click();
                return;
            }
            eventos << e;
            // A box without an explicit default button is closed with its first button.
            m->defaultButton() ? m->defaultButton()->click() : m->buttons().value(0)->click();
        } else if (d->objectName() == "receiptDialog") {
            eventos << "recibo";
            d->accept();
        } else if (d->objectName() == "dialogoDadosFiscais") {
            eventos << "dados";
            for (auto it = dados.cbegin(); it != dados.cend(); ++it) {
                // Fields other than name and tax number are looked up only after btnMais has been
                // clicked.
                if (it.key() != "campoNome" && it.key() != "campoNif")
                    d->findChild<QPushButton *>("btnMais")->click();
                d->findChild<QLineEdit *>(it.key())->setText(it.value());
            }
            // The fields are filled in even when the dialog is then cancelled, so a cancelled run
            // also goes through the typing.
            d->findChild<QPushButton *>(aceitarDados ? "btnFinalizar" : "btnCancelar")->click();
        } else {
            // An unexpected dialog is closed and logged with a leading "?", so the test fails on
            // the event comparison instead of hanging.
            eventos << "?" + d->objectName();
            d->reject();
        }
    }

    // Declared last so that it is built after, and destroyed before, the members responder() uses.
    QuandoModal<QDialog> quando;
};

// Writes each part as "method applied/received", for example "cash 12.34/20.00" when 20 is handed
// over for 12.34, and joins parts with "; ". QString::number always uses a point, unlike the comma
// on the screen. An empty list gives an empty string.
QString parcelasTexto(const QList<Parcela> &ps)
{
    QStringList r;
    for (const Parcela &p : ps)
        r << QStringLiteral("%1 %2/%3").arg(p.metodo, QString::number(p.valor, 'f', 2), QString::number(p.recebido, 'f', 2));
    return r.join("; ");
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and around every row of its _data
// table, so rows share no database or widget. The helpers look widgets up in m_w, so one must have
// been created before they are called.
class TstPagamento : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pagamento_data();
    void pagamento();
    void tecladoNoCampo();
    void dadosCanceladosDevolveUltimaParte();
    void registoRecusadoRecomeca();
    void conclusao_data();
    void conclusao();
    void nifDoTeclado_data();
    void nifDoTeclado();
    void contaCorrente_data();
    void contaCorrente();
    void mesaPagaNoutroPosto_data();
    void mesaPagaNoutroPosto();

private:
    // Replaces m_w and starts a payment on it. The returned pointer still belongs to m_w and is
    // valid until the next replacement or cleanup(). A mesa of 0 means the counter, and empty
    // itens means a single line priced at total.
    PagamentoWidget *novo(double total, int mesa = 0, const QList<ItemComanda> &itens = {});
    QLineEdit *campo() { return achar<QLineEdit>(m_w.get(), "campoRecebido"); }
    QPushButton *botao(const QString &nome) { return achar<QPushButton>(m_w.get(), nome); }
    QString troco() { return achar<QLabel>(m_w.get(), "trocoLabel")->text(); }
    // Sends real key events, which QLineEdit reports as user edits, unlike setText. Selecting
    // everything first makes the new text replace the old. An empty text needs its own delete key,
    // since keyClicks would send nothing and leave the old value there.
    void escrever(const QString &texto)
    {
        campo()->selectAll();
        if (texto.isEmpty())
            campo()->del();
        else
            QTest::keyClicks(campo(), texto);
    }

    std::unique_ptr<ChaveTeste> m_chave;
    std::unique_ptr<BdTeste> m_t;
    // Declared after m_t, so it is destroyed first: the widget holds a pointer to the database
    // inside m_t.
    std::unique_ptr<PagamentoWidget> m_w;
    QStringList m_producao; // counter hand-offs: "producao <documents stored>"
};

void TstPagamento::initTestCase()
{
    // One key serves the whole run, while the database is rebuilt for every test. If the check
    // below fails here, Qt Test skips all the test functions.
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
}

void TstPagamento::cleanupTestCase()
{
    m_chave.reset();
}

void TstPagamento::init()
{
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    QVERIFY(registarSeriesTeste(*m_t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(*m_t));
    QVERIFY(abrirCaixaTeste(*m_t, kOperador));
    // This id has to match kSemCredito. The user is active and can use the till, so what stops a
    // credit invoice is the role permission denied just below.
    QVERIFY(m_t->exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user, papel) "
                      "VALUES (20, 'Rui', '582047', 1, 1, 0, 'caixa')"));
    QVERIFY(m_t->exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES "
                      "('caixa', 'venda_fatura_credito', 0)"));
    // Starts with no printers, so a test that wants a printed receipt inserts its own row pointing
    // at an ImpressoraFalsa.
    QVERIFY(m_t->exec("DELETE FROM impressoras"));
    // Has to follow the database setup, because it reads its settings from this database. A test
    // that changes the fiscal module afterwards must call it again.
    AppFiscal::carregar(&m_t->db());
    // The same test object serves all rows, so hand-offs logged by the previous one would
    // otherwise still be here.
    m_producao.clear();
}

void TstPagamento::cleanup()
{
    // The widget goes first because it was given a pointer to the database that the next line
    // destroys.
    m_w.reset();
    m_t.reset();
}

PagamentoWidget *TstPagamento::novo(double total, int mesa, const QList<ItemComanda> &itens)
{
    m_w = std::make_unique<PagamentoWidget>(&m_t->db());
    m_w->resize(1366, 700);
    // Stands in for the kitchen hand-off and logs how many documents exist when it is called.
    // "producao 1" therefore proves the sale was already stored by then.
    m_w->definirEnvioBalcao([this](QWidget *, DatabaseManager *, const QList<ItemComanda> &, const QString &,
                                   const QString &) {
        m_producao << "producao " + m_t->valor("SELECT COUNT(*) FROM docs").toString();
    });
    const QList<ItemComanda> linhas = itens.isEmpty() ? QList<ItemComanda>{linhaRecibo(1, "Bica", total)} : itens;
    // The empty first argument means no stored account is attached to the sale, even when mesa is
    // set. mesaPagaNoutroPosto() passes a ContaLida there instead.
    m_w->iniciarPagamento({}, linhas, total, mesa > 0 ? "Salão 1" : "Balcão", "Ana", kOperador, {}, mesa, QString());
    return m_w.get();
}

void TstPagamento::pagamento_data()
{
    QTest::addColumn<QStringList>("passos"); // metodo:x, escrever:t, rapido:i, limpar, confirmar, remover:i
    QTest::addColumn<QString>("parcelas");
    QTest::addColumn<double>("restante");
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<QString>("campo");
    // An empty troco means the label is not checked, which the rows ending in a sale use.
    QTest::addColumn<QString>("troco");
    QTest::addColumn<QStringList>("eventos");

    // The events of a completed sale. pagamento() compares a row's expected events with this same
    // pair to decide whether a document must exist.
    const QStringList venda{"dados", "recibo"};
    // 20 - 12.34 = 7.66 of change. Nothing has been confirmed yet, so the remaining amount is
    // still 12.34.
    QTest::newRow("dinheiro com troco")
        << QStringList{"escrever:20"} << "" << 12.34 << "cash" << "20" << "Troco: €7,66" << QStringList{};
    QTest::newRow("dinheiro com troco confirmado")
        << QStringList{"escrever:20", "confirmar"} << "cash 12.34/20.00" << 0.0 << "cash" << "20" << "" << venda;
    // 12.34 - 5 leaves 7.34. The screen moves to mb by itself and fills the field with what is
    // left.
    QTest::newRow("dinheiro parcial passa a multibanco")
        << QStringList{"escrever:5", "confirmar"} << "cash 5.00/5.00" << 7.34 << "mb" << "7,34" << "Troco: €0,00"
        << QStringList{};
    QTest::newRow("falta mostrada")
        << QStringList{"escrever:10"} << "" << 12.34 << "cash" << "10" << "Falta: €2,34" << QStringList{};
    // A card cannot give change, so 12.40 against 12.34 is refused. The typed text and the
    // remaining amount stay as they were.
    QTest::newRow("cartao acima do que falta")
        << QStringList{"metodo:mb", "escrever:12,40", "confirmar"} << "" << 12.34 << "mb" << "12,40"
        << "Troco: €0,00" << QStringList{"aviso: Valor superior ao que falta pagar (€12,34)."};
    // 12.344 is only 0.004 over 12.34, so it is accepted; the part and the stored payment are
    // 12.34 and nothing remains.
    QTest::newRow("cartao ate meio centimo")
        << QStringList{"metodo:mb", "escrever:12,344", "confirmar"} << "mb 12.34/12.34" << 0.0 << "mb" << "12,344"
        << "" << venda;
    // The first quick amount replaces the 12,34 the screen wrote and the second adds to the first:
    // 15 - 12.34 = 2.66 of change.
    QTest::newRow("montantes rapidos somam")
        << QStringList{"rapido:7", "rapido:6"} << "" << 12.34 << "cash" << "15,00" << "Troco: €2,66" << QStringList{};
    QTest::newRow("limpar e montante rapido")
        << QStringList{"limpar", "rapido:3"} << "" << 12.34 << "cash" << "0,50" << "Falta: €11,84" << QStringList{};
    // A typed 3 is kept, unlike a pre-filled amount, and the quick amount brings it to 4,00,
    // leaving 12.34 - 4 = 8.34 missing.
    QTest::newRow("escrito mais montante rapido")
        << QStringList{"escrever:3", "rapido:4"} << "" << 12.34 << "cash" << "4,00" << "Falta: €8,34" << QStringList{};
    // Removing the part brings back the full 12.34 and fills the field with it, but the method
    // stays on mb and does not return to cash.
    QTest::newRow("retirar a unica parte")
        << QStringList{"escrever:5", "confirmar", "remover:0"} << "" << 12.34 << "mb" << "12,34" << "Troco: €0,00"
        << QStringList{};
    // With one part in the list the valid index is 0, so 1 and -1 must change nothing.
    QTest::newRow("remover fora da lista")
        << QStringList{"escrever:5", "confirmar", "remover:1", "remover:-1"} << "cash 5.00/5.00" << 7.34 << "mb"
        << "7,34" << "Troco: €0,00" << QStringList{};
    // Empty, zero and non-numeric input share this warning, and the field keeps what was typed.
    // Taking the text from I18n keeps the rows in step with the translation.
    const QString invalido = "aviso: " + I18n::t("pagamento.valor_insuficiente_msg");
    QTest::newRow("valor vazio") << QStringList{"escrever:", "confirmar"} << "" << 12.34 << "cash" << ""
                                 << "Troco: €0,00" << QStringList{invalido};
    QTest::newRow("valor zero") << QStringList{"escrever:0", "confirmar"} << "" << 12.34 << "cash" << "0"
                                << "Troco: €0,00" << QStringList{invalido};
    QTest::newRow("valor que nao e numero") << QStringList{"escrever:abc", "confirmar"} << "" << 12.34 << "cash"
                                            << "abc" << "Troco: €0,00" << QStringList{invalido};
}

void TstPagamento::pagamento()
{
    QFETCH(QStringList, passos);
    QFETCH(QString, parcelas);
    QFETCH(double, restante);
    QFETCH(QString, metodo);
    QFETCH(QString, campo);
    QFETCH(QString, troco);
    QFETCH(QStringList, eventos);
    PagamentoWidget *w = novo(12.34);
    // The field starts with the full total. The locals campo and troco hide the methods of the
    // same name, hence this-> here and below.
    QCOMPARE(this->campo()->text(), QStringLiteral("12,34"));
    QSignalSpy concluido(w, &PagamentoWidget::pagamentoConcluido);
    Modais modais;
    for (const QString &p : passos) {
        // Takes everything after the first colon: "escrever:12,40" gives "12,40", and "escrever:"
        // gives an empty string, which clears the field.
        const QString arg = p.section(':', 1);
        if (p.startsWith("metodo:"))
            botao("metodo_" + arg)->click();
        else if (p.startsWith("escrever:"))
            escrever(arg);
        else if (p.startsWith("rapido:"))
            botao("rapido_" + arg)->click();
        else if (p == "limpar")
            botao("limparBotao")->click();
        else if (p == "confirmar")
            botao("confirmarBotao")->click();
        else if (p.startsWith("remover:"))
            w->removerParcela(arg.toInt());
    }
    QCOMPARE(modais.eventos, eventos);
    QCOMPARE(parcelasTexto(w->parcelasConfirmadas()), parcelas);
    // QCOMPARE on doubles allows a tiny relative error, so 12.34 - 5 matches 7.34. That tolerance
    // vanishes at zero, so the rows expecting 0.0 need an exact zero.
    QCOMPARE(w->restanteAPagar(), restante);
    QCOMPARE(w->metodoAtual(), metodo);
    QCOMPARE(this->campo()->text(), campo);
    if (!troco.isEmpty())
        QCOMPARE(this->troco(), troco);
    auto *lista = achar<QListWidget>(w, "listaParcelas");
    // isVisibleTo tells whether the list would show if w were shown, so w itself need not be on
    // screen. The list appears only while there are confirmed parts and the sale has not finished.
    QCOMPARE(lista->isVisibleTo(w), !w->parcelasConfirmadas().isEmpty() && concluido.isEmpty());
    QCOMPARE(achar<QWidget>(w, "painelRapido")->isVisibleTo(w), metodo == "cash");
    QCOMPARE(achar<QLabel>(w, "rotuloRecebido")->text(),
             metodo == "cash" ? QStringLiteral("Recebido (€)") : QStringLiteral("Valor a pagar (€)"));

    const bool vendida = eventos == QStringList({"dados", "recibo"});
    QCOMPARE(concluido.size(), vendida ? 1 : 0);
    // Until the sale completes, confirmed parts exist only on the screen: even rows with a part
    // accepted must leave docs empty.
    if (concluido.isEmpty()) {
        QCOMPARE(m_t->valor("SELECT COUNT(*) FROM docs").toInt(), 0);
        return;
    }
    // Stored as confirmed: the applied amount per part and what was handed over.
    QSqlQuery q(m_t->db().ligacao());
    // The join gives one row per payment. The rows that end in a sale have a single part, so
    // reading the first result is enough.
    QVERIFY(q.exec("SELECT d.tot_valor, d.recebido, d.contribuinte, d.nome_cf, p.valor FROM docs d "
                   "JOIN doc_pagamentos p ON p.doc_id = d.id"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 12.34);
    // In the cash row this is the 20 handed over while the total and the payment are 12.34, so the
    // two amounts must not be mixed up.
    QCOMPARE(q.value(1).toDouble(), w->parcelasConfirmadas().constFirst().recebido);
    // The tax-data dialog was accepted with nothing typed, so the document takes the
    // final-consumer number and name.
    QCOMPARE(q.value(2).toString(), QStringLiteral("999999990"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("Consumidor Final"));
    QCOMPARE(q.value(4).toDouble(), 12.34);
}

void TstPagamento::tecladoNoCampo()
{
    novo(12.34);
    // What each keypad showed when it opened, read before any key is pressed.
    QStringList visores;
    {
        // Over the amount the screen wrote, the keypad starts from zero; a
        // confirmed value counts as typed, so a quick amount adds to it.
        QuandoModal<NumericKeypadDialog> teclado([&](NumericKeypadDialog *d) {
            visores << d->textoVisor();
            QTest::keyClick(d, Qt::Key_7);
            QTest::keyClick(d, Qt::Key_Return);
        });
        QTest::mouseClick(campo(), Qt::LeftButton);
        // Proves the click opened the keypad exactly once; without this a keypad that never opened
        // would only show up as a wrong field value.
        QCOMPARE(teclado.vistos, 1);
    }
    QCOMPARE(campo()->text(), QStringLiteral("7,00"));
    botao("rapido_4")->click();
    QCOMPARE(campo()->text(), QStringLiteral("8,00"));
    {
        // A cancelled keypad leaves the field as it was.
        QuandoModal<NumericKeypadDialog> teclado([&](NumericKeypadDialog *d) {
            visores << d->textoVisor();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QTest::mouseClick(campo(), Qt::LeftButton);
        QCOMPARE(teclado.vistos, 1);
    }
    QCOMPARE(campo()->text(), QStringLiteral("8,00"));
    // The first keypad ignores the pre-filled 12,34 and the second one starts from the 8,00
    // already entered.
    QCOMPARE(visores, QStringList({"€0,00", "€8,00"}));
}

// Cancelling the tax data undoes only the part that completed the total: the 5.00 in cash stays,
// and 7,34 on mb is offered again.
void TstPagamento::dadosCanceladosDevolveUltimaParte()
{
    PagamentoWidget *w = novo(12.34);
    Modais modais;
    modais.aceitarDados = false;
    escrever("5");
    botao("confirmarBotao")->click();
    QCOMPARE(campo()->text(), QStringLiteral("7,34"));
    botao("confirmarBotao")->click(); // card 7,34 pre-filled
    // Only one dialog for two confirmations: the tax data is asked for once nothing is left to
    // pay, not after each part.
    QCOMPARE(modais.eventos, QStringList{"dados"});
    QCOMPARE(parcelasTexto(w->parcelasConfirmadas()), QStringLiteral("cash 5.00/5.00"));
    QCOMPARE(w->restanteAPagar(), 7.34);
    QCOMPARE(w->metodoAtual(), QStringLiteral("mb"));
    QCOMPARE(campo()->text(), QStringLiteral("7,34"));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM docs").toInt(), 0);
}

void TstPagamento::registoRecusadoRecomeca()
{
    // No open session: the registration refuses after three parts.
    QVERIFY(m_t->exec("UPDATE caixa_sessao SET estado = 'fechada'"));
    // Created after the session is closed. The parts are then 2 and 3, with the remaining 7.34 on
    // mbway, and only the last one triggers the registration.
    PagamentoWidget *w = novo(12.34);
    QSignalSpy concluido(w, &PagamentoWidget::pagamentoConcluido);
    Modais modais;
    escrever("2");
    botao("confirmarBotao")->click();
    escrever("3");
    botao("confirmarBotao")->click();
    botao("metodo_mbway")->click();
    botao("confirmarBotao")->click();
    const QString recusa = I18n::t("erro.caixa_fechada_venda");
    // The reason for the refusal is placed inside the screen's own error message, so both texts
    // have to match.
    QCOMPARE(modais.eventos,
             QStringList({"dados", "critico: " + I18n::t("pagamento.erro_gravar_msg", {{"erro", recusa}})}));
    // A refused registration drops all the parts, whereas a cancelled dialog takes back just the
    // last. The payment restarts at 12.34 on mb, neither the initial cash nor the mbway used last.
    QVERIFY(w->parcelasConfirmadas().isEmpty());
    QCOMPARE(w->restanteAPagar(), 12.34);
    QCOMPARE(w->metodoAtual(), QStringLiteral("mb"));
    QCOMPARE(campo()->text(), QStringLiteral("12,34"));
    QVERIFY(!achar<QListWidget>(w, "listaParcelas")->isVisibleTo(w));
    QVERIFY(concluido.isEmpty());
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM docs").toInt(), 0);
}

void TstPagamento::conclusao_data()
{
    QTest::addColumn<int>("mesa");
    QTest::addColumn<bool>("direta");
    QTest::addColumn<QStringList>("eventos");
    // Only counter sales hand their items to production at payment; the table row expects no
    // hand-off. With direct printing and the preview off, the receipt dialog does not open.
    QTest::newRow("balcao") << 0 << false << QStringList{"dados", "producao 1", "recibo", "concluido"};
    QTest::newRow("mesa") << 5 << false << QStringList{"dados", "recibo", "concluido"};
    QTest::newRow("balcao com impressao direta") << 0 << true << QStringList{"dados", "producao 1", "concluido"};
}

void TstPagamento::conclusao()
{
    QFETCH(int, mesa);
    QFETCH(bool, direta);
    QFETCH(QStringList, eventos);
    // Started in every row, but only the direct-printing row registers it as a printer.
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    if (direta) {
        QVERIFY(m_t->exec("INSERT INTO impressoras (id, nome, tipo, destino, ativo, por_defeito) VALUES "
                          "(9, 'Talões', 'fisica', '" + falsa.destino() + "', 1, 1)"));
        QVERIFY(m_t->db().configSet("receipt_impressao_direta", "1"));
        QVERIFY(m_t->db().configSet("receipt_mostrar_previsualizacao", "0"));
    }
    PagamentoWidget *w = novo(4.5, mesa);
    Modais modais;
    // The spaces around the name must be gone in the stored document, while the postal code "abc"
    // is kept as typed.
    modais.dados = {{"campoNome", "  Rui Lopes "}, {"campoNif", "123456789"}, {"campoCodPostal", "abc"}};
    // One list, in the order things happened.
    QStringList ordem;
    // Takes the events as they stand when the signal fires, so "recibo" must already be there. The
    // hand-off is kept in another list and is inserted after "dados"; for a table value(0) is an
    // empty string, which removeAll drops.
    connect(w, &PagamentoWidget::pagamentoConcluido, this, [&] {
        ordem = modais.eventos;
        ordem.insert(1, m_producao.value(0));
        ordem.removeAll(QString());
        ordem << "concluido";
    });
    botao("confirmarBotao")->click();
    // If the signal never fired, ordem is still empty and the comparison fails.
    QCOMPARE(ordem, eventos);
    QCOMPARE(m_producao.size(), mesa > 0 ? 0 : 1);
    QCOMPARE(m_t->valor("SELECT nome_cf || '|' || contribuinte || '|' || cliente_cp FROM docs").toString(),
             QStringLiteral("Rui Lopes|123456789|abc"));
    if (direta) {
        // The job has to arrive before the next line takes the first one received, as constFirst()
        // needs a non-empty list.
        QVERIFY(falsa.esperar(1));
        QVERIFY(lerTalao(falsa.recebidos().constFirst()).texto.contains("Nome: Rui Lopes\nNIF: 123456789\n"));
    }
}

void TstPagamento::nifDoTeclado_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("teclado"); // the keypad the tax-number field opens
    QTest::addColumn<QString>("teclas");  // tapped on it, lower case as the keypad starts
    QTest::addColumn<QString>("nif");
    QTest::newRow("PT") << "PT" << "TextoNumericoDialog" << "509999999" << "509999999";
    QTest::newRow("MZ") << "MZ" << "TextoNumericoDialog" << "400123456" << "400123456";
    // Typed in lower case and expected in upper case; the next row also expects the spaces to be
    // removed.
    QTest::newRow("IE") << "IE" << "AlfanumericoKeypadDialog" << "ie9825613n" << "IE9825613N";
    QTest::newRow("NL com espacos") << "NL" << "AlfanumericoKeypadDialog" << "nl0012 34567 b01" << "NL001234567B01";
}

// The customer's tax number typed on the payment screen's keypad reaches the
// document, its receipt, the second copy and the credit note as the module
// writes it: a VAT number keeps its letters.
void TstPagamento::nifDoTeclado()
{
    QFETCH(QString, modulo);
    QFETCH(QString, teclado);
    QFETCH(QString, teclas);
    QFETCH(QString, nif);
    DatabaseManager &db = m_t->db();
    QVERIFY(db.configSet("fiscal_modulo", modulo));
    // init() loaded the fiscal settings before the module was changed, so they have to be read
    // again, and before novo() below asks for the module's normal tax rate.
    AppFiscal::carregar(&db);
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    QVERIFY(m_t->exec("INSERT INTO impressoras (id, nome, tipo, destino, ativo, por_defeito) VALUES "
                      "(9, 'Talões', 'fisica', '" + falsa.destino() + "', 1, 1)"));
    QVERIFY(db.configSet("receipt_impressao_direta", "1"));
    QVERIFY(db.configSet("receipt_mostrar_previsualizacao", "0"));
    novo(4.5, 0, {linhaRecibo(1, "Bica", 4.5, 1, AppFiscal::taxaPorCodigo("normal"))});
    CaixasVistas caixas;
    // Answers and records any message box. None is expected, but an unanswered one would block the
    // click.
    QuandoModal<QMessageBox> semCaixas(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    QString aberto;
    QuandoModal<QDialog> dados(QStringLiteral("dialogoDadosFiscais"), [&](QDialog *d) {
        aberto = tocarETeclar(d->findChild<QLineEdit *>("campoNif"), teclas);
        d->findChild<QPushButton *>("btnFinalizar")->click();
    });
    botao("confirmarBotao")->click();
    // Checked first, so that a refused sale fails with the text of its message rather than with a
    // missing receipt.
    QCOMPARE(caixas.textos, QStringList());
    QCOMPARE(aberto, teclado);
    QVERIFY(falsa.esperar(1));
    const qint64 doc = m_t->valor("SELECT MAX(id) FROM docs").toLongLong();
    QCOMPARE(nifNasSaidas(*m_t, doc, falsa.recebidos().constFirst(), kOperador), QStringList(6, nif));
}

void TstPagamento::contaCorrente_data()
{
    QTest::addColumn<int>("operador");
    QTest::addColumn<double>("limite");
    QTest::addColumn<double>("divida"); // an earlier invoice on credit
    QTest::addColumn<double>("total");
    QTest::addColumn<bool>("parteConfirmada");
    QTest::addColumn<bool>("confirmar");
    QTest::addColumn<bool>("escolheu"); // the picker was opened
    QTest::addColumn<QStringList>("eventos");

    // Builds the whole expected question. It ends with the cancel text because Modais appends the
    // default button's label, so the rows also check that cancelling is the default.
    const auto pergunta = [](const QString &total, const QString &divida, const QString &limite) {
        return "pergunta: Emitir Fatura a crédito de " + total + " para Ana Lda (500100200)?\n\nDívida do cliente passa a "
            + divida + " (limite " + limite + "). | " + I18n::t("app.cancelar");
    };
    // 80 + 20 = 100 reaches the limit without passing it, so the invoice is allowed. In the next
    // row 80 + 20.01 = 100.01 is refused before any question is asked.
    QTest::newRow("divida igual ao limite")
        << kOperador << 100.0 << 80.0 << 20.0 << false << true << true
        << QStringList{pergunta("€20,00", "€100,00", "€100,00"), "recibo"};
    QTest::newRow("acima do limite")
        << kOperador << 100.0 << 80.0 << 20.01 << false << true << true
        << QStringList{"aviso: Limite de crédito excedido.\nLimite: €100,00 · Em dívida: €80,00 · Esta fatura: €20,01"};
    // A limit of 0 means that there is no limit, not that no credit is given.
    QTest::newRow("sem limite")
        << kOperador << 0.0 << 0.0 << 50.0 << false << true << true
        << QStringList{pergunta("€50,00", "€50,00", "sem limite"), "recibo"};
    QTest::newRow("confirmacao por omissao recusa")
        << kOperador << 0.0 << 0.0 << 50.0 << false << false << true
        << QStringList{pergunta("€50,00", "€50,00", "sem limite")};
    // Here and in the next row the refusal comes before the customer picker opens, which the false
    // in escolheu checks.
    QTest::newRow("partes ja confirmadas")
        << kOperador << 0.0 << 0.0 << 50.0 << true << true << false
        << QStringList{"info: " + I18n::t("pagamento.cc_parcelas_em_curso")};
    QTest::newRow("sem permissao")
        << kSemCredito << 0.0 << 0.0 << 50.0 << false << true << false
        << QStringList{"aviso: " + I18n::t("perm.negado_msg")};
}

void TstPagamento::contaCorrente()
{
    QFETCH(int, operador);
    QFETCH(double, limite);
    QFETCH(double, divida);
    QFETCH(double, total);
    QFETCH(bool, parteConfirmada);
    QFETCH(bool, confirmar);
    QFETCH(bool, escolheu);
    QFETCH(QStringList, eventos);
    DatabaseManager &db = m_t->db();
    QVERIFY(m_t->exec(QStringLiteral("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, "
                                     "limite_credito) VALUES ('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa', %1)")
                          .arg(limite)));
    // The earlier debt is a real FT registered with no payments, so all of it is still owed.
    if (divida > 0) {
        const ResultadoVenda r = db.registarVendaReal({}, {linhaRecibo(2, "Jantar", divida)}, {}, kOperador, {},
                                                      Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
        QVERIFY2(r.ok, qPrintable(r.erro));
    }
    // Counted after the earlier invoice, so the later check sees only what the screen itself adds.
    const int docsAntes = m_t->valor("SELECT COUNT(*) FROM docs").toInt();

    // Built here because novo() always uses kOperador and this test varies the operator. Storing
    // it in m_w keeps botao() and escrever() working.
    m_w = std::make_unique<PagamentoWidget>(&db);
    PagamentoWidget *w = m_w.get();
    int escolhas = 0;
    // Replaces the customer picker: it counts how often it is opened and loads the customer
    // inserted above.
    w->definirEscolhaCliente([&](QWidget *, DatabaseManager *d, Cliente *c, int) {
        ++escolhas;
        return d->clienteObter("500100200", *c);
    });
    w->definirEnvioBalcao([](QWidget *, DatabaseManager *, const QList<ItemComanda> &, const QString &,
                             const QString &) {});
    w->iniciarPagamento({}, {linhaRecibo(1, "Bica", total)}, total, "Salão 1", "Rui", operador, {}, 3, QString());
    QSignalSpy concluido(w, &PagamentoWidget::pagamentoConcluido);
    Modais modais;
    modais.confirmar = confirmar;
    if (parteConfirmada) {
        escrever("5");
        botao("confirmarBotao")->click();
    }
    botao("contaCorrenteBotao")->click();
    QCOMPARE(modais.eventos, eventos);
    QCOMPARE(escolhas, escolheu ? 1 : 0);
    // A row whose events end in "recibo" is one where the invoice was issued.
    const bool emitida = eventos.endsWith("recibo");
    QCOMPARE(concluido.size(), emitida ? 1 : 0);
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM docs").toInt(), docsAntes + (emitida ? 1 : 0));
    if (emitida) {
        QSqlQuery q(db.ligacao());
        QVERIFY(q.exec("SELECT doc_type, pendente, pago, d_venc, contribuinte FROM docs ORDER BY id DESC LIMIT 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("FT"));
        // The whole total is pending and nothing is paid, with the due date 30 days from today.
        QCOMPARE(q.value(1).toDouble(), total);
        QCOMPARE(q.value(2).toDouble(), 0.0);
        QCOMPARE(q.value(3).toString(), QDate::currentDate().addDays(30).toString("yyyy-MM-dd"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("500100200"));
    }
    if (operador == kSemCredito) {
        // The registration refuses it too, whoever asks.
        const ResultadoVenda r = db.registarVendaReal({}, {linhaRecibo(1, "Bica", total)}, {}, operador, {},
                                                      Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
        QVERIFY(!r.ok);
        QCOMPARE(r.erro, I18n::t("perm.negado_msg"));
        QCOMPARE(m_t->valor("SELECT COUNT(*) FROM docs").toInt(), docsAntes);
    }
}

// The table's account was paid, or changed, at another station while this
// screen held it (the serving station's own screen, here): the refusal is
// shown and the screen goes back to the tables, writing nothing; what the
// other station left stays as it left it.
void TstPagamento::mesaPagaNoutroPosto_data()
{
    QTest::addColumn<QString>("noutroPosto");
    QTest::addColumn<bool>("aCredito");
    QTest::newRow("paga noutro posto") << "pagou" << false;
    QTest::newRow("mudada noutro posto") << "mudou" << false;
    QTest::newRow("fatura a credito numa mesa paga") << "pagou" << true;
}

void TstPagamento::mesaPagaNoutroPosto()
{
    QFETCH(QString, noutroPosto);
    QFETCH(bool, aCredito);
    DatabaseManager &db = m_t->db();
    QVERIFY(m_t->exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                      "VALUES ('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa')"));
    const QList<ItemComanda> linhas{linhaRecibo(1, "Bica", 4.5)};
    const int conta = db.abrirConta(5, kOperador, QString());
    QVERIFY(conta > 0);
    // The update fills in the account's new version. Whoever writes to or pays the account later
    // passes this number back, which is how a change made in between is noticed.
    int versao = 0;
    QCOMPARE(db.atualizarConta(conta, 0, linhas, 4.5, &versao), DatabaseManager::EscritaConta::Ok);
    const QList<ItemComanda> outras{linhaRecibo(1, "Bica", 4.5), linhaRecibo(2, "Tosta", 3.0)};
    // Plays the other station, starting from the same version the screen will hold. Either paying
    // or adding a 3.00 line (4.5 + 3 = 7.5) makes the screen's copy out of date.
    if (noutroPosto == QLatin1String("pagou"))
        QVERIFY(db.registarVendaReal(ContaLida{conta, versao}, linhas, {Parcela{"mb", 4.5, 4.5}}, kOperador, {}, {}, "")
                    .ok);
    else
        QCOMPARE(db.atualizarConta(conta, versao, outras, 7.5), DatabaseManager::EscritaConta::Ok);
    // Taken after the other station has acted, so its own document is not counted as written by
    // this screen.
    const int docsAntes = m_t->valor("SELECT COUNT(*) FROM docs").toInt();

    PagamentoWidget *w = novo(4.5, 5, linhas);
    // novo() has started a payment with no account; this second start attaches the account with
    // the version that is now out of date.
    w->iniciarPagamento(ContaLida{conta, versao}, linhas, 4.5, "Mesa 5", "Ana", kOperador, {}, 5, QString());
    w->definirEscolhaCliente([](QWidget *, DatabaseManager *d, Cliente *c, int) {
        return d->clienteObter("500100200", *c);
    });
    QSignalSpy concluido(w, &PagamentoWidget::pagamentoConcluido);
    QSignalSpy cancelado(w, &PagamentoWidget::cancelar);
    Modais modais;
    botao(aCredito ? "contaCorrenteBotao" : "confirmarBotao")->click();
    const QString recusa =
        "critico: " + I18n::t("pagamento.erro_gravar_msg", {{"erro", I18n::t("erro.conta_paga_noutro_posto")}});
    // Only the last event is compared, since what comes before it differs between a normal payment
    // and a credit invoice. The count then makes sure the refusal is shown just once.
    QCOMPARE(modais.eventos.constLast(), recusa);
    QCOMPARE(modais.eventos.count(recusa), 1);
    QCOMPARE(cancelado.size(), 1);
    QVERIFY(concluido.isEmpty());
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM docs").toInt(), docsAntes);
    const QList<ContaAberta> contas = db.contasAbertas(5);
    // A paid account is no longer listed as open. A changed one stays open with the other
    // station's two lines, not the single line this screen held.
    if (noutroPosto == QLatin1String("pagou")) {
        QVERIFY(contas.isEmpty());
    } else {
        QCOMPARE(contas.size(), 1);
        QCOMPARE(itensContaParaTexto(contas.first().itens), itensContaParaTexto(outras));
    }
}

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstPagamento)
#include "tst_pagamento.moc"
