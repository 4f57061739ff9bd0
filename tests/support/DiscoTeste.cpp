/*
 * Fills a file system and runs cases in a child copy of the test program. The child prints pairs
 * with dizerAoPai; correrFilhoEmNamespace reads them from its standard output once it has ended.
 */
#include "DiscoTeste.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

void encherDisco(const QString &pasta)
{
    QFile f(pasta + QStringLiteral("/enchimento"));
    if (!f.open(QIODevice::WriteOnly))
        return;
    // Large blocks fill quickly; when one no longer fits, 512-byte blocks take up what is left.
    for (const int n : {64 * 1024, 512}) {
        const QByteArray bloco(n, 'x');
        // Without the flush, QFile's buffer could accept a block the disk then refuses.
        while (f.write(bloco) == bloco.size() && f.flush()) {
        }
    }
}

void dizerAoPai(const QString &chave, const QString &valor)
{
    std::printf("%s=%s\n", qPrintable(chave), qPrintable(QString(valor).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    std::fflush(stdout);
}

bool correrFilhoEmNamespace(const QStringList &args, QMap<QString, QString> &pares, QString &motivo)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        motivo = QStringLiteral("unshare not installed");
        return false;
    }
    QProcess p;
    p.start(unshare, QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                 QCoreApplication::applicationFilePath(), QStringLiteral("--filho")}
                         + args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        motivo = QStringLiteral("the child did not finish");
        // True with motivo set: the caller must not take a hung child for a missing namespace and
        // skip.
        return true;
    }
    const QString saida = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString &linha : saida.split(QLatin1Char('\n'))) {
        const qsizetype i = linha.indexOf(QLatin1Char('='));
        if (i > 0)
            pares.insert(linha.left(i), linha.mid(i + 1));
    }
    // A child that reported pairs did run, so its non-zero exit code is not a reason to skip.
    if (p.exitCode() != 0 && pares.isEmpty()) {
        motivo = QStringLiteral("no user and mount namespace here: ")
            + QString::fromUtf8(p.readAllStandardError()).left(200);
        return false;
    }
    return true;
}
