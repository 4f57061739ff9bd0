/*
 * Runs the main window on a test database and checks how login, sales mode, permissions, network
 * state and sync settings move its pages and header. Each window test builds a Janela, which seeds
 * the database, loads fiscal data and language, then opens the window. The tests act through
 * emitted signals, button clicks or direct calls, and read back the page index, labels, timers and
 * tables. Pages are numbered 0 login, 1 tables, 2 order, 3 payment, 4 management, 5 the
 * TabelasWidget. Handlers for modal dialogs are set up before the step that opens them.
 */
#include "CentralFalsa.h"
#include "FiscalTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "ui/CoresTema.h"
#include "ui/MainWindow.h"
#include "ui/caixa/CaixaDialog.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/comanda/ComandaWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"
#include "ui/pagamento/PagamentoWidget.h"
#include "ui/tabelas/TabelasWidget.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Operators: 10 Ana (role "caixa", no "gestao"), 11 Bea (super user, English), 12 "   " (blank name).
namespace {

// Bea needs no row in papel_permissoes: she has no role and passes the management check as super
// user. Ana is refused through her role, whose "gestao" row says 0.
void criarOperadores(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user, papel, idioma) VALUES "
                   "(10, 'Ana', '246810', 1, 1, 0, 'caixa', NULL), (11, 'Bea', '975311', 1, 1, 1, NULL, 'en'), "
                   "(12, '   ', '135799', 1, 1, 0, NULL, NULL)"));
    QVERIFY(t.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'gestao', 0)"));
}

// A shop whose current series is registered: the login shows no series box.
// After the settings, which may change the current series.
void registarSeries(BdTeste &t)
{
    // The return value is dropped: the call is here for the rows in series_at, since the UPDATE
    // below can change only rows that already exist.
    t.db().seriesEmFalta();
    QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
}

// The window under test with its database. The order of members matters: w is destroyed before t,
// so the window never outlives the database it was given a pointer to.
struct Janela {
    BdTeste t;
    std::unique_ptr<MainWindow> w;

    // preparar runs after the operators exist, so it may refer to ids 10 to 12, and before the
    // window is built, so the window finds its settings in place from the start. A test that
    // changes the database later checks how an open window reacts instead.
    explicit Janela(const std::function<void(BdTeste &)> &preparar = {})
    {
        criarOperadores(t);
        if (preparar)
            preparar(t);
        registarSeries(t);
        AppFiscal::carregar(&t.db());
        I18n::carregarIdioma(&t.db());
        w = std::make_unique<MainWindow>(&t.db());
        w->resize(1366, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // The language is shared by the whole process. Without this reset, a test that logs Bea in
    // would leave English on for the tests after it, which compare Portuguese texts.
    ~Janela() { I18n::carregarIdioma(nullptr); }

    QStackedWidget *pilha() { return w->findChild<QStackedWidget *>("pilha"); }
    int pagina() { return pilha()->currentIndex(); }
    template <class T>
    T *filho(const char *nome) { return w->findChild<T *>(QLatin1String(nome)); }
    QPushButton *botao(const char *nome) { return filho<QPushButton>(nome); }
    // Emits the login page's success signal directly, so no PIN is typed or checked. The caller
    // must pass a name that fits the id; the window gets both from the signal.
    void entrar(int id, const QString &nome)
    {
        emit w->findChild<LoginWidget *>()->loginSucesso(id, nome);
    }
    // The back button has one of two object names depending on the page, so the second is tried
    // when the first is not found. The result is null if the page has neither.
    QPushButton *voltarDe(const char *pagina)
    {
        QWidget *p = filho<QWidget>(pagina);
        if (auto *b = p->findChild<QPushButton *>("btnVoltar"))
            return b;
        return p->findChild<QPushButton *>("voltarBotao");
    }
};

} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Tests here close or destroy the last visible window. By default Qt would then quit the
    // application, which could cut short the event loops that later waits depend on.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cabecalho();
    void pilhaDePaginas();
    void entrarESair();
    void nomeDeOperadorEmBranco();
    void navegacaoDasMesas();
    void mesaMudadaDuranteOPagamento();
    void permissaoGestao();
    void botaoSairNoLogin();
    void modoRetalho();
    void sairComVendaAoBalcao();
    void mudarModoDeVenda();
    void idiomaDoOperador();
    void caixaDeOutroDia();
    void servidorPerdido();
    void operadorRecusadoVoltaAoLogin();
    void badge_data();
    void badge();
    void intervaloSync_data();
    void intervaloSync();
    void temporizadoresSync();
    void botaoSyncSegueOsPendentes();
    void execucaoSync_data();
    void execucaoSync();
    void relogio();
    void capturas_data();
    void capturas();
};

// Checks the header before any login and without sync settings, which is why the operator button
// and network badge are hidden and the sync button is disabled.
void TstMainWindow::cabecalho()
{
    Janela j([](BdTeste &t) { QVERIFY(t.db().configSet("loja_nome", "<b>Café & Bar</b>")); });
    QCOMPARE(j.w->windowTitle(), QStringLiteral("Tarvelo POS"));
    auto *loja = j.filho<QLabel>("nomeLojaLabel");
    QCOMPARE(loja->text(), QStringLiteral("<b>Café & Bar</b>"));
    QCOMPARE(loja->textFormat(), Qt::PlainText);
    QCOMPARE(j.filho<QLabel>("marcaLabel")->text(), QStringLiteral("Tarvelo"));
    QVERIFY(j.filho<QLabel>("versaoLabel")->text().startsWith("V:1.02RC ("));
    QCOMPARE(j.botao("sairBotao")->text(), QStringLiteral("🔒  Sair"));
    QVERIFY(!j.botao("operadorBotao")->isVisible());
    QVERIFY(!j.filho<QLabel>("badgeRedeLabel")->isVisible());
    QVERIFY(!j.botao("syncBotao")->isEnabled());
    // Without sync settings the timer is not merely stopped: no object of that name exists.
    // temporizadoresSync checks the configured case.
    QVERIFY(!j.filho<QTimer>("syncTimer"));
    QCOMPARE(j.filho<QTimer>("relogioTimer")->interval(), 1000);
    QVERIFY(j.filho<QTimer>("relogioTimer")->isActive());
    QCOMPARE(j.filho<QTimer>("perfilLojaTimer")->interval(), 60000);

    // The management screen reports a new name.
    j.w->atualizarNomeLojaHeader(QStringLiteral("Nova"));
    QCOMPARE(loja->text(), QStringLiteral("Nova"));
    QCOMPARE(j.w->windowTitle(), QStringLiteral("Tarvelo POS"));
}

// Fixes the page order, because the other tests compare bare indexes. A page added anywhere but at
// the end would shift those numbers.
void TstMainWindow::pilhaDePaginas()
{
    Janela j;
    QStackedWidget *p = j.pilha();
    QCOMPARE(p->count(), 6);
    QVERIFY(qobject_cast<LoginWidget *>(p->widget(0)));
    QVERIFY(qobject_cast<MesasWidget *>(p->widget(1)));
    QVERIFY(qobject_cast<ComandaWidget *>(p->widget(2)));
    QVERIFY(qobject_cast<PagamentoWidget *>(p->widget(3)));
    QCOMPARE(p->widget(4)->objectName(), QStringLiteral("gestaoPagina"));
    QVERIFY(qobject_cast<GestaoWidget *>(p->widget(4)));
    auto *tabelas = qobject_cast<TabelasWidget *>(p->widget(5));
    QVERIFY(tabelas);
    QCOMPARE(tabelas->objectName(), QStringLiteral("tabelasPagina"));
    QCOMPARE(j.pagina(), 0);
    // Only the current page counts for the size of the stack.
    QCOMPARE(p->widget(0)->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    // QStackedWidget takes its size hint from its pages, and the Ignored policy leaves a page out
    // of that. So switching from 0 to 4 must swap the policies of the two pages; otherwise the
    // largest hidden page would set the minimum room for the others.
    QCOMPARE(p->widget(4)->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
    p->setCurrentIndex(4);
    QCOMPARE(p->widget(0)->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(p->widget(4)->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
}

void TstMainWindow::entrarESair()
{
    Janela j;
    j.entrar(10, QStringLiteral("Ana"));
    QCOMPARE(j.pagina(), 1);
    QCOMPARE(j.w->operadorAtual(), 10);
    QPushButton *op = j.botao("operadorBotao");
    QVERIFY(op->isVisible());
    QVERIFY(j.botao("sairBotao")->isVisible());
    QCOMPARE(op->text(), QStringLiteral("👤 Ana"));
    QCOMPARE(op->toolTip(), QStringLiteral("Ana — clique para terminar sessão e voltar ao login"));
    // The tables page keeps its own copy of the operator id, so login and logout must both reach
    // it: 10 here, 0 after the logout below.
    QCOMPARE(j.w->findChild<MesasWidget *>()->operadorId, 10);

    // The operator button logs out; with nobody logged in there is no logout button.
    op->click();
    QCOMPARE(j.pagina(), 0);
    QCOMPARE(j.w->operadorAtual(), 0);
    QVERIFY(!op->isVisible());
    QVERIFY(!j.botao("sairBotao")->isVisible());
    QCOMPARE(j.w->findChild<MesasWidget *>()->operadorId, 0);

    // So does the exit button away from the login page, and the tables page's logout.
    j.entrar(10, QStringLiteral("Ana"));
    j.botao("sairBotao")->click();
    QCOMPARE(j.pagina(), 0);
    j.entrar(10, QStringLiteral("Ana"));
    emit j.w->findChild<MesasWidget *>()->logout();
    QCOMPARE(j.pagina(), 0);
    QCOMPARE(j.w->operadorAtual(), 0);
}

// A name of spaces does not block the login: the tables page opens as usual. The button stays
// hidden, as it would have nothing to show but its icon.
void TstMainWindow::nomeDeOperadorEmBranco()
{
    Janela j;
    j.entrar(12, QStringLiteral("   "));
    QCOMPARE(j.pagina(), 1);
    QVERIFY(!j.botao("operadorBotao")->isVisible());
}

void TstMainWindow::navegacaoDasMesas()
{
    Janela j;
    j.entrar(10, QStringLiteral("Ana"));
    auto *mesas = j.w->findChild<MesasWidget *>();
    emit mesas->mesaSelecionada(3, QStringLiteral("Salão 3"));
    QCOMPARE(j.pagina(), 2);
    QCOMPARE(j.w->mesaAtual(), 3);
    QCOMPARE(j.w->mesaAtualNome(), QStringLiteral("Salão 3"));
    QCOMPARE(j.filho<QLabel>("tituloMesa")->text(), QStringLiteral("🍽  Salão 3"));
    j.botao("botaoVoltar")->click();
    QCOMPARE(j.pagina(), 1);

    // The order page's way to payment, and back to the tables when it is done.
    auto *pagamento = j.w->findChild<PagamentoWidget *>();
    ItemComanda bica;
    bica.designacao = QStringLiteral("Bica");
    bica.preco_unit = 12.5;
    // The amount is passed in next to the lines: 12.5 arrives as the amount still to pay and is
    // shown with a decimal comma as €12,50.
    j.w->irParaPagamento(ContaLida{1}, {bica}, 12.5, {});
    QCOMPARE(j.pagina(), 3);
    QCOMPARE(achar<QLabel>(pagamento, "valorLabel")->text(), QStringLiteral("€12,50"));
    QVERIFY(achar<QLabel>(pagamento, "resumoLabel")->text().contains("Bica"));
    QCOMPARE(pagamento->restanteAPagar(), 12.5);
    emit pagamento->pagamentoConcluido();
    QCOMPARE(j.pagina(), 1);
    // The second visit ends with the cancel button instead of the completion signal. Both lead to
    // page 1.
    j.w->irParaPagamento(ContaLida{1}, {bica}, 12.5, {});
    achar<QPushButton>(pagamento, "cancelarBotao")->click();
    QCOMPARE(j.pagina(), 1);

    // The counter from the tables page.
    j.w->findChild<MesasWidget *>()->findChild<QPushButton *>("balcaoBotao")->click();
    QCOMPARE(j.pagina(), 2);
    QCOMPARE(j.w->mesaAtual(), 0);
    QCOMPARE(j.w->mesaAtualNome(), QStringLiteral("Balcão"));

    // The table stays remembered across a logout.
    j.w->abrirComanda(5, QStringLiteral("Salão 5"));
    j.botao("sairBotao")->click();
    QCOMPARE(j.pagina(), 0);
    QCOMPARE(j.w->mesaAtual(), 5);

    // The till button runs the cash drawer; the tables page stays.
    j.entrar(10, QStringLiteral("Ana"));
    // A modal dialog would hold the click below until somebody closes it, so the answer is set up
    // first. vistos then proves that the drawer opened exactly once.
    QuandoModal<CaixaDialog> quando_gaveta([](CaixaDialog *d) { d->reject(); });
    mesas->findChild<QPushButton *>("caixaBotao")->click();
    QCOMPARE(quando_gaveta.vistos, 1);
    QCOMPARE(j.pagina(), 1);
}

// The table changes at another station while its payment screen is open:
// the account's version read on the order screen reaches the sale, which is
// refused; the cashier is told and is back on the tables, nothing written.
void TstMainWindow::mesaMudadaDuranteOPagamento()
{
    ChaveTeste chave;
    QVERIFY(chave.valida());
    // Company data and an open till are set up so that the sale is not stopped for want of them;
    // the test is after the refusal caused by the changed account.
    Janela j([](BdTeste &t) {
        QVERIFY(empresaTeste(t));
        QVERIFY(abrirCaixaTeste(t, 11));
    });
    j.entrar(11, QStringLiteral("Bea"));
    emit j.w->findChild<MesasWidget *>()->mesaSelecionada(3, QStringLiteral("Salão 3"));
    auto *c = j.w->findChild<ComandaWidget *>();
    c->itens = {itemTeste(0, QStringLiteral("X1"), 2.0)};
    c->atualizarComanda();
    // Plays the other station: it writes the same account straight to the database, 2 units at
    // 2.00, total 4.00. This must come after atualizarComanda, which gives the account its id, and
    // before onPagar, so that the order page goes to payment with the version it had read earlier.
    QVERIFY(j.t.db().atualizarConta(c->conta().id, {itemTeste(0, QStringLiteral("X1"), 2.0, 2)}, 4.0));

    QStringList vistos;
    // Answers whatever dialog comes up on the way to the sale. A message box is recorded and its
    // first button pressed, a dialog with btnFinalizar is confirmed, and the rest are rejected so
    // that no unexpected dialog blocks the test.
    QuandoModal<QDialog> quando(
        [&](QDialog *d) {
            if (auto *m = qobject_cast<QMessageBox *>(d)) {
                vistos << m->text();
                m->buttons().value(0)->click();
            } else if (auto *finalizar = d->findChild<QPushButton *>(QStringLiteral("btnFinalizar"))) {
                finalizar->click();
            } else {
                d->reject();
            }
        },
        QuandoModal<QDialog>::Sempre);
    c->onPagar();
    QCOMPARE(j.pagina(), 3);
    achar<QPushButton>(j.w->findChild<PagamentoWidget *>(), "confirmarBotao")->click();
    // Comparing the whole list also proves that this was the only message box.
    QCOMPARE(vistos, QStringList{I18n::t("pagamento.erro_gravar_msg",
                                         {{"erro", I18n::t("erro.conta_paga_noutro_posto")}})});
    QCOMPARE(j.pagina(), 1);
    QCOMPARE(j.t.valor("SELECT COUNT(*) FROM docs").toInt(), 0);
    // The other station's quantity of 2 must still be there: the refused sale has neither closed
    // the account nor put back the quantity this station had.
    QCOMPARE(j.t.db().contasAbertas(3).value(0).itens.value(0).quantidade, 2.0);
}

void TstMainWindow::permissaoGestao()
{
    Janela j;
    auto *mesas = j.w->findChild<MesasWidget *>();
    CaixasVistas caixas;
    // One handler serves the whole test, so the texts add up: 1 after the try with nobody logged
    // in, 2 after Ana's, and still 2 after Bea's, who gets in without a message.
    QuandoModal<QMessageBox> quando_caixas(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);

    // Nobody logged in: refused as well.
    emit mesas->irGestao();
    QCOMPARE(caixas.textos, QStringList{I18n::t("perm.negado_msg")});
    QCOMPARE(j.pagina(), 0);

    j.entrar(10, QStringLiteral("Ana"));
    mesas->findChild<QPushButton *>("gestaoBotao")->click();
    QCOMPARE(caixas.textos.size(), 2);
    QCOMPARE(j.pagina(), 1);

    j.botao("sairBotao")->click();
    j.entrar(11, QStringLiteral("Bea"));
    mesas->findChild<QPushButton *>("gestaoBotao")->click();
    QCOMPARE(caixas.textos.size(), 2);
    QCOMPARE(j.pagina(), 4);
    j.voltarDe("gestaoPagina")->click();
    QCOMPARE(j.pagina(), 1);
}

// Nobody to log out on the login page: no logout button; closing the window
// still asks first.
void TstMainWindow::botaoSairNoLogin()
{
    Janela j;
    QVERIFY(!j.botao("sairBotao")->isVisible());
    {
        // Each answer has its own block, so the first handler is gone before the second is
        // installed and the two cannot both answer one question. The first leaves the window open,
        // the second presses the button with the Yes role.
        CaixasVistas nao;
        QuandoModal<QMessageBox> quando_nao(responderCaixa(&nao), QuandoModal<QMessageBox>::Sempre);
        j.w->close();
        QCOMPARE(nao.textos, QStringList{I18n::t("app.sair_pergunta")});
        QVERIFY(j.w->isVisible());
    }
    {
        CaixasVistas sim;
        QuandoModal<QMessageBox> quando_sim(responderCaixa(&sim, botaoComPapel(QMessageBox::YesRole)),
                                            QuandoModal<QMessageBox>::Sempre);
        j.w->close();
        QCOMPARE(sim.textos.size(), 1);
        QVERIFY(!j.w->isVisible());
    }
}

void TstMainWindow::modoRetalho()
{
    // In retail mode the order page takes the place of the tables page: login, a finished payment
    // and the way back from management all lead to page 2 with table 0, the counter.
    Janela j([](BdTeste &t) { QVERIFY(t.db().definirModoVenda("retalho")); });
    j.entrar(10, QStringLiteral("Ana"));
    QCOMPARE(j.pagina(), 2);
    QCOMPARE(j.w->mesaAtual(), 0);
    QCOMPARE(j.w->mesaAtualNome(), QStringLiteral("Balcão"));
    // The counter sale is the way back: no back button to a tables page.
    QVERIFY(!j.botao("botaoVoltar")->isVisible());

    // Payment done: a fresh counter sale; back from management: the counter again.
    j.w->abrirComanda(4, QStringLiteral("Salão 4"));
    j.w->pagamentoConcluido();
    QCOMPARE(j.pagina(), 2);
    QCOMPARE(j.w->mesaAtual(), 0);
    // Switches the page directly: Ana has no permission for management, so the normal way there
    // would be refused. The back button is what is tested.
    j.pilha()->setCurrentIndex(4);
    j.voltarDe("gestaoPagina")->click();
    QCOMPARE(j.pagina(), 2);
    QCOMPARE(j.w->mesaAtual(), 0);
}

void TstMainWindow::sairComVendaAoBalcao()
{
    Janela j([](BdTeste &t) {
        QVERIFY(t.db().definirModoVenda("retalho"));
        // Opens a till session for station 1 dated today. A session from an earlier day would
        // bring up the warning and the drawer at login, as caixaDeOutroDia shows.
        QVERIFY(t.exec("INSERT INTO caixa_sessao (posto, estado, data_abertura, operador_abertura, saldo_inicial) "
                       "VALUES (1, 'aberta', datetime('now','localtime'), 11, 0)"));
    });
    j.entrar(11, QStringLiteral("Bea"));
    auto *comanda = j.filho<ComandaWidget>("comandaPagina");
    // The article is built in memory with just an id, a name and a price; this test inserts no row
    // for it.
    Artigo a;
    a.id = 900;
    a.designacao = QStringLiteral("Avulso");
    a.preco = 2.0;
    comanda->adicionarArtigo(a);
    QVERIFY(comanda->temLinhas());

    // A counter sale with lines keeps the operator in: logging out is refused.
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    // The same button logs out at once in entrarESair, where no counter sale is open. Here the
    // message, the unchanged page and the unchanged operator together show that the logout was
    // stopped before it changed anything.
    j.botao("sairBotao")->click();
    QCOMPARE(caixas.textos, QStringList{I18n::t("retalho.sair_com_artigos")});
    QCOMPARE(j.pagina(), 2);
    QCOMPARE(j.w->operadorAtual(), 11);
}

// The mode is changed in the database object while the window is open, with no call to the window
// itself. The page is compared right after each change, without waiting, so the window must follow
// before definirModoVenda returns.
void TstMainWindow::mudarModoDeVenda()
{
    Janela j;
    // Logged out: a change of mode moves nothing.
    QVERIFY(j.t.db().definirModoVenda("retalho"));
    QCOMPARE(j.pagina(), 0);
    QVERIFY(j.t.db().definirModoVenda("restauracao"));

    j.entrar(10, QStringLiteral("Ana"));
    QCOMPARE(j.pagina(), 1);
    QVERIFY(j.t.db().definirModoVenda("retalho"));
    QCOMPARE(j.pagina(), 2);
    QCOMPARE(j.w->mesaAtual(), 0);
    QVERIFY(j.t.db().definirModoVenda("restauracao"));
    QCOMPARE(j.pagina(), 1);

    // On another page the mode only changes the order page's buttons.
    j.w->irParaPagamento(ContaLida{1}, {}, 3.0, {});
    QVERIFY(j.t.db().definirModoVenda("retalho"));
    QCOMPARE(j.pagina(), 3);
}

// The window is built before Bea logs in, so her language has to replace texts that already exist.
// The checks cover the header, the tables page, the management page and the order page, since each
// of them holds texts of its own.
void TstMainWindow::idiomaDoOperador()
{
    Janela j([](BdTeste &t) { QVERIFY(t.db().definirModoVenda("retalho")); });
    j.entrar(11, QStringLiteral("Bea"));
    QCOMPARE(I18n::linguaAtual(), QStringLiteral("en"));
    QCOMPARE(j.w->mesaAtualNome(), QStringLiteral("Counter"));
    QCOMPARE(j.botao("sairBotao")->text(), QStringLiteral("🔒  Log out"));
    QCOMPARE(j.botao("syncBotao")->toolTip(), QStringLiteral("Sync now"));
    auto *mesas = j.w->findChild<MesasWidget *>();
    QCOMPARE(mesas->findChild<QTabWidget *>()->tabText(0), QStringLiteral("All"));
    QCOMPARE(j.filho<QWidget>("gestaoPagina")->findChild<QPushButton *>("btnTitulo")->text(),
             QStringLiteral("⚙  Management"));
    // The counter's title has the cart sign, where a table's title has the plate, as in
    // navegacaoDasMesas.
    QCOMPARE(j.filho<QLabel>("tituloMesa")->text(), QStringLiteral("🛒  Counter"));
}

void TstMainWindow::caixaDeOutroDia()
{
    const QString ontem = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    Janela j([&](BdTeste &t) {
        QVERIFY(t.exec(QStringLiteral("INSERT INTO caixa_sessao (posto, estado, data_abertura, operador_abertura, "
                                      "saldo_inicial) VALUES (1, 'aberta', '%1 08:00:00', 10, 50)").arg(ontem)));
    });
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando_caixas(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    // Both handlers are in place before the login, since the warning and the drawer open one after
    // the other while entrar is still running.
    QuandoModal<CaixaDialog> quando_gaveta([](CaixaDialog *d) { d->reject(); }, QuandoModal<CaixaDialog>::Sempre);
    j.entrar(10, QStringLiteral("Ana"));
    QCOMPARE(caixas.textos.size(), 1); // the warning, then the drawer
    QCOMPARE(quando_gaveta.vistos, 1);
    const QString dOntem = QDate::currentDate().addDays(-1).toString("dd/MM/yyyy");
    const QString dHoje = QDate::currentDate().toString("dd/MM/yyyy");
    // The session is stored as yyyy-MM-dd but shown as dd/MM/yyyy: an opening saved as 2026-01-31
    // reads 31/01/2026 in the message.
    QCOMPARE(caixas.textos.at(0), I18n::t("caixa.data_divergente_msg", {{"dAbertura", dOntem}, {"dHoje", dHoje}}));
    QVERIFY(caixas.textos.at(0).contains(dOntem));
    QCOMPARE(j.pagina(), 1);

    // Opened today: nothing is shown.
    j.botao("sairBotao")->click();
    // Moves the same session to today instead of adding another. The totals below stay at 1 and 1,
    // so the second login has opened neither the warning nor the drawer.
    QVERIFY(j.t.exec("UPDATE caixa_sessao SET data_abertura = " + QStringLiteral("'%1 08:00:00'")
                         .arg(QDate::currentDate().toString("yyyy-MM-dd"))));
    j.entrar(10, QStringLiteral("Ana"));
    QCOMPARE(caixas.textos.size(), 1);
    QCOMPARE(quando_gaveta.vistos, 1);
}

// A write refused because its operator cannot act any more: that operator,
// or whoever is logged in when a terminal's login was lost (0), goes back to
// the login, told why; another operator's refusal leaves the screen alone.
void TstMainWindow::operadorRecusadoVoltaAoLogin()
{
    Janela j;
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    j.entrar(10, QStringLiteral("Ana"));
    emit j.t.db().operadorRecusado(11, QStringLiteral("Bea inativa"));
    // Lets queued work run before checking that nothing happened; without it, a logout that was
    // merely delayed would go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(j.pagina(), 1);
    QCOMPARE(j.w->operadorAtual(), 10);

    emit j.t.db().operadorRecusado(10, QStringLiteral("Ana inativa"));
    // The logout may come after the signal has returned, so the page is polled. In the case above
    // there is no change to wait for, and a single pass of the event loop has to do.
    QTRY_COMPARE(j.pagina(), 0);
    QCOMPARE(j.w->operadorAtual(), 0);
    QCOMPARE(caixas.textos, QStringList{QStringLiteral("Ana inativa")});
    QCOMPARE(caixas.titulos, QStringList{I18n::t("login.sessao_terminada_titulo")});

    j.entrar(11, QStringLiteral("Bea"));
    // Operator 0 matches nobody by id and stands for the current one, here Bea, so she is sent to
    // the login too.
    emit j.t.db().operadorRecusado(0, QStringLiteral("sem sessão"));
    QTRY_COMPARE(j.pagina(), 0);
    QCOMPARE(caixas.textos.size(), 2);
}

void TstMainWindow::servidorPerdido()
{
    Janela j;
    // The signals are emitted by hand, so no real connection is broken. The warning appears and
    // goes within the emit, which is why the label is read without waiting.
    emit j.t.db().ligacaoServidorPerdida();
    auto *estado = j.filho<QLabel>("estadoLabel");
    QCOMPARE(estado->text(), I18n::t("header.servidor_perdido"));
    QVERIFY(estado->styleSheet().contains("#fbbf24"));
    // Back: the warning goes.
    emit j.t.db().ligacaoServidorRetomada();
    QCOMPARE(estado->text(), QString());
    QVERIFY(!estado->styleSheet().contains("#fbbf24"));
    // Only the warning: a later status line stays.
    emit j.t.db().ligacaoServidorPerdida();
    // Overwrites the warning while the server is still lost. When the connection returns, the
    // label is cleared only if it still shows the warning; clearing it regardless would wipe out
    // the sync result.
    j.w->sincronizacaoConcluida(true, QStringLiteral("3 documentos enviados"));
    emit j.t.db().ligacaoServidorRetomada();
    QCOMPARE(estado->text(), QStringLiteral("⇅ 3 documentos enviados"));
}

void TstMainWindow::badge_data()
{
    QTest::addColumn<bool>("servidor");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("lingua");
    QTest::addColumn<bool>("visivel");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("dica");
    // The station number 3 is fixed in badge(). The server shows no number, the terminal's letter
    // follows the language (P3 or T3), and a station that is neither shows no badge.
    QTest::newRow("servidor") << true << false << "pt" << true << "S" << "SERVIDOR";
    QTest::newRow("terminal pt") << false << true << "pt" << true << "P3" << "POSTO 3";
    QTest::newRow("terminal en") << false << true << "en" << true << "T3" << "STATION 3";
    QTest::newRow("sozinho") << false << false << "pt" << false << "" << "";
}

void TstMainWindow::badge()
{
    QFETCH(bool, servidor);
    QFETCH(bool, terminal);
    QFETCH(QString, lingua);
    QFETCH(bool, visivel);
    QFETCH(QString, texto);
    QFETCH(QString, dica);
    BdTeste t;
    I18n::definirIdiomaGlobal(&t.db(), lingua);
    const BadgeRede b = badgeRede(servidor, terminal, 3);
    // The language goes back before the comparisons, because a failing QCOMPARE returns from the
    // function at once and would leave it changed for later tests. The badge's texts have already
    // been made by then.
    I18n::carregarIdioma(nullptr);
    QCOMPARE(b.visivel, visivel);
    QCOMPARE(b.texto, texto);
    QCOMPARE(b.dica, dica);
}

void TstMainWindow::intervaloSync_data()
{
    QTest::addColumn<QString>("minutos");
    QTest::addColumn<int>("ms");
    // Zero, negative and non-numeric minutes fall back to 5 minutes, 300000 ms. Valid ones are
    // multiplied by 60000.
    QTest::newRow("0") << "0" << 300000;
    QTest::newRow("-3") << "-3" << 300000;
    QTest::newRow("abc") << "abc" << 300000;
    QTest::newRow("vazio") << "" << 300000;
    QTest::newRow("1") << "1" << 60000;
    QTest::newRow("10") << "10" << 600000;
    // 99999999 minutes would be 5999999940000 ms, far above INT_MAX (2147483647), so the result is
    // capped instead of wrapping round to a wrong or negative interval.
    QTest::newRow("enorme") << "99999999" << INT_MAX;
}

void TstMainWindow::intervaloSync()
{
    QFETCH(QString, minutos);
    QFETCH(int, ms);
    QCOMPARE(intervaloSyncMs(minutos), ms);
}

void TstMainWindow::temporizadoresSync()
{
    // With URL, key and a numeric store id present the timer exists and runs from the start; its
    // 10 minutes become 600000 ms.
    Janela j([](BdTeste &t) {
        QVERIFY(t.db().configSet("sync_servidor_url", "https://central.example"));
        QVERIFY(t.db().configSet("sync_api_key", "chave"));
        QVERIFY(t.db().configSet("sync_loja_id", "4"));
        QVERIFY(t.db().configSet("sync_intervalo_min", "10"));
    });
    QVERIFY(j.botao("syncBotao")->isEnabled());
    auto *timer = j.filho<QTimer>("syncTimer");
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 600000);
    // A manual run holds the button until it ends, then gives it back.
    j.botao("syncBotao")->click();
    QVERIFY(!j.botao("syncBotao")->isEnabled());
    // What counts is that the run ends, not how: the button must come back after a failure as
    // well. The outcome itself is left to execucaoSync.
    QTRY_VERIFY_WITH_TIMEOUT(j.botao("syncBotao")->isEnabled(), 20000);

    // A store id that is not a number leaves the back office unconfigured.
    Janela k([](BdTeste &t) {
        QVERIFY(t.db().configSet("sync_servidor_url", "https://central.example"));
        QVERIFY(t.db().configSet("sync_api_key", "chave"));
        QVERIFY(t.db().configSet("sync_loja_id", "x"));
    });
    QVERIFY(!k.filho<QTimer>("syncTimer"));
    QVERIFY(!k.botao("syncBotao")->isEnabled());
}

// Green while configured and nothing waits for upload; one pending row turns
// it grey within a clock tick.
void TstMainWindow::botaoSyncSegueOsPendentes()
{
    {
        Janela j([](BdTeste &t) {
            QVERIFY(t.db().configSet("sync_servidor_url", "https://central.example"));
            QVERIFY(t.db().configSet("sync_api_key", "chave"));
            QVERIFY(t.db().configSet("sync_loja_id", "4"));
            // The shop's number names its series: those of shop 4, registered.
            t.db().seriesEmFalta();
            QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
        });
        QPushButton *botao = j.botao("syncBotao");
        // Reads the style sheet anew at each call, so it can be polled while the button changes.
        const auto verde = [botao] { return botao->styleSheet().contains(QStringLiteral(COR_VERDE_BOTAO)); };
        QVERIFY(verde());
        QVERIFY(botao->isEnabled());
        j.entrar(10, QStringLiteral("Ana"));
        // The row goes straight into the table, so the window hears nothing of it and finds out by
        // looking again on a later tick. That is why both colour changes are polled for up to 10
        // seconds.
        QVERIFY(j.t.exec("INSERT INTO artigos (codigo, designacao, uid, sync_pendente) VALUES ('N1', 'Novo', 'n1', 1)"));
        QTRY_VERIFY_WITH_TIMEOUT(!verde(), 10000);
        QVERIFY(j.t.exec("UPDATE artigos SET sync_pendente = 0"));
        QTRY_VERIFY_WITH_TIMEOUT(verde(), 10000);
    }
    // Not configured: grey whatever is pending.
    Janela k;
    QVERIFY(!k.botao("syncBotao")->styleSheet().contains(QStringLiteral(COR_VERDE_BOTAO)));
}

// The header's button against the fake back office: held while the run
// lasts; the status line tells a good run from a failed one; a store without
// documents marks its history as checked.
void TstMainWindow::execucaoSync_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("ping");
    // The special values "ok" and "historico" are turned into texts in execucaoSync, because this
    // function runs before a window has loaded the language.
    QTest::addColumn<QString>("linha");
    QTest::addColumn<QString>("historico");
    // linha: "ok" for the run's success text, "historico" for the history warning, else the text itself.
    QTest::newRow("boa, loja sem documentos")
        << 200 << QByteArray(R"({"ok":true,"docs_no_servidor":0})") << "ok" << "1";
    // The server reports 8 documents that this station lacks: the run is good, but the status line
    // warns about the history and the setting stays unwritten.
    QTest::newRow("boa, com histórico por restaurar")
        << 200 << QByteArray(R"({"ok":true,"docs_no_servidor":8})") << "historico" << "-";
    QTest::newRow("falhada") << 500 << QByteArray(R"({"ok":false,"erro":"Servidor em manutenção"})")
                             << QStringLiteral("⚠ Servidor em manutenção") << "-";
}

void TstMainWindow::execucaoSync()
{
    QFETCH(int, estado);
    QFETCH(QByteArray, ping);
    QFETCH(QString, linha);
    QFETCH(QString, historico);
    CentralFalsa central;
    // The fake server must be running before the window is built, since its address goes into the
    // settings. Its ping answer is set beforehand too.
    QVERIFY(central.iniciar());
    central.rota("/api/sync/ping.php", RespostaCentral::json(ping, estado));
    Janela j([&](BdTeste &t) {
        QVERIFY(t.db().configSet("sync_servidor_url", central.url()));
        QVERIFY(t.db().configSet("sync_api_key", "chave"));
        QVERIFY(t.db().configSet("sync_loja_id", "4"));
    });
    j.entrar(10, QStringLiteral("Ana"));
    QPushButton *botao = j.botao("syncBotao");
    botao->click();
    // Checked without a wait: the button is disabled within the click itself, so a second click
    // cannot start another run beside the first.
    QVERIFY(!botao->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(botao->isEnabled(), 10000);
    // The success text counts what was uploaded, 0 here as the test adds nothing to send. The
    // failed run's line is compared as it stands, the server's own "erro" text after the warning
    // sign.
    if (linha == QLatin1String("ok"))
        linha = QStringLiteral("⇅ ") + I18n::t("gestao.sync_enviado_ok", {{"n", 0}});
    else if (linha == QLatin1String("historico"))
        linha = I18n::t("header.sync_historico_pendente");
    auto *estadoLabel = j.filho<QLabel>("estadoLabel");
    QTRY_COMPARE_WITH_TIMEOUT(estadoLabel->text(), linha, 5000);
    // The header leaves the status line room to show all of it.
    QTRY_VERIFY2_WITH_TIMEOUT(estadoLabel->width() >= estadoLabel->fontMetrics().horizontalAdvance(linha),
                              qPrintable(QStringLiteral("%1 px for %2 px").arg(estadoLabel->width())
                                             .arg(estadoLabel->fontMetrics().horizontalAdvance(linha))), 5000);
    // "-" is the default passed to the query, so it means that the setting was never written. Only
    // the store with 0 documents on the server gets "1".
    QTRY_COMPARE_WITH_TIMEOUT(j.t.db().configStr("sync_historico_verificado", "-"), historico, 5000);
}

void TstMainWindow::relogio()
{
    Janela j;
    auto *rel = j.filho<QLabel>("relogioLabel");
    // The parse fails if the label uses another format, so this checks the format and the time at
    // once. The 2 seconds allow for a tick that comes late.
    const QTime lido = QTime::fromString(rel->text(), "HH:mm:ss");
    QVERIFY(lido.isValid());
    QVERIFY(qAbs(lido.secsTo(QTime::currentTime())) <= 2);
    const QString antes = rel->text();
    // A label filled once at start-up would pass the checks above; waiting for a change proves
    // that the timer keeps it running.
    QTRY_VERIFY_WITH_TIMEOUT(rel->text() != antes, 10000);
}

void TstMainWindow::capturas_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<QString>("sufixo");
    QTest::newRow("1366") << QSize(1366, 768) << "";
    QTest::newRow("1920") << QSize(1920, 1080) << "_1920";
}

// Renders the pages at the common touch-screen sizes: nothing may need a scroll
// bar (the pictures of docs/screens come from tst_ecras).
void TstMainWindow::capturas()
{
    QFETCH(QSize, tamanho);
    QFETCH(QString, sufixo);
    Janela j([](BdTeste &t) {
        QVERIFY(t.db().configSet("loja_nome", "Café Central — Braga"));
        QVERIFY(t.exec("INSERT INTO zonas (id, nome, ordem) VALUES (2, 'Esplanada', 1), (3, 'Balcão bar', 2)"));
        // Adds 7 tables. The 13 buttons counted at the end are these and the 6 the test database
        // already holds.
        QVERIFY(t.exec("INSERT INTO mesas (nome, lugares, zona_id, ordem) VALUES "
                       "('Esplanada 1', 2, 2, 1), ('Esplanada 2', 2, 2, 2), ('Esplanada 3', 4, 2, 3), "
                       "('Esplanada 4', 4, 2, 4), ('Bar 1', 1, 3, 1), ('Bar 2', 1, 3, 2), ('Salão 7', 8, 1, 7)"));
        QVERIFY(t.exec("INSERT INTO contas_abertas (mesa_id, operador_id, total, atualizado_em) VALUES "
                       "(2, 10, 23.4, '2026-01-01 12:00:00'), (5, 11, 7.5, '2026-01-01 12:05:00'), "
                       "(8, 10, 112, '2026-01-01 12:10:00')"));
    });
    j.w->resize(tamanho);
    QCoreApplication::processEvents();
    auto semBarras = [&](const QString &nome) {
        // Widgets handed to deleteLater are removed explicitly, because processEvents alone may
        // leave them waiting. Old ones still present could take up room and bring out a scroll
        // bar.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const QPixmap pm = j.w->grab();
        QVERIFY(!pm.isNull());
        // Climbs from the stack to its container, then the scroll area's viewport, then the scroll
        // area. Another widget layered between them would make the cast fail and needs a matching
        // step here.
        auto *area = qobject_cast<QScrollArea *>(j.pilha()->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(area);
        QVERIFY2(!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible(),
                 qPrintable(nome));
    };
    semBarras(QStringLiteral("login"));
    // Sizes the style sheets must not undo.
    QCOMPARE(j.botao("syncBotao")->size(), QSize(36, 36));
    j.entrar(10, QStringLiteral("Ana"));
    // Measured after login because this button is hidden on the login page.
    QCOMPARE(j.botao("sairBotao")->size(), QSize(80, 44));
    semBarras(QStringLiteral("mesas"));
    const auto botoes = j.w->findChild<MesasWidget *>()->findChildren<QPushButton *>();
    int mesas = 0;
    for (QPushButton *b : botoes) {
        // Table buttons are recognised by their mesa_id property, which keeps other buttons out of
        // the count. Hidden ones are skipped, so a table that also has a button on another tab is
        // not counted twice.
        if (b->isVisible() && b->property("mesa_id").isValid()) {
            QCOMPARE(b->height(), 110);
            ++mesas;
        }
    }
    QCOMPARE(mesas, 13);
    j.w->abrirComanda(3, QStringLiteral("Salão 3"));
    semBarras(QStringLiteral("comanda"));
}

// QTEST_MAIN supplies main() with an application object and runs the slots above. The .moc file is
// included last because the Q_OBJECT class is defined in this source file and must be known before
// its generated code.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
