/*
 * Each reader checks the JSON type before converting, so a text "5" is not taken as the number 5
 * and the caller gets its fallback.
 */
#include "db/JsonLeitura.h"

#include <cmath>
#include <limits>

int jsonValorInteiro(const QJsonValue &v, int def)
{
    if (!v.isDouble())
        return def;
    const double d = v.toDouble();
    // The range is checked while the value is still a double, since converting one that does not
    // fit an int is undefined. 3.0 gives 3; 3.5 and 2147483648 give def.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(d);
}

int jsonInteiro(const QJsonObject &o, const QString &chave, int def)
{
    return jsonValorInteiro(o.value(chave), def);
}

double jsonDuplo(const QJsonObject &o, const QString &chave, double def)
{
    const QJsonValue v = o.value(chave);
    return v.isDouble() ? v.toDouble() : def;
}

double jsonNumeroVerificado(const QJsonObject &o, const QString &chave, double def)
{
    const QJsonValue v = o.value(chave);
    // Only a missing key is undefined; a null that is present goes on and becomes NaN.
    if (v.isUndefined())
        return def;
    return v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

bool jsonBooleano(const QJsonObject &o, const QString &chave, bool def)
{
    const QJsonValue v = o.value(chave);
    return v.isBool() ? v.toBool() : def;
}

QString jsonTexto(const QJsonObject &o, const QString &chave)
{
    const QJsonValue v = o.value(chave);
    return v.isString() ? v.toString() : QString();
}

QJsonObject jsonObjeto(const QJsonObject &o, const QString &chave)
{
    const QJsonValue v = o.value(chave);
    return v.isObject() ? v.toObject() : QJsonObject();
}
