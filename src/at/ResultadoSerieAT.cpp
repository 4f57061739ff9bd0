/*
 * Flattens a series result into a map, turning each series into a nested map in the same order;
 * "series" is present even when the list is empty.
 */
#include "at/ResultadoSerieAT.h"

#include <QVariantList>

QVariantMap resultadoSerieParaMapa(const ResultadoSerieAT &r)
{
    QVariantList series;
    for (const InfoSerie &s : r.series)
        series.append(infoSerieParaMapa(s));
    return {
        {QStringLiteral("ok"), r.ok},
        {QStringLiteral("codValidacao"), r.codValidacao},
        {QStringLiteral("erro"), r.erro},
        {QStringLiteral("codResultOper"), r.codResultOper},
        {QStringLiteral("msgResultOper"), r.msgResultOper},
        {QStringLiteral("series"), series},
    };
}
