/*
 * Converts a receipt result to a JSON object and back, so that it can pass between stations. Both
 * directions spell out the same keys, so a field added to ResultadoRecibo has to be added to the
 * writer and the reader alike. Reading does not fail: bad input ends up as default values, and the
 * caller judges the result by its ok field.
 */
#include "clientes/ReciboClienteJson.h"

#include "clientes/ReciboCliente.h"

#include <QJsonArray>
#include <QVariant>

namespace {

// The type is checked first, so a number or null under the key gives an empty text.
QString texto(const QJsonObject &o, const char *chave)
{
    const QJsonValue v = o.value(QLatin1String(chave));
    return v.isString() ? v.toString() : QString();
}

// A missing key or a value that is not a number gives 0.
double numero(const QJsonObject &o, const char *chave)
{
    return o.value(QLatin1String(chave)).toDouble();
}

} // namespace

QJsonObject resultadoReciboParaJson(const ResultadoRecibo &r)
{
    QJsonArray linhas;
    for (const LinhaRecibo &l : r.linhas)
        linhas.append(QJsonObject{{QStringLiteral("ref"), l.ref}, {QStringLiteral("valor"), l.valor}});
    QJsonArray detalhe;
    for (const DetalheRecibo &d : r.detalhe)
        detalhe.append(QJsonObject{{QStringLiteral("ref"), d.ref},
                                   {QStringLiteral("data"), d.data},
                                   {QStringLiteral("total"), d.total},
                                   {QStringLiteral("pago"), d.pago},
                                   {QStringLiteral("pendente"), d.pendente}});
    // JSON numbers are doubles here, so the id is exact only up to 2^53.
    return QJsonObject{{QStringLiteral("ok"), r.ok},
                       {QStringLiteral("erro"), r.erro},
                       {QStringLiteral("id"), double(r.id)},
                       {QStringLiteral("doc_type"), r.doc_type},
                       {QStringLiteral("doc_serie"), r.doc_serie},
                       {QStringLiteral("numero"), r.numero},
                       {QStringLiteral("atcud"), r.atcud},
                       {QStringLiteral("d_doc"), r.d_doc},
                       {QStringLiteral("h_doc"), r.h_doc},
                       {QStringLiteral("nome_cf"), r.nome_cf},
                       {QStringLiteral("contribuinte"), r.contribuinte},
                       {QStringLiteral("metodo"), r.metodo},
                       {QStringLiteral("valor"), r.valor},
                       {QStringLiteral("recebido"), r.recebido},
                       {QStringLiteral("troco"), r.troco},
                       {QStringLiteral("saldo_depois"), r.saldo_depois},
                       {QStringLiteral("linhas"), linhas},
                       {QStringLiteral("detalhe"), detalhe}};
}

ResultadoRecibo resultadoReciboDeJson(const QJsonObject &o)
{
    ResultadoRecibo r;
    // A missing ok reads as false, so an empty or foreign object counts as a failed receipt.
    r.ok = o.value(QStringLiteral("ok")).toBool();
    r.erro = texto(o, "erro");
    // Goes through QVariant to get 64 bits; toInt would give 0 for an id beyond the int range.
    r.id = o.value(QStringLiteral("id")).toVariant().toLongLong();
    r.doc_type = texto(o, "doc_type");
    r.doc_serie = texto(o, "doc_serie");
    r.numero = o.value(QStringLiteral("numero")).toInt();
    r.atcud = texto(o, "atcud");
    r.d_doc = texto(o, "d_doc");
    r.h_doc = texto(o, "h_doc");
    r.nome_cf = texto(o, "nome_cf");
    r.contribuinte = texto(o, "contribuinte");
    r.metodo = texto(o, "metodo");
    r.valor = numero(o, "valor");
    r.recebido = numero(o, "recebido");
    r.troco = numero(o, "troco");
    r.saldo_depois = numero(o, "saldo_depois");
    // A missing key gives an empty array and thus no lines. An entry that is not an object is
    // still appended, with an empty reference and 0.
    for (const QJsonValue &v : o.value(QStringLiteral("linhas")).toArray()) {
        const QJsonObject l = v.toObject();
        r.linhas.append({texto(l, "ref"), numero(l, "valor")});
    }
    for (const QJsonValue &v : o.value(QStringLiteral("detalhe")).toArray()) {
        const QJsonObject d = v.toObject();
        // The braces call the constructor by position; the last three are all doubles, so swapping
        // two of them would compile and mix up the figures.
        r.detalhe.append({texto(d, "ref"), texto(d, "data"), numero(d, "total"), numero(d, "pago"), numero(d, "pendente")});
    }
    return r;
}
