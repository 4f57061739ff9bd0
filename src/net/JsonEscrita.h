#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>

// Compact JSON text appended straight to a byte array, for the station
// network's hot paths: the same bytes that QJsonDocument's compact form
// writes for the same value (texts escaped alike, whole numbers up to 2^53 as
// integers, other numbers in their shortest form, non-finite ones as null),
// without building a document first. Object keys are written in the order
// the caller gives; callers give them sorted, as QJsonObject keeps them.
namespace JsonEscrita {

void texto(QByteArray &b, QStringView s);
void numero(QByteArray &b, double v);
inline void inteiro(QByteArray &b, qint64 v) { b += QByteArray::number(v); }
inline void booleano(QByteArray &b, bool v) { b += v ? "true" : "false"; }
// Any value; objects and arrays through QJsonDocument.
void valor(QByteArray &b, const QJsonValue &v);
// '"chave":' after a ',' unless it is the object's first key.
void chave(QByteArray &b, const char *chave, bool primeira = false);

} // namespace JsonEscrita
