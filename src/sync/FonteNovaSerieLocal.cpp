/*
 * Works out which series this station could start next and starts one on request. The proposal
 * reads the station's figures, widened by the back office's when the caller passes them; the start
 * receives just a letter, so nothing carries over from the proposal and the database has the last
 * word on the revision. Both answer with a map whose "ok" tells the caller which other keys to
 * expect.
 */
#include "sync/FonteNovaSerieLocal.h"

#include "db/DatabaseManager.h"
#include "fiscal/FiscalManager.h"
#include "i18n/I18n.h"

#include <algorithm>

QVariantMap propostaNovaSerie(DatabaseManager *db, bool sincronizado, int revisaoCentral,
                              const QList<int> &usadasCentral)
{
    const int posto = db->postoAtual();
    QList<int> usadas = db->letrasSerieUsadas();
    int base = db->revisaoSerie();
    if (sincronizado) {
        base = std::max(base, revisaoCentral);
        for (const int r : usadasCentral)
            if (!usadas.contains(r))
                usadas << r;
    }
    std::sort(usadas.begin(), usadas.end());
    // The search begins at the current revision itself, not the one after: with base 2 and
    // revisions 2, 3 and 5 used, it gives 4.
    int sugerida = base;
    while (usadas.contains(sugerida))
        ++sugerida;
    QStringList letras;
    for (int r : usadas)
        letras << letrasRevisaoSerie(r);
    return {
        {QStringLiteral("ok"), true},
        {QStringLiteral("sincronizado"), sincronizado},
        {QStringLiteral("serieAtual"), db->serieAtual(posto)},
        {QStringLiteral("letraAtual"), db->serieLetraAtual()},
        {QStringLiteral("prefixo"), db->prefixoSerie(posto)},
        {QStringLiteral("letraSugerida"), letrasRevisaoSerie(sugerida)},
        {QStringLiteral("serieSugerida"), db->nomeSerie(sugerida, posto)},
        {QStringLiteral("usadas"), letras},
    };
}

QVariantMap FonteNovaSerieLocal::novaSeriePropostaQml()
{
    if (!m_db)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), I18n::t(QStringLiteral("sync.erro_nao_configurado"))}};
    return propostaNovaSerie(m_db, false);
}

QVariantMap FonteNovaSerieLocal::iniciarNovaSerieQml(const QString &letra)
{
    const QString letras = letra.trimmed().toUpper();
    // Here -1 means that no letter was given, so blank text goes on to the database, while text
    // that converts to a negative number is refused.
    const int pedida = letras.isEmpty() ? -1 : numeroRevisaoLetras(letras);
    if (!letras.isEmpty() && pedida < 0)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), I18n::t(QStringLiteral("serie.letra_invalida"))}};
    int revisao = 0;
    QString erro;
    bool ok = false;
    if (m_db)
        ok = m_db->iniciarNovaSerie(pedida, revisao, erro);
    else
        erro = I18n::t(QStringLiteral("sync.erro_nao_configurado"));
    QVariantMap r{{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), erro}, {QStringLiteral("serie_revisao"), revisao}};
    if (ok) {
        // Built from the revision the database handed back, since the request may have named none.
        r.insert(QStringLiteral("letra"), letrasRevisaoSerie(revisao));
        r.insert(QStringLiteral("serie"), m_db->serieAtual(m_db->postoAtual()));
    }
    return r;
}
