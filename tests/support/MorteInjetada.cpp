/*
 * Runs this same executable under strace, which injects SIGKILL at a chosen system call, and sorts
 * the outcome into flags. An early return leaves the later fields at their defaults, so iniciou
 * and parou are to be read first.
 */
#include "MorteInjetada.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

QString caminhoStrace()
{
    return QStandardPaths::findExecutable(QStringLiteral("strace"));
}

MorteInjetada correrComMorte(const QString &strace, const QString &chamadas, int n, const QStringList &argumentos,
                             int esperaMs)
{
    MorteInjetada r;
    QProcess p;
    // With chamadas "write" and n 3 the option becomes inject=write:signal=KILL:when=3.
    p.start(strace, QStringList{"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + chamadas, "-e",
                                QStringLiteral("inject=%1:signal=KILL:when=%2").arg(chamadas, QString::number(n)),
                                QCoreApplication::applicationFilePath()}
                        + argumentos);
    r.iniciou = p.waitForStarted(10000);
    if (!r.iniciou)
        return r;
    r.parou = p.waitForFinished(esperaMs);
    if (!r.parou) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.erros = p.readAllStandardError();
    r.saida = p.readAllStandardOutput();
    r.semPtrace = r.erros.contains("ptrace");
    r.codigo = p.exitCode();
    // strace ends itself the way its child ended, so an injected kill is no NormalExit.
    r.acabou = p.exitStatus() == QProcess::NormalExit && r.codigo == 0;
    return r;
}
