/*
 * Drives the login page with simulated key presses and mouse clicks against a test database, then
 * checks the login signal, the labels, the number of digits held and the audit rows. Ecra bundles
 * database, page and signal spy for most tests, while two tests use a networked pair and stop its
 * serving station. Key presses that open a modal dialog block until it closes, so a QuandoModal
 * object with the answering code has to exist before the key is sent. Fingerprint tests emit the
 * biometric manager's signals directly, which stands in for hardware. Functions ending in _data
 * fill the rows that the test of the same name reads with QFETCH.
 */
#include "RedeTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "BuildConfig.h"
#include "db/DatabaseManager.h"
#include "devices/BiometricManager.h"
#include "devices/LeitorBiometrico.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "ui/MainWindow.h"
#include "ui/login/AlterarPinObrigatorio.h"
#include "ui/login/FingerprintWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/login/VisorPin.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

// Operators (the seeded manager has id 1 and the built-in PIN):
//   10 Ana    246810  active
//   11 Bruno  975310  inactive
//   14 Carla  135790  active
namespace {

const int kVazio = 0; // digits shown

FingerprintWidget *desenhoDe(QWidget *w)
{
    return w->findChild<FingerprintWidget *>();
}

// Bruno differs from the others only in name, PIN and the active flag, so a refusal for him comes
// from being inactive and not from usa_pos. A failed QVERIFY here returns from this helper alone;
// the calling test carries on with the failure recorded.
void criarOperadores(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                   "(10, 'Ana', '246810', 1, 1), (11, 'Bruno', '975310', 1, 0), (14, 'Carla', '135790', 1, 1)"));
}

// The login page with its database, shown as the main window would show it.
struct Ecra {
    // Declaration order matters: members are destroyed in reverse, so the spy goes before the page
    // and the page goes before the database it holds a pointer to.
    BdTeste t;
    std::unique_ptr<LoginWidget> w;
    std::unique_ptr<QSignalSpy> entrou;

    explicit Ecra(const QString &modo = QStringLiteral("pin"))
    {
        // Operators and login mode are written before the page is constructed, so the page finds
        // them whether it reads them on construction or on showing. A failed mode write is
        // recorded with qFail, which does not return, so the page and spy still get built and the
        // tests can dereference them.
        criarOperadores(t);
        if (!t.db().configSet(QStringLiteral("login_modo"), modo))
            QTest::qFail("login_modo não gravado", __FILE__, __LINE__);
        w = std::make_unique<LoginWidget>(&t.db());
        entrou = std::make_unique<QSignalSpy>(w.get(), &LoginWidget::loginSucesso);
        w->resize(1366, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    int visor() { return achar<VisorPin>(w.get(), QStringLiteral("pinLabel"))->digitos(); }
    QString erro() { return achar<QLabel>(w.get(), QStringLiteral("erroLabel"))->text(); }
    QString nome() { return achar<QLabel>(w.get(), QStringLiteral("operadorNomeLabel"))->text(); }
    // Matches the whole button text and returns the first hit, or null when no button carries it.
    // Callers pass either a key's character or a translated label.
    QPushButton *tecla(const QString &texto)
    {
        const auto botoes = acharTodos<QPushButton>(w.get());
        for (QPushButton *b : botoes) {
            if (b->text() == texto)
                return b;
        }
        return nullptr;
    }
    void clicar(const QString &texto)
    {
        QPushButton *b = tecla(texto);
        // Stops before the click when the button is missing, so no event goes to a null widget,
        // and reports the text that was sought. As it ends only this helper, the test goes on with
        // the failure already noted.
        QVERIFY2(b, qPrintable(texto));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A tile is told apart from other buttons by its dynamic property operadorId; property() gives
    // an invalid value on a button that never had it. The tree is searched again on each call, so
    // no pointer is kept across a rebuild of the tiles.
    QList<QPushButton *> mosaicos()
    {
        QList<QPushButton *> r;
        const auto botoes = w->findChildren<QPushButton *>();
        for (QPushButton *b : botoes) {
            if (b->property("operadorId").isValid())
                r << b;
        }
        return r;
    }
    // Null when the operator has no tile, as for someone inactive. Only call it with an id that is
    // expected on the page, or check the result before using it.
    QPushButton *mosaico(int id)
    {
        for (QPushButton *b : mosaicos()) {
            if (b->property("operadorId").toInt() == id)
                return b;
        }
        return nullptr;
    }
    // True while the cover over the keypad is showing, which is how the locked state is seen from
    // outside. isVisible also needs visible ancestors, so the answer is false whenever the page
    // itself is hidden.
    bool coberto()
    {
        const auto botoes = acharTodos<QPushButton>(w.get());
        for (QPushButton *b : botoes) {
            if (b->objectName() == QLatin1String("coberturaTeclado") && b->isVisible())
                return true;
        }
        return false;
    }
    // Can be null until a notice has been needed, so tests check the pointer before asking whether
    // it is visible.
    QLabel *aviso() { return w->findChild<QLabel *>(QStringLiteral("avisoLabel")); }
    // Counts over the whole log, with no filter on user or time. An expected count of 1 therefore
    // relies on the test having its own fresh database.
    int auditoria(const QString &tipo)
    {
        return t.valor(QStringLiteral("SELECT COUNT(*) FROM log_auditoria WHERE tipo = '%1'").arg(tipo)).toInt();
    }
};

// The dots drawn in a rendered PIN field, read off its middle row: one
// horizontal extent per dot, in pixels.
QList<QPair<int, int>> pontosDesenhados(const QImage &img)
{
    // Amber means strong red, medium green and little blue. For example (240, 160, 20) passes,
    // while white (255, 255, 255) fails on blue and a dark background fails on red.
    auto ambar = [&](int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return c.red() > 170 && c.green() > 90 && c.blue() < 100;
    };
    QList<QPair<int, int>> r;
    const int y = img.height() / 2;
    for (int x = 0; x < img.width(); ++x) {
        if (!ambar(x, y))
            continue;
        const int inicio = x;
        // Runs to the last amber pixel of the dot and leaves x there, so the outer loop's
        // increment steps into the gap. Amber at 10 to 13 and 20 to 23 gives the pairs (10, 13)
        // and (20, 23), both ends included. A single pixel of another colour is enough to split
        // two dots.
        while (x + 1 < img.width() && ambar(x + 1, y))
            ++x;
        r.append({inicio, x});
    }
    return r;
}

// Every dot whole and inside the field: none touches an edge, all as wide
// as the first.
void verificarPontos(QWidget *campo, int esperados)
{
    // Measures what is really painted, not what the widget reports. The count is compared before
    // the loop, so a wrong number of dots stops here and the per-dot checks never run on a partial
    // list.
    const QImage img = campo->grab().toImage();
    const auto pontos = pontosDesenhados(img);
    QCOMPARE(pontos.size(), esperados);
    for (const auto &p : pontos) {
        // Leaves at least five free pixels on each side. In an image 100 wide a dot may start at 5
        // at the earliest and end at 94 at the latest, leaving 0 to 4 and 95 to 99 clear. The
        // message gives the extent that broke the rule.
        QVERIFY2(p.first > 4 && p.second < img.width() - 5, qPrintable(QStringLiteral("%1-%2 of %3")
                                                                           .arg(p.first)
                                                                           .arg(p.second)
                                                                           .arg(img.width())));
        // One pixel of difference is allowed because dot positions are rounded to whole pixels; a
        // dot cut off at the side would differ by more.
        QVERIFY(qAbs((p.second - p.first) - (pontos.first().second - pontos.first().first)) <= 1);
        const int x = (p.first + p.second) / 2;
        // Checks the height in the dot's centre column: the rows next to the top and bottom edges
        // must not have the dot's colour. A dot too tall for the field would reach them.
        QVERIFY(img.pixelColor(x, 1) != img.pixelColor(x, img.height() / 2));
        QVERIFY(img.pixelColor(x, img.height() - 2) != img.pixelColor(x, img.height() / 2));
    }
}

// Inputs on the PIN change dialog: digits, N (Return = Next), B (Backspace).
void teclarDialogo(QDialog *d, const QString &seq)
{
    // Keys go to the dialog itself rather than to whichever child has focus. Characters other than
    // digits, N and B are skipped. The digit is added to Qt::Key_0, so '7' becomes Key_7.
    for (const QChar c : seq) {
        if (c.isDigit())
            QTest::keyClick(d, static_cast<Qt::Key>(Qt::Key_0 + c.digitValue()));
        else if (c == QLatin1Char('N'))
            QTest::keyClick(d, Qt::Key_Return);
        else if (c == QLatin1Char('B'))
            QTest::keyClick(d, Qt::Key_Backspace);
    }
}

// A reader that is present but does nothing by itself. It counts starts and stops, and the test
// calls the inherited aoLer and aoReconhecer to play the part of a finger on the sensor.
class LeitorFalso : public LeitorBiometrico {
public:
    bool disponivel() const override { return true; }
    void iniciar() override { ++inicios; }
    void parar() override { ++paragens; }
    int inicios = 0;
    int paragens = 0;
};

} // namespace

// Qt Test runs the private slots in declaration order and uses the _data ones only to fill rows.
// Every test creates its own Ecra, BdTeste or ParRede, so none depends on what an earlier one left
// behind.
class TstLogin : public QObject {
    Q_OBJECT
private slots:
    void tecladoEMascara();
    void pinCabeNoCampo_data();
    void pinCabeNoCampo();
    void painelBioSemFundo();
    void login_data();
    void login();
    void pinVazio();
    void pinPartilhado_data();
    void pinPartilhado();
    void erroAteAoDigito();
    void modoOperadorBloqueado();
    void semOperadores();
    void operadoresPorLerNumTerminal();
    void pinSemServidorNaoEErrado();
    void aviso_data();
    void aviso();
    void alterarPin_data();
    void alterarPin();
    void gestorComPinInicial();
    void leitorIndisponivel();
    void estadosDoLeitor();
    void impressao_data();
    void impressao();
    void gestorBiometrico();
};

void TstLogin::tecladoEMascara()
{
    Ecra e;
    QCOMPARE(e.visor(), kVazio);
    e.clicar("2");
    e.clicar("4");
    // Clicked and typed digits must land in the same entry. After 2, 4 and 6, the keys 8, 1 and 0
    // fill it to six and the 9 is dropped.
    QTest::keyClicks(e.w.get(), "6");
    QCOMPARE(e.visor(), 3);
    QTest::keyClicks(e.w.get(), "8109");
    QCOMPARE(e.visor(), 6);
    e.clicar("⌫");
    QCOMPARE(e.visor(), 5);
    // Six backspaces for five digits: the last one hits an empty entry and has to be harmless, as
    // does Delete after it.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(e.w.get(), Qt::Key_Backspace);
    QCOMPARE(e.visor(), kVazio);
    QTest::keyClick(e.w.get(), Qt::Key_Delete);
    QCOMPARE(e.visor(), kVazio);

    // The seventh digit was dropped: the six typed are Ana's PIN.
    QTest::keyClicks(e.w.get(), "2468109");
    // Key_Enter is the numeric keypad's key, while the other tests send Key_Return; both have to
    // submit.
    QTest::keyClick(e.w.get(), Qt::Key_Enter);
    QCOMPARE(e.entrou->count(), 1);
    QCOMPARE(e.entrou->at(0).at(0).toInt(), 10);
}

// Rows: mode setting, tile chosen (0 = none), PIN typed, id logged in (0 = refused).
void TstLogin::pinCabeNoCampo_data()
{
    // The flag alteracao picks the PIN change dialog over the login page, teclas is what gets
    // typed and pontos is how many dots must be painted. An empty field is expected to paint six
    // dots although it holds no digits, so the painted number is not the digit count: 0 digits
    // give 6 dots, 4 give 4 and 6 give 6.
    QTest::addColumn<bool>("alteracao");
    QTest::addColumn<QString>("teclas");
    QTest::addColumn<int>("pontos");
    QTest::newRow("login, empty") << false << "" << 6;
    QTest::newRow("login, 4 digits") << false << "9063" << 4;
    QTest::newRow("login, 6 digits") << false << "246810" << 6;
    QTest::newRow("PIN change, empty") << true << "" << 6;
    QTest::newRow("PIN change, 6 digits") << true << "135792" << 6;
}

void TstLogin::pinCabeNoCampo()
{
    QFETCH(bool, alteracao);
    QFETCH(QString, teclas);
    QFETCH(int, pontos);
    Ecra e;
    if (!alteracao) {
        QTest::keyClicks(e.w.get(), teclas);
        verificarPontos(achar<VisorPin>(e.w.get(), QStringLiteral("pinLabel")), pontos);
        return;
    }
    // Set up before the dialog opens, because the call below does not return until it is closed.
    // The callback types, measures while the dialog is on screen, and closes it with Escape.
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        teclarDialogo(d, teclas);
        verificarPontos(d->findChild<VisorPin *>(QStringLiteral("pinVisor")), pontos);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // Escape counts as not changing the PIN, so the result is false. The check on vistos that
    // follows proves the callback ran, since without it the measurements could have been skipped
    // unnoticed.
    QVERIFY(!dialogoAlterarPinObrigatorio(e.w.get(), &e.t.db(), 10, QStringLiteral("Ana"), QStringLiteral("246810")));
    QCOMPARE(dialogo.vistos, 1);
}

void TstLogin::painelBioSemFundo()
{
    // Inside the main window, whose style sheet paints plain widgets: the
    // drawing's corners show the page behind it.
    BdTeste t;
    MainWindow janela(&t.db());
    janela.resize(1366, 768);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    FingerprintWidget *desenho = desenhoDe(&janela);
    QVERIFY(desenho);
    QWidget *pagina = desenho->parentWidget();
    // The parent page is grabbed, not the drawing alone, so whatever lies behind the corners is in
    // the picture. The drawing's geometry is relative to that same parent and can be used directly
    // as image coordinates.
    const QImage img = pagina->grab().toImage();
    const QColor fundo = img.pixelColor(2, 2);
    const QRect r = desenho->geometry();
    // Samples sit three pixels inside each corner, within the drawing's rectangle but outside its
    // visible shape. If the widget painted a background of its own, these pixels would differ from
    // the page colour taken at (2, 2).
    for (const QPoint &canto : {r.topLeft() + QPoint(3, 3), r.topRight() + QPoint(-3, 3),
                                r.bottomLeft() + QPoint(3, -3), r.bottomRight() + QPoint(-3, -3)})
        QCOMPARE(img.pixelColor(canto), fundo);
}

void TstLogin::login_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<int>("mosaico");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("id");

    // A mosaico of 0 means no tile is clicked and the PIN alone must identify the user. The rows
    // also fix how the setting is read: an empty mode acts as PIN mode, and spaces around
    // "operador" are ignored. In the last row the PIN is valid, but it belongs to Ana while Carla
    // was chosen.
    QTest::newRow("pin certo") << "pin" << 0 << "246810" << 10;
    QTest::newRow("pin errado") << "pin" << 0 << "246811" << 0;
    QTest::newRow("pin de inativo") << "pin" << 0 << "975310" << 0;
    QTest::newRow("modo vazio e pin") << "" << 0 << "135790" << 14;
    QTest::newRow("modo com espacos") << " operador " << 14 << "135790" << 14;
    QTest::newRow("operador certo") << "operador" << 10 << "246810" << 10;
    QTest::newRow("operador com PIN de outro") << "operador" << 14 << "246810" << 0;
}

void TstLogin::login()
{
    QFETCH(QString, modo);
    QFETCH(int, mosaico);
    QFETCH(QString, pin);
    QFETCH(int, id);

    Ecra e(modo);
    auto *paginas = e.w->findChild<QStackedWidget *>();
    // The stack shows page 1 in tile mode and page 0 in PIN mode. The test infers the mode from
    // mosaico, so a tile-mode row needs a tile id above 0.
    QCOMPARE(paginas->currentIndex(), mosaico > 0 ? 1 : 0);
    if (mosaico > 0) {
        QCOMPARE(e.mosaicos().size(), 3); // Ana, Carla and the seeded manager
        QTest::mouseClick(e.mosaico(mosaico), Qt::LeftButton);
    }
    QTest::keyClicks(e.w.get(), pin);
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    // Checked before the outcomes part ways: the entry is emptied after a refusal as well as after
    // a login.
    QCOMPARE(e.visor(), kVazio);
    if (id == 0) {
        QCOMPARE(e.entrou->count(), 0);
        QCOMPARE(e.erro(), I18n::t(QStringLiteral("login.pin_incorreto")));
        if (mosaico > 0) {
            // A refusal keeps the chosen operator and leaves the pad open, so the same person can
            // try again without another tap on the tile.
            QVERIFY(e.mosaico(mosaico)->isChecked());
            QVERIFY(!e.coberto());
        }
        return;
    }
    QCOMPARE(e.entrou->count(), 1);
    QCOMPARE(e.entrou->at(0).at(0).toInt(), id);
    QCOMPARE(e.erro(), QString());
    if (mosaico > 0) {
        // Locked again for the next operator.
        for (QPushButton *b : e.mosaicos())
            QVERIFY(!b->isChecked());
        QCOMPARE(e.nome(), I18n::t(QStringLiteral("login.escolha_operador")));
        QVERIFY(e.coberto());
        // Hiding and showing again must not bring the previous operator's selection back.
        e.w->hide();
        e.w->show();
        for (QPushButton *b : e.mosaicos())
            QVERIFY(!b->isChecked());
        QCOMPARE(e.nome(), I18n::t(QStringLiteral("login.escolha_operador")));
    } else {
        QCOMPARE(e.nome(), QString());
    }
}

// A PIN two active users hold (an older database): typed alone it opens
// nobody's session, and the screen says why rather than "wrong PIN"; after
// a tile it opens the chosen operator's.
void TstLogin::pinPartilhado_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<int>("idEsperado"); // 0 = refused
    QTest::newRow("PIN sozinho") << "pin" << 0;
    QTest::newRow("operador escolhido") << "operador" << 14;
}

void TstLogin::pinPartilhado()
{
    QFETCH(QString, modo);
    QFETCH(int, idEsperado);
    Ecra e(modo);
    // Rui is inserted after the page is already up, sharing Carla's PIN. The clash is noticed only
    // if the PIN is looked up in the database on submission. In the tile row the test uses Carla's
    // tile, so the chosen id, 14, settles whose session opens.
    QVERIFY(e.t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES (15, 'Rui', '135790', 1, 1)"));
    if (idEsperado > 0) {
        QVERIFY(e.mosaico(idEsperado));
        QTest::mouseClick(e.mosaico(idEsperado), Qt::LeftButton);
    }
    QTest::keyClicks(e.w.get(), QStringLiteral("135790"));
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    if (idEsperado == 0) {
        QCOMPARE(e.entrou->count(), 0);
        QCOMPARE(e.erro(), I18n::t(QStringLiteral("erro.pin_ambiguo")));
        return;
    }
    QCOMPARE(e.entrou->count(), 1);
    QCOMPARE(e.entrou->first().at(0).toInt(), idEsperado);
    QCOMPARE(e.erro(), QString());
}

void TstLogin::pinVazio()
{
    Ecra e;
    // The count is taken as a baseline, so rows written during setup do not matter. Submitting an
    // empty entry must be answered on screen without adding to the audit log.
    const int antes = e.t.valor("SELECT COUNT(*) FROM log_auditoria").toInt();
    e.clicar(I18n::t(QStringLiteral("login.entrar")));
    QCOMPARE(e.erro(), I18n::t(QStringLiteral("login.pin_vazio")));
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM log_auditoria").toInt(), antes);
    QCOMPARE(e.entrou->count(), 0);
}

void TstLogin::erroAteAoDigito()
{
    Ecra e;
    QTest::keyClicks(e.w.get(), "111111");
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    QCOMPARE(e.auditoria("login_falha"), 1);
    const QString msg = I18n::t(QStringLiteral("login.pin_incorreto"));
    QCOMPARE(e.erro(), msg);
    // The refusal has already emptied the entry, so Backspace has nothing to remove and must leave
    // the message up. Only a new digit clears it, and that digit is then the only one held.
    QTest::keyClick(e.w.get(), Qt::Key_Backspace);
    QCOMPARE(e.erro(), msg);
    QTest::keyClicks(e.w.get(), "2");
    QCOMPARE(e.erro(), QString());
    QCOMPARE(e.visor(), 1);
    // Showing the page again clears everything.
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    e.w->hide();
    e.w->show();
    QCOMPARE(e.erro(), QString());
    QCOMPARE(e.visor(), kVazio);
}

void TstLogin::modoOperadorBloqueado()
{
    Ecra e(QStringLiteral("operador"));
    QCOMPARE(e.nome(), I18n::t(QStringLiteral("login.escolha_operador")));
    QVERIFY(e.coberto());
    // Before the first blocked key the notice may not have been created yet, or may exist hidden;
    // both are accepted.
    QVERIFY(!e.aviso() || !e.aviso()->isVisible());

    // Locked: nothing is collected, the notice comes up instead.
    QTest::keyClicks(e.w.get(), "246810");
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    QTest::keyClick(e.w.get(), Qt::Key_Backspace);
    QCOMPARE(e.visor(), kVazio);
    QCOMPARE(e.erro(), QString());
    QVERIFY(e.aviso() && e.aviso()->isVisible());
    QVERIFY(e.aviso()->text().endsWith(I18n::t(QStringLiteral("login.selecione_operador"))));
    QCOMPARE(e.auditoria("login_falha"), 0);
    // The notice goes away by itself. The check polls for up to ten seconds and goes on as soon as
    // the notice is hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!e.aviso()->isVisible(), 10000);

    // A tile opens the pad; another tile clears the half-typed PIN and the error.
    QTest::mouseClick(e.mosaico(10), Qt::LeftButton);
    QVERIFY(!e.coberto());
    QCOMPARE(e.nome(), QStringLiteral("Ana"));
    QTest::keyClicks(e.w.get(), "999999");
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    QCOMPARE(e.erro(), I18n::t(QStringLiteral("login.pin_incorreto")));
    QTest::keyClicks(e.w.get(), "13");
    QTest::mouseClick(e.mosaico(14), Qt::LeftButton);
    QCOMPARE(e.visor(), kVazio);
    QCOMPARE(e.erro(), QString());
    QCOMPARE(e.nome(), QStringLiteral("Carla"));
    // Counting the checked tiles shows that choosing Carla released Ana's tile; looking at Carla's
    // alone would miss two being checked at once.
    int marcados = 0;
    for (QPushButton *b : e.mosaicos())
        marcados += b->isChecked() ? 1 : 0;
    QCOMPARE(marcados, 1);
    QVERIFY(e.mosaico(14)->isChecked());
    QTest::keyClicks(e.w.get(), "135790");
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    QCOMPARE(e.entrou->count(), 1);
    QCOMPARE(e.entrou->at(0).at(1).toString(), QStringLiteral("Carla"));
}

void TstLogin::semOperadores()
{
    BdTeste t;
    // criarOperadores is not called here, so blanking the PINs of the seeded users leaves nobody
    // who can be offered as a tile.
    QVERIFY(t.exec("UPDATE utilizadores SET pin_code = ''"));
    QVERIFY(t.db().configSet(QStringLiteral("login_modo"), QStringLiteral("operador")));
    LoginWidget w(&t.db());
    w.show();
    auto *l = w.findChild<QLabel *>(QStringLiteral("semOperadores"));
    QVERIFY(l);
    QCOMPARE(l->text(), I18n::t(QStringLiteral("login.sem_operadores")));
    // Rebuilding on the next showing leaves one line, no tiles.
    w.hide();
    w.show();
    // Widgets released with deleteLater stay in the tree until their deferred delete event is
    // handled. Sending those events now keeps the label from before the rebuild from being counted
    // as a second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.findChildren<QLabel *>(QStringLiteral("semOperadores")).size(), 1);
}

// A terminal that cannot read its serving station's operators says so, not
// "no operators", and shows them once the serving station answers again.
void TstLogin::operadoresPorLerNumTerminal()
{
    ParRede par;
    QVERIFY(par.valido());
    par.servidor.correr([](BdTeste &b) { criarOperadores(b); });
    DatabaseManager &terminal = par.terminal.db();
    QVERIFY(terminal.configSet(QStringLiteral("login_modo"), QStringLiteral("operador")));
    // The port is noted while the server still runs, because it must be restarted on the same one
    // for the terminal to find it again.
    const quint16 porta = par.servidor.porta();
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    // Waits until the terminal has noticed the loss. If the page were built earlier, it could
    // still take the connection for live and the expected message would not be certain.
    QTRY_VERIFY(!terminal.clienteRede()->ligado());

    LoginWidget w(&terminal);
    w.show();
    QVERIFY(!w.findChild<QLabel *>(QStringLiteral("semOperadores")));
    auto *aviso = w.findChild<QLabel *>(QStringLiteral("operadoresPorLer"));
    QVERIFY(aviso);
    QCOMPARE(aviso->text(), I18n::t("login.erro_operadores", {{"erro", terminal.clienteRede()->ultimoErro()}}));

    // Restarts the server inside correr, on the saved port; e only receives the error text. From
    // here on the test neither touches nor reopens the page, so the tiles have to appear through
    // the page's own reload.
    QVERIFY(par.servidor.correr([porta](BdTeste &b) {
        QString e;
        return b.db().iniciarServidor(porta, e);
    }));
    // A generous limit, since the terminal has to reconnect first. The removal of the error label
    // and the arrival of buttons are awaited separately, so they need not happen in the same step.
    QTRY_VERIFY_WITH_TIMEOUT(!w.findChild<QLabel *>(QStringLiteral("operadoresPorLer")), 60000);
    QTRY_VERIFY(!acharTodos<QPushButton>(&w).isEmpty());
    bool ana = false;
    for (QPushButton *b : acharTodos<QPushButton>(&w))
        ana = ana || b->text() == QStringLiteral("Ana");
    QVERIFY(ana);
}

// A PIN that never reached the serving station is not a wrong one: the
// cashier reads why, and no wrong PIN is counted towards the wait.
void TstLogin::pinSemServidorNaoEErrado()
{
    ParRede par;
    QVERIFY(par.valido());
    par.servidor.correr([](BdTeste &b) { criarOperadores(b); });
    DatabaseManager &terminal = par.terminal.db();
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    QTRY_VERIFY(!terminal.clienteRede()->ligado());
    LoginWidget w(&terminal);
    QSignalSpy entrou(&w, &LoginWidget::loginSucesso);
    w.show();
    // Repeats a correct PIN seven times without pausing. If these attempts counted as wrong PINs,
    // a later round could show a waiting message in place of the connection error. ultimoErro is
    // read again in each round because its text may change between attempts.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClicks(&w, "246810");
        QTest::keyClick(&w, Qt::Key_Return);
        QCOMPARE(achar<QLabel>(&w, QStringLiteral("erroLabel"))->text(), terminal.clienteRede()->ultimoErro());
    }
    QCOMPARE(entrou.count(), 0);
}

void TstLogin::aviso_data()
{
    QTest::addColumn<int>("largura");
    QTest::addColumn<int>("esperada"); // 0: at least 420 and its one-line width
    QTest::newRow("ecra largo") << 1366 << 0;
    QTest::newRow("ecra estreito") << 400 << 360;
}

void TstLogin::aviso()
{
    QFETCH(int, largura);
    QFETCH(int, esperada);
    Ecra e(QStringLiteral("operador"));
    // The width is set before the key that raises the notice. On the narrow page the notice gets
    // the page width less 40, so 400 gives 360; on the wide one it may take 420 up to 1366 - 40 =
    // 1326.
    e.w->resize(largura, 700);
    QTest::keyClicks(e.w.get(), "1");
    QLabel *a = e.aviso();
    QVERIFY(a && a->isVisible());
    if (esperada)
        QCOMPARE(a->width(), esperada);
    else
        QVERIFY(a->width() >= 420 && a->width() <= largura - 40);
    QVERIFY(qAbs(a->geometry().center().x() - e.w->rect().center().x()) <= 1);
    // The notice is still up while the page grows, to 1566 or 600 wide and 900 high, and has to be
    // centred again. One pixel of slack covers the rounding of integer centres.
    e.w->resize(largura + 200, 900);
    QVERIFY(qAbs(a->geometry().center().x() - e.w->rect().center().x()) <= 1);
    QVERIFY(qAbs(a->geometry().center().y() - e.w->rect().center().y()) <= 1);
}

// Rows: inputs on the dialog, then whether it saved; when it stays open the
// state it shows (step label key, error key, dots on the display) before Escape.
void TstLogin::alterarPin_data()
{
    QTest::addColumn<QString>("seq");
    QTest::addColumn<bool>("gravado");
    QTest::addColumn<QString>("passo");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<int>("digitos");

    // Worked rows: "135799BB92" deletes the two nines and then adds 9 and 2, giving 135792.
    // "13579N" is refused in the first step and keeps its five digits. "135792NN" confirms with
    // nothing typed, which counts as a mismatch and returns to the first step with an empty
    // display. 135790 is refused as Carla's PIN. The last row shows that a refusal does not stop a
    // later valid change.
    QTest::newRow("sete digitos") << "1357924" << false << "pin.novo" << "" << 6;
    QTest::newRow("cinco e seguinte") << "13579N" << false << "pin.novo" << "erro.pin_tamanho" << 5;
    QTest::newRow("segundo passo") << "135792N" << false << "pin.confirmar" << "" << 0;
    QTest::newRow("confirmar vazio") << "135792NN" << false << "pin.novo" << "pin.nao_coincide" << 0;
    QTest::newRow("nao coincide") << "135792N135793N" << false << "pin.novo" << "pin.nao_coincide" << 0;
    QTest::newRow("igual ao atual") << "246810N246810N" << false << "pin.novo" << "erro.pin_igual_anterior" << 0;
    QTest::newRow("fraco") << "111111N111111N" << false << "pin.novo" << "erro.pin_fraco" << 0;
    QTest::newRow("em uso") << "135790N135790N" << false << "pin.novo" << "erro.pin_em_uso" << 0;
    QTest::newRow("apagar e gravar") << "135799BB92N135792N" << true << "" << "" << 0;
    QTest::newRow("depois de recusa") << "246810N246810N135792N135792N" << true << "" << "" << 0;
}

void TstLogin::alterarPin()
{
    QFETCH(QString, seq);
    QFETCH(bool, gravado);
    QFETCH(QString, passo);
    QFETCH(QString, erro);
    QFETCH(int, digitos);

    Ecra e;
    // Both values are changed with the page already on screen, so the demand for a new PIN has to
    // be worked out when the login is attempted.
    QVERIFY(e.t.db().configSet(QStringLiteral("seguranca_reforcada"), QStringLiteral("1")));
    QVERIFY(e.t.exec("UPDATE utilizadores SET pin_alterar = 1 WHERE id = 10"));

    QString passoVisto, erroVisto, titulo;
    // Starts at -1, which no display can report, so a dialog state that was never read is not
    // mistaken for an empty display.
    int visorVisto = -1;
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        titulo = d->windowTitle();
        teclarDialogo(d, seq);
        // A successful save closes the dialog during the typing. Then there is no state to read,
        // and the Escape meant for an open dialog is not sent.
        if (!d->isVisible())
            return;
        passoVisto = d->findChild<QLabel *>(QStringLiteral("pinPasso"))->text();
        erroVisto = d->findChild<QLabel *>(QStringLiteral("pinErro"))->text();
        visorVisto = d->findChild<VisorPin *>(QStringLiteral("pinVisor"))->digitos();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::keyClicks(e.w.get(), "246810");
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    // The Return above comes back only after the dialog has closed, so everything the callback
    // stored is ready to compare. Exactly one dialog must have been answered.
    QCOMPARE(dialogo.vistos, 1);
    QCOMPARE(titulo, I18n::t(QStringLiteral("pin.alterar_titulo")));
    QCOMPARE(e.visor(), kVazio);

    if (gravado) {
        QCOMPARE(e.entrou->count(), 1);
        QCOMPARE(e.entrou->at(0).at(0).toInt(), 10);
        QCOMPARE(e.t.valor("SELECT pin_code FROM utilizadores WHERE id = 10").toString(), QStringLiteral("135792"));
        QCOMPARE(e.t.valor("SELECT pin_alterar FROM utilizadores WHERE id = 10").toInt(), 0);
        QCOMPARE(e.auditoria("pin_alterado"), 1);
        return;
    }
    QCOMPARE(passoVisto, I18n::t(passo));
    QCOMPARE(erroVisto, erro.isEmpty() ? QString() : I18n::t(erro));
    QCOMPARE(visorVisto, digitos);
    // Cancelled: nobody in, nothing changed, asked again next time.
    QCOMPARE(e.entrou->count(), 0);
    QCOMPARE(e.erro(), I18n::t(QStringLiteral("pin.alteracao_obrigatoria")));
    QCOMPARE(e.t.valor("SELECT pin_code FROM utilizadores WHERE id = 10").toString(), QStringLiteral("246810"));
    QCOMPARE(e.t.valor("SELECT pin_alterar FROM utilizadores WHERE id = 10").toInt(), 1);
}

void TstLogin::gestorComPinInicial()
{
    Ecra e;
    const QString pinInicial = QStringLiteral(TARVELO_PIN_GESTOR_INICIAL);
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM utilizadores WHERE id = 1").toInt(), 1);

    {
        // The braces limit each QuandoModal to one login attempt, so the cancelling one is gone
        // before the changing one is created. Here the dialog is left through its button, whereas
        // other tests use Escape.
        QuandoModal<QDialog> cancelar(
            [](QDialog *d) { QTest::mouseClick(d->findChild<QPushButton *>("pinCancelar"), Qt::LeftButton); });
        QTest::keyClicks(e.w.get(), pinInicial);
        QTest::keyClick(e.w.get(), Qt::Key_Return);
        QCOMPARE(cancelar.vistos, 1);
        QCOMPARE(e.entrou->count(), 0);
    }
    {
        // Types the same new PIN in both steps. This test switches on neither the security setting
        // nor pin_alterar, yet the manager is still made to change the initial PIN.
        QuandoModal<QDialog> alterar([](QDialog *d) { teclarDialogo(d, "502948N502948N"); });
        QTest::keyClicks(e.w.get(), pinInicial);
        QTest::keyClick(e.w.get(), Qt::Key_Return);
        QCOMPARE(alterar.vistos, 1);
        QCOMPARE(e.entrou->count(), 1);
        QCOMPARE(e.entrou->at(0).at(0).toInt(), 1);
    }

    // With the new PIN the next login goes straight in.
    QTest::keyClicks(e.w.get(), "502948");
    QTest::keyClick(e.w.get(), Qt::Key_Return);
    // The spy adds up, so 2 means one login from the change and one from now. No QuandoModal
    // exists at this point to answer a dialog, so the login has to go through without one.
    QCOMPARE(e.entrou->count(), 2);
}

void TstLogin::leitorIndisponivel()
{
    BdTeste t;
    LoginWidget w(&t.db());
    auto *bio = w.findChild<BiometricManager *>();
    QVERIFY(bio);
    QSignalSpy estados(bio, &BiometricManager::estadoMudou);
    // Two rounds show that each showing reports the missing reader exactly once and that hiding
    // reports nothing. Clearing the spy at the end lets index 0 refer to the current round again.
    // The spy is attached before the first show, because that is when the report comes.
    for (int vez = 0; vez < 2; ++vez) {
        w.show();
        QCOMPARE(estados.count(), 1);
        QCOMPARE(estados.at(0).at(0).value<BiometricManager::Estado>(), BiometricManager::NaoDisponivel);
        QCOMPARE(estados.at(0).at(1).toString(), I18n::t(QStringLiteral("bio.indisponivel")));
        w.hide();
        QCOMPARE(estados.count(), 1);
        estados.clear();
    }
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("estadoBioLabel"))->text(),
             I18n::t(QStringLiteral("login.leitor_indisponivel")));
    auto *desenho = desenhoDe(&w);
    QVERIFY(!desenho->ativo && !desenho->emErro && !desenho->temporizador->isActive());

    // Stopping in any state other than waiting or reading says nothing.
    bio->parar();
    QCOMPARE(estados.count(), 0);
}

void TstLogin::estadosDoLeitor()
{
    // A manager on a reader that is present.
    auto leitor = std::make_unique<LeitorFalso>();
    // The raw pointer is kept because ownership moves to the manager in the next line; it stays
    // usable only while bio exists.
    LeitorFalso *l = leitor.get();
    BiometricManager bio(std::move(leitor), nullptr);
    QSignalSpy estados(&bio, &BiometricManager::estadoMudou);
    QSignalSpy dedos(&bio, &BiometricManager::impressaoDetectada);
    bio.iniciar();
    QCOMPARE(estados.count(), 1);
    QCOMPARE(estados.at(0).at(0).value<BiometricManager::Estado>(), BiometricManager::Aguardar);
    QCOMPARE(estados.at(0).at(1).toString(), I18n::t(QStringLiteral("bio.aguardando")));
    l->aoLer();
    l->aoReconhecer(10, QStringLiteral("Ana"));
    QCOMPARE(dedos.count(), 1);
    QCOMPARE(bio.estado(), BiometricManager::Lendo);
    bio.parar();
    QCOMPARE(bio.estado(), BiometricManager::Inativo);
    // The three states are Aguardar from starting, Lendo from the reading and Inativo from
    // stopping. Recognising a finger raises its own signal but changes no state. A second stop
    // adds neither a state nor a call to the reader.
    QCOMPARE(estados.count(), 3);
    bio.parar();
    QCOMPARE(estados.count(), 3);
    QCOMPARE(l->inicios, 1);
    QCOMPARE(l->paragens, 1);
    l->aoReconhecer(10, QStringLiteral("Ana")); // not running: ignored
    QCOMPARE(dedos.count(), 1);

    // The login screen's reactions.
    BdTeste t;
    LoginWidget w(&t.db());
    w.show();
    auto *b = w.findChild<BiometricManager *>();
    auto *desenho = desenhoDe(&w);
    auto *estado = w.findChild<QLabel *>(QStringLiteral("estadoBioLabel"));
    // Signals are public in Qt, so the test can emit the page's own manager signals to see how the
    // page reacts. This does not alter the state held inside the manager.
    emit b->estadoMudou(BiometricManager::Aguardar, QStringLiteral("espera"));
    QVERIFY(desenho->ativo && !desenho->emErro);
    QCOMPARE(desenho->temporizador->interval(), 40);
    QVERIFY(desenho->temporizador->isActive());
    QCOMPARE(estado->text(), QStringLiteral("espera"));
    QVERIFY(estado->styleSheet().contains(QStringLiteral("#3b82f6")));
    // With an empty text for Lendo the page supplies its own wording, while for Aguardar it shows
    // the text it was given.
    emit b->estadoMudou(BiometricManager::Lendo, QString());
    QCOMPARE(estado->text(), I18n::t(QStringLiteral("login.a_processar")));
    emit b->estadoMudou(BiometricManager::ErroLeitura, QStringLiteral("falhou"));
    QVERIFY(desenho->ativo && desenho->emErro);
    QVERIFY(estado->styleSheet().contains(QStringLiteral("#e74c3c")));
    emit b->estadoMudou(BiometricManager::Aguardar, QStringLiteral("espera"));
    QVERIFY(!desenho->emErro);
    // Success stops the animation and rewinds it to phase 0. The text "ok" is not shown; the label
    // is left empty.
    emit b->estadoMudou(BiometricManager::Sucesso, QStringLiteral("ok"));
    QVERIFY(!desenho->ativo && !desenho->temporizador->isActive() && desenho->fase == 0);
    QCOMPARE(estado->text(), QString());
}

// Rows: finger id reported, setup, id logged in (0 = nobody), panel error, PIN-side error key.
void TstLogin::impressao_data()
{
    QTest::addColumn<int>("dedo");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("erro");

    QTest::newRow("reconhecido") << 10 << "" << 10 << "";
    QTest::newRow("nao reconhecido") << 0 << "" << 0 << "";
    QTest::newRow("inativo") << 11 << "" << 0 << "";
    QTest::newRow("sem usa_pos") << 14 << "UPDATE utilizadores SET usa_pos = 0 WHERE id = 14" << 0 << "";
    QTest::newRow("inexistente") << 99 << "" << 0 << "";
    // The ending "; seguranca" is not SQL but a marker for the test to turn on the security
    // setting. It has 11 characters, which are cut off before the statement is run.
    QTest::newRow("PIN por alterar")
        << 10 << "UPDATE utilizadores SET pin_alterar = 1 WHERE id = 10; seguranca" << 0 << "pin.alteracao_obrigatoria";
}

void TstLogin::impressao()
{
    QFETCH(int, dedo);
    QFETCH(QString, sql);
    QFETCH(int, id);
    QFETCH(QString, erro);

    Ecra e;
    if (sql.endsWith(QLatin1String("; seguranca"))) {
        sql.chop(11);
        QVERIFY(e.t.db().configSet(QStringLiteral("seguranca_reforcada"), QStringLiteral("1")));
    }
    if (!sql.isEmpty())
        QVERIFY(e.t.exec(sql));
    auto *bio = e.w->findChild<BiometricManager *>();
    auto *desenho = desenhoDe(e.w.get());
    auto *estado = e.w->findChild<QLabel *>(QStringLiteral("estadoBioLabel"));
    // The name sent with the finger differs on purpose from the stored one. The login must carry
    // "Ana", which proves the name is taken from the user's record and not from the reader.
    emit bio->impressaoDetectada(dedo, QStringLiteral("Nome do leitor"));

    QCOMPARE(e.entrou->count(), id ? 1 : 0);
    if (id) {
        QCOMPARE(e.entrou->at(0).at(0).toInt(), id);
        QCOMPARE(e.entrou->at(0).at(1).toString(), QStringLiteral("Ana"));
        QCOMPARE(e.t.valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'login_sucesso'").toString(),
                 QStringLiteral("Impressão digital"));
        return;
    }
    // A recognised user who still owes a PIN change gets the message beside the PIN entry, and
    // nobody is logged in. Other refusals appear on the fingerprint panel instead.
    if (!erro.isEmpty()) {
        QCOMPARE(e.erro(), I18n::t(erro));
        return;
    }
    QVERIFY(desenho->emErro);
    QCOMPARE(estado->text(), I18n::t(QStringLiteral("login.impressao_nao_reconhecida")));
    // Only a finger reported with a user id is required to leave a failure in the log; for id 0
    // the test makes no demand on it.
    if (dedo > 0)
        QCOMPARE(e.auditoria("login_falha"), 1);
}

// In the tile mode a fingerprint login also locks the pad for the next operator.
void TstLogin::gestorBiometrico()
{
    Ecra e(QStringLiteral("operador"));
    // Carla's tile is selected when Ana's finger arrives, so the fingerprint has to win over the
    // open pad and also release a tile that is not its own.
    QTest::mouseClick(e.mosaico(14), Qt::LeftButton);
    QVERIFY(!e.coberto());
    emit e.w->findChild<BiometricManager *>()->impressaoDetectada(10, QStringLiteral("Ana"));
    QCOMPARE(e.entrou->count(), 1);
    QVERIFY(e.coberto());
    QVERIFY(!e.mosaico(14)->isChecked());
}

// Supplies main with an application object, which widgets need. The .moc include after it is
// required because the class with Q_OBJECT is defined in a source file rather than a header.
QTEST_MAIN(TstLogin)
#include "tst_login.moc"
