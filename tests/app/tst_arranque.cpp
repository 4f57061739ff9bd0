/*
 * Runs executarArranque in a throwaway install folder and checks what it leaves behind: exit code,
 * database, locks, permissions and which boxes it called. init points the program at the folder
 * through APPIMAGE and ProgramData, and caixas supplies boxes that write into a Registo, so a
 * start runs to its end without an operator. Two tests instead launch the built program named by
 * TARVELO_APP and are skipped without it. The tests share only m_dir, made anew for each one.
 */
#include "app/Pastas.h"
#include "app/TrincoFicheiro.h"
#include "db/DatabaseManager.h"
#include "ui/app/Arranque.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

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
    void trincos_data();
    void trincos();
    void pastasSoDoDono();
    void semBdComCopias();
    void restosRemovidos();
    void primeiroArranqueMorto();

private:
    // What the boxes were asked to do during one start. A fresh one is used for each start, so the
    // counts do not add up across starts.
    struct Registo {
        int segundaCopia = 0;
        QStringList erros;
        int assistente = 0;
        bool janela = false;
    };
    // The lambdas keep a reference to r, so r must outlive the returned boxes and the start that
    // uses them.
    CaixasArranque caixas(Registo &r)
    {
        CaixasArranque c;
        c.segundaCopia = [&r] { ++r.segundaCopia; };
        c.erroLigacao = [&r](const QString &t) { r.erros << t; };
        c.assistente = [&r](DatabaseManager *) {
            ++r.assistente;
            // False means the wizard was not completed; the start still goes on to the main
            // window.
            return false;
        };
        c.janelaPrincipal = [&r](DatabaseManager *) -> QWidget * {
            r.janela = true;
            return new QWidget;
        };
        c.cicloEventos = [] {
            // The timer fires once the loop runs, so exec returns 0 straight away; calling quit
            // before exec would have no effect.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return QApplication::exec();
        };
        return c;
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test runs this before each test function, so variables changed by a test, as in pastas, are
// set again for the next.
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

// Checks how the two folders follow the environment: APPIMAGE at inst/TarveloPOS.AppImage gives
// inst/data, which must then exist, and ProgramData at pd gives pd/TarveloPOS.
void TstArranque::pastas()
{
    QCOMPARE(pastaDados(), m_dir->path() + "/inst/data");
    QVERIFY(QFileInfo(m_dir->path() + "/inst/data").isDir());
    QCOMPARE(pastaBase(), m_dir->path() + "/pd/TarveloPOS");
    qputenv("ProgramData", "");
    // The user's own runtime folder, not the shared temporary one.
    QCOMPARE(pastaBase(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/TarveloPOS");
    QVERIFY(!pastaBase().startsWith(QDir::tempPath() + "/TarveloPOS"));
    // Without APPIMAGE the data folder is found from the executable: a program in x/bin uses
    // x/data.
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
    // Once the start has ended, the file is left without even the owner's write bit.
    QVERIFY(!(QFile::permissions(bd) & (QFile::WriteOwner | QFile::WriteOther | QFile::ReadOther)));
#endif
    // Taking both locks proves the start let go of them. Each l is destroyed before the second
    // start below, which needs them free.
    for (const QString &trinco : {m_dir->path() + "/pd/TarveloPOS/instancia_unica.lock",
                                  m_dir->path() + "/inst/data/instancia_unica.lock"}) {
        TrincoFicheiro l(trinco);
        QCOMPARE(l.obter(), TrincoFicheiro::Resultado::Obtido);
    }

    // The wizard was not completed: it comes back at the next start.
    Registo r2;
    QCOMPARE(executarArranque(caixas(r2)), 0);
    QCOMPARE(r2.assistente, 1);
}

// A copy already running is not an error: the lock under ProgramData is held, so the start calls
// segundaCopia, returns 0 and stops before the database is made.
void TstArranque::segundaCopia()
{
    QDir().mkpath(m_dir->path() + "/pd/TarveloPOS");
    TrincoFicheiro outro(m_dir->path() + "/pd/TarveloPOS/instancia_unica.lock");
    QCOMPARE(outro.obter(), TrincoFicheiro::Resultado::Obtido);
    Registo r;
    QCOMPARE(executarArranque(caixas(r)), 0);
    QCOMPARE(r.segundaCopia, 1);
    QVERIFY(!r.janela);
    QVERIFY(!QFile::exists(m_dir->path() + "/inst/data/loja.sqlite"));
}

// A failed open gives exit code 1 and one message naming the file tried, and the lock must be free
// again afterwards.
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
    TrincoFicheiro l(m_dir->path() + "/pd/TarveloPOS/instancia_unica.lock");
    QCOMPARE(l.obter(), TrincoFicheiro::Resultado::Obtido);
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
        // The block destroys antiga before the program starts, so this connection is gone when the
        // file is moved.
        DatabaseManager antiga;
        QVERIFY(antiga.ligarSqlite(raiz + "/loja.sqlite"));
        QVERIFY(antiga.configSet("loja_nome", "Loja antiga"));
        QVERIFY(antiga.configSet("setup_concluido", "1"));
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // init set APPIMAGE in this process, and the child would inherit it and use inst/data; without
    // it, bin/../data under raiz is used.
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
    // The condition is evaluated again and again, so saida gathers the output and the line is
    // found even when it arrives in pieces.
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

void TstArranque::trincos_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("texto");
    QTest::newRow("outra copia na mesma pasta de dados") << "dados" << "já está a ser usada por outra cópia";
    QTest::newRow("fifo") << "fifo" << "não é um ficheiro normal";
    QTest::newRow("pasta") << "pasta" << "não é um ficheiro normal";
    QTest::newRow("ligacao") << "ligacao" << "ligação simbólica";
}

// A lock that cannot be had for these reasons counts as an error: exit code 1 and one message, not
// the quiet ending tested in segundaCopia.
void TstArranque::trincos()
{
    QFETCH(QString, caso);
    QFETCH(QString, texto);
    const QString pd = m_dir->path() + "/pd/TarveloPOS";
    QVERIFY(QDir().mkpath(pd));
    const QString trinco = pd + "/instancia_unica.lock";
    std::unique_ptr<TrincoFicheiro> outro;
    if (caso == "dados") {
        // Another copy of the program started with a different ProgramData.
        outro = std::make_unique<TrincoFicheiro>(pastaDados() + "/instancia_unica.lock");
        QCOMPARE(outro->obter(), TrincoFicheiro::Resultado::Obtido);
    } else if (caso == "fifo") {
        // Opening a FIFO can wait for the other end, so this case also needs the start to return
        // at all.
        QCOMPARE(::mkfifo(QFile::encodeName(trinco).constData(), 0666), 0);
    } else if (caso == "pasta") {
        QVERIFY(QDir().mkpath(trinco));
    } else {
        // The link points to a name that does not exist; the last check of the test proves nothing
        // was created through it.
        QVERIFY(QFile::link(m_dir->path() + "/alvo", trinco));
    }
    Registo r;
    QCOMPARE(executarArranque(caixas(r)), 1);
    QCOMPARE(r.erros.size(), 1);
    QVERIFY2(r.erros[0].contains(texto), qPrintable(r.erros[0]));
    QCOMPARE(r.segundaCopia, 0);
    QVERIFY(!r.janela);
    QVERIFY(!QFile::exists(m_dir->path() + "/inst/data/loja.sqlite"));
    QVERIFY(!QFileInfo::exists(m_dir->path() + "/alvo"));
}

void TstArranque::pastasSoDoDono()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX modes");
#else
    // With a umask of 0, the modes found below come from the program's own choice. The old value
    // is put back before the first check, since a failed QCOMPARE leaves the function.
    const mode_t antes = ::umask(0);
    Registo r;
    const int rc = executarArranque(caixas(r));
    ::umask(antes);
    QCOMPARE(rc, 0);
    // Qt reports the owner's bits twice, as Owner and as User for the current user. The exact
    // comparison rules out group and other bits.
    const auto soDono = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
        | QFile::ExeUser;
    for (const QString &p : {m_dir->path() + "/inst/data", m_dir->path() + "/pd/TarveloPOS"})
        QVERIFY2(QFile::permissions(p) == soDono, qPrintable(p));
    for (const QString &f : {m_dir->path() + "/pd/TarveloPOS/instancia_unica.lock",
                             m_dir->path() + "/inst/data/instancia_unica.lock"})
        QVERIFY2(!(QFile::permissions(f) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)),
                 qPrintable(f));
#endif
}

void TstArranque::semBdComCopias()
{
    // A restore or reset left its copy, and the database is missing: the data
    // is there, so no new shop is made over it.
    const QString dados = m_dir->path() + "/inst/data";
    QVERIFY(QDir().mkpath(dados));
    {
        DatabaseManager antiga;
        QVERIFY(antiga.ligarSqlite(dados + "/loja.sqlite"));
        QVERIFY(antiga.configSet("loja_nome", "Loja antiga"));
    }
    QVERIFY(QFile::rename(dados + "/loja.sqlite", dados + "/loja.sqlite.bak_20261201_101010"));
    Registo r;
    QCOMPARE(executarArranque(caixas(r)), 1);
    QCOMPARE(r.erros.size(), 1);
    QVERIFY2(r.erros[0].contains("loja.sqlite.bak_20261201_101010"), qPrintable(r.erros[0]));
    QVERIFY(!r.janela);
    QVERIFY(!QFile::exists(dados + "/loja.sqlite"));
}

void TstArranque::restosRemovidos()
{
    // A restore and a safety copy killed half-way left their work files: the
    // next start removes them, and keeps the shop and its finished copies.
    const QString dados = m_dir->path() + "/inst/data";
    QVERIFY(QDir().mkpath(dados + "/backups"));
    {
        DatabaseManager antiga;
        QVERIFY(antiga.ligarSqlite(dados + "/loja.sqlite"));
        QVERIFY(antiga.configSet("loja_nome", "Loja antiga"));
        QVERIFY(antiga.configSet("setup_concluido", "1"));
        QString copia, erro;
        // copia receives the path of a real finished copy, which then serves as content for the
        // three leftovers.
        QVERIFY2(antiga.backupSeguranca(copia, erro), qPrintable(erro));
        QVERIFY(QFile::copy(copia, dados + "/loja.sqlite.reposicao_20261201_101010"));
        QVERIFY(QFile::copy(copia, dados + "/loja.sqlite.bak_20261201_101011.parcial"));
        QVERIFY(QFile::copy(copia, dados + "/backups/fecho_20261201_101012.sqlite.parcial"));
    }
    // This list still holds the .parcial leftover; the filter below keeps names ending in a digit,
    // so only finished copies are expected to remain. The reposicao file is not in the list and
    // must be gone too.
    const QStringList copias = QDir(dados).entryList({"loja.sqlite.bak_*"}, QDir::Files);
    Registo r;
    QCOMPARE(executarArranque(caixas(r)), 0);
    QVERIFY(r.janela);
    QCOMPARE(QDir(dados).entryList({"loja.sqlite.*"}, QDir::Files), copias.filter(QRegularExpression("\\d$")));
    QVERIFY(QDir(dados + "/backups").isEmpty());
    DatabaseManager db;
    QVERIFY(db.ligarSqlite(dados + "/loja.sqlite"));
    QCOMPARE(db.configStr("loja_nome"), QString("Loja antiga"));
}

void TstArranque::primeiroArranqueMorto()
{
    // The real program killed at many instants of its first start on an
    // empty folder; each time the next open finds either no database or the
    // whole layout and seed.
    const QString app = qEnvironmentVariable("TARVELO_APP");
    if (app.isEmpty() || !QFile::exists(app))
        QSKIP("TARVELO_APP not set");
    QTemporaryDir refDir;
    QStringList tabelasRef;
    QStringList contagensRef;
    // sqlite_sequence is made by SQLite itself for AUTOINCREMENT, so it is left out of the
    // comparison.
    const QString sqlTabelas =
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name";
    const QString sqlSeed = "SELECT (SELECT COUNT(*) FROM utilizadores) || '|' || (SELECT COUNT(*) FROM tipos_docs) "
                            "|| '|' || (SELECT COUNT(*) FROM mesas) || '|' || (SELECT COUNT(*) FROM zonas)";
    // Returns an empty text on success, or the database error. The lists are appended to, so
    // callers pass empty ones.
    const auto ler = [&](const QString &caminho, QStringList &tabelas, QStringList &contagens) {
        DatabaseManager db;
        if (!db.ligarSqlite(caminho))
            return db.ultimoErro();
        QSqlQuery q(db.ligacao());
        q.exec(sqlTabelas);
        while (q.next())
            tabelas << q.value(0).toString();
        q.exec(sqlSeed);
        if (q.next())
            contagens << q.value(0).toString();
        return QString();
    };
    // Opening a file that does not exist makes the full layout and seed, which is the reference
    // for the killed starts.
    QCOMPARE(ler(refDir.path() + "/loja.sqlite", tabelasRef, contagensRef), QString());

    // Killed every 25 ms of its first 600, and later while no kill yet fell
    // after the shop was made: a loaded machine starts slower.
    int comBase = 0;
    // The delay goes 0, 25, 50 up to 600, which is 25 starts. If none of them left a database it
    // goes on with 1100, 1600 and so on to 19600, and stops after the first that does.
    for (int atraso = 0; atraso <= 600 || (comBase == 0 && atraso <= 20000); atraso += atraso < 600 ? 25 : 500) {
        QTemporaryDir dir;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPIMAGE", dir.path() + "/inst/TarveloPOS.AppImage");
        env.insert("ProgramData", dir.path() + "/pd");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(app, {});
        QVERIFY(p.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < atraso && p.state() == QProcess::Running)
            p.waitForFinished(atraso - int(t.elapsed()));
        p.kill();
        p.waitForFinished(5000);

        const QString bd = dir.path() + "/inst/data/loja.sqlite";
        // Killed before the database appeared, which is a valid outcome but proves nothing about
        // the layout.
        if (!QFile::exists(bd))
            continue;
        QStringList tabelas, contagens;
        const QString erro = ler(bd, tabelas, contagens);
        QVERIFY2(erro.isEmpty(), qPrintable(QString::number(atraso) + " ms: " + erro));
        QCOMPARE(tabelas, tabelasRef);
        QCOMPARE(contagens, contagensRef);
        ++comBase;
    }
    // Without this the test would pass when no round reached the comparisons.
    QVERIFY(comBase > 0);
}

QTEST_MAIN(TstArranque)
#include "tst_arranque.moc"
