/*
 * Carries order lines in three forms: a JSON array for the station network, JSON text for open
 * accounts, and variant maps for the invokables. The two JSON forms share one writer and one
 * reader, told apart by the comIsencao flag, while the maps have their own pair. The VAT exemption
 * fields survive only the network form; a line that passes through either of the others comes back
 * without them. The readers turn each entry into one line, even a malformed one, so the number and
 * order of lines are kept.
 */
#include "comanda/ItemComandaJson.h"

#include "db/JsonLeitura.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>


namespace {

// Writes the keys common to both JSON forms. Discounts, comments and exemption are left out when
// they hold nothing, so the reader has to supply their defaults.
QJsonObject linhaParaObjeto(const ItemComanda &it, bool comIsencao)
{
    QJsonObject o;
    o.insert(QStringLiteral("artigo_id"), it.artigo_id);
    o.insert(QStringLiteral("codigo"), it.codigo);
    o.insert(QStringLiteral("designacao"), it.designacao);
    o.insert(QStringLiteral("preco_unit"), it.preco_unit);
    o.insert(QStringLiteral("iva"), it.iva);
    o.insert(QStringLiteral("quantidade"), it.quantidade);
    // Left out when 0; any other value travels, so that one the serving
    // station refuses is not dropped on the way.
    if (it.desconto_pct != 0.0)
        o.insert(QStringLiteral("desconto_pct"), it.desconto_pct);
    if (it.desconto_val != 0.0)
        o.insert(QStringLiteral("desconto_val"), it.desconto_val);
    if (comIsencao && !it.iva_isencao.isEmpty()) {
        o.insert(QStringLiteral("iva_isencao"), it.iva_isencao);
        o.insert(QStringLiteral("iva_isencao_mencao"), it.iva_isencao_mencao);
    }
    if (!it.comentarios.isEmpty())
        o.insert(QStringLiteral("comentarios"), QJsonArray::fromStringList(it.comentarios));
    return o;
}

// Counterpart of linhaParaObjeto; comIsencao should match the flag used when writing, or the
// exemption is lost.
ItemComanda linhaDeObjeto(const QJsonObject &o, bool comIsencao)
{
    ItemComanda it;
    it.artigo_id = jsonInteiro(o, QStringLiteral("artigo_id"));
    it.codigo = jsonTexto(o, QStringLiteral("codigo"));
    it.designacao = jsonTexto(o, QStringLiteral("designacao"));
    it.preco_unit = jsonDuplo(o, QStringLiteral("preco_unit"), 0.0);
    // The fallbacks 23 and 1 repeat the initial values in ItemComanda; change them together, here
    // and in itemDeMapa.
    it.iva = jsonDuplo(o, QStringLiteral("iva"), 23.0);
    it.quantidade = jsonDuplo(o, QStringLiteral("quantidade"), 1.0);
    it.desconto_pct = jsonDuplo(o, QStringLiteral("desconto_pct"), 0.0);
    it.desconto_val = jsonDuplo(o, QStringLiteral("desconto_val"), 0.0);
    const QJsonValue com = o.value(QStringLiteral("comentarios"));
    if (com.isArray()) {
        const QJsonArray a = com.toArray();
        // An entry that is not a string becomes an empty comment instead of being skipped, so the
        // others keep their positions.
        for (const QJsonValue &c : a)
            it.comentarios << (c.isString() ? c.toString() : QString());
    }
    if (comIsencao) {
        it.iva_isencao = jsonTexto(o, QStringLiteral("iva_isencao"));
        it.iva_isencao_mencao = jsonTexto(o, QStringLiteral("iva_isencao_mencao"));
    }
    return it;
}

QList<ItemComanda> linhasDeArray(const QJsonArray &arr, bool comIsencao)
{
    QList<ItemComanda> r;
    r.reserve(arr.size());
    // A value that is not an object is read as an empty one and still yields a line.
    for (const QJsonValue &v : arr)
        r << linhaDeObjeto(v.toObject(), comIsencao);
    return r;
}

} // namespace

QJsonArray itensParaJson(const QList<ItemComanda> &itens)
{
    QJsonArray arr;
    for (const ItemComanda &it : itens)
        arr.append(linhaParaObjeto(it, true));
    return arr;
}

QList<ItemComanda> itensDeJson(const QJsonArray &arr)
{
    return linhasDeArray(arr, true);
}

QString itensContaParaTexto(const QList<ItemComanda> &itens)
{
    QJsonArray arr;
    for (const ItemComanda &it : itens)
        arr.append(linhaParaObjeto(it, false));
    return QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
}

QList<ItemComanda> itensContaDeTexto(const QString &texto)
{
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8());
    // Text that does not parse gives a null document, which is not an array either, so broken and
    // empty texts both end here.
    if (!doc.isArray())
        return {};
    return linhasDeArray(doc.array(), false);
}

// Unlike the JSON writer, this puts in zero discounts and empty comments too, so a reader of the
// map need not test for the keys.
QVariantMap itemParaMapa(const ItemComanda &it)
{
    QVariantMap m;
    m.insert(QStringLiteral("artigo_id"), it.artigo_id);
    m.insert(QStringLiteral("codigo"), it.codigo);
    m.insert(QStringLiteral("designacao"), it.designacao);
    m.insert(QStringLiteral("preco_unit"), it.preco_unit);
    m.insert(QStringLiteral("iva"), it.iva);
    m.insert(QStringLiteral("quantidade"), it.quantidade);
    m.insert(QStringLiteral("desconto_pct"), it.desconto_pct);
    m.insert(QStringLiteral("desconto_val"), it.desconto_val);
    m.insert(QStringLiteral("comentarios"), it.comentarios);
    return m;
}

// Accepts partial maps: an absent key gives 0 or an empty text or list, apart from the VAT rate
// and the quantity.
ItemComanda itemDeMapa(const QVariantMap &m)
{
    ItemComanda it;
    it.artigo_id = m.value(QStringLiteral("artigo_id")).toInt();
    it.codigo = m.value(QStringLiteral("codigo")).toString();
    it.designacao = m.value(QStringLiteral("designacao")).toString();
    it.preco_unit = m.value(QStringLiteral("preco_unit")).toDouble();
    // An absent key would convert to 0, making a zero-rated line, so presence is tested first. A
    // rate of 0 that is really there is kept.
    it.iva = m.contains(QStringLiteral("iva")) ? m.value(QStringLiteral("iva")).toDouble() : 23.0;
    // Same test for the quantity: absent means 1, while an explicit 0 stays 0.
    it.quantidade = m.contains(QStringLiteral("quantidade"))
        ? m.value(QStringLiteral("quantidade")).toDouble() : 1.0;
    it.desconto_pct = m.value(QStringLiteral("desconto_pct")).toDouble();
    it.desconto_val = m.value(QStringLiteral("desconto_val")).toDouble();
    it.comentarios = m.value(QStringLiteral("comentarios")).toStringList();
    return it;
}

QVariantList itensParaMapas(const QList<ItemComanda> &itens)
{
    QVariantList r;
    r.reserve(itens.size());
    for (const ItemComanda &it : itens)
        r << itemParaMapa(it);
    return r;
}

QList<ItemComanda> itensDeMapas(const QVariantList &lista)
{
    QList<ItemComanda> r;
    r.reserve(lista.size());
    // An element that is not a map converts to an empty one and gives a line with default values.
    for (const QVariant &v : lista)
        r << itemDeMapa(v.toMap());
    return r;
}
