#pragma once

#include <QString>
#include <QVariant>

// Bind value of an optional text column: the trimmed text, or a NULL text when
// nothing is left after trimming.
QVariant textoOuNulo(const QString &texto);

// Reference of a stock or purchasing document: type code, station and number
// ("CP 1/7").
QString referenciaDocStock(const QString &tipo, int posto, int numero);
