#include "app/Pastas.h"
#include "db/DatabaseManager.h"
#include "ui/app/Arranque.h"

#include <QApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

class TstArranque : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pastas();
    void arranqueNormal();
    void segundaCopia();
    void baseQueNaoAbre();
    void programaReal();

private:
    struct Registo {
        int segundaCopia = 0;
        QStringList erros;
        int assistente = 0;
        bool janela = false;
    };
    CaixasArranque caixas(Registo &r)
    {
        CaixasArranque c;
        c.segundaCopia = [&r] { ++r.segundaCopia; };
        c.erroLigacao = [&r](const QString &t) { r.erros << t; };
        c.assistente = [&r](DatabaseManager *) {
            ++r.assistente;
            return false;
        };
        c.janelaPrincipal = [&r](DatabaseManager *) -> QWidget * {
            r.janela = true;
            return new QWidget;
        };
        c.cicloEventos = [] {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return QApplication::exec();
        };
        return c;
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstArranque::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("APPIMAGE", (m_dir->path() + "/inst/TarveloPOS.AppImage").toUtf8());
    qputenv("ProgramData", (m_dir->path() + "/pd").toUtf8());
}

void TstArranque::cleanup()
{
    qInstallMessageHandler(nullptr);
}

void TstArranque::pastas()
{
    QCOMPARE(pastaDados(), m_dir->path() + "/inst/data");
    QVERIFY(QFileInfo(m_dir->path() + "/inst/data").isDir());
    QCOMPARE(pastaBase(), m_dir->path() + "/pd/TarveloPOS");
    qputenv("ProgramData", "");
    QCOMPARE(pastaBase(), QDir::tempPath());
    qunsetenv("APPIMAGE");
    QCOMPARE(pastaDados(), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../data"));
}

void TstArranque::arranqueNormal()
{
    Registo r;
    QCOMPARE(executarArranque(caixas(r)), 0);
    const QString bd = m_dir->path() + "/inst/data/loja.sqlite";
    QVERIFY(QFile::exists(bd));
    QVERIFY(r.janela);
    QCOMPARE(r.assistente, 1); // new database: setup not done
    QCOMPARE(r.segundaCopia, 0);
#ifndef Q_OS_WIN
    QVERIFY(!(QFile::permissions(bd) & (QFile::WriteOwner | QFile::WriteOther | QFile::ReadOther)));
#endif
    QLockFile l(m_dir->path() + "/pd/TarveloPOS/instancia_unica.lock");
    QVERIFY(l.tryLock(0));
    l.unlock();

    // The wizard was not completed; the next open marks the shop as set up.
    Registo r2;
    QCOMPARE(executarArranque(caixas(r2)), 0);
    QCOMPARE(r2.assistente, 0);
}

void TstArranque::segundaCopia()
{
    QDir().mkpath(m_dir->path() + "/pd/TarveloPOS");
    QLockFile outro(m_dir->path() + "/pd/TarveloPOS/instancia_unica.lock");
    QVERIFY(outro.tryLock(0));
    Registo r;
    QCOMPARE(executarArranque(caixas(r)), 0);
    QCOMPARE(r.segundaCopia, 1);
    QVERIFY(!r.janela);
    QVERIFY(!QFile::exists(m_dir->path() + "/inst/data/loja.sqlite"));
}

void TstArranque::baseQueNaoAbre()
{
    // A folder where the database file should be cannot be opened.
    QVERIFY(QDir().mkpath(m_dir->path() + "/inst/data/loja.sqlite"));
    Registo r;
    QCOMPARE(executarArranque(caixas(r)), 1);
    QCOMPARE(r.erros.size(), 1);
    QVERIFY(r.erros[0].startsWith("Não foi possível abrir a base de dados local.\n\nFicheiro tentado: "
                                  + m_dir->path() + "/inst/data/loja.sqlite\n\nErro: "));
    QVERIFY(!r.janela);
    QLockFile l(m_dir->path() + "/pd/TarveloPOS/instancia_unica.lock");
    QVERIFY(l.tryLock(0));
}

void TstArranque::programaReal()
{
    // The built program, copied into an install folder with an older-layout
    // database in its root: it moves the database into "data" and opens it.
    const QString app = qEnvironmentVariable("TARVELO_APP");
    if (app.isEmpty() || !QFile::exists(app))
        QSKIP("TARVELO_APP not set");
    const QString raiz = m_dir->path() + "/instalacao";
    QVERIFY(QDir().mkpath(raiz + "/bin"));
    QVERIFY(QFile::copy(app, raiz + "/bin/TarveloPOS_App"));
    QFile::setPermissions(raiz + "/bin/TarveloPOS_App", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        DatabaseManager antiga;
        QVERIFY(antiga.ligarSqlite(raiz + "/loja.sqlite"));
        QVERIFY(antiga.configSet("loja_nome", "Loja antiga"));
        QVERIFY(antiga.configSet("setup_concluido", "1"));
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("APPIMAGE");
    env.insert("ProgramData", m_dir->path() + "/pd2");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(raiz + "/bin/TarveloPOS_App", {});
    QVERIFY(p.waitForStarted(10000));
    const QString bd = raiz + "/data/loja.sqlite";
    // The log line and the lock, before the program is ended.
    const QByteArray linha = "INFO : DB: loja.sqlite movido para " + (raiz + "/data").toUtf8() + " (deploy reorganizado).";
    QByteArray saida;
    QTRY_VERIFY2_WITH_TIMEOUT((saida += p.readAll()).contains(linha)
                                  && QFile::exists(m_dir->path() + "/pd2/TarveloPOS/instancia_unica.lock"),
                              saida.constData(), 15000);
    QVERIFY(QFile::exists(bd));
    QVERIFY(!QFile::exists(raiz + "/loja.sqlite"));
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished(5000);
    DatabaseManager movida;
    QVERIFY(movida.ligarSqlite(bd));
    QCOMPARE(movida.configStr("loja_nome"), QStringLiteral("Loja antiga"));
}

QTEST_MAIN(TstArranque)
#include "tst_arranque.moc"
