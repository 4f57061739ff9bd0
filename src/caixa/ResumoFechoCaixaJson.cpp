/*
 * Turns a session summary into a JSON object and back. Writing goes through lista, which maps a
 * list's entries to objects; reading goes through deLista, which rebuilds them with the tolerant
 * texto, num and inteiro. Cancelled documents nest a second list the same way. The two directions
 * are tied only by key text, so a new field has to be added to both or it comes back with its
 * default.
 */
#include "caixa/ResumoFechoCaixaJson.h"

#include "caixa/ResumoFechoCaixa.h"

#include <QJsonArray>

namespace {

// A value that is not text is dropped, not converted: the number 12 gives an empty string.
QString texto(const QJsonObject &o, const char *chave)
{
    const QJsonValue v = o.value(QLatin1String(chave));
    return v.isString() ? v.toString() : QString();
}

double num(const QJsonObject &o, const char *chave)
{
    return o.value(QLatin1String(chave)).toDouble();
}

// toInt takes whole numbers only: 3.0 reads as 3, but 3.5 reads as 0 and is not cut to 3.
int inteiro(const QJsonObject &o, const char *chave)
{
    return o.value(QLatin1String(chave)).toInt();
}

// Keeps the order of l, which carries meaning: methods by largest total, rates ascending.
template <class T, class F>
QJsonArray lista(const QList<T> &l, F f)
{
    QJsonArray a;
    for (const T &x : l)
        a.append(f(x));
    return a;
}

// A missing key or a value that is not an array gives an empty list. An entry that is not an
// object still counts: f gets an empty object and yields an element of empty texts and zeros, so
// the length is kept.
template <class T, class F>
QList<T> deLista(const QJsonObject &o, const char *chave, F f)
{
    QList<T> r;
    for (const QJsonValue &v : o.value(QLatin1String(chave)).toArray())
        r << f(v.toObject());
    return r;
}

} // namespace

// Amounts go out unrounded, as the summary holds them. Outer keys are camelCase, while the
// compound keys inside cancelled documents and order lines use underscores (docType becomes
// doc_type); the reader expects exactly that mix.
QJsonObject resumoFechoCaixaParaJson(const ResumoFechoCaixa &r)
{
    return QJsonObject{
        {QStringLiteral("nDocs"), r.nDocs},
        {QStringLiteral("totLiquido"), r.totLiquido},
        {QStringLiteral("totIva"), r.totIva},
        {QStringLiteral("totValor"), r.totValor},
        {QStringLiteral("porMetodo"), lista(r.porMetodo, [](const FechoCaixaMetodo &m) {
             return QJsonObject{{"metodo", m.metodo}, {"n", m.n}, {"total", m.total}};
         })},
        {QStringLiteral("resumoIva"), lista(r.resumoIva, [](const FechoCaixaIva &i) {
             return QJsonObject{{"taxa", i.taxa}, {"base", i.base}, {"valor", i.valor}};
         })},
        {QStringLiteral("vendasArtigos"), lista(r.vendasArtigos, [](const FechoCaixaArtigo &a) {
             return QJsonObject{{"codigo", a.codigo}, {"designacao", a.designacao}, {"qtd", a.qtd}, {"total", a.total}};
         })},
        {QStringLiteral("anulacoes"), lista(r.anulacoes, [](const FechoCaixaAnulacao &a) {
             return QJsonObject{{"id", a.id},
                                {"doc_type", a.docType},
                                {"doc_serie", a.docSerie},
                                {"h_doc", a.hDoc},
                                {"operador", a.operador},
                                {"numero", a.numero},
                                {"tot_valor", a.totValor},
                                {"linhas", lista(a.linhas, [](const FechoCaixaLinhaAnulada &l) {
                                     return QJsonObject{{"codigo", l.codigo},
                                                        {"designacao", l.designacao},
                                                        {"quantidade", l.quantidade},
                                                        {"valor", l.valor}};
                                 })}};
         })},
        {QStringLiteral("pedidosAnulados"), lista(r.pedidosAnulados, [](const FechoCaixaPedidoAnulado &p) {
             return QJsonObject{{"mesa_nome", p.mesaNome}, {"designacao", p.designacao}, {"codigo", p.codigo},
                                {"criado_em", p.criadoEm}, {"operador", p.operador}, {"qtd", p.qtd}};
         })},
        {QStringLiteral("mostrarArtigos"), r.mostrarArtigos},
        {QStringLiteral("mostrarAnulacoes"), r.mostrarAnulacoes}};
}

ResumoFechoCaixa resumoFechoCaixaDeJson(const QJsonObject &o)
{
    ResumoFechoCaixa r;
    r.nDocs = inteiro(o, "nDocs");
    r.totLiquido = num(o, "totLiquido");
    r.totIva = num(o, "totIva");
    r.totValor = num(o, "totValor");
    r.porMetodo = deLista<FechoCaixaMetodo>(o, "porMetodo", [](const QJsonObject &m) {
        return FechoCaixaMetodo{texto(m, "metodo"), inteiro(m, "n"), num(m, "total")};
    });
    r.resumoIva = deLista<FechoCaixaIva>(o, "resumoIva", [](const QJsonObject &i) {
        // Three doubles in a row: swapping two would still compile and put, say, the base where
        // the VAT belongs.
        return FechoCaixaIva{num(i, "taxa"), num(i, "base"), num(i, "valor")};
    });
    r.vendasArtigos = deLista<FechoCaixaArtigo>(o, "vendasArtigos", [](const QJsonObject &a) {
        return FechoCaixaArtigo{texto(a, "codigo"), texto(a, "designacao"), num(a, "qtd"), num(a, "total")};
    });
    r.anulacoes = deLista<FechoCaixaAnulacao>(o, "anulacoes", [](const QJsonObject &a) {
        FechoCaixaAnulacao x;
        x.id = inteiro(a, "id");
        x.docType = texto(a, "doc_type");
        x.docSerie = texto(a, "doc_serie");
        x.hDoc = texto(a, "h_doc");
        x.operador = texto(a, "operador");
        x.numero = inteiro(a, "numero");
        x.totValor = num(a, "tot_valor");
        x.linhas = deLista<FechoCaixaLinhaAnulada>(a, "linhas", [](const QJsonObject &l) {
            return FechoCaixaLinhaAnulada{texto(l, "codigo"), texto(l, "designacao"), num(l, "quantidade"),
                                          num(l, "valor")};
        });
        return x;
    });
    r.pedidosAnulados = deLista<FechoCaixaPedidoAnulado>(o, "pedidosAnulados", [](const QJsonObject &p) {
        // The first five arguments are all texts, so only their order ties each key to its field.
        return FechoCaixaPedidoAnulado{texto(p, "mesa_nome"), texto(p, "designacao"), texto(p, "codigo"),
                                       texto(p, "criado_em"), texto(p, "operador"), num(p, "qtd")};
    });
    // Unlike the other fields, a missing flag reads as true, which is the struct's own default, so
    // an object without these keys does not switch the two sections off.
    r.mostrarArtigos = o.value(QStringLiteral("mostrarArtigos")).toBool(true);
    r.mostrarAnulacoes = o.value(QStringLiteral("mostrarAnulacoes")).toBool(true);
    return r;
}
