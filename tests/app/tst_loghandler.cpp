/*
 * Checks what the message handler writes to the day's log file, when it writes, and with which
 * permissions. Each test gets a new temporary folder and starts with the handler installed but
 * detailed logging off, so a test that wants a file switches it on first. The setting and the
 * handler are shared by the whole process, which is why cleanup resets both. A fatal message ends
 * its process, so that test starts this same program again as a child, chosen by an environment
 * variable.
 */
#include "app/LogHandler.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// A named category, to see its name added at the end of the line; messages of the default category
// carry none.
Q_LOGGING_CATEGORY(catRede, "qt.network.teste")

class TstLogHandler : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void desligadoNaoCriaPasta();
    void linhasDoFicheiro();
    void ligarDesligarSemReiniciar();
    void fatalTerminaProcesso();
    void soDoDono();

private:
    QString ficheiroDoDia() const
    {
        return m_dir->path() + "/logs/app_" + QDate::currentDate().toString("yyyyMMdd") + ".log";
    }
    // A missing file gives an empty list, and the newline that ends the last line does not count
    // as a line.
    QStringList linhas() const
    {
        QFile f(ficheiroDoDia());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstLogHandler::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    definirLogDetalhado(false);
    instalarLogFicheiro(m_dir->path() + "/logs");
}

void TstLogHandler::cleanup()
{
    // Passing null brings back Qt's default handler, so nothing is written to this test's folder
    // once the next init() replaces it.
    qInstallMessageHandler(nullptr);
    definirLogDetalhado(false);
}

void TstLogHandler::desligadoNaoCriaPasta()
{
    qWarning("DB: sem ficheiro");
    // The folder is made only when there is something to write, yet pastaLogs() already gives its
    // path.
    QVERIFY(!QDir(m_dir->path() + "/logs").exists());
    QCOMPARE(pastaLogs(), m_dir->path() + "/logs");
}

void TstLogHandler::linhasDoFicheiro()
{
    definirLogDetalhado(true);
    qWarning("DB: aviso com acentos ção");
    qInfo("Stock: info");
    qCritical("Rede: critico");
    qCWarning(catRede, "Rede: categoria");
    const QStringList l = linhas();
    QCOMPARE(l.size(), 4);
    const QRegularExpression data("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2} \\[");
    for (const QString &s : l)
        QVERIFY2(data.match(s).hasMatch(), qPrintable(s));
    // Level names are padded to five characters, hence the space after WARN, INFO and CRIT but not
    // after FATAL.
    QVERIFY(l[0].endsWith(" [WARN ] DB: aviso com acentos ção"));
    QVERIFY(l[1].endsWith(" [INFO ] Stock: info"));
    QVERIFY(l[2].endsWith(" [CRIT ] Rede: critico"));
    QVERIFY(l[3].endsWith(" [WARN ] Rede: categoria (qt.network.teste)"));
}

void TstLogHandler::ligarDesligarSemReiniciar()
{
    definirLogDetalhado(true);
    qWarning("um");
    definirLogDetalhado(false);
    qWarning("dois");
    definirLogDetalhado(true);
    qWarning("tres");
    const QStringList l = linhas();
    // "dois" is dropped while logging is off, and switching it on again appends to the same file
    // instead of starting it over.
    QCOMPARE(l.size(), 2);
    QVERIFY(l[0].endsWith("] um"));
    QVERIFY(l[1].endsWith("] tres"));
}

void TstLogHandler::soDoDono()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX modes");
#else
    // Whatever the umask, and also a file an older version made readable.
    const mode_t antes = ::umask(0);
    definirLogDetalhado(true);
    qWarning("novo");
    // Opens the file to others between two messages; the next write has to take that right away
    // again.
    QFile::setPermissions(ficheiroDoDia(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    qWarning("outra linha");
    ::umask(antes);
    QCOMPARE(linhas().size(), 2);
    // Qt also reports the current user's rights, so those bits are masked out before comparing
    // with 0600.
    QCOMPARE(QFile::permissions(ficheiroDoDia()) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QFile::permissions(m_dir->path() + "/logs") & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

// The child mode of this test program: install the handler and die.
static int filhoFatal(const QString &pasta)
{
    instalarLogFicheiro(pasta);
    definirLogDetalhado(true);
    qWarning("antes");
    // Aborts the process, so the return below is not reached.
    qFatal("fim do processo");
    return 0;
}

void TstLogHandler::fatalTerminaProcesso()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TST_LOG_FILHO", m_dir->path() + "/logs");
    p.setProcessEnvironment(env);
    // Started with no arguments: the variable alone makes main() take the child's path.
    p.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(p.waitForFinished(20000));
    // qFatal() ends by aborting, which QProcess reports as a crash and not as an exit code.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    const QString erro = QString::fromLocal8Bit(p.readAllStandardError());
    // The messages must reach standard error as well as the file, there without the date.
    QVERIFY2(erro.contains("WARN : antes\n"), qPrintable(erro));
    QVERIFY2(erro.contains("FATAL: fim do processo\n"), qPrintable(erro));
    const QStringList l = linhas();
    QCOMPARE(l.size(), 2);
    QVERIFY(l[1].endsWith(" [FATAL] fim do processo"));
}

int main(int argc, char *argv[])
{
    // Looked at before anything else, so the child runs no tests and cannot start a child of its
    // own.
    const QString filho = qEnvironmentVariable("TST_LOG_FILHO");
    if (!filho.isEmpty())
        return filhoFatal(filho);
    QCoreApplication app(argc, argv);
    TstLogHandler t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_loghandler.moc"
