/*
 * Carries the outcome of a credit note to JSON and back under the same eight keys, so a key
 * changed in one method must change in the other. A missing key reads as false, zero or an empty
 * text.
 */
#include "fiscal/ResultadoNotaCredito.h"

QJsonObject ResultadoNotaCredito::paraJson() const
{
    return QJsonObject{{QStringLiteral("ok"), ok},
                       {QStringLiteral("erro"), erro},
                       {QStringLiteral("nc_id"), nc_id},
                       {QStringLiteral("ref"), ref},
                       {QStringLiteral("ref_origem"), ref_origem},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("devolvido"), devolvido},
                       {QStringLiteral("abatido"), abatido}};
}

ResultadoNotaCredito ResultadoNotaCredito::deJson(const QJsonObject &o)
{
    ResultadoNotaCredito r;
    r.ok = o.value(QStringLiteral("ok")).toBool();
    r.erro = o.value(QStringLiteral("erro")).toString();
    // Goes through QVariant because QJsonValue::toInt holds only 32 bits and would give 0 for a
    // larger id.
    r.nc_id = o.value(QStringLiteral("nc_id")).toVariant().toLongLong();
    r.ref = o.value(QStringLiteral("ref")).toString();
    r.ref_origem = o.value(QStringLiteral("ref_origem")).toString();
    r.total = o.value(QStringLiteral("total")).toDouble();
    r.devolvido = o.value(QStringLiteral("devolvido")).toDouble();
    r.abatido = o.value(QStringLiteral("abatido")).toDouble();
    return r;
}
