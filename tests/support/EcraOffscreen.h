#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

// One offscreen screen of the size in TARVELO_ECRA (default 1366x768), so
// that windows shown full screen and dialogs centred on them land as on a
// real screen of that size. Call before the application object exists; dir
// holds the screen's description and must outlive the application. Another
// platform than offscreen is left as it is.
inline void usarEcraOffscreen(const QTemporaryDir &dir)
{
    const QString plataforma = qEnvironmentVariable("QT_QPA_PLATFORM");
    if ((!plataforma.isEmpty() && plataforma != QLatin1String("offscreen")) || !dir.isValid())
        return;
    const QStringList wh = qEnvironmentVariable("TARVELO_ECRA", QStringLiteral("1366x768")).split(QLatin1Char('x'));
    const int w = wh.value(0).toInt() > 0 ? wh.value(0).toInt() : 1366;
    const int h = wh.value(1).toInt() > 0 ? wh.value(1).toInt() : 768;
    QFile f(dir.path() + QStringLiteral("/ecra.json"));
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QStringLiteral("{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"ecra\", \"x\": 0, "
                           "\"y\": 0, \"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                           "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                .arg(w)
                .arg(h)
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + f.fileName()).toLocal8Bit());
}
