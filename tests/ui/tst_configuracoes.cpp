/*
 * Drives the configuration hub through a real main window over a test database and checks its
 * layout, navigation and translation. Both tests create their own database with two operators,
 * load the fiscal state from it, show the window and then find widgets by object name, so renaming
 * a widget breaks them. Card n (1 to 9) belongs to page n of the stack, page 0 being the hub
 * itself, and the two key lists follow the same order. The language is shared static state, which
 * is why init resets it before each test.
 */
#include "TestSupport.h"
#include "PercursoGestao.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QtTest>

// The configuration hub: reached from the main window, its cards and pages,
// the way back, and its texts in a new language.
class TstConfiguracoes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void hubPelaJanela();
    void retraducaoDoHub();
};

namespace {

// 11 Bea: super user, English; 12 Rui: manager (role "chefe"), Portuguese.
void criarOperadores(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user, papel, idioma) VALUES "
                   "(11, 'Bea', '975311', 1, 1, 1, NULL, 'en'), (12, 'Rui', '135799', 1, 1, 0, 'chefe', NULL)"));
    t.db().seriesEmFalta();
    // An UPDATE reaches only rows already in series_at, so it has to run after seriesEmFalta; from
    // here on the series present have a validation code and are active.
    QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
}

// Entry i belongs to card i + 1 and page i + 1. A new card needs an entry at the same position in
// both lists, and the counts of 9 and 10 in the tests change with it.
const QStringList kTitulos{"gestao.config_tab_geral",      "gestao.config_tab_loja",
                           "gestao.config_tab_perifericos", "gestao.config_tab_zonas_mesas",
                           "gestao.config_tab_utilitarios", "gestao.config_tab_rede",
                           "gestao.config_tab_interface",   "cs.titulo",
                           "gestao.tab_sincronismo"};
const QStringList kDescricoes{"gestao.config_card_geral_desc_win",   "gestao.config_card_loja_desc",
                              "gestao.config_card_perifericos_desc", "gestao.config_card_zonas_desc",
                              "gestao.config_card_utilitarios_desc", "gestao.config_card_rede_desc_win",
                              "gestao.config_card_interface_desc_win", "cs.cfg_desc",
                              "gestao.card_sincronismo_desc"};

// n counts from 1: cartao(g, 4) looks for "cartaoConfig4". The result is null for an unknown
// number, and the callers use it unchecked.
QPushButton *cartao(GestaoWidget *g, int n)
{
    return g->findChild<QPushButton *>(QStringLiteral("cartaoConfig%1").arg(n));
}

// Every card's title and description and every page header's title,
// against the current language.
void textosNoIdioma(GestaoWidget *g)
{
    // Page 0 of the stack is the hub, hence the i + 1: for i = 3 the fourth keys are compared with
    // card 4, page 4 and the button voltarConfig4.
    auto *pilha = g->findChild<QStackedWidget *>("pilhaConfiguracoes");
    for (int i = 0; i < 9; ++i) {
        QPushButton *c = cartao(g, i + 1);
        QCOMPARE(c->findChild<QLabel *>("tituloCartaoConfig")->text(), I18n::t(kTitulos[i]));
        QCOMPARE(c->findChild<QLabel *>("descricaoCartaoConfig")->text(), I18n::t(kDescricoes[i]));
        QWidget *pagina = pilha->widget(i + 1);
        QCOMPARE(pagina->findChild<QLabel *>("tituloPaginaConfig")->text(), I18n::t(kTitulos[i]));
        QCOMPARE(pagina->findChild<QPushButton *>(QStringLiteral("voltarConfig%1").arg(i + 1))->text(),
                 I18n::t("gestao.voltar"));
    }
}

} // namespace

void TstConfiguracoes::initTestCase()
{
    // Closing the last window could otherwise quit the application while tests are still to run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TstConfiguracoes::init()
{
    // A login can change the language and the change outlives the test, so each test starts again
    // from what the loader gives without a database.
    I18n::carregarIdioma(nullptr);
}

void TstConfiguracoes::hubPelaJanela()
{
    // Declared before the window, so it is destroyed after it: the window holds a pointer to this
    // database.
    BdTeste t;
    criarOperadores(t);
    AppFiscal::carregar(&t.db());
    MainWindow w(&t.db());
    w.resize(1366, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    GestaoWidget *g = nullptr;
    // Opens the hub as operator 12 and hands the management widget back through g; the stack is
    // checked for null before its first use.
    auto *pilha = abrirConfiguracoes(w, 12, "Rui", &g);
    QVERIFY(pilha && pilha->isVisible());
    // The hub plus nine pages.
    QCOMPARE(pilha->count(), 10);
    QCOMPARE(pilha->currentIndex(), 0);

    // Nine cards, three rows of three, in card order; the row below takes the free height.
    auto *grelha = qobject_cast<QGridLayout *>(pilha->findChild<QWidget *>("grelhaConfiguracoes")->layout());
    QVERIFY(grelha);
    QCOMPARE(grelha->count(), 9);
    for (int i = 0; i < 9; ++i) {
        int linha, coluna, ls, cs;
        grelha->getItemPosition(grelha->indexOf(cartao(g, i + 1)), &linha, &coluna, &ls, &cs);
        // QPoint takes x first, so the column comes before the row. Card 6 has i = 5 and must sit
        // at column 2, row 1.
        QCOMPARE(QPoint(coluna, linha), QPoint(i % 3, i / 3));
        QVERIFY(cartao(g, i + 1)->isVisible());
        QVERIFY(cartao(g, i + 1)->height() >= 110);
    }
    QCOMPARE(grelha->rowStretch(3), 1);
    textosNoIdioma(g);

    // Card 4 and back, card 4 again; every card opens its own page.
    cartao(g, 4)->click();
    QCOMPARE(pilha->currentIndex(), 4);
    pilha->currentWidget()->findChild<QPushButton *>("voltarConfig4")->click();
    QCOMPARE(pilha->currentIndex(), 0);
    for (int i = 1; i <= 9; ++i) {
        cartao(g, i)->click();
        QCOMPARE(pilha->currentIndex(), i);
        // Searched from the current page and not from g, so a back button placed on another page
        // would not be found.
        QVERIFY(pilha->currentWidget()->findChild<QPushButton *>(QStringLiteral("voltarConfig%1").arg(i))->isVisible());
        pilha->currentWidget()->findChild<QPushButton *>(QStringLiteral("voltarConfig%1").arg(i))->click();
        QCOMPARE(pilha->currentIndex(), 0);
    }

    // Leaving with a page open and coming back shows the hub.
    cartao(g, 6)->click();
    g->findChild<QPushButton *>("btnDocumentos")->click();
    // Page 6 was open on leaving; returning must reset the stack to 0 and not resume at 6.
    g->findChild<QPushButton *>("btnConfiguracoes")->click();
    QCOMPARE(pilha->currentIndex(), 0);
    QVERIFY(pilha->isVisible());
}

void TstConfiguracoes::retraducaoDoHub()
{
    BdTeste t;
    criarOperadores(t);
    AppFiscal::carregar(&t.db());
    // Loaded before the window is built, so the labels get their first texts in the language this
    // gives.
    I18n::carregarIdioma(&t.db());
    MainWindow w(&t.db());
    w.resize(1366, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *g = w.findChild<GestaoWidget *>();
    // These three baselines are taken before the first login; afterwards the title must differ,
    // while the first label of the card and the number of registered entries must not.
    const QString portugues = cartao(g, 1)->findChild<QLabel *>("tituloCartaoConfig")->text();
    const QString icone = cartao(g, 1)->findChildren<QLabel *>().value(0)->text();
    const int registos = g->entradasTraducao();
    // An English login twice: every text English, nothing registered twice.
    for (int vez = 0; vez < 2; ++vez) {
        // Emitting the signal stands for a finished login, so no PIN is typed. Operator 11 has
        // 'en' as language, which is what switches the texts.
        emit w.findChild<LoginWidget *>()->loginSucesso(11, "Bea");
        QCOMPARE(I18n::linguaAtual(), QStringLiteral("en"));
        textosNoIdioma(g);
        QCOMPARE(g->entradasTraducao(), registos);
        // Logging out makes the second pass a new login, which would show entries being registered
        // again.
        w.findChild<QPushButton *>("sairBotao")->click();
    }
    // textosNoIdioma compares with the current language only; this proves that the title really
    // changed from its first text.
    QVERIFY(cartao(g, 1)->findChild<QLabel *>("tituloCartaoConfig")->text() != portugues);
    QCOMPARE(cartao(g, 1)->findChildren<QLabel *>().value(0)->text(), icone);
}

QTEST_MAIN(TstConfiguracoes)
#include "tst_configuracoes.moc"
