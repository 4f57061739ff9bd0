/*
 * Turns optional text into bind values and builds document references, filling all the markers in
 * one pass.
 */
#include "db/DbTexto.h"

QVariant textoOuNulo(const QString &texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

QString referenciaDocStock(const QString &tipo, int posto, int numero)
{
    return QStringLiteral("%1 %2/%3").arg(tipo, QString::number(posto), QString::number(numero));
}
