/*
 * Lays out the login screen at 1366x768 and 1920x1080, and opens the keypad and PIN dialogs over a
 * 1366x768 window, checking that they fit the room available. The login rows combine both sizes
 * with both values of login_modo. Windows are shown and waited for before being measured, because
 * layout settles their size only then.
 */
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "ui/layout/PainelEscalavelView.h"
#include "ui/login/AlterarPinObrigatorio.h"
#include "ui/login/LoginWidget.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "ui/teclados/TextoNumericoDialog.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QtTest>

// Renders each screen at the common touch-screen sizes. The panels must fit
// without being cut (the pictures of docs/screens come from tst_ecras).
class TstCapturas : public QObject {
    Q_OBJECT
private slots:
    void login_data();
    void login();
    void dialogos();
};

void TstCapturas::login_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("ficheiro");
    QTest::newRow("1366 pin") << QSize(1366, 768) << "pin" << "login.png";
    QTest::newRow("1920 pin") << QSize(1920, 1080) << "pin" << "login_1920.png";
    QTest::newRow("1366 operador") << QSize(1366, 768) << "operador" << "login_operador.png";
    QTest::newRow("1920 operador") << QSize(1920, 1080) << "operador" << "login_operador_1920.png";
}

void TstCapturas::login()
{
    QFETCH(QSize, tamanho);
    QFETCH(QString, modo);
    QFETCH(QString, ficheiro);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                   "(10, 'Ana', '246810', 1, 1), (11, 'Bruno Miguel', '975311', 1, 1), "
                   "(12, 'Carla', '112239', 1, 1), (13, 'Duarte', '385710', 1, 1)"));
    // Stored before the widget is built, so whatever it reads during construction already matches
    // the row.
    QVERIFY(t.db().configSet("login_modo", modo));

    LoginWidget w(&t.db());
    w.resize(tamanho);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // These are the digits of the pin_code inserted for Ana above.
    QTest::keyClicks(&w, "246810");
    // Lets work queued by the key presses run before the panel is measured.
    QCoreApplication::processEvents();

    auto *vista = w.findChild<PainelEscalavelView *>();
    QVERIFY(vista);
    // At scale 1 a scene unit is one pixel, which is what makes the comparisons below valid. At
    // 0.8, a scene 1500 wide would take 1200 pixels and its raw width would say nothing about the
    // fit.
    QCOMPARE(vista->transform().m11(), 1.0);
    const QRectF cena = vista->sceneRect();
    QVERIFY(cena.width() <= vista->viewport()->width());
    QVERIFY(cena.height() <= vista->viewport()->height());
}

void TstCapturas::dialogos()
{
    BdTeste t;
    QVERIFY(t.valido());
    QWidget janela;
    janela.resize(1366, 768);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    {
        NumericKeypadDialog d(QStringLiteral("Preço"), 12.5, &janela, true, 2);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.height() <= 768 && d.width() <= 1366);
    }
    {
        TextoNumericoDialog d(QStringLiteral("NIF"), QStringLiteral("PT 123 456 789"), &janela, 9);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.height() <= 768 && d.width() <= 1366);
    }
    {
        AlfanumericoKeypadDialog d(QStringLiteral("Nome do cliente"), QStringLiteral("Café Central"), &janela, 60);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.height() <= 768 && d.width() <= 1366);
        auto *simbolos = achar<QPushButton>(&d, "simbolos");
        QVERIFY(simbolos);
        simbolos->click();
    }
    // Must exist before the call below, since a modal dialog holds the test until something closes
    // it. The handler types six digits, measures the dialog with them entered, then sends Escape,
    // which makes the call return false.
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        QTest::keyClicks(d, "482916");
        QCoreApplication::processEvents();
        QVERIFY(d->height() <= 768 && d->width() <= 1366);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QVERIFY(!dialogoAlterarPinObrigatorio(&janela, &t.db(), 1, QStringLiteral("Gestor"), QStringLiteral("0000")));
    // A false return alone could also come from a call that opened no dialog; the count shows that
    // one was handled.
    QCOMPARE(dialogo.vistos, 1);
}

QTEST_MAIN(TstCapturas)
#include "tst_capturas.moc"
