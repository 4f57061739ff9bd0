/*
 * Answers terminal requests about documents and customers by turning JSON parameters into calls on
 * m_db and the results back into JSON. tratarDocumentos and tratarClientes compare the op with one
 * name after another, and clear handled when none matches. An op that registers a document first
 * looks up its request uid, so that a repeat gets the stored answer instead of a second write. A
 * write refused by m_db says so inside the returned object, while a failed list or figure read
 * goes through leituraFalhada with ok and erro. Events go out only after a write that reports ok.
 */
#include "net/LocalServer.h"

#include "caixa/ResumoFechoCaixa.h"
#include "caixa/ResumoFechoCaixaJson.h"
#include "clientes/Cliente.h"
#include "clientes/ClienteJson.h"
#include "clientes/ReciboCliente.h"
#include "clientes/ReciboClienteJson.h"
#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "fiscal/Adquirente.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "gestao/DocumentoGestao.h"
#include "gestao/EstatisticasGestao.h"
#include "gestao/LinhaDocGestao.h"
#include "net/LinhasRede.h"
#include "pagamento/Parcela.h"
#include "sala/ContaLida.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// The lines as the terminal sent them; a number that is there but is not a
// number reaches the writer as NaN and is refused there by name.
QList<ItemComanda> lerItens(const QJsonObject &params)
{
    // A missing "itens", or one that is no array, gives an empty array here and so a list without
    // lines.
    const QJsonArray a = params.value(QStringLiteral("itens")).toArray();
    QList<ItemComanda> itens = itensDeJson(a);
    // Item i is paired with array element i, so this relies on itensDeJson keeping the order and
    // dropping nothing. The double bound only keeps the loop inside the shorter of the two.
    for (int i = 0; i < itens.size() && i < a.size(); ++i) {
        const QJsonObject o = a.at(i).toObject();
        ItemComanda &it = itens[i];
        // These five values replace what itensDeJson read. A line that leaves them out counts as
        // one unit at price 0, with 23 for iva and no discount.
        it.preco_unit = jsonNumeroVerificado(o, QStringLiteral("preco_unit"), 0.0);
        it.iva = jsonNumeroVerificado(o, QStringLiteral("iva"), 23.0);
        it.quantidade = jsonNumeroVerificado(o, QStringLiteral("quantidade"), 1.0);
        it.desconto_pct = jsonNumeroVerificado(o, QStringLiteral("desconto_pct"), 0.0);
        it.desconto_val = jsonNumeroVerificado(o, QStringLiteral("desconto_val"), 0.0);
    }
    return itens;
}

// The open account and the version its lines were read with; -1 from a
// terminal of an earlier version (the account then only has to exist). A
// version that is there but no whole number of 0 or more was refused before
// (CamposPedido).
ContaLida contaLida(const QJsonObject &params)
{
    ContaLida c;
    c.id = jsonInteiro(params, QStringLiteral("conta_id"));
    c.versao = jsonInteiro(params, QStringLiteral("conta_versao"), -1);
    return c;
}

// The buyer's fields lie flat in params beside those of the sale, not in an object of their own.
// Two keys differ from the fields they fill: "contribuinte" goes to nif and "nome_cf" to nome.
Adquirente adquirenteDoPedido(const QJsonObject &params)
{
    Adquirente a;
    a.nif = jsonTexto(params, QStringLiteral("contribuinte"));
    a.nome = jsonTexto(params, QStringLiteral("nome_cf"));
    a.morada = jsonTexto(params, QStringLiteral("morada"));
    a.cod_postal = jsonTexto(params, QStringLiteral("cod_postal"));
    a.localidade = jsonTexto(params, QStringLiteral("localidade"));
    return a;
}

// Gives one Parcela per array element, in the order sent. An element that is no object is read as
// an empty one, so it still takes a place in the list instead of vanishing before the writer sees
// it.
QList<Parcela> lerPagamentos(const QJsonArray &a)
{
    QList<Parcela> r;
    for (const QJsonValue &v : a) {
        const QJsonObject o = v.toObject();
        Parcela p;
        p.metodo = jsonTexto(o, QStringLiteral("metodo"));
        p.valor = jsonNumeroVerificado(o, QStringLiteral("valor"));
        p.recebido = jsonNumeroVerificado(o, QStringLiteral("recebido"));
        r << p;
    }
    return r;
}

} // namespace

// Runs one document op and returns its answer. The uid lookup has to stay ahead of the branches:
// once a branch is entered its write runs, and its events may go out.
QJsonValue LocalServer::tratarDocumentos(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                         bool &handled)
{
    // Set first because the branches return without touching it; only falling past the last one
    // clears it.
    handled = true;
    const QString uid = jsonTexto(params, QStringLiteral("pedido_uid"));
    // The ops listed here are those whose writers also take uid. One that writes under a uid but
    // is left out of this list would go to its writer without the lookup.
    const bool registo = op == QLatin1String("registar_venda") || op == QLatin1String("registar_consulta")
        || op == QLatin1String("registar_quebra") || op == QLatin1String("emitir_nota_credito")
        || op == QLatin1String("registar_recibo");
    // A uid that is there must be one (a number or an empty text is refused
    // like a malformed uid); only a terminal of an earlier version sends none.
    if (registo && params.contains(QStringLiteral("pedido_uid"))) {
        // A repeat gets its first answer, and no events: the others heard them then.
        QJsonObject anterior;
        QString motivo;
        // Three ways on: Repetido hands back the stored answer, Erro refuses with motivo, and any
        // other state goes down to the branch that does the write. The op is passed along with the
        // uid.
        const auto estado = m_db->pedidoRegistoObter(uid, op, anterior, motivo);
        if (estado == DatabaseManager::PedidoRegisto::Repetido)
            return anterior;
        // The refusal has the same "ok" and "erro" inside the object as cliente_gravar gives; the
        // ok parameter stays as the caller set it.
        if (estado == DatabaseManager::PedidoRegisto::Erro)
            return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("erro"), motivo}};
    }
    if (op == QLatin1String("registar_venda")) {
        // An element that is no whole number becomes 0 through toInt and still goes to the writer,
        // so the list is as long as the array sent.
        QList<int> consultas;
        for (const QJsonValue &v : params.value(QStringLiteral("consulta_ids")).toArray())
            consultas << v.toInt();
        const ResultadoVenda r = m_db->registarVendaReal(
            contaLida(params), lerItens(params), lerPagamentos(params.value(QStringLiteral("pagamentos")).toArray()),
            jsonInteiro(params, QStringLiteral("operador_id")), consultas, adquirenteDoPedido(params),
            jsonTexto(params, QStringLiteral("doc_type_forcado")), uid);
        // A sale touches both the tables and the drawer, hence two events. The station in the
        // second is the one m_db holds as current, not a value from params.
        if (r.ok) {
            difundirEvento(QStringLiteral("mesas_alteradas"));
            difundirEvento(QStringLiteral("caixa_alterada"), {{QStringLiteral("posto"), m_db->postoAtual()}});
        }
        return r.paraJson();
    }
    if (op == QLatin1String("registar_consulta")) {
        // Unlike a sale or a loss, this sends no event. The account is named by its id alone,
        // without the version that contaLida would add.
        return m_db
            ->registarConsulta(lerItens(params), jsonInteiro(params, QStringLiteral("mesa_id")),
                               jsonTexto(params, QStringLiteral("mesa_nome")),
                               jsonInteiro(params, QStringLiteral("operador_id")),
                               jsonInteiro(params, QStringLiteral("conta_aberta_id")), uid)
            .paraJson();
    }
    if (op == QLatin1String("registar_quebra")) {
        // The account goes along with the version its lines were read with, as for a sale, but no
        // payments do; so only the tables event follows, not the drawer's.
        const ResultadoQuebra r = m_db->registarQuebra(
            lerItens(params), jsonTexto(params, QStringLiteral("motivo")), jsonTexto(params, QStringLiteral("obs")),
            jsonInteiro(params, QStringLiteral("operador_id")), contaLida(params),
            jsonTexto(params, QStringLiteral("mesa_nome")), uid);
        if (r.ok)
            difundirEvento(QStringLiteral("mesas_alteradas"));
        return r.paraJson();
    }
    if (op == QLatin1String("emitir_nota_credito")) {
        const ResultadoNotaCredito r = m_db->emitirNotaCredito(
            jsonInteiro(params, QStringLiteral("doc_id")), jsonTexto(params, QStringLiteral("motivo")),
            jsonTexto(params, QStringLiteral("detalhe")), jsonInteiro(params, QStringLiteral("operador_id")), uid);
        // This drawer event carries no "posto", unlike those of a sale or a receipt, so a listener
        // must not count on finding the key.
        if (r.ok)
            difundirEvento(QStringLiteral("caixa_alterada"));
        return r.paraJson();
    }
    if (op == QLatin1String("registar_recibo")) {
        // Each allocation pairs a document id with an amount. An element without "doc_id" is not
        // skipped: it goes to the writer with id 0.
        QList<AlocacaoRecibo> alocacoes;
        for (const QJsonValue &v : params.value(QStringLiteral("alocacoes")).toArray()) {
            const QJsonObject o = v.toObject();
            // Through a variant: an id above 2^31 keeps all its digits.
            alocacoes.append({o.value(QStringLiteral("doc_id")).toVariant().toLongLong(),
                              jsonNumeroVerificado(o, QStringLiteral("valor"))});
        }
        const ResultadoRecibo r = m_db->registarRecibo(
            jsonTexto(params, QStringLiteral("contribuinte")), alocacoes, jsonTexto(params, QStringLiteral("metodo")),
            jsonNumeroVerificado(params, QStringLiteral("recebido")), jsonInteiro(params, QStringLiteral("operador_id")),
            uid);
        if (r.ok)
            difundirEvento(QStringLiteral("caixa_alterada"), {{QStringLiteral("posto"), m_db->postoAtual()}});
        return resultadoReciboParaJson(r);
    }
    // A check without a write: its text comes back under "erro" while the ok parameter stays
    // untouched, so the caller has to look at the text itself.
    if (op == QLatin1String("verificar_nota_credito"))
        return QJsonObject{{QStringLiteral("erro"), m_db->verificarNotaCreditoQml(jsonInteiro(params, QStringLiteral("doc_id")))}};
    if (op == QLatin1String("preparar_reimpressao")) {
        QList<ItemComanda> itens;
        QString mesa, motivo, operador;
        // The call fills itens, mesa, motivo and operador by reference, and they are packed beside
        // the result. They are sent whether or not r.ok holds, so a refusal shows in "venda" and
        // "erro", not in the ok parameter.
        const ResultadoVenda r = m_db->prepararReimpressao(jsonInteiro(params, QStringLiteral("doc_id")), itens, mesa,
                                                           motivo, jsonBooleano(params, QStringLiteral("primeira")),
                                                           &operador);
        return QJsonObject{{QStringLiteral("venda"), r.paraJson()},
                           {QStringLiteral("itens"), itensParaJson(itens)},
                           {QStringLiteral("mesa_nome"), mesa},
                           {QStringLiteral("operador_nome"), operador},
                           {QStringLiteral("erro"), motivo}};
    }
    if (op == QLatin1String("gestao_estatisticas")) {
        // lido starts as false and is set by the read. It tells figures that are truly zero from
        // ones that could not be read.
        bool lido = false;
        const EstatisticasGestao e = m_db->gestaoEstatisticas(&lido);
        return lido ? QJsonValue(e.paraJson()) : leituraFalhada(ok, erro);
    }
    if (op == QLatin1String("gestao_documentos")) {
        bool lido = false;
        const QList<DocumentoGestao> docs = m_db->gestaoDocumentos(jsonTexto(params, QStringLiteral("data")), &lido);
        // Leaving here on a failed read means that an empty array further down can only say that
        // there are no documents.
        if (!lido)
            return leituraFalhada(ok, erro);
        QJsonArray a;
        for (const DocumentoGestao &d : docs)
            a.append(d.paraJson());
        return a;
    }
    if (op == QLatin1String("gestao_linhas_doc")) {
        bool lido = false;
        const QList<LinhaDocGestao> linhas = m_db->gestaoLinhasDoc(jsonInteiro(params, QStringLiteral("doc_id")), &lido);
        if (!lido)
            return leituraFalhada(ok, erro);
        QJsonArray a;
        for (const LinhaDocGestao &l : linhas)
            a.append(l.paraJson());
        return a;
    }
    // Without "posto", station 1's.
    const int posto = jsonInteiro(params, QStringLiteral("posto"), 1);
    // The session and the station are both passed on. The station has a default, so a request may
    // name just the session.
    if (op == QLatin1String("resumo_fecho_caixa")) {
        bool lido = false;
        const ResumoFechoCaixa r = m_db->resumoFechoCaixa(jsonInteiro(params, QStringLiteral("sessao_id")), posto, &lido);
        return lido ? QJsonValue(resumoFechoCaixaParaJson(r)) : leituraFalhada(ok, erro);
    }
    // No op matched: the null value returned next is no answer, and the caller has to look at
    // handled before using it.
    handled = false;
    return QJsonValue();
}

// Works like tratarDocumentos, with handled set first and cleared at the end, but has no uid
// lookup: a repeated cliente_gravar is written again.
QJsonValue LocalServer::tratarClientes(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                       bool &handled)
{
    handled = true;
    const QString contribuinte = jsonTexto(params, QStringLiteral("contribuinte"));
    if (op == QLatin1String("clientes_listar")) {
        bool lido = false;
        const QList<Cliente> clientes = m_db->clientesListar(jsonTexto(params, QStringLiteral("filtro")), &lido);
        if (!lido)
            return leituraFalhada(ok, erro);
        QJsonArray a;
        for (const Cliente &c : clientes)
            a.append(clienteParaJson(c));
        return a;
    }
    if (op == QLatin1String("cliente_obter")) {
        Cliente c;
        bool lido = false;
        const bool achado = m_db->clienteObter(contribuinte, c, &lido);
        // Three outcomes are kept apart: a failed read sets the error, a customer who does not
        // exist gives JSON null with ok untouched, and one who does gives the object. Testing
        // achado first would report a failed read as a missing customer.
        if (!lido)
            return leituraFalhada(ok, erro);
        return achado ? QJsonValue(clienteParaJson(c)) : QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("cliente_gravar")) {
        QString motivo;
        // The credit limit as this connection's operator may set it.
        const bool gravado = m_db->clienteGravar(clienteDeJson(jsonObjeto(params, QStringLiteral("cliente"))), motivo,
                                                 operadorDaLigacao());
        // A refused write is still an answered request: the result and its reason travel in the
        // object.
        return QJsonObject{{QStringLiteral("ok"), gravado}, {QStringLiteral("erro"), motivo}};
    }
    if (op == QLatin1String("cliente_saldo")) {
        bool lido = false;
        const double saldo = m_db->clienteSaldo(contribuinte, &lido);
        // Without the lido test, a balance that could not be read might pass for a real figure
        // such as 0.
        return lido ? QJsonValue(QJsonObject{{QStringLiteral("saldo"), saldo}}) : leituraFalhada(ok, erro);
    }
    if (op == QLatin1String("faturas_pendentes")) {
        bool lido = false;
        const QList<FaturaPendente> faturas = m_db->faturasPendentes(contribuinte, &lido);
        if (!lido)
            return leituraFalhada(ok, erro);
        QJsonArray a;
        for (const FaturaPendente &f : faturas)
            a.append(faturaPendenteParaJson(f));
        return a;
    }
    handled = false;
    return QJsonValue();
}
