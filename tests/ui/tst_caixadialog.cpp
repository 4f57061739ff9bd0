/*
 * Clicks the real buttons of the cash drawer dialog over a test shop's database, then checks the
 * stored rows, the boxes shown and the slip text. init gives each test row its own shop; the
 * terminal tests drop it and build a serving station with a terminal beside it. The QuandoModal
 * watchers must exist before the click they serve, because the click returns only after the
 * amount, question and slip windows it opened have been answered. The later tests build
 * CaixaReciboDialog directly from fixed figures and check its text, its HTML and where it prints.
 */
#include "FiscalTeste.h"
#include "ProxyControlado.h"
#include "RedeTeste.h"
#include "UiTeste.h"

#include "../devices/ImpressoraFalsa.h"

#include "caixa/EstadoCaixa.h"
#include "caixa/TalaoFechoPendente.h"
#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/TextoTalao.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"
#include "fiscal/ResultadoVenda.h"
#include "ui/caixa/CaixaDialog.h"
#include "ui/caixa/CaixaReciboDialog.h"
#include "ui/caixa/CaixaValorDialog.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The cash drawer dialog over a real shop file, and its slips: layouts and
// where they print.
class TstCaixaDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared. initTestCase and cleanupTestCase run once,
    // init and cleanup around each test row, and a slot ending in _data supplies the rows of the
    // slot named before the suffix.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void tituloDoPosto_data();
    void tituloDoPosto();
    void abrirComFundoZero();
    void movimentos_data();
    void movimentos();
    void levantamentoAcimaDoSaldo();
    void suspensasPerguntadasPrimeiro();
    void fechoComContagem_data();
    void fechoComContagem();
    void fechoSemContagem();
    void fechoNumTerminal();
    void talaoFechoSemLeituras();
    void fechoSemResposta_data();
    void fechoSemResposta();
    void estadoIlegivelNumTerminal();
    void linhasDeTexto_data();
    void linhasDeTexto();
    void seccoesDoFecho();
    void htmlEscapado();
    void textosComPercentagem();
    void larguraDobrada();
    void impressaoTalao_data();
    void impressaoTalao();
    void taxasDoModulo_data();
    void taxasDoModulo();
    void fechoPortuguesInalterado();

private:
    // Lives from initTestCase to cleanupTestCase, so it outlasts each shop held in m_bd. The class
    // owns it and deletes it by hand.
    ChaveTeste *m_chave = nullptr;
    // The shop of the running test. The tests on a terminal reset it first and work on stations of
    // their own, so it may be null when cleanup runs.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

// Types an amount in the amount dialog and confirms it.
std::function<void(CaixaValorDialog *)> digitar(const QString &valor, const QString &motivo = QString())
{
    // Both strings are captured by value, since the action runs later, from the watcher's timer,
    // when the caller's arguments may be gone. With "100.5" it presses 1, 0, 0, the comma and 5;
    // with an empty amount it presses nothing and only confirms.
    return [valor, motivo](CaixaValorDialog *d) {
        // Each character must be a digit or a point, as digitValue gives -1 for anything else.
        for (const QChar c : valor) {
            if (c == QLatin1Char('.'))
                d->premirVirgula();
            else
                d->premirDigito(c.digitValue());
        }
        // The reason field is filled only where the dialog has one, so the same action also serves
        // the opening float and the closing count.
        if (auto *m = achar<QLineEdit>(d, QStringLiteral("campoMotivo")))
            m->setText(motivo);
        achar<QPushButton>(d, QStringLiteral("btnConfirmar"))->click();
    };
}

// Closes each slip, keeping its text.
struct Taloes {
    // In the order the slips were shown. The tests also use its size to tell how many slips came
    // up.
    QStringList textos;
    std::function<void(CaixaReciboDialog *)> acao()
    {
        // The action keeps a pointer to this object, so a Taloes must be declared before the
        // watcher that uses it and must not be moved while that watcher lives.
        return [this](CaixaReciboDialog *d) {
            textos << d->textoTalao();
            d->accept();
        };
    }
};

// Gives null when the dialog has no such button, and several tests rely on that to check that a
// button is absent.
QPushButton *botao(CaixaDialog &d, const char *nome)
{
    return achar<QPushButton>(&d, QLatin1String(nome));
}

// Closes the drawer by confirming its balance: the questions asked go to
// caixas, the slips shown to taloes.
void fecharConfirmando(CaixaDialog &d, CaixasVistas &caixas, Taloes &taloes)
{
    // The watchers below live only as long as this call, so a window opened after it returns is
    // not answered by them.
    d.show();
    // Presses the button with the "Yes" text and no other. A box without that button fails the
    // test and is rejected, so an unexpected notice cannot pass for a confirmation.
    QuandoModal<QMessageBox> sim(responderCaixa(&caixas, botaoComTexto(I18n::t("app.sim"))),
                                 QuandoModal<QMessageBox>::Sempre);
    // A single action, as one close is expected to show one slip.
    QuandoModal<CaixaReciboDialog> talao(taloes.acao());
    botao(d, "btnFecharCaixa")->click();
}

// A close summary with something in each section, mixing complete entries with ones that have
// empty fields, so that one slip covers both the normal lines and their fallbacks.
ResumoFechoCaixa resumoCheio()
{
    ResumoFechoCaixa r;
    r.nDocs = 3;
    r.totValor = 61.5;
    // The two methods agree with the totals above: 2 + 1 documents and 41.50 + 20.00 = 61.50.
    r.porMetodo = {{"Numerário", 2, 41.5}, {"Multibanco", 1, 20}};
    r.resumoIva = {{13.5, 10, 1.35}, {23, 40.65, 9.35}};
    // The first article has a fractional quantity and an accent; the second has no description, so
    // the slip has to fall back on its code.
    r.vendasArtigos = {{"A1", "Café", 1.5, 1.2}, {"B2", "", 3, 60.3}};
    // The first cancelled document has neither operator nor lines, the second has both, which
    // tells the optional parts of the section apart.
    r.anulacoes = {{1, "FS", "25A1", "12:34:56", "", 4, 9.9, {}},
                   {2, "FR", "25A1", "13:00:00", "Rui", 5, 5, {{"X", "Água", 2, 5}}}};
    // The name is too long for a 40-column line once the quantity stands before it, so the text
    // slip has to cut it.
    r.pedidosAnulados = {{"", "Bifana com queijo e fiambre e ovo e batata", "BF", "2025-01-02 19:45:10", "", 2}};
    return r;
}

// Sells one line of 10.00 at each rate, paid in cash, as the payment screen does.
void venderATaxas(BdTeste &t, const QList<double> &taxas)
{
    // Each rate becomes a document of its own: three rates give three documents and 30.00 in cash.
    for (double taxa : taxas) {
        ItemComanda it = itemTeste(0, "X", 10.0, 1, taxa);
        // Only a line at rate 0 carries an exemption code; at other rates the field stays empty.
        it.iva_isencao = taxa == 0 ? QStringLiteral("M07") : QString();
        const ResultadoVenda r = t.db().registarVendaReal({}, {it}, {Parcela("cash", 10, 10)}, 1, {}, {}, QString());
        // A failed check in a helper returns from the helper alone. The failure is recorded, but
        // the calling test goes on to its next statement.
        QVERIFY2(r.ok, qPrintable(r.erro));
    }
}

// The rate column of a close slip's VAT lines, in order.
QStringList taxasDoTalao(const QString &texto)
{
    // Reads the lines between the VAT heading and the next rule, and keeps what stands before the
    // first blank: "13%          EUR8,85" gives "13%".
    const QStringList linhas = texto.split(QLatin1Char('\n'));
    QStringList taxas;
    // Adding 1 steps past the heading, and also turns the -1 of a missing heading into 0, which
    // the i > 0 condition rejects. The result is then an empty list instead of lines from the top
    // of the slip.
    for (qsizetype i = linhas.indexOf(QStringLiteral("IVA        Base            Valor")) + 1;
         i > 0 && i < linhas.size() && linhas.at(i) != TextoTalao::regra(); ++i)
        taxas << linhas.at(i).section(QLatin1Char(' '), 0, 0);
    return taxas;
}

// A shop of that module with its drawer open and its documents' series.
void lojaDoModulo(BdTeste &t, const QString &modulo)
{
    // The module is stored before carregar reads the settings, and both come before the series are
    // registered, so the series are created with that module loaded.
    QVERIFY(t.db().configSet("fiscal_modulo", modulo));
    AppFiscal::carregar(&t.db());
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t, 1, 100));
}

} // namespace

void TstCaixaDialog::initTestCase()
{
    m_chave = new ChaveTeste;
    QVERIFY(m_chave->valida());
}

void TstCaixaDialog::cleanupTestCase()
{
    delete m_chave;
}

// Runs before each data row as well as each plain test, so a session, sale or setting left by one
// row does not reach the next.
void TstCaixaDialog::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // The loaded settings belong to no object of the test, so they have to be read again for each
    // new shop.
    AppFiscal::carregar(&m_bd->db());
}

void TstCaixaDialog::cleanup()
{
    // Takes away the printer choice set by impressaoTalao, whose function refers to that test's
    // local variables. cleanup also runs after a failed test, so it cannot be called once those
    // are gone.
    EscolhaImpressora::definir({});
    m_bd.reset();
}

// The first row shows that outer blanks are trimmed, the second that a description made only of
// blanks counts as none.
void TstCaixaDialog::tituloDoPosto_data()
{
    QTest::addColumn<QString>("descricao");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("com descricao") << QString::fromUtf8("  Balcão  ") << QString::fromUtf8("Caixa Balcão");
    QTest::newRow("em branco") << "   " << "Caixa";
}

void TstCaixaDialog::tituloDoPosto()
{
    QFETCH(QString, descricao);
    QFETCH(QString, titulo);
    QVERIFY(m_bd->db().configSet("posto_descricao", descricao));
    CaixaDialog d(&m_bd->db(), 1, "Ana");
    // In the rows "Caixa" stands for the translated title and is swapped here, so the expectation
    // follows the language in use.
    QCOMPARE(d.windowTitle(), QString(titulo).replace("Caixa", I18n::t("caixa.titulo")));
    QVERIFY(botao(d, "btnAbrir"));
}

// Confirming the amount without typing is a valid opening with a float of zero: the session must
// be open, the dialog accepted and the slip must show the zero amount.
void TstCaixaDialog::abrirComFundoZero()
{
    DatabaseManager &db = m_bd->db();
    CaixaDialog d(&db, 1, "Ana");
    d.show();
    Taloes taloes;
    QuandoModal<CaixaValorDialog> valor(digitar(QString()));
    QuandoModal<CaixaReciboDialog> talao(taloes.acao());
    botao(d, "btnAbrir")->click();
    // The dialog closes itself after a successful opening, unlike after a movement, where it stays
    // open. The result can be read at once because the click returns after the slip is closed.
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const EstadoCaixa e = db.caixaEstado(1);
    QVERIFY(e.aberta);
    QCOMPARE(e.saldo_inicial, 0.0);
    QCOMPARE(taloes.textos.size(), 1);
    // The session number on the slip is compared with the one the database reports, not with a
    // fixed number.
    QVERIFY(taloes.textos.first().contains(QStringLiteral("ABERTURA DE CAIXA #%1").arg(e.sessao_id)));
    QVERIFY(taloes.textos.first().contains("Aberta por: Ana"));
    QVERIFY(taloes.textos.first().contains(TextoTalao::linhaValor("Fundo de maneio:", AppFiscal::fmtMoeda(0))));
}

void TstCaixaDialog::movimentos_data()
{
    QTest::addColumn<QString>("botao");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("sangria sem motivo") << "btnSangria" << "" << "Sangria";
    QTest::newRow("saida com motivo") << "btnSaida" << "Banco" << QString::fromUtf8("Saída");
}

void TstCaixaDialog::movimentos()
{
    QFETCH(QString, botao);
    QFETCH(QString, motivo);
    QFETCH(QString, tipo);
    QVERIFY(abrirCaixaTeste(*m_bd, 1, 100));
    CaixaDialog d(&m_bd->db(), 1, "Ana");
    d.show();
    Taloes taloes;
    QuandoModal<CaixaValorDialog> valor(digitar("30", motivo));
    QuandoModal<CaixaReciboDialog> talao(taloes.acao());
    // The fetched column named botao hides the helper of the same name in this function, so the
    // button is looked up with achar directly.
    achar<QPushButton>(&d, botao)->click();
    QCOMPARE(taloes.textos.size(), 1);
    // The slip text has its accents folded, so the expected heading passes through the same
    // folding: "SAÍDA DE CAIXA" is looked for as "SAIDA DE CAIXA".
    QVERIFY(taloes.textos.first().contains(TextoTalao::dobrada(tipo.toUpper() + " DE CAIXA")));
    // The reason line must be there when a reason was typed and missing altogether when it was
    // not.
    QCOMPARE(taloes.textos.first().contains("Motivo:"), !motivo.isEmpty());
    QSqlQuery q(m_bd->db().ligacao());
    QVERIFY(q.exec("SELECT tipo, descricao, valor FROM caixa"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), tipo);
    // An empty reason is contained in any text, so for the first row this check holds whatever
    // description was stored.
    QVERIFY(q.value(1).toString().contains(motivo));
    // Only the size of the stored amount is checked, not its sign.
    QCOMPARE(qAbs(q.value(2).toDouble()), 30.0);
    // The dialog stays open on the new balance.
    QVERIFY(d.isVisible());
    // 100 less 30 leaves 70. The label is polled, so a refresh that comes through the event loop
    // is also accepted.
    QTRY_COMPARE(achar<QLabel>(&d, "saldo")->text(), AppFiscal::fmtMoeda(70));
}

// Asking for 80 from a drawer of 50 is refused with one notice: the balance shown stays at 50 and
// no movement is stored.
void TstCaixaDialog::levantamentoAcimaDoSaldo()
{
    QVERIFY(abrirCaixaTeste(*m_bd, 1, 50));
    CaixaDialog d(&m_bd->db(), 1, "Ana");
    d.show();
    CaixasVistas caixas;
    QuandoModal<CaixaValorDialog> valor(digitar("80"));
    QuandoModal<QMessageBox> aviso(responderCaixa(&caixas));
    botao(d, "btnSangria")->click();
    QCOMPARE(caixas.textos.size(), 1);
    QCOMPARE(caixas.titulos.first(), I18n::t("caixa.titulo"));
    QVERIFY2(caixas.textos.first().contains(AppFiscal::fmtMoeda(50)) || caixas.textos.first().contains("50"),
             qPrintable(caixas.textos.first()));
    QCOMPARE(achar<QLabel>(&d, "saldo")->text(), AppFiscal::fmtMoeda(50));
    // The opening float lives in the session and makes no row in this table, so the count is zero
    // unless the refused amount got in.
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM caixa").toInt(), 0);
}

void TstCaixaDialog::suspensasPerguntadasPrimeiro()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(abrirCaixaTeste(*m_bd, 1, 50));
    QVERIFY(db.suspenderVenda({itemTeste(0, "A", 1)}, 1, 1, "Um") > 0);
    QVERIFY(db.suspenderVenda({itemTeste(0, "B", 2)}, 2, 1, "Dois") > 0);
    CaixaDialog d(&db, 1, "Ana");
    d.show();
    CaixasVistas caixas;
    // Answers "No" to each box that comes. Were the close to go on to a further question, its text
    // would be recorded too and the comparison with a single text would fail.
    QuandoModal<QMessageBox> nao(responderCaixa(&caixas, botaoComTexto(I18n::t("app.nao"))),
                                 QuandoModal<QMessageBox>::Sempre);
    botao(d, "btnFecharCaixa")->click();
    // Both suspended sales are told in one question, with n = 2.
    QCOMPARE(caixas.textos, QStringList{I18n::t("retalho.fecho_com_suspensas", {{"n", 2}})});
    // Refusing leaves everything as it was: the session open and both sales still suspended.
    QVERIFY(db.caixaEstado(1).aberta);
    QCOMPARE(db.vendasSuspensasContagem(), 2);
}

// All rows count a drawer that should hold 100: 95 is 5 short, 100 matches and 100.5 is 0.50 over.
// The result text must name the difference without a sign.
void TstCaixaDialog::fechoComContagem_data()
{
    QTest::addColumn<QString>("contado");
    QTest::addColumn<QString>("fim");
    QTest::newRow("quebra") << "95" << I18n::t("caixa.quebra", {{"valor", AppFiscal::fmtMoeda(5)}});
    QTest::newRow("certo") << "100" << I18n::t("caixa.sem_diferenca");
    QTest::newRow("sobra") << "100.5" << I18n::t("caixa.sobra", {{"valor", AppFiscal::fmtMoeda(0.5)}});
}

void TstCaixaDialog::fechoComContagem()
{
    QFETCH(QString, contado);
    QFETCH(QString, fim);
    DatabaseManager &db = m_bd->db();
    // With this setting at 1 the close asks for the counted amount in the amount dialog instead of
    // asking to confirm the balance.
    QVERIFY(db.configSet("caixa_contagem_fecho", "1"));
    QVERIFY(abrirCaixaTeste(*m_bd, 1, 100));
    CaixaDialog d(&db, 1, "Ana");
    d.show();
    CaixasVistas caixas;
    Taloes taloes;
    QuandoModal<CaixaValorDialog> valor(digitar(contado));
    QuandoModal<QMessageBox> info(responderCaixa(&caixas));
    QuandoModal<CaixaReciboDialog> talao(taloes.acao());
    botao(d, "btnFecharCaixa")->click();
    QCOMPARE(caixas.textos.size(), 1);
    QCOMPARE(caixas.titulos.first(), I18n::t("caixa.fechada_titulo"));
    // The outcome stands in brackets at the very end of the result box, so the check does not
    // depend on the wording before it.
    QVERIFY2(caixas.textos.first().endsWith("(" + fim + ")"), qPrintable(caixas.textos.first()));
    QCOMPARE(taloes.textos.size(), 1);
    QVERIFY(taloes.textos.first().contains("Saldo contado:"));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!db.caixaEstado(1).aberta);
}

// Without the count setting the close asks a single yes or no question, and the slip leaves out
// the counted balance.
void TstCaixaDialog::fechoSemContagem()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(abrirCaixaTeste(*m_bd, 1, 100));
    CaixaDialog d(&db, 1, "Ana");
    CaixasVistas caixas;
    Taloes taloes;
    fecharConfirmando(d, caixas, taloes);
    // Only the question, with the page's balance; no result box.
    QCOMPARE(caixas.textos, QStringList{I18n::t("caixa.fechar_pergunta", {{"valor", AppFiscal::fmtMoeda(100)}})});
    QCOMPARE(taloes.textos.size(), 1);
    QVERIFY(taloes.textos.first().contains("FECHO DE CAIXA"));
    QVERIFY(!taloes.textos.first().contains("Saldo contado:"));
    QVERIFY(!db.caixaEstado(1).aberta);
}

// On a terminal the session lives on the serving station, and so do its
// opening and closing times that the close slip prints.
void TstCaixaDialog::fechoNumTerminal()
{
    m_bd.reset();
    ParRede par;
    QVERIFY(par.valido());
    AppFiscal::carregar(&par.terminal.db());
    // correr runs the function on the serving station's shop and hands back its result. 0 stands
    // for a failed setup, which the check below catches. The opening is set to a fixed past time
    // so that a slip printing the current time instead would be noticed.
    const int sessao = par.servidor.correr([](BdTeste &b) {
        const bool ok = abrirCaixaTeste(b, 1, 100) && b.exec("UPDATE caixa_sessao SET data_abertura = "
                                                             "'2026-03-01 08:15:00' WHERE estado = 'aberta'");
        return ok ? b.db().caixaSessaoAtual(1) : 0;
    });
    QVERIFY(sessao > 0);
    CaixaDialog d(&par.terminal.db(), 1, "Ana");
    CaixasVistas caixas;
    Taloes taloes;
    fecharConfirmando(d, caixas, taloes);
    QCOMPARE(taloes.textos.size(), 1);
    // The times are read from the serving station after the close, so the slip is compared with
    // what was stored there. An empty list means the read failed.
    const QStringList periodo = par.servidor.correr([&](BdTeste &b) {
        QString abertura, fecho;
        return b.db().caixaPeriodoSessao(sessao, abertura, fecho) ? QStringList{abertura, fecho} : QStringList();
    });
    QCOMPARE(periodo.size(), 2);
    QCOMPARE(periodo.first(), QString("2026-03-01 08:15:00"));
    QVERIFY(!periodo.last().isEmpty());
    const QStringList linhas = taloes.textos.first().split('\n');
    // Finds the "opened by" line. If there is none the index ends at the number of lines, and the
    // check below fails before a line past the end is used.
    qsizetype aberta = 0;
    while (aberta < linhas.size() && !linhas.at(aberta).startsWith("Aberta por: "))
        ++aberta;
    QVERIFY2(aberta + 3 < linhas.size(), qPrintable(taloes.textos.first()));
    // The three lines after it are the opening time, who closed and the closing time, each time
    // indented by two blanks.
    QCOMPARE(linhas.mid(aberta + 1, 3), (QStringList{"  " + periodo.first(), "Fechada por: Ana", "  " + periodo.last()}));
    // The terminal's own file must hold no session, which shows that the close went to the serving
    // station.
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM caixa_sessao").toInt(), 0);
}

// The close succeeded, then the serving station went away before the slip's
// reads: no slip with zeros, the cashier is told, and the drawer screen makes
// the slip once the serving station is back, with its real takings.
void TstCaixaDialog::talaoFechoSemLeituras()
{
    m_bd.reset();
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &terminal = par.terminal.db();
    AppFiscal::carregar(&terminal);
    // Kept so that the server can later be started again on the same port, where the terminal
    // looks for it.
    const quint16 porta = par.servidor.porta();
    const int sessao = par.servidor.correr([](BdTeste &b) {
        AppFiscal::carregar(&b.db());
        if (!registarSeriesTeste(b, tiposDocumentoTeste()) || !empresaTeste(b) || !abrirCaixaTeste(b, 1, 100))
            return 0;
        // Two sales of 3.90 bring in 7.80, which with the float of 100 makes the 107.80 counted
        // below.
        for (int i = 0; i < 2; ++i)
            if (!b.db().registarVendaReal({}, {itemTeste(0, "X", 3.90)}, {Parcela{"cash", 3.90, 3.90}}, 1, {}, {},
                                          QString())
                     .ok)
                return 0;
        return b.db().caixaSessaoAtual(1);
    });
    QVERIFY(sessao > 0);
    QVERIFY(terminal.configSet("caixa_contagem_fecho", "1"));

    CaixaDialog d(&terminal, 1, "Ana");
    d.show();
    CaixasVistas caixas;
    Taloes taloes;
    QuandoModal<CaixaValorDialog> contagem(digitar("107.80"));
    // The close's own answer box comes between the close and the slip's reads.
    QuandoModal<QMessageBox> caixasRespondidas(
        [&](QMessageBox *m) {
            // Only the first box stops the server, and it does so before that box is answered:
            // pressing its button lets the drawer go on to the slip's reads, which must then fail.
            if (caixas.textos.isEmpty())
                par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
            responderCaixa(&caixas)(m);
        },
        QuandoModal<QMessageBox>::Sempre);
    QuandoModal<CaixaReciboDialog> talao(taloes.acao());
    botao(d, "btnFecharCaixa")->click();
    QCOMPARE(taloes.textos.size(), 0);
    // The first box is the result of the close, the second the notice that the slip could not be
    // read.
    QCOMPARE(caixas.textos.size(), 2);
    const QString erro = terminal.clienteRede()->ultimoErro();
    QVERIFY(!erro.isEmpty());
    QCOMPARE(caixas.textos.at(1), I18n::t("caixa.talao_fecho_por_ler", {{"erro", erro}}));
    // The session waiting for its slip is remembered on the terminal, which can be read while the
    // serving station is away.
    QCOMPARE(TalaoFechoPendente::lerGuardado(terminal).sessaoId, sessao);

    // Still away: asked again, the slip is still not made up.
    CaixaDialog ainda(&terminal, 1, "Ana");
    ainda.show();
    QVERIFY(botao(ainda, "btnTentarNovamente"));
    QVERIFY(par.servidor.correr([porta](BdTeste &b) {
        QString e;
        return b.db().iniciarServidor(porta, e);
    }));
    // The terminal reconnects by itself, so the test only waits, for up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!terminal.clienteRede()->ligacaoEmFalta(), 60000);

    CaixaDialog depois(&terminal, 1, "Ana");
    depois.show();
    QPushButton *imprimir = botao(depois, "btnTalaoFechoPendente");
    QVERIFY(imprimir);
    imprimir->click();
    QCOMPARE(taloes.textos.size(), 1);
    const QString texto = taloes.textos.first();
    // The slip is made from the serving station's figures: 2 documents, 7.80 in takings and 107.80
    // in the drawer.
    QVERIFY2(texto.contains(QStringLiteral("2 documento(s)")), qPrintable(texto));
    QVERIFY2(texto.contains(QStringLiteral("7,80")), qPrintable(texto));
    QVERIFY2(texto.contains(QStringLiteral("107,80")), qPrintable(texto));
    // Session number 0 means that nothing is waiting: once the slip is shown the stored entry is
    // cleared.
    QCOMPARE(TalaoFechoPendente::lerGuardado(terminal).sessaoId, 0);
    // The button may be gone or merely hidden, and either may happen a little later, so both are
    // accepted and polled.
    QTRY_VERIFY(!botao(depois, "btnTalaoFechoPendente") || !botao(depois, "btnTalaoFechoPendente")->isVisible());
}

// A terminal's close whose answer was lost: the serving station closed the
// session, once; the cashier is told so and the slip prints what the serving
// station recorded, at once when it can be asked ("cortada": the connection
// dropped), or kept until it answers again ("silencio": no answer in time).
void TstCaixaDialog::fechoSemResposta_data()
{
    QTest::addColumn<bool>("silencio");
    QTest::newRow("cortada") << false;
    QTest::newRow("silencio") << true;
}

void TstCaixaDialog::fechoSemResposta()
{
    QFETCH(bool, silencio);
    m_bd.reset();
    PostoServidor servidor;
    QVERIFY(servidor.valido());
    ProxyControlado proxy;
    // The terminal connects to the proxy's port rather than the server's, which lets the test cut
    // one answer while the request itself still arrives.
    const quint16 porta = proxy.iniciar(servidor.porta());
    QVERIFY(porta != 0);
    QVERIFY(servidor.correr([](BdTeste &b) {
        AppFiscal::carregar(&b.db());
        return abrirCaixaTeste(b, 1, 100);
    }));
    BdTeste t;
    DatabaseManager &terminal = t.db();
    AppFiscal::carregar(&terminal);
    QString erro;
    QVERIFY2(terminal.ligarComoTerminal("127.0.0.1", porta, erro, 3000, servidor.chave()), qPrintable(erro));
    QVERIFY(entrarComoGestor(terminal));
    QVERIFY(terminal.configSet("caixa_contagem_fecho", "1"));
    // Puts the number of sessions and each one's state and counted amount in one string, read on
    // the serving station. "1 fechada 101.5" thus proves both that the session is closed and that
    // there is only one.
    const auto sessoes = [&] {
        return servidor.correr([](BdTeste &b) {
            return b.valor("SELECT COUNT(*) || ' ' || GROUP_CONCAT(estado || ' ' || saldo_contado) FROM caixa_sessao")
                .toString();
        });
    };

    CaixaDialog d(&terminal, 1, "Ana");
    d.show();
    CaixasVistas caixas;
    Taloes taloes;
    // The reads before the count go as usual; then the close itself meets the fault.
    QuandoModal<CaixaValorDialog> contagem([&](CaixaValorDialog *v) {
        // The fault is armed while the count is open, before it is confirmed. Armed earlier, it
        // would hit the reads that come first instead of the close.
        if (silencio)
            servidor.congelar(); // the close gets in and is carried out only when it resumes
        else
            proxy.cortarProximaResposta();
        digitar("101.50")(v);
    });
    // Both watchers answer repeatedly because in the silent case the later windows come only after
    // the reconnection, which may take longer than the 5 seconds a watcher with single actions
    // waits.
    QuandoModal<QMessageBox> respostas(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    QuandoModal<CaixaReciboDialog> talao(taloes.acao(), QuandoModal<CaixaReciboDialog>::Sempre);
    botao(d, "btnFecharCaixa")->click();
    if (silencio) {
        QCOMPARE(taloes.textos.size(), 0);
        QCOMPARE(caixas.textos.size(), 1);
        // The expected text is built with an empty error and trimmed, so the box may end with
        // whatever error the connection reported.
        QVERIFY2(caixas.textos.first().startsWith(I18n::t("caixa.fecho_incerto", {{"erro", QString()}}).trimmed()),
                 qPrintable(caixas.textos.first()));
        // The terminal does not know whether the close was carried out, and the entry it keeps
        // says so.
        QVERIFY(TalaoFechoPendente::lerGuardado(terminal).porConfirmar);
        // The held request is now carried out, so the session gets closed although the terminal
        // had given up waiting for the answer.
        servidor.descongelar();
        QTRY_VERIFY_WITH_TIMEOUT(!terminal.clienteRede()->ligacaoEmFalta(), 60000);
        CaixaDialog depois(&terminal, 1, "Ana");
        depois.show();
        QPushButton *imprimir = botao(depois, "btnTalaoFechoPendente");
        QVERIFY(imprimir);
        imprimir->click();
    }
    QCOMPARE(sessoes(), QString("1 fechada 101.5"));
    QCOMPARE(taloes.textos.size(), 1);
    // In the silent case the first box was the notice of an uncertain close and is skipped,
    // leaving the same two boxes to check in both rows.
    const QStringList vistas = caixas.textos.mid(silencio ? 1 : 0);
    QCOMPARE(vistas.size(), 2);
    QCOMPARE(vistas.first(), I18n::t("caixa.fecho_confirmado"));
    // The count's outcome as the serving station recorded it: 100 expected, 1.50 over.
    QVERIFY2(vistas.last().contains(AppFiscal::fmtMoeda(100)) && vistas.last().contains(AppFiscal::fmtMoeda(1.5)),
             qPrintable(vistas.last()));
    QVERIFY2(taloes.textos.first().contains(QStringLiteral("101,50")), qPrintable(taloes.textos.first()));
    QCOMPARE(TalaoFechoPendente::lerGuardado(terminal).sessaoId, 0);
}

// A drawer whose state cannot be read is neither open nor closed: no open
// button over a session that may be open; another try once it answers.
void TstCaixaDialog::estadoIlegivelNumTerminal()
{
    m_bd.reset();
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &terminal = par.terminal.db();
    const quint16 porta = par.servidor.porta();
    QVERIFY(par.servidor.correr([](BdTeste &b) { return abrirCaixaTeste(b, 1, 100); }));
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    // The dialog is built only after the terminal has noticed the loss, so that it starts out with
    // an unreadable state.
    QTRY_VERIFY(!terminal.clienteRede()->ligado());

    CaixaDialog d(&terminal, 1, "Ana");
    d.show();
    QVERIFY(!botao(d, "btnAbrir"));
    QVERIFY(botao(d, "btnTentarNovamente"));
    QCOMPARE(achar<QLabel>(&d, QStringLiteral("motivoIlegivel"))->text(), terminal.clienteRede()->ultimoErro());

    QVERIFY(par.servidor.correr([porta](BdTeste &b) {
        QString e;
        return b.db().iniciarServidor(porta, e);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(!terminal.clienteRede()->ligacaoEmFalta(), 60000);
    // The same dialog recovers without being opened again: another try finds the open session and
    // offers to close it.
    botao(d, "btnTentarNovamente")->click();
    QTRY_VERIFY(botao(d, "btnFecharCaixa"));
}

void TstCaixaDialog::linhasDeTexto_data()
{
    QTest::addColumn<QString>("rotulo");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("linha"); // empty: centrarLinha of rotulo
    // A slip line is 40 columns wide: 6 for the label and 5 for the amount leave 29 blanks between
    // them.
    QTest::newRow("valor a direita") << "Saldo:" << "12,00" << "Saldo:                             12,00";
    // The amount is never shortened. With 4 columns for it and one blank, 35 of the label's 45
    // letters remain.
    QTest::newRow("rotulo cortado") << QString(45, 'R') << "1,00" << QString(35, 'R') + " 1,00";
    // With 39 columns taken by the value only the separating blank fits, so the label vanishes
    // entirely.
    QTest::newRow("valor de 39") << "X" << QString(39, 'V') << " " + QString(39, 'V');
    QTest::newRow("rotulo vazio") << "" << "3 documento(s)" << QString(26, ' ') + "3 documento(s)";
    // The euro sign becomes EUR before the width is worked out: 6 + 26 + 8 = 40. Measured before,
    // the line would come out two columns too long.
    QTest::newRow("euro dobrado") << "Valor:" << QString::fromUtf8("€10,00") << "Valor:" + QString(26, ' ') + "EUR10,00";
    // The 37 free columns are halved and rounded down to 18 blanks on the left, and none are added
    // on the right.
    QTest::newRow("centrar") << "ABC" << "" << QString(18, ' ') + "ABC";
    QTest::newRow("centrar longo cortado") << QString(50, 'L') << "" << QString(40, 'L');
    QTest::newRow("centrar acentos") << QString::fromUtf8("Ção") << "" << QString(18, ' ') + "Cao";
}

void TstCaixaDialog::linhasDeTexto()
{
    QFETCH(QString, rotulo);
    QFETCH(QString, valor);
    QFETCH(QString, linha);
    // The row's name decides which function is tested, so a new centring row must begin with
    // "centrar".
    const bool centrar = QString(QTest::currentDataTag()).startsWith("centrar");
    QCOMPARE(centrar ? TextoTalao::centrarLinha(rotulo) : TextoTalao::linhaValor(rotulo, valor), linha);
}

// Builds the close slip three times from one summary: with all sections filled, with the lists
// emptied but the article section on, and with that section off.
void TstCaixaDialog::seccoesDoFecho()
{
    ResumoFechoCaixa r = resumoCheio();
    {
        CaixaReciboDialog d(7, "Ana", "2025-01-02 08:00:00", "Rui", "2025-01-02 20:00:00", r, 100, true, 95, -5);
        const QString texto = d.textoTalao();
        const QString html = d.html();
        QVERIFY(texto.contains("13,5%"));
        QVERIFY(html.contains("13,5%"));
        QVERIFY(texto.contains("23%   "));
        // A fractional quantity prints with two decimals, while a whole one, as in the next check,
        // has none.
        QVERIFY(texto.contains("1.50 Cafe"));
        QVERIFY(texto.contains("3 B2"));
        QVERIFY(texto.contains("Anulacoes de Documentos"));
        QVERIFY(texto.contains("FS 25A1/4 12:34"));
        // A cancellation without an operator must leave the line out rather than print an empty
        // label.
        QVERIFY(!texto.contains("  Op: \n"));
        QVERIFY(texto.contains("  Op: Rui"));
        QVERIFY(html.contains("Sem linhas registadas."));
        // The time is cut to hours and minutes, and fields with nothing in them print as a dash.
        QVERIFY(texto.contains("19:45 - -"));
        // The 2 leading blanks, the quantity, a blank and 36 characters of the name fill exactly
        // 40 columns, which is why the cut line ends in a blank.
        QVERIFY(texto.contains("  2 Bifana com queijo e fiambre e ovo e \n"));
        QVERIFY(html.contains("<td>\u2014</td>"));
        QVERIFY(texto.contains("Diferenca:"));
        QVERIFY(texto.endsWith("Documento interno - sem valor fiscal\n\n\n"));
    }
    // An article section that is on but has no sales still appears, with a sentence saying so,
    // whereas the cancellation sections disappear when empty.
    r.mostrarArtigos = true;
    r.vendasArtigos.clear();
    r.anulacoes.clear();
    r.pedidosAnulados.clear();
    r.resumoIva.clear();
    {
        CaixaReciboDialog d(7, "Ana", "a", "Rui", "f", r, 100, false, 0, 0);
        const QString texto = d.textoTalao();
        QVERIFY(texto.contains("Sem vendas no periodo."));
        QVERIFY(d.html().contains(QString::fromUtf8("Sem vendas no período.")));
        // With no rates the VAT heading stays and the rule follows it directly.
        QVERIFY(texto.contains("IVA        Base            Valor\n" + TextoTalao::regra()));
        QVERIFY(d.html().contains("<th style=\"text-align:left\">IVA</th>"));
        QVERIFY(!texto.contains("Anulacoes"));
        QVERIFY(!texto.contains("Artigos Anulados"));
        QVERIFY(!texto.contains("Saldo contado"));
        QVERIFY(!d.html().contains("Saldo contado"));
    }
    r.mostrarArtigos = false;
    CaixaReciboDialog d(7, "Ana", "a", "Rui", "f", r, 100, false, 0, 0);
    QVERIFY(!d.textoTalao().contains("Vendas por Artigo"));
    QVERIFY(!d.html().contains("Vendas por Artigo"));
}

void TstCaixaDialog::htmlEscapado()
{
    // Markup is put in the station, the operator and the reason, each of which must come out as
    // plain characters in the HTML.
    CaixaReciboDialog d(3, "Saída", "<b>Ana</b>", "01/01/2025 10:00:00", 5, "a & <i>b</i>", 45, nullptr, "P<1>&");
    const QString html = d.html();
    QVERIFY(html.contains("Posto: P&lt;1&gt;&amp;"));
    QVERIFY(html.contains("&lt;b&gt;Ana&lt;/b&gt;"));
    QVERIFY(html.contains("Motivo: a &amp; &lt;i&gt;b&lt;/i&gt;"));
    QVERIFY(!html.contains("<i>"));
    ResumoFechoCaixa r = resumoCheio();
    // On the close slip the text under test is a payment method's name, which reaches the HTML
    // through a table cell.
    r.porMetodo = {{"<script>", 1, 1}};
    CaixaReciboDialog f(7, "A<", "a", "R&", "f", r, 100, false, 0, 0);
    QVERIFY(!f.html().contains("<script>"));
    QVERIFY(f.html().contains("A&lt;"));
}

void TstCaixaDialog::textosComPercentagem()
{
    // Data holding "%1" stays as it is: the slip texts are built in one pass.
    CaixaReciboDialog m(3, "Saída %1", "Ana", "01/01/2025 10:00:00", 5, "", 45);
    // With chained calls to arg, the "%1" inside the type would be taken for a placeholder and
    // replaced by the next value, here the session number.
    QVERIFY2(m.html().contains(QString::fromUtf8("SAÍDA %1 DE CAIXA #3")), qPrintable(m.html()));
    QVERIFY2(m.textoTalao().contains("SAIDA %1 DE CAIXA #3"), qPrintable(m.textoTalao()));
    ResumoFechoCaixa r = resumoCheio();
    r.porMetodo = {{"MB %1", 2, 10}};
    CaixaReciboDialog f(7, "A", "a", "R", "f", r, 100, false, 0, 0);
    QVERIFY2(f.html().contains("<td>MB %1</td><td class=\"center\">2</td>"), qPrintable(f.html()));
    QVERIFY2(f.textoTalao().contains("MB %1 (2)"), qPrintable(f.textoTalao()));
}

void TstCaixaDialog::larguraDobrada()
{
    // A shop name of 50 letters is wider than the slip, so the text must cut it at 40, while the
    // HTML keeps it whole.
    QVERIFY(m_bd->db().configSet("loja_nome", QString(50, 'N')));
    AppFiscal::carregar(&m_bd->db());
    ResumoFechoCaixa r = resumoCheio();
    r.totValor = 9999999.99;
    CaixaReciboDialog f(7, "Ana", "a", "Rui", "f", r, 9999999.99, true, 9999999.99, -1234567.89);
    CaixaReciboDialog a(7, "Ana", "01/01/2025 10:00:00", 1234567.5);
    CaixaReciboDialog m(7, "Sangria", "Ana", "01/01/2025 10:00:00", 1234567.5, "", 0);
    // The close, opening and movement slips are built by different constructors, so each is
    // measured with very large amounts.
    for (const CaixaReciboDialog *d : {&f, &a, &m}) {
        const QString texto = d->textoTalao();
        // The printer's own conversion must change nothing, otherwise the lines measured here
        // would not be the lines that reach the paper.
        QCOMPARE(PrinterManager::normalizarTexto(texto), texto);
        const QStringList linhas = texto.split('\n');
        QCOMPARE(linhas.first(), QString(40, 'N'));
        for (const QString &l : linhas)
            QVERIFY2(l.size() <= 40, qPrintable(l));
    }
    QVERIFY(f.html().contains(QString(50, 'N')));
    // The amount takes 13 columns and the label 13, so 14 blanks remain between them.
    QVERIFY(f.textoTalao().contains("TOTAL VENDAS:" + QString(14, ' ') + "EUR9999999,99"));
}

void TstCaixaDialog::impressaoTalao_data()
{
    QTest::addColumn<QString>("impressoras"); // rows (nome, tipo, destino, ordem, ativo, por_defeito); %D the fake printer
    QTest::addColumn<QString>("resultado");   // "talao", "ecra" or "dialogo"
    QTest::newRow("fisica") << "('A','fisica','%D',1,1,1)" << "talao";
    // Both printers are marked as default; the lower order wins, although that row is inserted
    // second.
    QTest::newRow("primeira por ordem decide")
        << "('B','fisica','%D',2,1,1),('A','ecra','',1,1,1)" << "ecra";
    QTest::newRow("inativa ignorada") << "('A','ecra','',1,0,1),('B','fisica','%D',2,1,1)" << "talao";
    // A destination made only of blanks counts as none, and the print dialog is used instead.
    QTest::newRow("destino em branco") << "('A','fisica','   ',1,1,1)" << "dialogo";
    // The type is compared with upper and lower case told apart, so neither of these rows counts
    // as a usable printer.
    QTest::newRow("tipo noutra caixa") << "('A','Fisica','%D',1,1,1),('B','ECRA','',2,1,1)" << "dialogo";
    QTest::newRow("sem por defeito") << "('A','fisica','%D',1,1,0)" << "dialogo";
}

void TstCaixaDialog::impressaoTalao()
{
    QFETCH(QString, impressoras);
    QFETCH(QString, resultado);
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    // Removes the printers already in the new shop, so that the rows of this case alone decide.
    QVERIFY(m_bd->exec("DELETE FROM impressoras"));
    QVERIFY(m_bd->exec("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, por_defeito) VALUES "
                       + QString(impressoras).replace("%D", falsa.destino())));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("talao.pdf");
    int pedidos = 0;
    // Stands in for the print dialog: it counts the requests, sends the output to a file and
    // returns true as if the user had accepted.
    EscolhaImpressora::definir([&](QPrinter &p, QWidget *, const QString &) {
        ++pedidos;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    CaixaReciboDialog d(4, "Sangria", "Ana", "01/01/2025 10:00:00", 12.5, "", 0);
    // The drawer dialog is not involved here, so the slip must be given the database in which it
    // looks up the printer.
    d.db = &m_bd->db();
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    d.imprimir();
    if (resultado == "talao") {
        QVERIFY(falsa.esperar(1));
        // The printer must receive exactly the bytes made from the slip's text, not merely
        // something that contains it.
        QCOMPARE(falsa.recebidos().first(), PrinterManager::bytesTalao(d.textoTalao()));
        // Checked before the other two slips are printed, since each of those may add a box to the
        // list.
        QCOMPARE(caixas.textos, QStringList{I18n::t("caixa.talao_imprimir_ok")});
        // The opening and closing slips go the same way.
        CaixaReciboDialog a(4, "Ana", "01/01/2025 10:00:00", 50);
        CaixaReciboDialog f(4, "Ana", "a", "Rui", "f", resumoCheio(), 100, true, 95, -5);
        for (CaixaReciboDialog *s : {&a, &f}) {
            s->db = &m_bd->db();
            s->imprimir();
        }
        QVERIFY(falsa.esperar(3));
        QCOMPARE(falsa.recebidos().at(1), PrinterManager::bytesTalao(a.textoTalao()));
        QCOMPARE(falsa.recebidos().at(2), PrinterManager::bytesTalao(f.textoTalao()));
    } else if (resultado == "ecra") {
        QCOMPARE(caixas.textos, QStringList{I18n::t("caixa.talao_ecra_ok")});
    } else {
        // Printing through the dialog ends without a notice; one request and a file that is not
        // empty show that it took place.
        QVERIFY(caixas.textos.isEmpty());
        QCOMPARE(pedidos, 1);
        QVERIFY(QFileInfo(pdf).size() > 0);
    }
    if (resultado != "dialogo")
        QCOMPARE(pedidos, 0);
    if (resultado != "talao")
        QVERIFY(falsa.recebidos().isEmpty());
}

void TstCaixaDialog::taxasDoModulo_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QList<double>>("vendidas");
    QTest::addColumn<double>("guardada"); // a rate another stored document carries with an amount; 0: none
    QTest::addColumn<QStringList>("taxas");
    // A document's unused slots hold the Portuguese rates with nothing on them.
    QStringList pt;
    // The expected rates come from the same lookup the program uses, so the row stays right if a
    // rate changes there.
    for (const double taxa : {taxaIva("isento"), taxaIva("reduzida"), taxaIva("intermedia"), taxaIva("normal")})
        pt << AppFiscal::fmtPercentagem(taxa);
    QTest::newRow("PT") << "PT" << QList<double>{taxaIva("normal")} << 0.0 << pt;
    // The rates are sold as 16 and 5 but expected in rising order, and 0% is listed although
    // nothing was sold at it.
    QTest::newRow("MZ") << "MZ" << QList<double>{16, 5} << 0.0 << QStringList{"0%", "5%", "16%"};
    QTest::newRow("IE") << "IE" << QList<double>{13.5, 23} << 0.0 << QStringList{"0%", "13,5%", "23%"};
    QTest::newRow("NL") << "NL" << QList<double>{9} << 0.0 << QStringList{"0%", "9%"};
    QTest::newRow("NL com outra taxa guardada") << "NL" << QList<double>{21} << 6.0
                                                << QStringList{"0%", "6%", "21%"};
}

// The close slip and the sales report list the module's rates and any other
// rate a document carries an amount on, never an empty slot of another rate.
void TstCaixaDialog::taxasDoModulo()
{
    QFETCH(QString, modulo);
    QFETCH(QList<double>, vendidas);
    // When it is set, a further document of 10.00 is stored with a tenth of the rate as its tax: 6
    // gives 0.60 tax and a total of 10.60.
    QFETCH(double, guardada);
    QFETCH(QStringList, taxas);
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    lojaDoModulo(t, modulo);
    venderATaxas(t, vendidas);
    // On the sales' own day and time, so that the session and the day hold it.
    if (guardada > 0)
        QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, tot_liquido, tot_iva, "
                                      "tot_valor, doc_serie, doc_type, suj_taxa1, suj_valor1, suj_iva1) "
                                      "SELECT 1, 1, 900, d_doc, h_doc, 10, %1, 10 + %1, 'S9', 'FS', %2, 10, %1 "
                                      "FROM docs WHERE id = (SELECT MAX(id) FROM docs)")
                           .arg(guardada / 10)
                           .arg(guardada)));

    // The first and last day of the documents bound the reports, so sales made on either side of
    // midnight are still covered.
    const QString de = t.valor("SELECT MIN(d_doc) FROM docs").toString();
    const QString ate = t.valor("SELECT MAX(d_doc) FROM docs").toString();
    QStringList doRelatorio;
    for (const QVariant &v : db.relatorioVendasQml(de, ate, 1).value("resumoIva").toList())
        doRelatorio << AppFiscal::fmtPercentagem(v.toMap().value("taxa").toDouble());
    QCOMPARE(doRelatorio, taxas);
    QStringList doDiario;
    for (const QVariant &dia : db.relatorioVendasDiarioQml(de, ate, 1))
        for (const QVariant &v : dia.toMap().value("resumoIva").toList())
            doDiario << AppFiscal::fmtPercentagem(v.toMap().value("taxa").toDouble());
    // The daily report lists its rates once per day. Over two days they would appear twice in this
    // flat list, so it is compared only when all documents share a day.
    if (de == ate)
        QCOMPARE(doDiario, taxas);

    CaixaDialog d(&db, 1, "Ana");
    CaixasVistas caixas;
    Taloes taloes;
    fecharConfirmando(d, caixas, taloes);
    QCOMPARE(taloes.textos.size(), 1);
    QCOMPARE(taxasDoTalao(taloes.textos.first()), taxas);
    // The loaded module outlives this shop, so it is set back and read again before the database
    // goes away.
    QVERIFY(db.configSet("fiscal_modulo", "PT"));
    AppFiscal::carregar(&db);
}

// A Portuguese close slip over the documents the sale writes, as it always
// printed: every rate of the slots, the empty ones among them.
void TstCaixaDialog::fechoPortuguesInalterado()
{
    BdTeste &t = *m_bd;
    lojaDoModulo(t, "PT");
    // At 13% a sale of 10.00 splits into 8.85 and 1.15; two at 23% give twice 8.13 and 1.87, the
    // 16.26 and 3.74 expected below.
    venderATaxas(t, {13, 23, 23});
    const int sessao = t.db().caixaEstado(1).sessao_id;
    ResumoFechoCaixa r = t.db().resumoFechoCaixa(sessao, 1);
    // The summary comes without the shop's slip options, which are applied in a second step before
    // the slip is built.
    t.db().aplicarOpcoesTalaoFecho(r);
    // Fixed times keep the expected text constant. The 130 expected in the drawer is the float of
    // 100 plus three sales of 10.00.
    CaixaReciboDialog d(sessao, "Ana", "2026-03-01 09:00:00", "Rui", "2026-03-01 21:00:00", r, 130, true, 130, 0);
    // The whole text is compared, so a single moved blank fails the test. The reduced rate is
    // looked up rather than written out, and padded to 13 columns so that its zero amount lines up
    // with the row above.
    const QString esperado = QStringLiteral("            Tarvelo - Loja 1\n"
                                            "----------------------------------------\n"
                                            "           FECHO DE CAIXA #1\n"
                                            "----------------------------------------\n"
                                            "Aberta por: Ana\n"
                                            "  2026-03-01 09:00:00\n"
                                            "Fechada por: Rui\n"
                                            "  2026-03-01 21:00:00\n"
                                            "----------------------------------------\n"
                                            "IVA        Base            Valor\n"
                                            "0%           EUR0,00             EUR0,00\n")
                                            + (txtTaxa(taxaIva("reduzida")) + "%").leftJustified(13)
                                            + QStringLiteral("EUR0,00             EUR0,00\n"
                                            "13%          EUR8,85             EUR1,15\n"
                                            "23%         EUR16,26             EUR3,74\n"
                                            "----------------------------------------\n"
                                            "TOTAL VENDAS:                   EUR30,00\n"
                                            "                          3 documento(s)\n"
                                            "----------------------------------------\n"
                                            "Metodo / Nº / Total\n"
                                            "CASH (3)                        EUR30,00\n"
                                            "----------------------------------------\n"
                                            "Vendas por Artigo\n"
                                            "3 Artigo X                      EUR30,00\n"
                                            "----------------------------------------\n"
                                            "Saldo esperado:                EUR130,00\n"
                                            "Saldo contado:                 EUR130,00\n"
                                            "Diferenca:                       EUR0,00\n"
                                            "----------------------------------------\n"
                                            "  Documento interno - sem valor fiscal\n\n\n");
    QCOMPARE(d.textoTalao(), esperado);
}

// Creates the QApplication that the dialogs need and runs the class. The include after it brings
// in the meta-object code, required because the class is declared in this source file and not in a
// header.
QTEST_MAIN(TstCaixaDialog)
#include "tst_caixadialog.moc"
