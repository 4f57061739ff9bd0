/*
 * Turns a map into call credentials and fills gaps with embedded material; producao must be set
 * before the defaults are applied, because it decides the container.
 */
#include "at/CredenciaisAT.h"

#include "at/ConfiguracaoAT.h"

#include <QFile>

void CredenciaisAT::aplicarPadroes()
{
    if (pubKey.trimmed().isEmpty() || !QFile::exists(pubKey))
        pubKey = QString::fromLatin1(ConfiguracaoAT::kChavePublicaEmbutida);
    if (producao != 0)
        return; // production never falls back to the test container
    if (pfx.trimmed().isEmpty() || !QFile::exists(pfx)) {
        // Container and password change as a pair, since the old password belonged to another
        // file.
        pfx = QString::fromLatin1(ConfiguracaoAT::kContentorEmbutido);
        pfxPass = ConfiguracaoAT::passContentorTeste();
    }
}

CredenciaisAT credenciaisDeMapa(const QVariantMap &mapa)
{
    CredenciaisAT c;
    // Only the exact text "producao" selects production; a missing key means test.
    c.producao = mapa.value(QStringLiteral("ambiente")).toString() == QLatin1String("producao") ? 1 : 0;
    c.nif = mapa.value(QStringLiteral("nif")).toString();
    c.password = mapa.value(QStringLiteral("password")).toString();
    c.pfx = mapa.value(QStringLiteral("pfx")).toString();
    c.pfxPass = mapa.value(QStringLiteral("pfxPass")).toString();
    c.pubKey = mapa.value(QStringLiteral("pubKey")).toString();
    c.aplicarPadroes();
    return c;
}
