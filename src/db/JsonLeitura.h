#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Lenient readers of JSON from outside (the station network, stored order
// lines): a missing key or another JSON type gives the fallback.
int jsonInteiro(const QJsonObject &o, const QString &chave, int def = 0);
double jsonDuplo(const QJsonObject &o, const QString &chave, double def = 0.0);
bool jsonBooleano(const QJsonObject &o, const QString &chave, bool def = false);
QString jsonTexto(const QJsonObject &o, const QString &chave);
QJsonObject jsonObjeto(const QJsonObject &o, const QString &chave);
// A whole number inside the int range; anything else is def.
int jsonValorInteiro(const QJsonValue &v, int def = 0);
// A number that a writer checks: a missing key gives def; a value that is
// there but is no number (a NaN or an infinity travels as null) gives NaN, so
// that the writer refuses it by name instead of working on the fallback.
double jsonNumeroVerificado(const QJsonObject &o, const QString &chave, double def = 0.0);
