/*
 * Converts a listed document to a JSON object and back, with its payment parts as a nested array.
 * Both directions spell out the same keys, so a field added to the struct must be added to each of
 * them or its value is lost on the way.
 */
#include "gestao/DocumentoGestao.h"

#include <QJsonArray>

QJsonObject DocumentoGestao::paraJson() const
{
    // The parts are built first because they go in as one array value. Their order is kept, and a
    // document without parts gives an empty array, not a missing key.
    QJsonArray partes;
    for (const ParteDocGestao &p : pagamentos)
        partes.append(QJsonObject{{QStringLiteral("metodo"), p.metodo}, {QStringLiteral("valor"), p.valor}});
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("doc_type"), doc_type},
                       {QStringLiteral("doc_serie"), doc_serie},
                       {QStringLiteral("numero"), numero},
                       {QStringLiteral("d_doc"), d_doc},
                       {QStringLiteral("h_doc"), h_doc},
                       {QStringLiteral("des_form_pag"), des_form_pag},
                       {QStringLiteral("nome_cf"), nome_cf},
                       {QStringLiteral("contribuinte"), contribuinte},
                       {QStringLiteral("nome_cliente"), nome_cliente},
                       {QStringLiteral("operador"), operador},
                       {QStringLiteral("tot_valor"), tot_valor},
                       {QStringLiteral("tot_iva"), tot_iva},
                       {QStringLiteral("tot_liquido"), tot_liquido},
                       {QStringLiteral("anulado"), anulado},
                       {QStringLiteral("nc_ref"), nc_ref},
                       {QStringLiteral("pagamentos"), partes}};
}

// Does not fail on incomplete input: a key that is missing or holds another JSON type gives zero,
// false or an empty string.
DocumentoGestao DocumentoGestao::deJson(const QJsonObject &o)
{
    DocumentoGestao d;
    d.id = o.value(QStringLiteral("id")).toInt();
    d.doc_type = o.value(QStringLiteral("doc_type")).toString();
    d.doc_serie = o.value(QStringLiteral("doc_serie")).toString();
    d.numero = o.value(QStringLiteral("numero")).toInt();
    d.d_doc = o.value(QStringLiteral("d_doc")).toString();
    d.h_doc = o.value(QStringLiteral("h_doc")).toString();
    d.des_form_pag = o.value(QStringLiteral("des_form_pag")).toString();
    d.nome_cf = o.value(QStringLiteral("nome_cf")).toString();
    d.contribuinte = o.value(QStringLiteral("contribuinte")).toString();
    d.nome_cliente = o.value(QStringLiteral("nome_cliente")).toString();
    d.operador = o.value(QStringLiteral("operador")).toString();
    d.tot_valor = o.value(QStringLiteral("tot_valor")).toDouble();
    d.tot_iva = o.value(QStringLiteral("tot_iva")).toDouble();
    d.tot_liquido = o.value(QStringLiteral("tot_liquido")).toDouble();
    d.anulado = o.value(QStringLiteral("anulado")).toBool();
    d.nc_ref = o.value(QStringLiteral("nc_ref")).toString();
    // A missing or non-array value reads as an empty array, which leaves pagamentos empty.
    const QJsonArray partes = o.value(QStringLiteral("pagamentos")).toArray();
    for (const QJsonValue &v : partes) {
        // An element that is not an object becomes an empty one and still adds a part, with code 0
        // and amount 0.
        const QJsonObject p = v.toObject();
        d.pagamentos.append({p.value(QStringLiteral("metodo")).toInt(), p.value(QStringLiteral("valor")).toDouble()});
    }
    return d;
}
