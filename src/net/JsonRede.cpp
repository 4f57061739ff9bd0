/*
 * Converts tables, articles, open accounts and the cash state to and from QJsonObject, and writes
 * order lines straight to JSON text. Each reader starts from a default-constructed record and
 * fills it key by key, through helpers that tolerate absent keys. The key literals are the
 * contract between the two directions: a key renamed in one function alone makes the reader fall
 * back to a default without any error. Open accounts carry their order lines as a nested array,
 * while itensParaTextoJson serves callers that append those lines to a larger text.
 */
#include "net/JsonRede.h"

#include "caixa/EstadoCaixa.h"
#include "comanda/ItemComandaJson.h"
#include "net/JsonEscrita.h"
#include "net/LinhasRede.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"

#include <QJsonArray>
#include <utility>

// The order of the entries here doesn't matter, since QJsonObject keeps its keys sorted. A field
// added here must also be read in mesaDeJson, or it is lost on the way.
QJsonObject mesaParaJson(const Mesa &m)
{
    return {{QStringLiteral("id"), m.id},
            {QStringLiteral("nome"), m.nome},
            {QStringLiteral("lugares"), m.lugares},
            {QStringLiteral("zona_id"), m.zona_id},
            {QStringLiteral("zona_nome"), m.zona_nome},
            {QStringLiteral("n_contas"), m.n_contas},
            {QStringLiteral("total_aberto"), m.total_aberto},
            {QStringLiteral("multi_conta"), m.multi_conta},
            {QStringLiteral("ultimo_operador"), m.ultimo_operador},
            {QStringLiteral("ultima_atividade"), m.ultima_atividade},
            {QStringLiteral("zona_cobra_sdr"), m.zona_cobra_sdr},
            {QStringLiteral("zona_takeaway"), m.zona_takeaway}};
}

Mesa mesaDeJson(const QJsonObject &o)
{
    // The record's own defaults stand until each key is read, so an empty object still gives a
    // usable Mesa.
    Mesa m;
    m.id = jsonInteiro(o, QStringLiteral("id"));
    m.nome = jsonTexto(o, QStringLiteral("nome"));
    m.lugares = jsonInteiro(o, QStringLiteral("lugares"));
    m.zona_id = jsonInteiro(o, QStringLiteral("zona_id"));
    m.zona_nome = jsonTexto(o, QStringLiteral("zona_nome"));
    m.n_contas = jsonInteiro(o, QStringLiteral("n_contas"));
    m.total_aberto = jsonDuplo(o, QStringLiteral("total_aberto"));
    m.multi_conta = jsonBooleano(o, QStringLiteral("multi_conta"));
    m.ultimo_operador = jsonTexto(o, QStringLiteral("ultimo_operador"));
    m.ultima_atividade = jsonTexto(o, QStringLiteral("ultima_atividade"));
    m.zona_cobra_sdr = jsonBooleano(o, QStringLiteral("zona_cobra_sdr"));
    m.zona_takeaway = jsonBooleano(o, QStringLiteral("zona_takeaway"));
    return m;
}

QJsonObject artigoParaJson(const Artigo &a)
{
    return {{QStringLiteral("id"), a.id},
            {QStringLiteral("codigo"), a.codigo},
            {QStringLiteral("designacao"), a.designacao},
            {QStringLiteral("preco"), a.preco},
            {QStringLiteral("iva"), a.iva},
            {QStringLiteral("familia_id"), a.familia_id},
            {QStringLiteral("familia_nome"), a.familia_nome},
            {QStringLiteral("cor_hex"), a.cor_hex},
            {QStringLiteral("img"), a.img},
            {QStringLiteral("ativo"), a.ativo},
            {QStringLiteral("flg_venda"), a.flg_venda},
            {QStringLiteral("unidade"), a.unidade},
            {QStringLiteral("iva_codigo"), a.iva_codigo},
            {QStringLiteral("taxa_sdr"), a.taxa_sdr},
            {QStringLiteral("sdr_unidades"), a.sdr_unidades},
            {QStringLiteral("iva_takeaway_codigo"), a.iva_takeaway_codigo}};
}

Artigo artigoDeJson(const QJsonObject &o)
{
    Artigo a;
    a.id = jsonInteiro(o, QStringLiteral("id"));
    a.codigo = jsonTexto(o, QStringLiteral("codigo"));
    a.designacao = jsonTexto(o, QStringLiteral("designacao"));
    a.preco = jsonDuplo(o, QStringLiteral("preco"));
    a.iva = jsonDuplo(o, QStringLiteral("iva"));
    a.familia_id = jsonInteiro(o, QStringLiteral("familia_id"));
    a.familia_nome = jsonTexto(o, QStringLiteral("familia_nome"));
    a.cor_hex = jsonTexto(o, QStringLiteral("cor_hex"));
    a.img = jsonTexto(o, QStringLiteral("img"));
    // An article sent without these two flags counts as active and for sale; with the usual false
    // it would be taken as neither.
    a.ativo = jsonBooleano(o, QStringLiteral("ativo"), true);
    a.flg_venda = jsonBooleano(o, QStringLiteral("flg_venda"), true);
    // Assigned only when a string really came, so that an absent key keeps the default unit set by
    // Artigo instead of replacing it with an empty text. The same holds for iva_codigo below.
    if (o.value(QStringLiteral("unidade")).isString())
        a.unidade = jsonTexto(o, QStringLiteral("unidade"));
    if (o.value(QStringLiteral("iva_codigo")).isString())
        a.iva_codigo = jsonTexto(o, QStringLiteral("iva_codigo"));
    a.taxa_sdr = jsonBooleano(o, QStringLiteral("taxa_sdr"));
    // The unit count is never below 1: a missing key, 0 or -3 all give 1, while 2 and above are
    // kept as sent.
    const int sdr = jsonInteiro(o, QStringLiteral("sdr_unidades"), 1);
    a.sdr_unidades = sdr < 2 ? 1 : sdr;
    a.iva_takeaway_codigo = jsonTexto(o, QStringLiteral("iva_takeaway_codigo"));
    return a;
}

// The lines go through itensParaJson, so they take the same form that itensParaTextoJson writes as
// text.
QJsonObject contaAbertaParaJson(const ContaAberta &c)
{
    return {{QStringLiteral("id"), c.id},
            {QStringLiteral("mesa_id"), c.mesa_id},
            {QStringLiteral("label"), c.label},
            {QStringLiteral("total"), c.total},
            {QStringLiteral("itens"), itensParaJson(c.itens)},
            {QStringLiteral("versao"), c.versao}};
}

ContaAberta contaAbertaDeJson(const QJsonObject &o)
{
    ContaAberta c;
    c.id = jsonInteiro(o, QStringLiteral("id"));
    c.mesa_id = jsonInteiro(o, QStringLiteral("mesa_id"));
    c.label = jsonTexto(o, QStringLiteral("label"));
    c.total = jsonDuplo(o, QStringLiteral("total"));
    // A missing key, or one that is not an array, becomes an empty array here and so an account
    // without lines. The total is read from its own key and not summed from the lines.
    c.itens = itensDeJson(o.value(QStringLiteral("itens")).toArray());
    c.versao = jsonInteiro(o, QStringLiteral("versao"));
    return c;
}

QJsonObject estadoCaixaParaJson(const EstadoCaixa &e)
{
    return {{QStringLiteral("aberta"), e.aberta},
            {QStringLiteral("sessao_id"), e.sessao_id},
            {QStringLiteral("data_abertura"), e.data_abertura},
            {QStringLiteral("operador"), e.operador},
            {QStringLiteral("saldo_inicial"), e.saldo_inicial},
            {QStringLiteral("saldo"), e.saldo}};
}

// With no keys at all the result is a default cash state, which the caller can't tell from one
// that was sent with those same values.
EstadoCaixa estadoCaixaDeJson(const QJsonObject &o)
{
    EstadoCaixa e;
    e.aberta = jsonBooleano(o, QStringLiteral("aberta"));
    e.sessao_id = jsonInteiro(o, QStringLiteral("sessao_id"));
    e.data_abertura = jsonTexto(o, QStringLiteral("data_abertura"));
    e.operador = jsonTexto(o, QStringLiteral("operador"));
    e.saldo_inicial = jsonDuplo(o, QStringLiteral("saldo_inicial"));
    e.saldo = jsonDuplo(o, QStringLiteral("saldo"));
    return e;
}

// Must stay in step with itensParaJson: a key added there needs its place here too, at its sorted
// position and under the same condition for leaving it out. An empty list gives "[]". A line with
// article 7 and code "A" and no comments begins {"artigo_id":7,"codigo":"A","designacao": and goes
// on from there.
void itensParaTextoJson(QByteArray &b, const QList<ItemComanda> &itens)
{
    using namespace JsonEscrita;
    // Keys in QJsonObject's (sorted) order.
    b += '[';
    for (qsizetype i = 0; i < itens.size(); ++i) {
        const ItemComanda &it = itens.at(i);
        if (i > 0)
            b += ',';
        b += '{';
        // This key is written for every line and sorts first, so it alone goes without a comma;
        // each later key can put one before itself even when optional keys between them are
        // skipped.
        chave(b, "artigo_id", true);
        inteiro(b, it.artigo_id);
        chave(b, "codigo");
        texto(b, it.codigo);
        // An order line without comments has no such key at all, rather than an empty array.
        if (!it.comentarios.isEmpty()) {
            chave(b, "comentarios");
            b += '[';
            for (qsizetype c = 0; c < it.comentarios.size(); ++c) {
                if (c > 0)
                    b += ',';
                texto(b, it.comentarios.at(c));
            }
            b += ']';
        }
        // Discounts travel only when not 0.
        const std::pair<const char *, double> descontos[] = {{"desconto_pct", it.desconto_pct},
                                                             {"desconto_val", it.desconto_val}};
        // Inside this loop valor is the discount and hides the JsonEscrita function of that name.
        // The array keeps desconto_pct before desconto_val, as sorting demands. Negative discounts
        // are written too, since just 0 is left out.
        for (const auto &[nome, valor] : descontos) {
            if (valor != 0.0) {
                chave(b, nome);
                numero(b, valor);
            }
        }
        chave(b, "designacao");
        texto(b, it.designacao);
        chave(b, "iva");
        numero(b, it.iva);
        // The exemption's mention travels only together with its code; a mention without a code is
        // dropped.
        if (!it.iva_isencao.isEmpty()) {
            chave(b, "iva_isencao");
            texto(b, it.iva_isencao);
            chave(b, "iva_isencao_mencao");
            texto(b, it.iva_isencao_mencao);
        }
        chave(b, "preco_unit");
        numero(b, it.preco_unit);
        chave(b, "quantidade");
        // Whole quantities lose their decimals: 2.0 is written as 2, and 0.5 stays 0.5.
        numero(b, it.quantidade);
        b += '}';
    }
    b += ']';
}
