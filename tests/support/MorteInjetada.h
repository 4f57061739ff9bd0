#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of this test program as a child under strace, killed (SIGKILL) at
// the n-th of the named system calls. The child returns 3 when it could not
// even start its work (a fault of the test, not a kill).
struct MorteInjetada {
    bool iniciou = false;   // the child started
    bool parou = false;     // it ended within the wait (killed or not)
    bool semPtrace = false; // strace may not trace here: skip
    bool acabou = false;    // it ended on its own with code 0
    int codigo = -1;
    QByteArray saida;
    QByteArray erros;
};

// Empty when strace is not installed.
QString caminhoStrace();

MorteInjetada correrComMorte(const QString &strace, const QString &chamadas, int n, const QStringList &argumentos,
                             int esperaMs);
