/*
 * Runs the table-floor screen on a scratch database and compares its tabs, buttons and signals
 * with known rows. Most cases fill the database with criarSala before building the widget, because
 * the widget already shows tables once constructed, and then look buttons up by their mesa_id
 * property. Later changes to the rows appear only after a reload. Replaced pages linger until
 * deferred deletions are flushed, so cases that count or track widgets flush first. The language
 * is shared by the whole process, so it is reset before each case. The last case uses a serving
 * station and a terminal in place of one local database.
 */
#include "RedeTeste.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "ui/mesas/MesasWidget.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

// Floor used by most cases:
//   zone 1 "Sala": Mesa 1 (12.50 open by Ana), Mesa 2 (free, 2 seats), Mesa 3 (an account of 0)
//   zone 2 "Esplanada": Esp 1 (8.00 open, operator without a name), "Bar & Co" (free)
//   zone 3 with an empty name: Z3 (free); zone 9 does not exist: Solta (free)
namespace {

// Fills the database with the floor described above. Cases rely on these exact ids, and on ordem
// giving the expected button order, so a change here moves the expected lists too.
void criarSala(BdTeste &t)
{
    // A new test database already holds tables, as colunas relies on; they go first so that the
    // ids and counts are only those inserted below.
    QVERIFY(t.exec("DELETE FROM mesas"));
    QVERIFY(t.exec("DELETE FROM zonas"));
    QVERIFY(t.exec("INSERT INTO zonas (id, nome, ordem) VALUES (1, 'Sala', 0), (2, 'Esplanada', 1), (3, '', 2)"));
    QVERIFY(t.exec("INSERT INTO mesas (id, nome, lugares, zona_id, ordem) VALUES "
                   "(11, 'Mesa 1', 4, 1, 1), (12, 'Mesa 2', 2, 1, 2), (13, 'Mesa 3', 6, 1, 3), "
                   "(21, 'Esp 1', 4, 2, 1), (22, 'Bar & Co', 4, 2, 2), (31, 'Z3', 4, 3, 1), (91, 'Solta', 4, 9, 1)"));
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                   "(10, 'Ana', '246810', 1, 1), (12, '', '975311', 1, 1)"));
    QVERIFY(t.exec("INSERT INTO contas_abertas (mesa_id, operador_id, total, atualizado_em) VALUES "
                   "(11, 10, 12.5, '2026-01-01 10:00:00'), (13, 10, 0, '2026-01-01 10:00:00'), "
                   "(21, 12, 8, '2026-01-01 10:00:00')"));
}

// The search goes through all descendants, so it reaches buttons nested inside the page's scroll
// area, and the property filter drops any button that is not a table. The result keeps child
// order, which zonasEmAbas compares with the expected order.
QList<QPushButton *> botoesDaAba(QTabWidget *abas, int i)
{
    QList<QPushButton *> r;
    const auto todos = abas->widget(i)->findChildren<QPushButton *>();
    for (QPushButton *b : todos)
        if (b->property("mesa_id").isValid())
            r << b;
    return r;
}

// A table has one button on the first tab and another on its zone's tab, so only the first tab is
// searched. Returns null when the table is not shown, which recarregar uses to prove that a table
// is gone.
QPushButton *botaoMesa(QTabWidget *abas, int id)
{
    const auto bs = botoesDaAba(abas, 0);
    for (QPushButton *b : bs)
        if (b->property("mesa_id").toInt() == id)
            return b;
    return nullptr;
}

// Objects released with deleteLater stay alive, and findable as children, until this event is
// delivered; processEvents called from a test does not deliver it.
void apagarPendentes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test runs the private slots as cases in this order, with init before each case and each data
// row; colunas_data supplies the rows of colunas.
class TstMesas : public QObject {
    Q_OBJECT
private slots:
    void init();
    void colunas_data();
    void colunas();
    void zonasEmAbas();
    void estadoDasMesas();
    void restricaoDeZonas();
    void sinais();
    void recarregar();
    void redimensionarSemRecarregar();
    void traduzir();
    void servidorPorLerNumTerminal();
};

void TstMesas::init()
{
    // A case that fails half way returns before it can switch back from English, so the Portuguese
    // texts expected below depend on this reset.
    I18n::carregarIdioma(nullptr);
}

void TstMesas::colunas_data()
{
    QTest::addColumn<int>("largura");
    QTest::addColumn<int>("esperado");
    QTest::newRow("estreito") << 200 << 1;
    QTest::newRow("403") << 403 << 1;
    // One pixel more than the row before: 403 still gives one column and 404 gives two, which pins
    // the exact step.
    QTest::newRow("404") << 404 << 2;
    QTest::newRow("1024") << 1024 << 5;
    QTest::newRow("1280") << 1280 << 7;
    QTest::newRow("1366") << 1366 << 7;
    QTest::newRow("1920") << 1920 << 10;
}

void TstMesas::colunas()
{
    QFETCH(int, largura);
    QFETCH(int, esperado);
    // The calculation is checked alone first, so a wrong number is told apart from a wrong layout.
    QCOMPARE(MesasWidget::colunasParaLargura(largura), esperado);

    // The grid of a shown screen really has that many columns.
    BdTeste t;
    QVERIFY(t.valido());
    // Copies each table already there, so the 6 of a new database become 12, more than the widest
    // row's 10 columns; with fewer tables than columns the count below could not be seen.
    QVERIFY(t.exec("INSERT INTO mesas (nome, lugares, zona_id, ordem) SELECT 'Extra ' || id, 4, 1, 10 + id "
                   "FROM mesas"));
    MesasWidget w(&t.db());
    w.resize(largura, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    // Buttons replaced while the window took its size would otherwise still be counted among the
    // 12.
    apagarPendentes();
    auto *abas = w.findChild<QTabWidget *>();
    const auto bs = botoesDaAba(abas, 0);
    QCOMPARE(bs.size(), 12);
    // Buttons in one column share their left edge, so the number of distinct x positions is the
    // number of columns.
    QSet<int> xs;
    for (QPushButton *b : bs)
        xs.insert(b->geometry().x());
    QCOMPARE(xs.size(), qMin(esperado, 12));
}

void TstMesas::zonasEmAbas()
{
    BdTeste t;
    QVERIFY(t.valido());
    criarSala(t);
    MesasWidget w(&t.db());
    auto *abas = w.findChild<QTabWidget *>();
    QVERIFY(abas);

    // The nameless zone 3 and the missing zone 9 both fall back to their number, and zone 9 comes
    // after the zones that exist.
    const QStringList titulos{"Todas", "Sala", "Esplanada", "Zona 3", "Zona 9"};
    QCOMPARE(abas->count(), titulos.size());
    for (int i = 0; i < titulos.size(); ++i)
        QCOMPARE(abas->tabText(i), titulos.at(i));

    // The first tab repeats the tables of the zones in tab order, including the one whose zone has
    // no row.
    const QList<QList<int>> esperado{{11, 12, 13, 21, 22, 31, 91}, {11, 12, 13}, {21, 22}, {31}, {91}};
    for (int i = 0; i < esperado.size(); ++i) {
        QList<int> ids;
        const auto bs = botoesDaAba(abas, i);
        for (QPushButton *b : bs)
            ids << b->property("mesa_id").toInt();
        QCOMPARE(ids, esperado.at(i));
    }
}

void TstMesas::estadoDasMesas()
{
    BdTeste t;
    QVERIFY(t.valido());
    criarSala(t);
    AppFiscal::carregar(&t.db());
    MesasWidget w(&t.db());
    auto *abas = w.findChild<QTabWidget *>();

    // The text and state expected on one table's button.
    struct Caso {
        int id;
        QString texto;
        bool ocupada;
    };
    const QList<Caso> casos{
        {11, QStringLiteral("Mesa 1\n💶 €12,50\n👤 Ana"), true},
        {12, QStringLiteral("Mesa 2\n(2 lugares)"), false},
        {13, QStringLiteral("Mesa 3\n(6 lugares)"), false},   // open account of 0: free
        {21, QStringLiteral("Esp 1\n💶 €8,00"), true},      // operator without a name: two lines
        {22, QStringLiteral("Bar && Co\n(4 lugares)"), false}, // "&" shown as typed
    };
    for (const Caso &c : casos) {
        QPushButton *b = botaoMesa(abas, c.id);
        // Stops before a missing button is used, and prints which table it was.
        QVERIFY2(b, qPrintable(QString::number(c.id)));
        QCOMPARE(b->text(), c.texto);
        QCOMPARE(b->property("ocupada").toBool(), c.ocupada);
        // Red for an occupied table, green for a free one.
        QVERIFY(b->styleSheet().contains(c.ocupada ? "#922b21" : "#1e6b3a"));
        QCOMPARE(b->maximumHeight(), 110);
    }
}

void TstMesas::restricaoDeZonas()
{
    BdTeste t;
    QVERIFY(t.valido());
    criarSala(t);
    // The operator's zone list is kept as text; '2' leaves only Esplanada.
    QVERIFY(t.exec("UPDATE utilizadores SET zonas_acesso = '2' WHERE id = 10"));
    MesasWidget w(&t.db());
    auto *abas = w.findChild<QTabWidget *>();
    QCOMPARE(abas->count(), 5); // operator 0: every active table

    // Setting the operator changes nothing on screen by itself; carregar applies the restriction.
    w.operadorId = 10;
    w.carregar();
    QCOMPARE(abas->count(), 2);
    QCOMPARE(abas->tabText(1), QStringLiteral("Esplanada"));
    // The first tab is restricted as well: it holds tables 21 and 22, not all seven.
    QCOMPARE(botoesDaAba(abas, 0).size(), 2);

    // No zone list: all tables; nothing to show: only the empty "all" tab.
    w.operadorId = 12;
    w.carregar();
    QCOMPARE(abas->count(), 5);
    QVERIFY(t.exec("UPDATE mesas SET ativo = 0"));
    w.carregar();
    QCOMPARE(abas->count(), 1);
    QCOMPARE(botoesDaAba(abas, 0).size(), 0);
}

void TstMesas::sinais()
{
    BdTeste t;
    QVERIFY(t.valido());
    criarSala(t);
    MesasWidget w(&t.db());
    QSignalSpy sel(&w, &MesasWidget::mesaSelecionada);
    QSignalSpy gestao(&w, &MesasWidget::irGestao);
    QSignalSpy caixa(&w, &MesasWidget::irCaixa);
    auto *abas = w.findChild<QTabWidget *>();

    botaoMesa(abas, 22)->click();
    QCOMPARE(sel.count(), 1);
    QCOMPARE(sel.at(0).at(0).toInt(), 22);
    // The signal carries the stored name, without the doubled ampersand that the button text
    // needs.
    QCOMPARE(sel.at(0).at(1).toString(), QStringLiteral("Bar & Co"));

    // The counter is always 0 and the untranslated name.
    I18n::definirIdiomaGlobal(&t.db(), "en");
    w.retraduzir();
    // Found by object name, which stays the same when the visible text is translated.
    w.findChild<QPushButton *>("balcaoBotao")->click();
    QCOMPARE(sel.count(), 2);
    QCOMPARE(sel.at(1).at(0).toInt(), 0);
    QCOMPARE(sel.at(1).at(1).toString(), QStringLiteral("Balcão"));
    I18n::definirIdiomaGlobal(&t.db(), "pt");

    w.findChild<QPushButton *>("gestaoBotao")->click();
    w.findChild<QPushButton *>("caixaBotao")->click();
    QCOMPARE(gestao.count(), 1);
    QCOMPARE(caixa.count(), 1);
}

void TstMesas::recarregar()
{
    BdTeste t;
    QVERIFY(t.valido());
    criarSala(t);
    MesasWidget w(&t.db());
    auto *abas = w.findChild<QTabWidget *>();
    // Starts away from the first tab, so that the return to it can be seen after the reload.
    abas->setCurrentIndex(2);

    QVERIFY(t.exec("INSERT INTO mesas (id, nome, lugares, zona_id, ordem) VALUES (14, 'Mesa 4', 4, 1, 4)"));
    // Three reloads in a row without returning to the event loop leave several generations of
    // pages waiting to be deleted.
    for (int i = 0; i < 3; ++i)
        w.findChild<QPushButton *>("mesasBotao")->click();
    apagarPendentes();
    QCOMPARE(abas->currentIndex(), 0);
    QVERIFY(botaoMesa(abas, 14));
    // Old pages are gone, not kept hidden.
    QCOMPARE(abas->findChildren<QScrollArea *>().size(), abas->count());

    // The refresh button in the header reloads too.
    QVERIFY(t.exec("DELETE FROM mesas WHERE id = 14"));
    w.findChild<QPushButton *>("atualizarBotao")->click();
    // No flush is needed here, because botaoMesa looks only in the page the first tab holds now.
    QVERIFY(!botaoMesa(abas, 14));
}

void TstMesas::redimensionarSemRecarregar()
{
    BdTeste t;
    QVERIFY(t.valido());
    criarSala(t);
    MesasWidget w(&t.db());
    w.resize(1264, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    apagarPendentes();
    auto *abas = w.findChild<QTabWidget *>();
    // A QPointer turns null when its button is destroyed, so it tells whether the grid was rebuilt
    // or kept.
    QPointer<QPushButton> antes = botaoMesa(abas, 11);
    QVERIFY(antes);

    // All three widths keep the same column count, so the very same button must survive; 1435 is
    // just below the step to eight.
    for (int largura : {1300, 1435, 1280}) {
        w.resize(largura, 700);
        QCoreApplication::processEvents();
        apagarPendentes();
        QVERIFY2(antes, qPrintable(QString::number(largura)));
    }
    w.resize(1440, 700); // 8 columns
    QCoreApplication::processEvents();
    apagarPendentes();
    QVERIFY(!antes);
}

void TstMesas::traduzir()
{
    BdTeste t;
    QVERIFY(t.valido());
    criarSala(t);
    MesasWidget w(&t.db());
    I18n::definirIdiomaGlobal(&t.db(), "en");
    w.retraduzir();
    auto *abas = w.findChild<QTabWidget *>();
    QCOMPARE(abas->tabText(0), QStringLiteral("All"));
    QCOMPARE(abas->tabText(3), QStringLiteral("Zone 3"));
    // Only the wording around the seats is translated; the table's name comes from the database
    // and stays as stored.
    QCOMPARE(botaoMesa(abas, 12)->text(), QStringLiteral("Mesa 2\n(2 seats)"));
    QCOMPARE(w.findChild<QPushButton *>("caixaBotao")->text(), QStringLiteral("💶  Till"));
    I18n::definirIdiomaGlobal(&t.db(), "pt");
}

// On a terminal, tables the serving station does not give are not an empty
// floor: what was shown stays, with the reason; a first read that fails
// shows no table and the reason; once the serving station answers the screen
// reads again by itself.
void TstMesas::servidorPorLerNumTerminal()
{
    ParRede par;
    QVERIFY(par.valido());
    par.servidor.correr([](BdTeste &b) { criarSala(b); });
    DatabaseManager &terminal = par.terminal.db();
    // Kept so that the serving station can be restarted on the port the terminal already uses.
    const quint16 porta = par.servidor.porta();
    MesasWidget w(&terminal);
    w.resize(1366, 700);
    w.show();
    auto *abas = w.findChild<QTabWidget *>("abas");
    auto *aviso = w.findChild<QLabel *>("avisoLeituraMesas");
    QVERIFY(aviso);
    QCOMPARE(botoesDaAba(abas, 0).size(), 7);
    QVERIFY(aviso->isHidden());

    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    // Waits until the terminal has noticed the loss, so that the read below is made without a
    // connection.
    QTRY_VERIFY(!terminal.clienteRede()->ligado());
    w.carregar();
    apagarPendentes();
    QCOMPARE(botoesDaAba(abas, 0).size(), 7);
    QVERIFY(!aviso->isHidden());
    QCOMPARE(aviso->text(), I18n::t("mesas.erro_leitura", {{"erro", terminal.clienteRede()->ultimoErro()}}));

    // A second screen, built while the server is down, has no earlier tables to keep.
    MesasWidget primeira(&terminal);
    primeira.show();
    auto *abasPrimeira = primeira.findChild<QTabWidget *>("abas");
    QCOMPARE(abasPrimeira->count(), 1);
    QCOMPARE(botoesDaAba(abasPrimeira, 0).size(), 0);
    QVERIFY(!primeira.findChild<QLabel *>("avisoLeituraMesas")->isHidden());

    QVERIFY(par.servidor.correr([porta](BdTeste &b) {
        QString e;
        return b.db().iniciarServidor(porta, e);
    }));
    // Nobody calls carregar from here on; the notice can go only if the screen reads again by
    // itself after the connection returns, hence the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(aviso->isHidden(), 60000);
    QTRY_VERIFY(primeira.findChild<QLabel *>("avisoLeituraMesas")->isHidden());
    apagarPendentes();
    QCOMPARE(botoesDaAba(abasPrimeira, 0).size(), 7);
}

QTEST_MAIN(TstMesas)
#include "tst_mesas.moc"
