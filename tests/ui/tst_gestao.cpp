/*
 * Checks the management screen both alone and inside the main window, at a fixed date and time.
 * Each test makes its own database before the screen that uses it, adds operators, refused rights
 * or documents, loads the fiscal module where needed, then clicks buttons by object name. What
 * results is read back through visiveis(), vista() and marcado(), which give the buttons on offer,
 * the view on show and the marked button. Renaming the docs table makes reads fail on purpose. The
 * clock, the language and the fiscal module are shared by the whole process, so tests that change
 * them affect later ones.
 */
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "gestao/EstatisticasGestao.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/MainWindow.h"
#include "ui/PaginaIndisponivel.h"
#include "ui/tabelas/TabelasWidget.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The management screen's frame: reaching it from the main window, the
// operator's rights on its bar and views, the pages that are stand-ins in
// this build, the dashboard, the shared builders and the re-translation.
class TstGestao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void alcancarPelaJanela();
    void direitos_data();
    void direitos();
    void botaoRecusadoNaoMudaAVista();
    void dashboardDeCadaPagina_data();
    void dashboardDeCadaPagina();
    void atSoEmPortugal();
    void paginasPorConstruir();
    void dashboard_data();
    void dashboard();
    void metodos_data();
    void metodos();
    void duasAtualizacoesUmaLista();
    void leituraFalhadaNaoEDiaVazio();
    void matricula_data();
    void matricula();
    void construtores();
    void retraducao();
    void loginNaoLeEcraEscondido();
};

namespace {

// Noon in the middle of a month: yesterday and the day ten days back, both used by dashboard(),
// fall in the same month, so the monthly total does not depend on when the tests run.
QDateTime g_agora(QDate(2026, 5, 15), QTime(12, 0));
// A plain function, because its address is what Relogio::definir() is given.
QDateTime relogio()
{
    return g_agora;
}

// Operators: 10 Ana (role "caixa"), 11 Bea (super user, English), 12 Rui (role "chefe").
void criarOperadores(BdTeste &t)
{
    // The ids are fixed because the tests log in by number. Rui (12) is the one whose rights the
    // tests cut down, through his role "chefe".
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user, papel, idioma) VALUES "
                   "(10, 'Ana', '246810', 1, 1, 0, 'caixa', NULL), (11, 'Bea', '975311', 1, 1, 1, NULL, 'en'), "
                   "(12, 'Rui', '135799', 1, 1, 0, 'chefe', NULL)"));
    // Only refusals are stored here. A role without a row for a group is allowed it, which is why
    // "chefe" starts with everything.
    QVERIFY(t.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'gestao', 0)"));
    // A shop whose current series is registered: the login shows no series box.
    t.db().seriesEmFalta();
    QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
}

// Writes one refusal per group for Rui's role; an empty list writes nothing and succeeds. The
// result is returned so that the calling test does the QVERIFY and stops there itself.
bool recusar(BdTeste &t, const QStringList &grupos)
{
    for (const QString &g : grupos)
        if (!t.exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('chefe', '%1', 0)").arg(g)))
            return false;
    return true;
}

// A document of a day straight into the table, as the dashboard reads it.
bool doc(BdTeste &t, const QDate &dia, double total, int anulado = 0)
{
    // Goes on counting through the whole run, so two documents of one test never share a number.
    static int numero = 0;
    return t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, "
                                 "tot_valor, anulado) VALUES (1, 1, %1, '%2', '10:00:00', 'S', 'FS', %3, %4)")
                      .arg(++numero)
                      .arg(dia.toString("yyyy-MM-dd"))
                      .arg(total)
                      .arg(anulado));
}

// Uses isHidden(), not isVisible(): most of these screens are never shown, and then isVisible() is
// false for every button. isHidden() tells only whether the button itself was hidden. mid(3) cuts
// the "btn" from the name.
QStringList visiveis(GestaoWidget &g)
{
    QStringList r;
    for (const char *n : {"btnDashboard", "btnDocumentos", "btnTabelas", "btnRelatorios", "btnAt", "btnAutovenda",
                          "btnComprasStock", "btnSincronismo", "btnConfiguracoes"})
        if (!g.findChild<QPushButton *>(n)->isHidden())
            r << QString::fromLatin1(n).mid(3);
    return r;
}

// "dashboard", or the page stack's index.
QString vista(GestaoWidget &g)
{
    // The dashboard is a widget apart from the page stack. The stack keeps an index even while the
    // dashboard covers for it, so the dashboard is asked first.
    if (!g.findChild<QTabWidget *>("tabDashboard")->isHidden())
        return QStringLiteral("dashboard");
    return QString::number(g.findChild<QStackedWidget *>("paginasGestao")->currentIndex());
}

// Joins the names of all marked buttons, so two marks at once would give something like
// "DocumentosAt" and fail the comparison. The catalogue and van sales buttons are not looked at,
// since they open something outside the page stack.
QString marcado(GestaoWidget &g)
{
    QString r;
    for (const char *n : {"btnDashboard", "btnDocumentos", "btnRelatorios", "btnAt", "btnComprasStock",
                          "btnSincronismo", "btnConfiguracoes"})
        if (g.findChild<QPushButton *>(n)->isChecked())
            r += QString::fromLatin1(n).mid(3);
    return r;
}

} // namespace

void TstGestao::initTestCase()
{
    // Tests open and close windows one after another. Without this, closing the last one would ask
    // the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    Relogio::definir(&relogio);
}

void TstGestao::cleanupTestCase()
{
    // Takes the test's clock out again once the last test has run.
    Relogio::definir(nullptr);
}

// The language is process-wide and the English login in retraducao() changes it. Loading without a
// database sets it back, so the tests that expect Portuguese texts do not depend on their order.
void TstGestao::init()
{
    I18n::carregarIdioma(nullptr);
}

void TstGestao::alcancarPelaJanela()
{
    BdTeste t;
    criarOperadores(t);
    AppFiscal::carregar(&t.db());
    MainWindow w(&t.db());
    w.resize(1366, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *pilha = w.findChild<QStackedWidget *>("pilha");
    auto *g = qobject_cast<GestaoWidget *>(pilha->widget(MainWindow::PaginaGestao));
    QVERIFY(g);
    // One management screen: it also makes the series check after login.
    QCOMPARE(w.findChildren<GestaoWidget *>().size(), 1);
    auto *mesas = w.findChild<MesasWidget *>();
    CaixasVistas caixas;
    // Sempre keeps the handler answering for the whole test. The boxes are collected in caixas, so
    // an unexpected one shows up as an extra text.
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);

    // Without "gestao": refused, the tables stay.
    emit w.findChild<LoginWidget *>()->loginSucesso(10, "Ana");
    mesas->findChild<QPushButton *>("gestaoBotao")->click();
    QCOMPARE(caixas.textos, QStringList{I18n::t("perm.negado_msg")});
    QCOMPARE(pilha->currentIndex(), int(MainWindow::PaginaMesas));

    // Each operator leaves before the next one comes in, as at the till.
    w.findChild<QPushButton *>("sairBotao")->click();
    // The signal is emitted directly, so no PIN is typed; everything the window does after a login
    // still runs.
    emit w.findChild<LoginWidget *>()->loginSucesso(12, "Rui");
    QCOMPARE(g->operadorId(), 12);
    mesas->findChild<QPushButton *>("gestaoBotao")->click();
    QCOMPARE(pilha->currentIndex(), int(MainWindow::PaginaGestao));
    QCOMPARE(vista(*g), QStringLiteral("dashboard"));
    // The bar's pages and the catalogue button; the dashboard is a button of
    // the bar too, marked while it shows.
    QCOMPARE(marcado(*g), QStringLiteral("Dashboard"));
    g->findChild<QPushButton *>("btnRelatorios")->click();
    QCOMPARE(vista(*g), QString::number(GestaoWidget::PagRelatorios));
    g->findChild<QPushButton *>("btnDocumentos")->click();
    QCOMPARE(vista(*g), QString::number(GestaoWidget::PagDocumentos));
    // The catalogue is a page of the main window's stack, not of this screen's own, so it is the
    // outer index that changes.
    g->findChild<QPushButton *>("btnTabelas")->click();
    QCOMPARE(pilha->currentIndex(), int(MainWindow::PaginaTabelas));
    QVERIFY(qobject_cast<TabelasWidget *>(pilha->currentWidget()));
    mesas->findChild<QPushButton *>("gestaoBotao")->click();
    // The page last shown stays across visits.
    QCOMPARE(vista(*g), QString::number(GestaoWidget::PagDocumentos));
    g->findChild<QPushButton *>("btnVoltar")->click();
    QCOMPARE(pilha->currentIndex(), int(MainWindow::PaginaMesas));
    // Still only the refusal given to Ana: nothing Rui opened brought up a box.
    QCOMPARE(caixas.textos.size(), 1);

    // Logout hands the screen operator 0.
    w.findChild<QPushButton *>("sairBotao")->click();
    QCOMPARE(g->operadorId(), 0);
}

// paginaAntes is the page on view before the login, as an index into the page stack. A refused
// page that is on view gives way to page 0, while refusing any other group leaves the view as it
// was.
void TstGestao::direitos_data()
{
    QTest::addColumn<QStringList>("recusados");
    QTest::addColumn<int>("paginaAntes"); // -1: dashboard view
    QTest::addColumn<QStringList>("botoes");
    QTest::addColumn<QString>("vistaDepois");
    QTest::addColumn<QString>("marca");
    // Van sales and synchronisation are missing on purpose: their buttons stay hidden even for an
    // operator with every right.
    const QStringList todos{"Dashboard", "Documentos", "Tabelas", "Relatorios", "At", "ComprasStock", "Configuracoes"};
    // A copy of the full list without one name, so each row states only what it takes away.
    const auto sem = [&](const char *n) {
        QStringList r = todos;
        r.removeOne(QString::fromLatin1(n));
        return r;
    };
    QTest::newRow("tudo") << QStringList{} << -1 << todos << "dashboard" << "Dashboard";
    // With the dashboard refused, the first view falls back to the documents page, index 0, and
    // the mark goes with it.
    QTest::newRow("sem dashboard") << QStringList{"dashboard"} << -1 << sem("Dashboard") << "0" << "Documentos";
    QTest::newRow("sem tabelas") << QStringList{"tabelas"} << 3 << sem("Tabelas") << "3" << "Relatorios";
    QTest::newRow("sem configuracoes, nela") << QStringList{"configuracoes"} << 2 << sem("Configuracoes") << "0"
                                             << "Documentos";
    QTest::newRow("sem compras, nelas") << QStringList{"compras_stock"} << 5 << sem("ComprasStock") << "0"
                                        << "Documentos";
    // The stock group is refused while page 4 is on view, so the page stays and only the button
    // goes.
    QTest::newRow("sem compras, noutra") << QStringList{"compras_stock"} << 4 << sem("ComprasStock") << "4" << "At";
}

void TstGestao::direitos()
{
    QFETCH(QStringList, recusados);
    QFETCH(int, paginaAntes);
    QFETCH(QStringList, botoes);
    QFETCH(QString, vistaDepois);
    QFETCH(QString, marca);
    BdTeste t;
    criarOperadores(t);
    QVERIFY(recusar(t, recusados));
    AppFiscal::carregar(&t.db());
    GestaoWidget g(&t.db());
    // Operator 0 holds every group.
    QCOMPARE(visiveis(g), (QStringList{"Dashboard", "Documentos", "Tabelas", "Relatorios", "At", "ComprasStock",
                                       "Configuracoes"}));
    // In the order of the page stack, so paginaAntes picks the method and is also the index that
    // vista() reports: entry 3 opens the reports and gives "3".
    const QList<void (GestaoWidget::*)()> abrir{&GestaoWidget::mostrarDocumentos,  &GestaoWidget::mostrarSincronismo,
                                                &GestaoWidget::mostrarConfiguracoes, &GestaoWidget::mostrarRelatorios,
                                                &GestaoWidget::mostrarAt,           &GestaoWidget::mostrarComprasStock};
    // Opened while the screen still has operator 0, who may see everything. This is how a page can
    // be on view that the next operator is refused.
    if (paginaAntes >= 0)
        (g.*abrir[paginaAntes])();
    // The login applies the rights while the screen is not on show.
    g.definirOperador(12);
    QCOMPARE(visiveis(g), botoes);
    QCOMPARE(vista(g), vistaDepois);
    QCOMPARE(marcado(g), marca);
    // The title never opens a refused dashboard, and says nothing.
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    g.findChild<QPushButton *>("btnTitulo")->click();
    // Without the right, the title leads to the documents page instead and raises no box.
    QCOMPARE(vista(g), recusados.contains("dashboard") ? QStringLiteral("0") : QStringLiteral("dashboard"));
    QVERIFY(caixas.textos.isEmpty());
}

// Refused buttons are hidden, but click() works on a hidden button as long as it is enabled. The
// test thus reaches the check behind the button and not just its visibility.
void TstGestao::botaoRecusadoNaoMudaAVista()
{
    BdTeste t;
    criarOperadores(t);
    QVERIFY(recusar(t, {"configuracoes", "compras_stock", "tabelas"}));
    GestaoWidget g(&t.db());
    // Opened before the login; Rui may see the reports, so they are still on view when he tries
    // the other buttons.
    g.mostrarRelatorios();
    g.definirOperador(12);
    QSignalSpy tabelas(&g, &GestaoWidget::irTabelas);
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    for (QPushButton *b : {g.findChild<QPushButton *>("btnConfiguracoes"), g.findChild<QPushButton *>("btnComprasStock"),
                           g.findChild<QPushButton *>("btnTabelas")})
        b->click();
    // Three taps, three identical refusals.
    QCOMPARE(caixas.textos, QStringList(3, I18n::t("perm.negado_msg")));
    QCOMPARE(caixas.titulos.value(0), I18n::t("perm.negado_titulo"));
    QCOMPARE(vista(g), QString::number(GestaoWidget::PagRelatorios));
    // A click on a checkable button changes its mark before any handler runs, so a refusal also
    // has to restore the marks.
    QCOMPARE(marcado(g), QStringLiteral("Relatorios"));
    // The catalogue would be opened by the main window on this signal, so a refusal must keep it
    // from being sent.
    QCOMPARE(tabelas.count(), 0);
}

void TstGestao::dashboardDeCadaPagina_data()
{
    QTest::addColumn<QString>("botao");
    QTest::addColumn<int>("pagina");
    // The button's name serves as the row's name, so a failure tells which page it came from.
    for (const auto &[b, p] : QList<QPair<const char *, int>>{{"btnDocumentos", GestaoWidget::PagDocumentos},
                                                             {"btnRelatorios", GestaoWidget::PagRelatorios},
                                                             {"btnAt", GestaoWidget::PagAt},
                                                             {"btnComprasStock", GestaoWidget::PagComprasStock},
                                                             {"btnConfiguracoes", GestaoWidget::PagConfiguracoes}})
        QTest::newRow(b) << QString::fromLatin1(b) << p;
}

// One visible tap on the bar, from any page (a configuration section too).
void TstGestao::dashboardDeCadaPagina()
{
    QFETCH(QString, botao);
    QFETCH(int, pagina);
    BdTeste t;
    criarOperadores(t);
    AppFiscal::carregar(&t.db());
    GestaoWidget g(&t.db());
    g.definirOperador(12);
    g.resize(1366, 700);
    // Shown for real, because the test asks for isVisible(), which also depends on the parents.
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.findChild<QPushButton *>(botao)->click();
    // Goes one level down, from the configuration hub at index 0 into a section, to prove that the
    // dashboard is one tap away from there too.
    if (auto *config = g.findChild<QStackedWidget *>("pilhaConfiguracoes"); config && pagina == GestaoWidget::PagConfiguracoes)
        config->setCurrentIndex(1);
    QCOMPARE(vista(g), QString::number(pagina));
    auto *dashboard = g.findChild<QPushButton *>("btnDashboard");
    QVERIFY(dashboard->isVisible());
    QVERIFY(!dashboard->isChecked());
    dashboard->click();
    QCOMPARE(vista(g), QStringLiteral("dashboard"));
    QCOMPARE(marcado(g), QStringLiteral("Dashboard"));
    // Tapped again on the dashboard: it stays, still marked.
    dashboard->click();
    QCOMPARE(vista(g), QStringLiteral("dashboard"));
    // A click on a lone checkable button switches it off, so the mark could be lost on the second
    // tap.
    QCOMPARE(marcado(g), QStringLiteral("Dashboard"));
}

void TstGestao::atSoEmPortugal()
{
    BdTeste t;
    // The module is stored and loaded before the screen is built, so the screen starts out under
    // the other country's rules.
    QVERIFY(t.db().configSet("fiscal_modulo", "MZ"));
    AppFiscal::carregar(&t.db());
    {
        GestaoWidget g(&t.db());
        QVERIFY(g.findChild<QPushButton *>("btnAt")->isHidden());
        // Only the button goes. The six pages stay in the stack, so the page numbers are the same
        // in every country.
        QCOMPARE(g.findChild<QStackedWidget *>("paginasGestao")->count(), 6);
        QVERIFY(g.findChild<QPushButton *>("cartaoSaft"));
    }
    // The loaded module outlives this database, so Portugal is loaded again for the tests that
    // follow.
    QVERIFY(t.db().configSet("fiscal_modulo", "PT"));
    AppFiscal::carregar(&t.db());
}

void TstGestao::paginasPorConstruir()
{
    BdTeste t;
    GestaoWidget g(&t.db());
    g.resize(1366, 700);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    auto *pag = g.findChild<QStackedWidget *>("paginasGestao");
    // Configuration: its hub; stock: its screen. Both reached by their buttons.
    g.findChild<QPushButton *>("btnConfiguracoes")->click();
    // The object name is compared because it tells which page is on view even if the index
    // changes.
    QCOMPARE(pag->currentWidget()->objectName(), QStringLiteral("paginaConfiguracoes"));
    QCOMPARE(g.findChild<QStackedWidget *>("pilhaConfiguracoes")->currentIndex(), 0);
    QCOMPARE(marcado(g), QStringLiteral("Configuracoes"));
    g.findChild<QPushButton *>("btnComprasStock")->click();
    QCOMPARE(pag->currentWidget()->objectName(), QStringLiteral("paginaComprasStock"));
    QCOMPARE(marcado(g), QStringLiteral("ComprasStock"));

    // Van sales (shown once on at the next refresh) and transport documents:
    // each button opens its screen and the view stays; closing the van
    // screen reads the dashboard again (an article added meanwhile counts).
    QVERIFY(g.findChild<QPushButton *>("btnAutovenda")->isHidden());
    // Storing the setting does not show the button by itself; the refresh below has to read it.
    QVERIFY(t.db().configSet("autovenda_ativo", "1"));
    QVERIFY(t.db().configSet("autovenda_matricula", "AA-00-BB"));
    // Skips the rest when these two settings are not enough to turn van sales on.
    if (!t.db().autovendaAtiva())
        QSKIP("van sales need other settings here");
    g.atualizarTudo();
    QVERIFY(!g.findChild<QPushButton *>("btnAutovenda")->isHidden());
    auto *artigos = g.findChild<QLabel *>("valorArtigosAtivos");
    const int antes = artigos->text().toInt();
    QStringList abertos;
    // One handler serves both dialogs and notes their names in order. While the van dialog is open
    // it adds an article behind the screen's back; reject() then lets the blocked click return.
    QuandoModal<QDialog> quando(
        [&](QDialog *d) {
            abertos << d->objectName();
            if (d->objectName() == QLatin1String("autovenda"))
                QVERIFY(t.exec("INSERT INTO artigos (codigo, designacao, preco1, iva, uid) "
                               "VALUES ('N1', 'Novo', 1, 23, 'uid-novo')"));
            d->reject();
        },
        QuandoModal<QDialog>::Sempre);
    g.findChild<QPushButton *>("btnAutovenda")->click();
    // Nobody pressed refresh, so the extra article can only show if closing the dialog made the
    // dashboard read again.
    QCOMPARE(artigos->text().toInt(), antes + 1);
    g.mostrarDocumentos();
    g.findChild<QPushButton *>("btnGuias")->click();
    QCOMPARE(abertos, (QStringList{"autovenda", "listaGuias"}));
    // The guides are a dialog over the documents page, so the view is still page 0.
    QCOMPARE(vista(g), QStringLiteral("0"));
    QVERIFY(!g.findChild<QPushButton *>("btnAutovenda")->isChecked());
}

// The change is measured against yesterday: 250 after 100 is (250 - 100) / 100 = 150%. The text
// has no minus sign; arrow and colour give the direction.
void TstGestao::dashboard_data()
{
    QTest::addColumn<double>("hoje");
    QTest::addColumn<double>("ontem");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("cor");
    QTest::newRow("250/100") << 250.0 << 100.0 << "▲ 150% vs ontem (€100,00)" << COR_VERDE;
    QTest::newRow("0/100") << 0.0 << 100.0 << "▼ 100% vs ontem (€100,00)" << COR_ANULACAO;
    // No change counts as up: arrow up, green, 0%.
    QTest::newRow("igual") << 80.0 << 80.0 << "▲ 0% vs ontem (€80,00)" << COR_VERDE;
    // 12.5 is rounded away from zero to 13.
    QTest::newRow("-12.5%") << 87.5 << 100.0 << "▼ 13% vs ontem (€100,00)" << COR_ANULACAO;
    // Rounds to 0% but still points down in red, so the direction comes from the exact difference
    // and not from the rounded figure.
    QTest::newRow("-0.3%") << 99.7 << 100.0 << "▼ 0% vs ontem (€100,00)" << COR_ANULACAO;
    // With nothing sold yesterday there is no base to divide by, so a grey text takes the place of
    // the percentage.
    QTest::newRow("sem ontem") << 50.0 << 0.0 << "sem dados de ontem" << COR_CINZA_500;
}

void TstGestao::dashboard()
{
    QFETCH(double, hoje);
    QFETCH(double, ontem);
    QFETCH(QString, texto);
    QFETCH(QString, cor);
    BdTeste t;
    AppFiscal::carregar(&t.db());
    const QDate dia = Relogio::hoje();
    // A zero means no document at all, not one of value 0; the count of documents below depends on
    // that.
    if (hoje > 0)
        QVERIFY(doc(t, dia, hoje));
    // Large enough to spoil any total it slipped into.
    QVERIFY(doc(t, dia, 999, 1)); // cancelled: not counted
    if (ontem > 0)
        QVERIFY(doc(t, dia.addDays(-1), ontem));
    QVERIFY(doc(t, dia.addDays(-10), 10)); // earlier this month
    GestaoWidget g(&t.db());
    // Building the screen reads nothing yet, and a dash says so where a zero would pass for a real
    // figure.
    QCOMPARE(g.findChild<QLabel *>("valorVendasHoje")->text(), QStringLiteral("—"));
    g.atualizarDashboard();
    auto *vs = g.findChild<QLabel *>("lblVsOntem");
    QCOMPARE(vs->text(), texto);
    QVERIFY2(vs->styleSheet().contains("color: " + cor), qPrintable(vs->styleSheet()));
    // Bold goes with a real comparison only, not with the text for a missing yesterday.
    QCOMPARE(vs->styleSheet().contains("bold"), ontem > 0);
    QCOMPARE(g.findChild<QLabel *>("valorVendasHoje")->text(), AppFiscal::fmtMoeda(hoje));
    QCOMPARE(g.findChild<QLabel *>("valorDocsHoje")->text(), QString::number(hoje > 0 ? 1 : 0));
    // The month holds today, yesterday and the older document: 250 + 100 + 10 = 360 in the first
    // row. The cancelled 999 is left out here too.
    QCOMPARE(g.findChild<QLabel *>("valorVendasMes")->text(), AppFiscal::fmtMoeda(hoje + ontem + 10));
    QVERIFY(g.findChild<QLabel *>("lblErroDashboard")->isHidden());
}

// Separators stand between lines only, so there is one fewer than there are lines, and none for an
// empty list.
void TstGestao::metodos_data()
{
    QTest::addColumn<QList<int>>("codigos");
    QTest::addColumn<int>("linhas");
    QTest::addColumn<int>("separadores");
    QTest::newRow("nenhum") << QList<int>{} << 0 << 0;
    QTest::newRow("um") << QList<int>{2} << 1 << 0;
    QTest::newRow("tres") << QList<int>{1, 2, 3} << 3 << 2;
}

void TstGestao::metodos()
{
    QFETCH(QList<int>, codigos);
    QFETCH(int, linhas);
    QFETCH(int, separadores);
    BdTeste t;
    AppFiscal::carregar(&t.db());
    // Each method gets one document of ten times its code, so codes 1, 2, 3 give 10, 20 and 30.
    // MAX(id) is the document that doc() has just inserted.
    for (int c : codigos) {
        QVERIFY(doc(t, Relogio::hoje(), 10 * c));
        QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES "
                                      "((SELECT MAX(id) FROM docs), %1, 'x', %2)")
                           .arg(c)
                           .arg(10 * c)));
    }
    GestaoWidget g(&t.db());
    g.atualizarDashboard();
    auto *cartao = g.findChild<QWidget *>("cartaoRecebimentos");
    QCOMPARE(cartao->findChildren<QWidget *>("linhaMetodo").size(), linhas);
    QCOMPARE(cartao->findChildren<QFrame *>("separadorMetodo").size(), separadores);
    // The "no sales" text appears exactly when there are no lines.
    QCOMPARE(cartao->findChildren<QLabel *>("semVendasHoje").size(), linhas == 0 ? 1 : 0);
    if (linhas > 0) {
        // Largest total first; money, "   ·   " and the count.
        const auto valores = cartao->findChildren<QLabel *>("metodoValor");
        // The codes rise and so do the amounts, so the last code must come first on the card: 30
        // ahead of 20 and 10.
        QCOMPARE(valores.first()->text(),
                 AppFiscal::fmtMoeda(10 * codigos.last()) + "   ·   " + I18n::t("gestao.docs_count", {{"n", "1"}}));
    }

    // A method without a name shows "—".
    EstatisticasGestao e;
    // Built by hand and passed straight to the screen, so the nameless method needs no database
    // row.
    e.por_metodo << EstatisticaMetodo{QString(), 2, 5.0};
    g.mostrarEstatisticas(e);
    // Widgets released with deleteLater() go only when this event is handled, and no event loop
    // runs here. Without it findChild() could return a label of the old list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(cartao->findChild<QLabel *>("metodoNome")->text(), QStringLiteral("—"));
}

// Each refresh must replace the list and not add to it. Two refreshes of three methods leave 3
// lines and 2 separators, not 6 and 4.
void TstGestao::duasAtualizacoesUmaLista()
{
    BdTeste t;
    for (int c : {1, 2, 3}) {
        QVERIFY(doc(t, Relogio::hoje(), c));
        QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES "
                                      "((SELECT MAX(id) FROM docs), %1, 'x', 1)").arg(c)));
    }
    GestaoWidget g(&t.db());
    g.findChild<QPushButton *>("btnAtualizar")->click();
    g.findChild<QPushButton *>("btnAtualizar")->click();
    // Clears out the lines waiting to be deleted, which would still be counted as children of the
    // card.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *cartao = g.findChild<QWidget *>("cartaoRecebimentos");
    QCOMPARE(cartao->findChildren<QWidget *>("linhaMetodo").size(), 3);
    QCOMPARE(cartao->findChildren<QFrame *>("separadorMetodo").size(), 2);
    QCOMPARE(vista(g), QStringLiteral("dashboard"));
}

void TstGestao::leituraFalhadaNaoEDiaVazio()
{
    BdTeste t;
    QVERIFY(doc(t, Relogio::hoje(), 12));
    GestaoWidget g(&t.db());
    // A good read comes first, so the failure below has real figures to replace and the error
    // labels start out hidden.
    g.atualizarTudo();
    g.mostrarRelatorios();
    QVERIFY(g.findChild<QLabel *>("lblErroDashboard")->isHidden());
    QVERIFY(g.findChild<QLabel *>("lblErroDocumentos")->isHidden());
    QVERIFY(g.findChild<QLabel *>("lblErroRelatorio")->isHidden());
    QCOMPARE(g.findChild<QTableWidget *>("tabelaDocumentos")->rowCount(), 1);

    // The database stays open and its other tables can be read; just what depends on docs fails.
    QVERIFY(t.exec("ALTER TABLE docs RENAME TO docs_guardados"));
    g.atualizarTudo();
    g.atualizarRelatorio();
    for (const char *n : {"lblErroDashboard", "lblErroDocumentos", "lblErroRelatorio"}) {
        auto *l = g.findChild<QLabel *>(n);
        QVERIFY2(!l->isHidden(), n);
        // Only the start is compared, as the rest of the text may hold details of the failure.
        QVERIFY2(l->text().startsWith(I18n::t("gestao.erro_leitura")), qPrintable(l->text()));
    }
    // After a failed read the old figure must go, but a zero would claim a day without sales. The
    // dash stands for not known.
    QCOMPARE(g.findChild<QLabel *>("valorVendasHoje")->text(), QStringLiteral("—"));
    QCOMPARE(g.findChild<QLabel *>("lblVsOntem")->text(), QString());
    // The same rule for the card: "no sales today" is a statement about the day and may not follow
    // from a failed read.
    QVERIFY(g.findChild<QWidget *>("cartaoRecebimentos")->findChildren<QLabel *>("semVendasHoje").isEmpty());

    QVERIFY(t.exec("ALTER TABLE docs_guardados RENAME TO docs"));
    // The next good read must clear the errors without any other step.
    g.atualizarTudo();
    QVERIFY(g.findChild<QLabel *>("lblErroDashboard")->isHidden());
    QVERIFY(g.findChild<QLabel *>("lblErroDocumentos")->isHidden());
}

// Blanks, dots and hyphens are dropped and letters raised; six characters must remain, in pairs
// that are all letters or all digits, with both kinds present. "12 AB 34" becomes "12-AB-34".
// Anything else gives an empty string.
void TstGestao::matricula_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("saida");
    QTest::newRow("minusculas") << "aa-12-bc" << "AA-12-BC";
    QTest::newRow("espacos") << "12 AB 34" << "12-AB-34";
    QTest::newRow("pontos") << "00.aa.00" << "00-AA-00";
    QTest::newRow("sem digitos") << "AABBCC" << "";
    QTest::newRow("sem letras") << "12 34 56" << "";
    // Six characters with letters and digits, yet each pair mixes the two, so it is refused.
    QTest::newRow("pares mistos") << "A1B2C3" << "";
    QTest::newRow("cinco") << "AA-12-B" << "";
    // Only plain A to Z count as letters, so an accented one is refused even though the length and
    // pairs fit.
    QTest::newRow("acento") << "ÁA-12-BC" << "";
}

void TstGestao::matricula()
{
    QFETCH(QString, entrada);
    QFETCH(QString, saida);
    QCOMPARE(normalizarMatricula(entrada), saida);
}

void TstGestao::construtores()
{
    // A press anywhere on a navigation card clicks it.
    CartaoNav c = criarCartaoNav("⚙", "Geral", "Dados da empresa, idioma e módulo fiscal");
    QWidget pai;
    auto *v = new QVBoxLayout(&pai);
    // The layout hands the card to pai, which deletes it; the header bar added below is owned in
    // the same way.
    v->addWidget(c.botao);
    CabecalhoSecao cab = criarCabecalhoSecao(I18n::t("gestao.voltar"), "Geral");
    v->addWidget(cab.barra);
    pai.resize(600, 300);
    pai.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pai));
    QSignalSpy cliques(c.botao, &QPushButton::clicked);
    const auto rotulos = c.botao->findChildren<QLabel *>();
    QCOMPARE(rotulos.size(), 4);
    // Clicks at the middle of each of the four labels in turn. Every one has to count as a click
    // on the card, hence four signals.
    for (QLabel *l : rotulos)
        QTest::mouseClick(c.botao, Qt::LeftButton, {}, l->geometry().center());
    QCOMPARE(cliques.count(), 4);
    QVERIFY(c.botao->height() >= 110);
    QCOMPARE(c.subtitulo->wordWrap(), true);

    // The bar's colour stays on the bar; the back button keeps its own, at 44 px.
    QCOMPARE(cab.botaoVoltar->height(), 44);
    // The colours are read from a picture of the bar. Pixel positions match widget positions only
    // while the device pixel ratio is 1.
    const QImage img = cab.barra->grab().toImage();
    QCOMPARE(img.pixelColor(2, 2), QColor(COR_FUNDO_BARRA));
    // A point 6 pixels inside the left edge at half height, 22 of 44, clear of the button's
    // corners.
    const QPoint botao = cab.botaoVoltar->geometry().topLeft() + QPoint(6, cab.botaoVoltar->height() / 2);
    QCOMPARE(img.pixelColor(botao), QColor(COR_CINZA_800));

    // Icons and the password eye.
    const QImage icone = iconeEmoji("👁").pixmap(32, 32).toImage();
    QCOMPARE(icone.size(), QSize(32, 32));
    // The corner must be transparent, so that the icon can sit on a button of any colour.
    QCOMPARE(icone.pixelColor(0, 0).alpha(), 0);
    QLineEdit campo;
    campo.setEchoMode(QLineEdit::Password);
    adicionarBotaoMostrarPassword(&campo);
    // The eye is the field's first action; value(0) gives nullptr when there is none, where at(0)
    // would abort.
    QAction *olho = campo.actions().value(0);
    QVERIFY(olho);
    olho->trigger();
    QCOMPARE(campo.echoMode(), QLineEdit::Normal);
    olho->trigger();
    QCOMPARE(campo.echoMode(), QLineEdit::Password);

    // The height of a wrapped label follows its width; other widgets are left alone.
    QLabel texto(QString(60, 'x').replace("xxxxx", "xxxx "));
    // The 60 letters have become twelve groups of four with a blank after each, which gives the
    // label places to break at a width of 120.
    texto.setWordWrap(true);
    auto *filtro = new AlturaPorLarguraFiltro(&texto);
    texto.installEventFilter(filtro);
    // A height of 10 is far too small for several lines, so the filter has to raise the minimum
    // height.
    texto.resize(120, 10);
    texto.show();
    QVERIFY(QTest::qWaitForWindowExposed(&texto));
    QCOMPARE(texto.minimumHeight(), texto.heightForWidth(120));
    QWidget outro;
    outro.installEventFilter(filtro);
    outro.resize(50, 50);
    outro.show();
    // 0 is the default minimum height: the filter sees the resize of a plain widget and leaves it
    // as it is.
    QCOMPARE(outro.minimumHeight(), 0);
}

void TstGestao::retraducao()
{
    BdTeste t;
    criarOperadores(t);
    QVERIFY(doc(t, Relogio::hoje(), 12));
    QVERIFY(t.exec("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES "
                   "((SELECT MAX(id) FROM docs), 2, 'Dinheiro', 12)"));
    AppFiscal::carregar(&t.db());
    I18n::carregarIdioma(&t.db());
    MainWindow w(&t.db());
    w.resize(1366, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *g = w.findChild<GestaoWidget *>();
    QCOMPARE(g->findChild<QPushButton *>("btnVoltar")->text(), QStringLiteral("‹  Voltar"));
    // A report on screen, read in Portuguese.
    g->mostrarRelatorios();
    g->findChild<QPushButton *>("btnRelPagamento")->click();
    auto *rel = g->findChild<QTableWidget *>("tabelaRelatorio");
    QCOMPARE(rel->rowCount(), 1);
    // Method and figures of the report line, kept to compare after the change of language.
    const QString linha = rel->item(0, 0)->text() + rel->item(0, 2)->text();
    QLabel *extra = g->criarLabelI18n("gestao.rel_de", QString());
    // The number of registered texts, taken after the extra label was added. It must not grow when
    // the screen is translated again, or each login would add to the list.
    const int registos = g->entradasTraducao();

    // English login: every text in English, the hidden van button too; the
    // report from the figures already read.
    QVERIFY(t.exec("ALTER TABLE docs RENAME TO docs_guardados"));
    // Bea's language is English, so her login sets off the translation. The docs table is out of
    // reach by now: a report that were read again would fail, so a line still there comes from
    // memory.
    emit w.findChild<LoginWidget *>()->loginSucesso(11, "Bea");
    QCOMPARE(I18n::linguaAtual(), QStringLiteral("en"));
    const QStringList esperados{"‹  Back", "⚙  Management", "↻  Refresh"};
    // The first pass checks the state after the login, the second the state after a direct
    // retraduzir(). Texts built from an icon and a word must come out the same and not pile up.
    for (int vez = 0; vez < 2; ++vez) {
        QCOMPARE(g->findChild<QPushButton *>("btnVoltar")->text(), esperados[0]);
        QCOMPARE(g->findChild<QPushButton *>("btnTitulo")->text(), esperados[1]);
        QCOMPARE(g->findChild<QPushButton *>("btnAtualizar")->text(), esperados[2]);
        QCOMPARE(g->findChild<QPushButton *>("btnComprasStock")->text(), "📦 " + I18n::t("cs.titulo"));
        QVERIFY(g->findChild<QPushButton *>("btnAutovenda")->isHidden());
        QCOMPARE(g->findChild<QPushButton *>("btnAutovenda")->text(), QStringLiteral("🚚 Van sales"));
        QCOMPARE(g->findChild<QTabWidget *>("tabDashboard")->tabText(0), I18n::t("gestao.tab_dashboard"));
        QCOMPARE(g->findChild<QTableWidget *>("tabelaDocumentos")->horizontalHeaderItem(0)->text(),
                 I18n::t("gestao.col_documento"));
        QCOMPARE(g->findChild<QPushButton *>("btnNotaCredito")->toolTip(), I18n::t("nc.botao_tooltip"));
        QCOMPARE(g->findChild<QPushButton *>("btnGuias")->text(), I18n::t("guia.botao_gestao"));
        QVERIFY(g->findChild<QPushButton *>("cartaoSaft")->findChild<QLabel *>("cartaoTitulo")->text().endsWith(
            I18n::t("gestao.at_saft")));
        QCOMPARE(rel->horizontalHeaderItem(0)->text(), QStringLiteral("Method"));
        QCOMPARE(rel->item(0, 0)->text() + rel->item(0, 2)->text(), linha);
        QCOMPARE(extra->text(), I18n::t("gestao.rel_de"));
        QCOMPARE(g->entradasTraducao(), registos);
        g->retraduzir();
    }
    QVERIFY(t.exec("ALTER TABLE docs_guardados RENAME TO docs"));
}

// The error label tells whether the screen was read: with docs renamed, any read makes it appear.
// It must stay hidden after retraduzir() on a hidden screen and appear once the screen is shown.
void TstGestao::loginNaoLeEcraEscondido()
{
    BdTeste t;
    GestaoWidget g(&t.db());
    // A first good read, so that a hidden error label is the normal state to start from.
    g.atualizarTudo();
    QVERIFY(t.exec("ALTER TABLE docs RENAME TO docs_guardados"));
    // Behind the tables the screen is not read at login; its next show reads it.
    g.retraduzir();
    QVERIFY(g.findChild<QLabel *>("lblErroDashboard")->isHidden());
    g.show();
    // The read comes with the show, so the label is checked only once the window is up.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QVERIFY(!g.findChild<QLabel *>("lblErroDashboard")->isHidden());
    QVERIFY(t.exec("ALTER TABLE docs_guardados RENAME TO docs"));
}

QTEST_MAIN(TstGestao)
#include "tst_gestao.moc"
