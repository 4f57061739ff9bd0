#pragma once

#include <QByteArray>
#include <QString>

// Reading of small secret files (key files). Only a regular file is read,
// never through a symbolic link, FIFO or device, and only when group and
// others have no access to it.
enum class LeituraPrivada {
    Ok,
    Ausente,  // nothing at that path
    Recusado, // not a regular file, open to others, too big or unreadable
};

// Reads at most maxBytes into dados (wipe it after use). With restringir, a
// file that group or others may access is first made owner-only; one that
// cannot be is refused. erro gets the reason of anything but Ok.
LeituraPrivada lerFicheiroPrivado(const QString &caminho, QByteArray &dados, qsizetype maxBytes, bool restringir,
                                  QString *erro = nullptr);
