#pragma once

#include <QJsonObject>

struct Cliente;
struct FaturaPendente;

// Station-network forms of a customer and of an open invoice; every key
// always written, a missing or mistyped key reads as its default.
QJsonObject clienteParaJson(const Cliente &c);
Cliente clienteDeJson(const QJsonObject &o);
QJsonObject faturaPendenteParaJson(const FaturaPendente &f);
FaturaPendente faturaPendenteDeJson(const QJsonObject &o);
