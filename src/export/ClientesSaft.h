#pragma once

#include <QString>

class FonteSaft;
class QXmlStreamWriter;
class SaidaSaft;
struct EstadoSaft;

// The customers of the master files: the final consumer "CF", or a customer
// by the tax number a document carries, with the data of the shop's customer
// file where it has some.

// A customer's id in the file: its NIF without spaces; empty for the final
// consumer.
QString idCliente(const QString &nif);
// The id a document with these buyer fields cites; the customer is
// registered the first time.
QString saftRegistarCliente(EstadoSaft &e, const QString &nif, const QString &nome, const QString &morada,
                            const QString &cp, const QString &localidade);
// Reads the shop's customer file, keyed by the digits of the tax number; a
// file that cannot be read gives none.
void lerFichasClientes(const FonteSaft &fonte, EstadoSaft &e);
// The Customer elements, in the order of registration; flushes as it goes.
void escreverClientes(QXmlStreamWriter &w, SaidaSaft &s, const EstadoSaft &e);
