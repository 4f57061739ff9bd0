/*
 * Accepts or refuses peer addresses and strips URLs down for logs and staff texts.
 */
#include "http/EnderecoServidor.h"

#include <QHostAddress>
#include <QUrl>

bool enderecoAceite(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString esquema = url.scheme().toLower();
    if (esquema == QLatin1String("https"))
        return true;
    if (esquema != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

QString urlParaLog(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString urlSemCredenciais(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

QString textoErroSemUrl(QString texto, const QUrl &url, const QString &semEla)
{
    // An empty form is skipped because replacing an empty text would insert semEla around every
    // character.
    for (const QString &forma : {url.toString(QUrl::FullyEncoded), url.toString()})
        if (!forma.isEmpty())
            texto.replace(forma, semEla);
    return texto;
}
