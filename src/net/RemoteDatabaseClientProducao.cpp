/*
 * Carries the production traffic between a terminal and the serving station: routes of articles,
 * quantities already sent per table, cancellations, and the orders shown on the monitors.
 * Everything goes through pedidoComErro with a time limit, and the caller learns the outcome from
 * ok or the returned bool, with the reason in erro. Missing fields turn into empty or zero values
 * during the conversion, so the outcome has to be read before the data.
 */
#include "net/RemoteDatabaseClient.h"

#include "producao/LinhaAnulacao.h"
#include "producao/RotaProducao.h"

#include <QJsonArray>

namespace {

// Production requests wait 5 s; handing orders to the monitors 8 s.
constexpr int kLimiteProducao = 5000;
constexpr int kLimiteEnvioMonitores = 8000;

// The field names are part of the protocol with the serving station: renaming a member of
// LinhaAnulacao must not change them.
QJsonObject anulacaoParaJson(const LinhaAnulacao &l)
{
    return {{QStringLiteral("artigo_id"), l.artigo_id}, {QStringLiteral("codigo"), l.codigo},
            {QStringLiteral("designacao"), l.designacao}, {QStringLiteral("seccao"), l.seccao},
            {QStringLiteral("qtd"), l.qtd}, {QStringLiteral("uid"), l.uid},
            {QStringLiteral("criado_em"), l.criado_em}};
}

} // namespace

// Gives the route of each article by its id. An empty map with ok true means that no routes were
// answered.
QMap<int, RotaProducao> RemoteDatabaseClient::rotasProducao(bool &ok, QString &erro)
{
    const QJsonValue d = pedidoComErro(QStringLiteral("artigos_seccao"), {}, ok, erro, 4000);
    QMap<int, RotaProducao> mapa;
    if (!ok)
        return mapa;
    for (const QJsonValue &v : d.toArray()) {
        const QJsonObject o = v.toObject();
        RotaProducao r;
        r.seccao = o.value(QStringLiteral("seccao")).toString();
        const QString modo = o.value(QStringLiteral("modo")).toString();
        // An article without a mode goes to the printer, so the rest of the program does not meet
        // an empty modo.
        r.modo = modo.isEmpty() ? QStringLiteral("impressora") : modo;
        r.codigo = o.value(QStringLiteral("codigo")).toString();
        r.designacao = o.value(QStringLiteral("designacao")).toString();
        // insert replaces: if an id comes twice, the last entry stays.
        mapa.insert(o.value(QStringLiteral("id")).toInt(), r);
    }
    return mapa;
}

// ok, not the size of the map, tells whether the read worked.
QMap<int, double> RemoteDatabaseClient::comandaEnviadaObter(int mesa_id, bool &ok, QString &erro)
{
    const QJsonValue d = pedidoComErro(QStringLiteral("comanda_enviada_obter"), {{QStringLiteral("mesa_id"), mesa_id}},
                                       ok, erro, kLimiteProducao);
    QMap<int, double> r;
    for (const QJsonValue &v : d.toArray()) {
        const QJsonObject o = v.toObject();
        // Quantities are not added up: article 7 listed with 2 and then 3 ends as 3, so the answer
        // should hold one total per article.
        r.insert(o.value(QStringLiteral("artigo_id")).toInt(), o.value(QStringLiteral("qtd")).toDouble());
    }
    return r;
}

// Sends the whole map and not the difference. An empty map still makes a request, with an empty
// array.
bool RemoteDatabaseClient::comandaEnviadaGravar(int mesa_id, const QMap<int, double> &enviado, QString &erro)
{
    QJsonArray itens;
    for (auto it = enviado.cbegin(); it != enviado.cend(); ++it)
        itens.append(QJsonObject{{QStringLiteral("artigo_id"), it.key()}, {QStringLiteral("qtd"), it.value()}});
    bool gravado = false;
    pedidoComErro(QStringLiteral("comanda_enviada_gravar"),
                  {{QStringLiteral("mesa_id"), mesa_id}, {QStringLiteral("itens"), itens}}, gravado, erro,
                  kLimiteProducao);
    return gravado;
}

// The outcome is discarded: a failure here is not reported to the caller.
void RemoteDatabaseClient::comandaEnviadaLimpar(int mesa_id)
{
    bool ok = false;
    QString erro;
    pedidoComErro(QStringLiteral("comanda_enviada_limpar"), {{QStringLiteral("mesa_id"), mesa_id}}, ok, erro,
                  kLimiteProducao);
}

// All the lines go in one request, so the single returned value speaks for the whole list.
bool RemoteDatabaseClient::registarAnulacao(int mesa_id, const QString &mesa_nome, int operador_id,
                                            const QList<LinhaAnulacao> &linhas, QString &erro)
{
    QJsonArray json;
    for (const LinhaAnulacao &l : linhas)
        json.append(anulacaoParaJson(l));
    bool ok = false;
    pedidoComErro(QStringLiteral("registar_anulacao"),
                  {{QStringLiteral("mesa_id"), mesa_id},
                   {QStringLiteral("mesa_nome"), mesa_nome},
                   {QStringLiteral("operador_id"), operador_id},
                   {QStringLiteral("itens"), json}},
                  ok, erro, kLimiteProducao);
    return ok;
}

// Returns the entries that the serving station lists as not delivered. An empty list means that
// nothing was left behind only when ok is true.
QStringList RemoteDatabaseClient::producaoEnviar(const QJsonArray &pedidos, bool &ok, QString &erro)
{
    const QJsonObject d = pedidoComErro(QStringLiteral("producao_enviar"), {{QStringLiteral("pedidos"), pedidos}}, ok,
                                        erro, kLimiteEnvioMonitores)
                              .toObject();
    QStringList naoEntregues;
    for (const QJsonValue &v : d.value(QStringLiteral("nao_entregues")).toArray())
        naoEntregues << v.toString();
    return naoEntregues;
}

QJsonArray RemoteDatabaseClient::producaoSeccoes(bool &ok, QString &erro)
{
    return pedidoComErro(QStringLiteral("producao_seccoes"), {}, ok, erro, kLimiteProducao).toArray();
}

// Limited to one section, whose id goes in the request; the orders come back as raw JSON for the
// caller to read.
QJsonArray RemoteDatabaseClient::producaoAbertos(int seccao_id, bool &ok, QString &erro)
{
    return pedidoComErro(QStringLiteral("producao_abertos"), {{QStringLiteral("seccao_id"), seccao_id}}, ok, erro,
                         kLimiteProducao)
        .toArray();
}

// estado goes out as given, without a check against known states.
bool RemoteDatabaseClient::producaoEstado(int id, const QString &estado, QString &erro)
{
    bool ok = false;
    pedidoComErro(QStringLiteral("producao_estado"), {{QStringLiteral("id"), id}, {QStringLiteral("estado"), estado}},
                  ok, erro, kLimiteProducao);
    return ok;
}

// Returns the id of the order brought back, or 0 when the answer has none; ok separates that from
// a failed request.
int RemoteDatabaseClient::producaoRecuperar(int seccao_id, bool &ok, QString &erro)
{
    return pedidoComErro(QStringLiteral("producao_recuperar"), {{QStringLiteral("seccao_id"), seccao_id}}, ok, erro,
                         kLimiteProducao)
        .toObject()
        .value(QStringLiteral("id"))
        .toInt();
}
