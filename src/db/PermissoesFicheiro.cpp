#include "db/PermissoesFicheiro.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

bool aplicar(const QString &caminho, bool escrita)
{
    if (caminho.isEmpty() || !QFile::exists(caminho))
        return false;
#ifdef Q_OS_WIN
    const QFileDevice::Permissions p = escrita ? QFileDevice::Permissions(0x6666) : QFileDevice::Permissions(0x4444);
    return QFile::setPermissions(caminho, p);
#else
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (escrita)
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    bool ok = QFile::setPermissions(caminho, p);
    for (const char *sufixo : {"-wal", "-shm"}) {
        const QString companheiro = caminho + QLatin1String(sufixo);
        if (QFile::exists(companheiro))
            ok = QFile::setPermissions(companheiro, p) && ok;
    }
    return ok;
#endif
}

} // namespace

bool db_permissoesEmUso(const QString &caminho) { return aplicar(caminho, true); }
bool db_permissoesEmRepouso(const QString &caminho) { return aplicar(caminho, false); }

bool db_ficheiroDoUtilizador(const QString &caminho, QString *motivo)
{
    const QFileInfo fi(caminho);
    QString falha;
    if (fi.isSymLink())
        falha = QStringLiteral("o caminho é uma ligação simbólica");
    else if (!fi.isFile())
        falha = QStringLiteral("o caminho não é um ficheiro normal");
#ifndef Q_OS_WIN
    else if (fi.ownerId() != ::geteuid())
        falha = QStringLiteral("o ficheiro pertence a outro utilizador");
#endif
    if (motivo)
        *motivo = falha;
    return falha.isEmpty();
}
