#include "db/DatabaseManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// A restore killed at any instant never leaves the folder without a whole
// shop database under its name.
class TstReposicaoInterrompida : public QObject {
    Q_OBJECT
private slots:
    void mortaEmQualquerInstante();
    void mortaEmCadaRenomeacao();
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

QString nomeLoja(const QString &bd, QString *erro)
{
    DatabaseManager db;
    if (!db.ligarSqlite(bd)) {
        *erro = db.ultimoErro();
        return QString();
    }
    return db.configStr(QStringLiteral("loja_nome"));
}

} // namespace

void TstReposicaoInterrompida::mortaEmQualquerInstante()
{
    QTemporaryDir dir;
    const QString bd = dir.path() + "/loja.sqlite";
    QString a, b;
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
    const QStringList validos = {"A", "B", "Original"};

    int repostas = 0;
    for (int atraso = 0; atraso <= 500; atraso += 20) {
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
        QString erro;
        const QString nome = nomeLoja(bd, &erro);
        QVERIFY2(validos.contains(nome), qPrintable(QString::number(atraso) + " ms: '" + nome + "' " + erro));
    }
    // The kills fell before, during and after whole restores.
    QVERIFY(repostas > 0);
}

// Killed exactly at each file rename the restores make (strace injects the
// signal into the system call).
void TstReposicaoInterrompida::mortaEmCadaRenomeacao()
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        QSKIP("strace not installed");
    for (int n = 1; n <= 4; ++n) {
        QTemporaryDir dir;
        const QString bd = dir.path() + "/loja.sqlite";
        QString a, b;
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
        const QString chamadas = "rename,renameat,renameat2";
        QProcess p;
        p.start(strace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + chamadas, "-e",
                         QStringLiteral("inject=%1:signal=KILL:when=%2").arg(chamadas).arg(n),
                         QCoreApplication::applicationFilePath(), "--repor", bd, a, b});
        QVERIFY(p.waitForStarted(10000));
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished(5000);
            QFAIL("the restoring child did not stop at the rename");
        }
        if (p.readAllStandardError().contains("ptrace"))
            QSKIP("ptrace not permitted here");
        const QByteArray saida = p.readAllStandardOutput();
        QVERIFY2(saida.startsWith("pronto"), saida.constData());

        QVERIFY2(QFile::exists(bd), qPrintable(QStringLiteral("rename %1").arg(n)));
        QString erro;
        const QString nome = nomeLoja(bd, &erro);
        QVERIFY2((QStringList{"A", "B", "Original"}).contains(nome),
                 qPrintable(QStringLiteral("rename %1: '%2' %3").arg(n).arg(nome, erro)));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--repor") == 0)
        return filhoRepor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));
    TstReposicaoInterrompida t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reposicaointerrompida.moc"
