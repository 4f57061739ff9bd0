#include "backup/BackupFicheiros.h"
#include "db/DatabaseManager.h"

#include "MorteInjetada.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// A restore killed at any instant leaves under the shop's name either the
// old shop or the restored one with its synchronisation already blocked.
class TstReposicaoInterrompida : public QObject {
    Q_OBJECT
private slots:
    void mortaEmQualquerInstante();
    void mortaEmCadaPasso_data();
    void mortaEmCadaPasso();
};

namespace {

// Child mode: restores the two backups in turn until killed.
int filhoRepor(const QString &bd, const QString &a, const QString &b)
{
    DatabaseManager db;
    if (!db.ligarSqlite(bd))
        return 2;
    std::fputs("pronto\n", stdout);
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        QString erro;
        if (!db.reporBackup(i % 2 ? b : a, erro)) {
            std::fprintf(stderr, "falhou: %s\n", erro.toUtf8().constData());
            return 3;
        }
        std::fputs("reposto\n", stdout);
        std::fflush(stdout);
    }
}

// Child mode: one restore, then a normal end.
int filhoReporUma(const QString &bd, const QString &a)
{
    DatabaseManager db;
    if (!db.ligarSqlite(bd))
        return 2;
    std::fputs("pronto\n", stdout);
    std::fflush(stdout);
    QString erro;
    if (!db.reporBackup(a, erro)) {
        std::fprintf(stderr, "falhou: %s\n", erro.toUtf8().constData());
        return 3;
    }
    std::fputs("reposto\n", stdout);
    std::fflush(stdout);
    return 0;
}

// The shop's name and block, or why it did not open.
QString estadoLoja(const QString &bd)
{
    DatabaseManager db;
    if (!db.ligarSqlite(bd))
        return QStringLiteral("não abriu: ") + db.ultimoErro();
    return db.configStr(QStringLiteral("loja_nome")) + QLatin1Char('/')
        + db.configStr(QStringLiteral("sync_bloqueado"), QStringLiteral("0"))
        + db.configStr(QStringLiteral("sync_bloqueado_motivo"));
}

// The old shop as it was, or a restored one that is blocked.
const QStringList kEstadosValidos = {"Original/0", "A/1backup", "B/1backup"};

// The clean-up of the next start: afterwards the folder holds the database,
// its companions and finished safety copies only, and the shop is as before.
QString depoisDaLimpeza(const QString &bd, const QString &estado)
{
    db_limparRestosReposicao(bd);
    static const QRegularExpression fica(QStringLiteral("^loja\\.sqlite(-wal|-shm|\\.bak_\\d{8}_\\d{6}(_\\d+)?)?$"));
    const QFileInfo info(bd);
    for (const QString &n : info.absoluteDir().entryList(QDir::Files | QDir::Hidden))
        if (!fica.match(n).hasMatch())
            return QStringLiteral("ficou ") + n;
    if (!QDir(info.absolutePath() + QStringLiteral("/backups")).entryList({QStringLiteral("*.parcial*")}, QDir::Files).isEmpty())
        return QStringLiteral("ficou um backup a meio");
    const QString agora = estadoLoja(bd);
    return agora == estado ? QString() : QStringLiteral("a loja mudou: ") + agora;
}

void criarLoja(const QString &bd, QString &a, QString &b)
{
    DatabaseManager db;
    QVERIFY(db.ligarSqlite(bd));
    QString erro;
    QVERIFY(db.configSet("loja_nome", "A"));
    QVERIFY(db.fazerBackupManual("a", a, erro));
    QVERIFY(db.configSet("loja_nome", "B"));
    QVERIFY(db.fazerBackupManual("b", b, erro));
    QVERIFY(db.configSet("loja_nome", "Original"));
}

} // namespace

void TstReposicaoInterrompida::mortaEmQualquerInstante()
{
    QTemporaryDir dir;
    const QString bd = dir.path() + "/loja.sqlite";
    QString a, b;
    criarLoja(bd, a, b);
    if (QTest::currentTestFailed())
        return;

    // Killed every 20 ms of its first 500, and later while no restore yet
    // ended whole: on a loaded machine one takes longer.
    int repostas = 0;
    for (int atraso = 0; atraso <= 500 || (repostas == 0 && atraso <= 20000); atraso += atraso < 500 ? 20 : 500) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {"--repor", bd, a, b});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(p.waitForReadyRead(10000));
        QVERIFY(p.readLine().startsWith("pronto"));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < atraso && p.state() == QProcess::Running)
            p.waitForFinished(atraso - int(t.elapsed()));
        QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
        p.kill();
        p.waitForFinished(5000);
        repostas += p.readAllStandardOutput().count("reposto");

        QVERIFY2(QFile::exists(bd), qPrintable(QString::number(atraso)));
        const QString estado = estadoLoja(bd);
        QVERIFY2(kEstadosValidos.contains(estado), qPrintable(QString::number(atraso) + " ms: " + estado));
        const QString limpeza = depoisDaLimpeza(bd, estado);
        QVERIFY2(limpeza.isEmpty(), qPrintable(QString::number(atraso) + " ms: " + limpeza));
    }
    // The kills fell before, during and after whole restores.
    QVERIFY(repostas > 0);
}

// Killed exactly at each call of a kind that the restore makes (strace
// injects the signal into the system call; it counts each call apart): the
// n-th rename, sync, unlink or truncation, for every n until the restore ends
// on its own.
void TstReposicaoInterrompida::mortaEmCadaPasso_data()
{
    QTest::addColumn<QString>("chamadas");
    for (const char *c : {"rename", "renameat2", "fsync", "fdatasync", "unlink", "ftruncate"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

void TstReposicaoInterrompida::mortaEmCadaPasso()
{
    QFETCH(QString, chamadas);
    const QString strace = caminhoStrace();
    if (strace.isEmpty())
        QSKIP("strace not installed");
    // One shop made once; each run starts from a copy of its folder.
    QTemporaryDir modelo;
    QString modeloA, modeloB;
    criarLoja(modelo.path() + "/loja.sqlite", modeloA, modeloB);
    if (QTest::currentTestFailed())
        return;
    int mortas = 0;
    for (int n = 1;; ++n) {
        QVERIFY2(n <= 300, "the restore never ended on its own");
        QTemporaryDir dir;
        const QString bd = dir.path() + "/loja.sqlite";
        QVERIFY(QDir().mkpath(dir.path() + "/backups"));
        const QString a = QString(modeloA).replace(modelo.path(), dir.path());
        for (const QString &f : {modelo.path() + "/loja.sqlite", modeloA})
            QVERIFY(QFile::copy(f, QString(f).replace(modelo.path(), dir.path())));
        const MorteInjetada f = correrComMorte(strace, chamadas, n, {"--repor-uma", bd, a}, 20000);
        QVERIFY(f.iniciou);
        if (!f.parou)
            QFAIL("the restoring child did not stop");
        if (f.semPtrace)
            QSKIP("ptrace not permitted here");
        const QByteArray &saida = f.saida;
        const bool acabou = f.acabou;
        QVERIFY2(acabou || f.codigo != 3, f.erros.constData());

        QVERIFY2(QFile::exists(bd), qPrintable(QStringLiteral("%1 %2").arg(chamadas, QString::number(n))));
        const QString estado = estadoLoja(bd);
        QVERIFY2(kEstadosValidos.contains(estado),
                 qPrintable(QStringLiteral("%1 n.º %2: %3").arg(chamadas, QString::number(n), estado)));
        const QString limpeza = depoisDaLimpeza(bd, estado);
        QVERIFY2(limpeza.isEmpty(), qPrintable(QStringLiteral("%1 n.º %2: %3").arg(chamadas, QString::number(n), limpeza)));
        if (acabou) {
            QVERIFY2(saida.contains("reposto"), saida.constData());
            QCOMPARE(estado, QStringLiteral("A/1backup"));
            break;
        }
        if (saida.contains("pronto"))
            ++mortas;
    }
    // Some kills fell inside the restore itself.
    QVERIFY(mortas > 0);
    qInfo("%s: %d kills during the restore", qPrintable(chamadas), mortas);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--repor-uma") == 0)
        return filhoReporUma(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 5 && qstrcmp(argv[1], "--repor") == 0)
        return filhoRepor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));
    TstReposicaoInterrompida t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reposicaointerrompida.moc"
