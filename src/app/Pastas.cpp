#include "app/Pastas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString raizInstalacao()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

bool criarPastaPrivada(const QString &pasta)
{
    if (pasta.isEmpty() || !QDir().mkpath(pasta))
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return QFile::setPermissions(pasta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
