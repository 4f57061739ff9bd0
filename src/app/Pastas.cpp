/*
 * Works out where the program keeps its folders and creates folders closed to other users.
 * pastaDados() creates the folder it returns, while pastaBase() only names one. Nothing is cached:
 * each call reads the environment or the program's path again, and raizInstalacao() needs the
 * QCoreApplication object to exist.
 */
#include "app/Pastas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#endif

QString raizInstalacao()
{
    // The ".." is resolved in the text of the path: /opt/loja/bin gives /opt/loja.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

bool criarPastaPrivada(const QString &pasta)
{
    if (pasta.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return QDir().mkpath(pasta);
#else
    // Every level made here is created 0700 (never more open, whatever the
    // umask) and then set to exactly that; existing parents stay as they are.
    const QString alvo = QDir::cleanPath(QFileInfo(pasta).absoluteFilePath());
    QStringList faltam;
    // Walks up to the first level that exists, putting parents in front: with only /a present,
    // /a/b/c gives /a/b, then /a/b/c. The root is its own parent, which ends the walk.
    for (QString p = alvo; !QFileInfo(p).exists();) {
        faltam.prepend(p);
        const QString acima = QFileInfo(p).absolutePath();
        if (acima == p)
            break;
        p = acima;
    }
    for (const QString &p : std::as_const(faltam)) {
        const QByteArray nome = QFile::encodeName(p);
        // EEXIST is accepted because another process may have made the level meanwhile; the
        // isDir() test below still refuses a target that is not a folder.
        if (::mkdir(nome.constData(), S_IRWXU) == 0) {
            if (::chmod(nome.constData(), S_IRWXU) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    // The target itself is set to 0700 even when it existed before the call.
    return QFileInfo(alvo).isDir()
        && QFile::setPermissions(alvo, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

QString pastaDados()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    QString pasta;
    if (!appImage.isEmpty())
        pasta = QFileInfo(appImage).absolutePath() + QStringLiteral("/data");
    else
        pasta = raizInstalacao() + QStringLiteral("/data");
    criarPastaPrivada(pasta);
    return pasta;
}

QString pastaBase()
{
    const QString programData = qEnvironmentVariable("ProgramData");
    if (!programData.isEmpty())
        return programData + QStringLiteral("/TarveloPOS");
    // The user's own runtime folder (owner-only), never a shared one.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/TarveloPOS");
}
