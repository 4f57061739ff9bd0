/*
 * Carries a sale's result across as a variant map or as JSON. The map is the base form: JSON is
 * made from it and read back through it, so keys and defaults are settled in one place. Payments
 * travel as nested maps, converted by the two helpers. A field needs both its insert in paraMapa
 * and its read in deMapa, or it is lost on the way without an error.
 */
#include "fiscal/ResultadoVenda.h"

#include <QVariantList>

namespace {
QVariantMap parcelaParaMapa(const Parcela &p)
{
    return QVariantMap{{QStringLiteral("metodo"), p.metodo},
                       {QStringLiteral("valor"), p.valor},
                       {QStringLiteral("recebido"), p.recebido}};
}

Parcela parcelaDeMapa(const QVariantMap &m)
{
    Parcela p;
    p.metodo = m.value(QStringLiteral("metodo")).toString();
    p.valor = m.value(QStringLiteral("valor")).toDouble();
    p.recebido = m.contains(QStringLiteral("recebido")) ? m.value(QStringLiteral("recebido")).toDouble() : p.valor;
    return p;
}
} // namespace

QVariantMap ResultadoVenda::paraMapa() const
{
    // Plain maps in a list, because the JSON conversion turns these into objects in an array and
    // knows nothing of Parcela.
    QVariantList pags;
    for (const Parcela &p : pagamentos)
        pags.append(parcelaParaMapa(p));
    QVariantMap m;
    m.insert(QStringLiteral("ok"), ok);
    m.insert(QStringLiteral("erro"), erro);
    m.insert(QStringLiteral("doc_id"), doc_id);
    m.insert(QStringLiteral("doc_type"), doc_type);
    m.insert(QStringLiteral("doc_serie"), doc_serie);
    m.insert(QStringLiteral("numero"), numero);
    m.insert(QStringLiteral("atcud"), atcud);
    m.insert(QStringLiteral("key_chrs"), key_chrs);
    m.insert(QStringLiteral("nr_cert"), nr_cert);
    m.insert(QStringLiteral("total"), total);
    m.insert(QStringLiteral("troco"), troco);
    // The two flags are written only when true; deMapa reads a missing one as false, so nothing is
    // lost.
    if (sem_troco)
        m.insert(QStringLiteral("sem_troco"), true);
    if (conta_alterada)
        m.insert(QStringLiteral("conta_alterada"), true);
    m.insert(QStringLiteral("emit_nif"), emit_nif);
    m.insert(QStringLiteral("adq_nif"), adq_nif);
    m.insert(QStringLiteral("adq_nome"), adq_nome);
    m.insert(QStringLiteral("adq_morada"), adq_morada);
    m.insert(QStringLiteral("adq_cp"), adq_cp);
    m.insert(QStringLiteral("adq_localidade"), adq_localidade);
    m.insert(QStringLiteral("refs_cm"), refs_cm);
    m.insert(QStringLiteral("segunda_via"), segunda_via);
    m.insert(QStringLiteral("n_via"), n_via);
    m.insert(QStringLiteral("d_doc"), d_doc);
    m.insert(QStringLiteral("h_doc"), h_doc);
    m.insert(QStringLiteral("d_venc"), d_venc);
    m.insert(QStringLiteral("pagamentos"), pags);
    m.insert(QStringLiteral("ref_origem"), ref_origem);
    m.insert(QStringLiteral("motivo_nc"), motivo_nc);
    m.insert(QStringLiteral("gt_global"), gt_global);
    return m;
}

ResultadoVenda ResultadoVenda::deMapa(const QVariantMap &m)
{
    ResultadoVenda r;
    // A value that is missing or cannot be converted raises no error: it becomes false, zero or an
    // empty text. Callers should look at ok before relying on the other fields.
    r.ok = m.value(QStringLiteral("ok"), false).toBool();
    r.erro = m.value(QStringLiteral("erro")).toString();
    r.doc_id = m.value(QStringLiteral("doc_id")).toLongLong();
    r.doc_type = m.value(QStringLiteral("doc_type")).toString();
    r.doc_serie = m.value(QStringLiteral("doc_serie")).toString();
    r.numero = m.value(QStringLiteral("numero")).toInt();
    r.atcud = m.value(QStringLiteral("atcud")).toString();
    r.key_chrs = m.value(QStringLiteral("key_chrs")).toString();
    r.nr_cert = m.value(QStringLiteral("nr_cert")).toInt();
    r.total = m.value(QStringLiteral("total")).toDouble();
    r.troco = m.value(QStringLiteral("troco")).toDouble();
    r.sem_troco = m.value(QStringLiteral("sem_troco"), false).toBool();
    r.conta_alterada = m.value(QStringLiteral("conta_alterada"), false).toBool();
    r.emit_nif = m.value(QStringLiteral("emit_nif")).toString();
    r.adq_nif = m.value(QStringLiteral("adq_nif")).toString();
    r.adq_nome = m.value(QStringLiteral("adq_nome")).toString();
    r.adq_morada = m.value(QStringLiteral("adq_morada")).toString();
    r.adq_cp = m.value(QStringLiteral("adq_cp")).toString();
    r.adq_localidade = m.value(QStringLiteral("adq_localidade")).toString();
    // After JSON this is a list of variants and no longer a QStringList; toStringList converts it
    // back.
    r.refs_cm = m.value(QStringLiteral("refs_cm")).toStringList();
    r.segunda_via = m.value(QStringLiteral("segunda_via"), false).toBool();
    r.n_via = m.value(QStringLiteral("n_via")).toInt();
    r.d_doc = m.value(QStringLiteral("d_doc")).toString();
    r.h_doc = m.value(QStringLiteral("h_doc")).toString();
    r.d_venc = m.value(QStringLiteral("d_venc")).toString();
    const QVariantList pags = m.value(QStringLiteral("pagamentos")).toList();
    // The order of the payments is kept. An entry that is no map reads as an empty one and still
    // adds a payment, with no method and zero amounts.
    for (const QVariant &v : pags)
        r.pagamentos.append(parcelaDeMapa(v.toMap()));
    r.ref_origem = m.value(QStringLiteral("ref_origem")).toString();
    r.motivo_nc = m.value(QStringLiteral("motivo_nc")).toString();
    r.gt_global = m.value(QStringLiteral("gt_global")).toString();
    return r;
}

QJsonObject ResultadoVenda::paraJson() const
{
    return QJsonObject::fromVariantMap(paraMapa());
}

ResultadoVenda ResultadoVenda::deJson(const QJsonObject &o)
{
    // Numbers may come back from JSON in another numeric type than they left in; the conversions
    // in deMapa even that out.
    return deMapa(o.toVariantMap());
}
