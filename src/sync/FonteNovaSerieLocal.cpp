#include "sync/FonteNovaSerieLocal.h"

#include "db/DatabaseManager.h"
#include "fiscal/FiscalManager.h"
#include "i18n/I18n.h"

#include <algorithm>

QVariantMap FonteNovaSerieLocal::novaSeriePropostaQml()
{
    if (!m_db)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), I18n::t(QStringLiteral("sync.erro_nao_configurado"))}};
    const int posto = m_db->postoAtual();
    QList<int> usadas = m_db->letrasSerieUsadas();
    std::sort(usadas.begin(), usadas.end());
    int sugerida = m_db->revisaoSerie();
    while (usadas.contains(sugerida))
        ++sugerida;
    QStringList letras;
    for (int r : usadas)
        letras << letrasRevisaoSerie(r);
    return {
        {QStringLiteral("ok"), true},
        {QStringLiteral("sincronizado"), false},
        {QStringLiteral("serieAtual"), m_db->serieAtual(posto)},
        {QStringLiteral("letraAtual"), m_db->serieLetraAtual()},
        {QStringLiteral("prefixo"), m_db->prefixoSerie(posto)},
        {QStringLiteral("letraSugerida"), letrasRevisaoSerie(sugerida)},
        {QStringLiteral("serieSugerida"), m_db->nomeSerie(sugerida, posto)},
        {QStringLiteral("usadas"), letras},
    };
}

QVariantMap FonteNovaSerieLocal::iniciarNovaSerieQml(const QString &letra)
{
    const QString letras = letra.trimmed().toUpper();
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
        r.insert(QStringLiteral("letra"), letrasRevisaoSerie(revisao));
        r.insert(QStringLiteral("serie"), m_db->serieAtual(m_db->postoAtual()));
    }
    return r;
}
