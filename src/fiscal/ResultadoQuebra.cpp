/*
 * Writes the outcome of a waste record to JSON and reads it back, with its lines as a nested array
 * in their order. Both methods must use the same key names, since a key that is missing or
 * misspelt reads silently as a default. The station number is in neither, so it is 0 after a round
 * trip.
 */
#include "fiscal/ResultadoQuebra.h"

#include <QJsonArray>

QJsonObject ResultadoQuebra::paraJson() const
{
    QJsonArray ls;
    for (const LinhaQuebra &l : linhas)
        ls.append(QJsonObject{{QStringLiteral("designacao"), l.designacao},
                              {QStringLiteral("quantidade"), l.quantidade},
                              {QStringLiteral("custo_unit"), l.custo_unit},
                              {QStringLiteral("valor"), l.valor}});
    QJsonObject o{{QStringLiteral("ok"), ok},
                  {QStringLiteral("erro"), erro},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("numero"), numero},
                  {QStringLiteral("data"), data},
                  {QStringLiteral("hora"), hora},
                  {QStringLiteral("motivo"), motivo},
                  {QStringLiteral("valor_total"), valor_total},
                  {QStringLiteral("linhas"), ls}};
    // Leaving the key out means the same as false, because toBool on a missing value gives false.
    if (conta_alterada)
        o.insert(QStringLiteral("conta_alterada"), true);
    return o;
}

ResultadoQuebra ResultadoQuebra::deJson(const QJsonObject &o)
{
    ResultadoQuebra r;
    r.ok = o.value(QStringLiteral("ok")).toBool();
    r.erro = o.value(QStringLiteral("erro")).toString();
    // The variant keeps the 64 bits of the id, which toInt would not.
    r.id = o.value(QStringLiteral("id")).toVariant().toLongLong();
    r.numero = o.value(QStringLiteral("numero")).toInt();
    r.data = o.value(QStringLiteral("data")).toString();
    r.hora = o.value(QStringLiteral("hora")).toString();
    r.motivo = o.value(QStringLiteral("motivo")).toString();
    r.valor_total = o.value(QStringLiteral("valor_total")).toDouble();
    r.conta_alterada = o.value(QStringLiteral("conta_alterada")).toBool();
    // A missing key or a value that is no array gives an empty array, and so a record without
    // lines.
    const QJsonArray ls = o.value(QStringLiteral("linhas")).toArray();
    for (const QJsonValue &v : ls) {
        const QJsonObject l = v.toObject();
        // The arguments go by position, and the last three are all doubles: a swapped pair would
        // compile and mix up quantity, cost and value.
        r.linhas << LinhaQuebra{l.value(QStringLiteral("designacao")).toString(),
                                l.value(QStringLiteral("quantidade")).toDouble(),
                                l.value(QStringLiteral("custo_unit")).toDouble(),
                                l.value(QStringLiteral("valor")).toDouble()};
    }
    return r;
}
