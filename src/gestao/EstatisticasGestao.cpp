/*
 * Converts the dashboard figures to JSON and back, and to a variant map by way of the JSON form.
 * The keys are written out in both directions and must stay the same in the two.
 */
#include "gestao/EstatisticasGestao.h"

#include <QJsonArray>

// Built from paraJson so that map and JSON cannot drift apart in their keys; por_metodo becomes a
// list of maps.
QVariantMap EstatisticasGestao::paraMapa() const
{
    return paraJson().toVariantMap();
}

QJsonObject EstatisticasGestao::paraJson() const
{
    // Entries go out in the order of por_metodo, which carries the sorting by total; nothing sorts
    // them again on reading.
    QJsonArray metodos;
    for (const EstatisticaMetodo &m : por_metodo)
        metodos.append(QJsonObject{{QStringLiteral("metodo"), m.metodo},
                                   {QStringLiteral("n"), m.n},
                                   {QStringLiteral("total"), m.total}});
    return QJsonObject{{QStringLiteral("vendas_hoje"), vendas_hoje},
                       {QStringLiteral("vendas_ontem"), vendas_ontem},
                       {QStringLiteral("vendas_mes"), vendas_mes},
                       {QStringLiteral("docs_hoje"), docs_hoje},
                       {QStringLiteral("mesas_abertas"), mesas_abertas},
                       {QStringLiteral("artigos_ativos"), artigos_ativos},
                       {QStringLiteral("por_metodo"), metodos}};
}

EstatisticasGestao EstatisticasGestao::deJson(const QJsonObject &o)
{
    EstatisticasGestao e;
    e.vendas_hoje = o.value(QStringLiteral("vendas_hoje")).toDouble();
    e.vendas_ontem = o.value(QStringLiteral("vendas_ontem")).toDouble();
    e.vendas_mes = o.value(QStringLiteral("vendas_mes")).toDouble();
    e.docs_hoje = o.value(QStringLiteral("docs_hoje")).toInt();
    e.mesas_abertas = o.value(QStringLiteral("mesas_abertas")).toInt();
    e.artigos_ativos = o.value(QStringLiteral("artigos_ativos")).toInt();
    const QJsonArray metodos = o.value(QStringLiteral("por_metodo")).toArray();
    for (const QJsonValue &v : metodos) {
        // An element that is not an object adds an entry with an empty label and zero figures.
        const QJsonObject m = v.toObject();
        e.por_metodo << EstatisticaMetodo{m.value(QStringLiteral("metodo")).toString(),
                                          m.value(QStringLiteral("n")).toInt(),
                                          m.value(QStringLiteral("total")).toDouble()};
    }
    return e;
}
