#pragma once

#include <QString>

// The back-office settings of this station ("sync_servidor_url",
// "sync_api_key", "sync_loja_id"), normalised: the address trimmed and without
// trailing "/", the key trimmed.
struct ConfigSync {
    QString servidorUrl;
    QString apiKey;
    int lojaId = 0; // 0 or less: not configured
};

// Normalises the three values; validates nothing.
ConfigSync configSync(const QString &servidorUrl, const QString &apiKey, int lojaId);
// The shop id of its setting text: the decimal value, 0 when the text is not
// a whole decimal number or lies outside the range of an int.
int lojaIdDeTexto(const QString &texto);
// Whether the back office may be called with it: address and key not empty
// and a shop id above 0. A terminal never calls it (the callers check that).
bool configSyncCompleta(const ConfigSync &c);
