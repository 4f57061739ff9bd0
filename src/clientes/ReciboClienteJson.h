#pragma once

#include <QJsonObject>

struct ResultadoRecibo;

// Station-network form of a receipt result; every key always written, a
// missing or mistyped key reads as empty or 0.
QJsonObject resultadoReciboParaJson(const ResultadoRecibo &r);
ResultadoRecibo resultadoReciboDeJson(const QJsonObject &o);
