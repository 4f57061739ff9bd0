/*
 * Cleans up the back-office settings and tells whether they are complete enough to use.
 */
#include "sync/ConfigSync.h"

ConfigSync configSync(const QString &servidorUrl, const QString &apiKey, int lojaId)
{
    ConfigSync c;
    c.servidorUrl = servidorUrl.trimmed();
    // A loop, so several trailing slashes all go: "host//" becomes "host".
    while (c.servidorUrl.endsWith(QLatin1Char('/')))
        c.servidorUrl.chop(1);
    c.apiKey = apiKey.trimmed();
    c.lojaId = lojaId;
    return c;
}

int lojaIdDeTexto(const QString &texto)
{
    bool ok = false;
    const int id = texto.toInt(&ok, 10);
    return ok ? id : 0;
}

bool configSyncCompleta(const ConfigSync &c)
{
    return !c.servidorUrl.isEmpty() && !c.apiKey.isEmpty() && c.lojaId > 0;
}
