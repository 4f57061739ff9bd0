#include "app/Pastas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString raizInstalacao()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString pastaDados()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    QString pasta;
    if (!appImage.isEmpty())
        pasta = QFileInfo(appImage).absolutePath() + QStringLiteral("/data");
    else
        pasta = raizInstalacao() + QStringLiteral("/data");
    QDir().mkpath(pasta);
    return pasta;
}

QString pastaBase()
{
    const QString programData = qEnvironmentVariable("ProgramData");
    if (programData.isEmpty())
        return QDir::tempPath();
    return programData + QStringLiteral("/TarveloPOS");
}
