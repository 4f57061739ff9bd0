#pragma once

#include <QString>
#include <QVariantMap>

// Where the management screen gets the proposal for a new series and starts
// it: the back office, or this station's own data.
class FonteNovaSerie {
public:
    virtual ~FonteNovaSerie() = default;
    // {"ok", "erro"} or {"ok": true, "sincronizado", "serieAtual", "letraAtual",
    // "prefixo", "letraSugerida", "serieSugerida", "usadas"}.
    virtual QVariantMap novaSeriePropostaQml() = 0;
    // {"ok", "erro", "serie_revisao"}, with "letra" and "serie" after a success.
    virtual QVariantMap iniciarNovaSerieQml(const QString &letra) = 0;
};
