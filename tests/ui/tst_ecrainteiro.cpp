// The start sequence on an X display without a window manager (Xvfb), where
// the full-screen state alone is never acted on: the first-run wizard and the
// main window must still cover the screen. The checks run in a child process
// of this program on that display.
#include "UiTeste.h"

#include "ui/MainWindow.h"
#include "ui/app/Arranque.h"
#include "ui/setup/SetupWizardDialog.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs the same program in two roles. The first slot starts Xvfb, then starts this executable
// again with the second slot's name as its argument and judges it by its exit and its output.
// TARVELO_ECRA_FILHO ties them together: it carries the temporary folder, and while it is unset
// the second slot skips itself, so an ordinary run never opens the windows on the wrong display.
class TstEcraInteiro : public QObject {
    Q_OBJECT
private slots:
    void semGestorDeJanelas();
    void arranqueNoEcra();
};

void TstEcraInteiro::semGestorDeJanelas()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (Debian package xvfb)");
    QProcess servidor;
    servidor.setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd: the server picks a free display and writes its number once ready.
    servidor.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    QVERIFY(servidor.waitForStarted(10000));
    QByteArray numero;
    // The output is gathered over several polls because the number and its newline may come in
    // separate reads; only the newline proves the number whole. "7" followed by a newline gives
    // DISPLAY ":7" once trimmed.
    QTRY_VERIFY_WITH_TIMEOUT((numero += servidor.readAllStandardOutput()).contains('\n'), 15000);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", ":" + QString::fromLatin1(numero.trimmed()));
    env.insert("TARVELO_ECRA_FILHO", dir.path());
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(), {"arranqueNoEcra"});
    const bool acabou = filho.waitForFinished(60000);
    const QByteArray saida = filho.readAll();
    // The server is ended before the checks, because a failing QVERIFY2 returns at once and would
    // skip these lines.
    servidor.terminate();
    servidor.waitForFinished(5000);
    const QByteArray fim = saida.right(4000);
    QVERIFY2(acabou, fim.constData());
    QVERIFY2(filho.exitStatus() == QProcess::NormalExit && filho.exitCode() == 0, fim.constData());
    // A child that skipped its slot would also exit with 0, so the PASS line is demanded as well.
    QVERIFY2(saida.contains("PASS   : TstEcraInteiro::arranqueNoEcra()"), fim.constData());
}

void TstEcraInteiro::arranqueNoEcra()
{
    const QString pasta = qEnvironmentVariable("TARVELO_ECRA_FILHO");
    if (pasta.isEmpty())
        QSKIP("run by semGestorDeJanelas on its own display");
    qputenv("APPIMAGE", (pasta + "/inst/TarveloPOS.AppImage").toUtf8());
    qputenv("ProgramData", (pasta + "/pd").toUtf8());
    QApplication::setQuitOnLastWindowClosed(false);

    const QRect ecra = QGuiApplication::primaryScreen()->geometry();
    QRect assistente, janela;
    // Esc asks before leaving the unfinished wizard: Yes leaves it.
    QuandoModal<QMessageBox> pergunta([](QMessageBox *m) { m->button(QMessageBox::Yes)->click(); });
    QuandoModal<SetupWizardDialog> aoAssistente([&](SetupWizardDialog *d) {
        if (QTest::qWaitForWindowExposed(d) && !QTest::qWaitFor([&] { return d->geometry() == ecra; }, 5000))
            qWarning("o assistente não ocupou o ecrã");
        // The geometry is kept even after a wait that ran out, so the failure shows in the later
        // comparison with both rectangles.
        assistente = d->geometry();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    CaixasArranque c = caixasArranquePadrao();
    QWidget *principal = nullptr;
    bool janelaPrincipal = false;
    // The default factory is copied before the member is replaced; the new lambda calls the copy,
    // as calling the member would recurse for ever.
    const auto criar = c.janelaPrincipal;
    c.janelaPrincipal = [&](DatabaseManager *db) {
        principal = criar(db);
        janelaPrincipal = qobject_cast<MainWindow *>(principal) != nullptr;
        return principal;
    };
    // Takes the place of the event loop: it measures the window and returns 0 at once, so the
    // start sequence comes to its end by itself.
    c.cicloEventos = [&] {
        if (QTest::qWaitForWindowExposed(principal)
            && !QTest::qWaitFor([&] { return principal->geometry() == ecra; }, 5000))
            qWarning("a janela principal não ocupou o ecrã");
        janela = principal->geometry();
        return 0;
    };
    QCOMPARE(executarArranque(c), 0);
    QCOMPARE(aoAssistente.vistos, 1);
    QCOMPARE(assistente, ecra);
    QVERIFY(janelaPrincipal);
    QCOMPARE(janela, ecra);
}

QTEST_MAIN(TstEcraInteiro)
#include "tst_ecrainteiro.moc"
