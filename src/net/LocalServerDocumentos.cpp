#include "net/LocalServer.h"

#include "clientes/ReciboCliente.h"
#include "clientes/ReciboClienteJson.h"
#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "net/LinhasRede.h"
#include "pagamento/Parcela.h"

#include <QJsonArray>

namespace {

QList<ItemComanda> lerItens(const QJsonObject &params)
{
    return itensDeJson(params.value(QStringLiteral("itens")).toArray());
}

QList<Parcela> lerPagamentos(const QJsonArray &a)
{
    QList<Parcela> r;
    for (const QJsonValue &v : a) {
        const QJsonObject o = v.toObject();
        Parcela p;
        p.metodo = jsonTexto(o, QStringLiteral("metodo"));
        p.valor = o.value(QStringLiteral("valor")).toDouble();
        p.recebido = o.value(QStringLiteral("recebido")).toDouble();
        r << p;
    }
    return r;
}

} // namespace

QJsonValue LocalServer::tratarDocumentos(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                         bool &handled)
{
    handled = true;
    const QString uid = jsonTexto(params, QStringLiteral("pedido_uid"));
    const bool registo = op == QLatin1String("registar_venda") || op == QLatin1String("registar_consulta")
        || op == QLatin1String("registar_quebra") || op == QLatin1String("emitir_nota_credito")
        || op == QLatin1String("registar_recibo");
    if (registo && !uid.isEmpty()) {
        // A repeat gets its first answer, and no events: the others heard them then.
        QJsonObject anterior;
        QString motivo;
        const auto estado = m_db->pedidoRegistoObter(uid, op, anterior, motivo);
        if (estado == DatabaseManager::PedidoRegisto::Repetido)
            return anterior;
        if (estado == DatabaseManager::PedidoRegisto::Erro)
            return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("erro"), motivo}};
    }
    if (op == QLatin1String("registar_venda")) {
        QList<int> consultas;
        for (const QJsonValue &v : params.value(QStringLiteral("consulta_ids")).toArray())
            consultas << v.toInt();
        const ResultadoVenda r = m_db->registarVendaReal(
            jsonInteiro(params, QStringLiteral("conta_id")), lerItens(params),
            lerPagamentos(params.value(QStringLiteral("pagamentos")).toArray()),
            jsonInteiro(params, QStringLiteral("operador_id")), consultas, jsonTexto(params, QStringLiteral("nome_cf")),
            jsonTexto(params, QStringLiteral("contribuinte")), jsonTexto(params, QStringLiteral("morada")),
            jsonTexto(params, QStringLiteral("cod_postal")), jsonTexto(params, QStringLiteral("localidade")),
            jsonTexto(params, QStringLiteral("doc_type_forcado")), uid);
        if (r.ok) {
            difundirEvento(QStringLiteral("mesas_alteradas"));
            difundirEvento(QStringLiteral("caixa_alterada"), {{QStringLiteral("posto"), m_db->postoAtual()}});
        }
        return r.paraJson();
    }
    if (op == QLatin1String("registar_consulta")) {
        return m_db
            ->registarConsulta(lerItens(params), jsonInteiro(params, QStringLiteral("mesa_id")),
                               jsonTexto(params, QStringLiteral("mesa_nome")),
                               jsonInteiro(params, QStringLiteral("operador_id")),
                               jsonInteiro(params, QStringLiteral("conta_aberta_id")), uid)
            .paraJson();
    }
    if (op == QLatin1String("registar_quebra")) {
        const ResultadoQuebra r = m_db->registarQuebra(
            lerItens(params), jsonTexto(params, QStringLiteral("motivo")), jsonTexto(params, QStringLiteral("obs")),
            jsonInteiro(params, QStringLiteral("operador_id")), jsonInteiro(params, QStringLiteral("conta_id")),
            jsonTexto(params, QStringLiteral("mesa_nome")), uid);
        if (r.ok)
            difundirEvento(QStringLiteral("mesas_alteradas"));
        return r.paraJson();
    }
    if (op == QLatin1String("emitir_nota_credito")) {
        const ResultadoNotaCredito r = m_db->emitirNotaCredito(
            jsonInteiro(params, QStringLiteral("doc_id")), jsonTexto(params, QStringLiteral("motivo")),
            jsonTexto(params, QStringLiteral("detalhe")), jsonInteiro(params, QStringLiteral("operador_id")), uid);
        if (r.ok)
            difundirEvento(QStringLiteral("caixa_alterada"));
        return r.paraJson();
    }
    if (op == QLatin1String("registar_recibo")) {
        QList<AlocacaoRecibo> alocacoes;
        for (const QJsonValue &v : params.value(QStringLiteral("alocacoes")).toArray()) {
            const QJsonObject o = v.toObject();
            // Through a variant: an id above 2^31 keeps all its digits.
            alocacoes.append({o.value(QStringLiteral("doc_id")).toVariant().toLongLong(),
                              o.value(QStringLiteral("valor")).toDouble()});
        }
        const ResultadoRecibo r = m_db->registarRecibo(
            jsonTexto(params, QStringLiteral("contribuinte")), alocacoes, jsonTexto(params, QStringLiteral("metodo")),
            params.value(QStringLiteral("recebido")).toDouble(), jsonInteiro(params, QStringLiteral("operador_id")),
            uid);
        if (r.ok)
            difundirEvento(QStringLiteral("caixa_alterada"), {{QStringLiteral("posto"), m_db->postoAtual()}});
        return resultadoReciboParaJson(r);
    }
    if (op == QLatin1String("verificar_nota_credito"))
        return QJsonObject{{QStringLiteral("erro"), m_db->verificarNotaCreditoQml(jsonInteiro(params, QStringLiteral("doc_id")))}};
    handled = false;
    (void)ok;
    (void)erro;
    return QJsonValue();
}
