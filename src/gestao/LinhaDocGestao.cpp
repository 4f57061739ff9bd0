/*
 * Converts a document line to a JSON object and back, using the same keys both ways.
 */
#include "gestao/LinhaDocGestao.h"

QJsonObject LinhaDocGestao::paraJson() const
{
    return QJsonObject{{QStringLiteral("designacao"), designacao},
                       {QStringLiteral("quantidade"), quantidade},
                       {QStringLiteral("preco_unit"), preco_unit},
                       {QStringLiteral("iva"), iva},
                       {QStringLiteral("valor"), valor}};
}

// A missing key, or one of another JSON type, gives an empty designation or a zero number instead
// of an error.
LinhaDocGestao LinhaDocGestao::deJson(const QJsonObject &o)
{
    LinhaDocGestao l;
    l.designacao = o.value(QStringLiteral("designacao")).toString();
    l.quantidade = o.value(QStringLiteral("quantidade")).toDouble();
    l.preco_unit = o.value(QStringLiteral("preco_unit")).toDouble();
    l.iva = o.value(QStringLiteral("iva")).toDouble();
    l.valor = o.value(QStringLiteral("valor")).toDouble();
    return l;
}
