/*
 * Turns customers and open invoices into JSON objects for the station network and back. Each
 * writer has a reader that uses the same key names, so a key renamed on one side alone would read
 * as its default on the other, with no error. The readers report nothing: they fill a fresh struct
 * field by field, and even an empty object gives a complete record.
 */
#include "clientes/ClienteJson.h"

#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"

#include <QVariant>

namespace {

// Tests the type first, so a number or null under the key gives an empty string, not a converted
// text.
QString texto(const QJsonObject &o, const char *chave)
{
    const QJsonValue v = o.value(QLatin1String(chave));
    return v.isString() ? v.toString() : QString();
}

// Anything but a JSON true or false gives def; a 1 or the string "true" does not count as true.
bool booleano(const QJsonObject &o, const char *chave, bool def)
{
    const QJsonValue v = o.value(QLatin1String(chave));
    return v.isBool() ? v.toBool() : def;
}

} // namespace

QJsonObject clienteParaJson(const Cliente &c)
{
    return QJsonObject{{QStringLiteral("id"), c.id},
                       {QStringLiteral("contribuinte"), c.contribuinte},
                       {QStringLiteral("nome"), c.nome},
                       {QStringLiteral("morada"), c.morada},
                       {QStringLiteral("cod_postal"), c.cod_postal},
                       {QStringLiteral("localidade"), c.localidade},
                       {QStringLiteral("telefone"), c.telefone},
                       {QStringLiteral("email"), c.email},
                       {QStringLiteral("limite_credito"), c.limite_credito},
                       {QStringLiteral("ativo"), c.ativo},
                       {QStringLiteral("sincronizado"), c.sincronizado},
                       {QStringLiteral("saldo"), c.saldo}};
}

Cliente clienteDeJson(const QJsonObject &o)
{
    Cliente c;
    c.id = o.value(QStringLiteral("id")).toInt();
    c.contribuinte = texto(o, "contribuinte");
    c.nome = texto(o, "nome");
    c.morada = texto(o, "morada");
    c.cod_postal = texto(o, "cod_postal");
    c.localidade = texto(o, "localidade");
    c.telefone = texto(o, "telefone");
    c.email = texto(o, "email");
    c.limite_credito = o.value(QStringLiteral("limite_credito")).toDouble();
    c.ativo = booleano(o, "ativo", true);
    c.sincronizado = booleano(o, "sincronizado", false);
    c.saldo = o.value(QStringLiteral("saldo")).toDouble();
    return c;
}

QJsonObject faturaPendenteParaJson(const FaturaPendente &f)
{
    // The id travels as a double, which holds whole numbers exactly up to 2^53.
    return QJsonObject{{QStringLiteral("doc_id"), double(f.doc_id)},
                       {QStringLiteral("ref"), f.ref},
                       {QStringLiteral("d_doc"), f.d_doc},
                       {QStringLiteral("d_venc"), f.d_venc},
                       {QStringLiteral("total"), f.total},
                       {QStringLiteral("pendente"), f.pendente}};
}

FaturaPendente faturaPendenteDeJson(const QJsonObject &o)
{
    FaturaPendente f;
    // Read through QVariant because toInt() would give 0 for an id beyond 32 bits; 3000000000
    // arrives intact this way.
    f.doc_id = o.value(QStringLiteral("doc_id")).toVariant().toLongLong();
    f.ref = texto(o, "ref");
    f.d_doc = texto(o, "d_doc");
    f.d_venc = texto(o, "d_venc");
    f.total = o.value(QStringLiteral("total")).toDouble();
    f.pendente = o.value(QStringLiteral("pendente")).toDouble();
    return f;
}
