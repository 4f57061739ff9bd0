/*
 * Sends documents, customer records and management reports to the serving station as named JSON
 * requests and turns the answers into the program's own types. Calls that register a document go
 * through registo, which gives each request a uid and keeps it while the outcome is unknown, so
 * that a repeat carries the same one. Plain reads use pedido directly, and many report through an
 * optional lido flag whether an empty result was really read. The two background reports instead
 * return a callable with its own connection data, to be run later with a cancel flag.
 */
#include "net/RemoteDatabaseClient.h"

#include "caixa/ResumoFechoCaixa.h"
#include "caixa/ResumoFechoCaixaJson.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "clientes/Cliente.h"
#include "clientes/ClienteJson.h"
#include "clientes/ReciboCliente.h"
#include "clientes/ReciboClienteJson.h"
#include "comanda/ItemComandaJson.h"
#include "fiscal/Adquirente.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "gestao/DocumentoGestao.h"
#include "gestao/EstatisticasGestao.h"
#include "gestao/LinhaDocGestao.h"
#include "i18n/I18n.h"
#include "net/LinhasRede.h"
#include "net/PedidoEmFundo.h"
#include "net/RecursosRede.h"
#include "pagamento/Parcela.h"
#include "sala/ContaLida.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <memory>

namespace {

// Milliseconds. Besides the registering calls, the period totals in relatorioVendas and the
// summary in resumoFechoCaixa wait this long.
constexpr int kLimiteRegisto = 15000;
// The daily report of a period: one report per day on the serving station.
constexpr int kLimiteDiario = 30000;
// A report of a period in the background, with Cancel: it waits while the
// serving station works on it, up to kTetoRelatorioMs in all. A serving
// station that says it is working ("em_curso" lines) is taken as silent
// after kSilencioRelatorioMs without a byte; one of an earlier version says
// nothing until it answers, and gets the whole ceiling.
constexpr int kLigarRelatorioMs = 5000;
constexpr int kSilencioRelatorioMs = 30000;
// 600000 ms, that is ten minutes. It is also the silence limit for a serving station not known to
// send progress lines, so for that one only the total time counts.
constexpr int kTetoRelatorioMs = 10 * 60 * 1000;

// Shared by the direct and the background reports, so both forms of a report ask with the same
// three parameters.
QJsonObject paramsRelatorio(const QString &de, const QString &ate, int posto)
{
    return {{QStringLiteral("de"), de}, {QStringLiteral("ate"), ate}, {QStringLiteral("posto"), posto}};
}

// Gives the bytes by which registo decides whether two requests of one operation are the same.
// Compact output leaves no layout differences, and QJsonObject keeps its keys sorted, so equal
// content gives equal bytes.
QByteArray impressaoDe(const QJsonValue &v)
{
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    // A QJsonDocument holds only an array or an object at its top, so a single value is wrapped:
    // document id 42 becomes [42].
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
}

} // namespace

// Never empty: when no error text was stored, the general "no connection" text stands in, so
// callers that test the error string still see a failure.
QString RemoteDatabaseClient::textoFalha() const
{
    return m_ultimoErro.isEmpty() ? QStringLiteral("sem ligação ao servidor") : m_ultimoErro;
}

// Sends a request that must not be registered twice. m_registosIncertos holds at most one entry
// per operation: the fingerprint and uid of the last request whose outcome stayed unknown.
// Example: a sale with lines L goes out as uid A and the link drops, so {L, A} is kept; trying L
// again sends A again, while other lines M get a new uid B.
Resultado<QJsonValue> RemoteDatabaseClient::registo(const QString &op, QJsonObject params,
                                                    const QByteArray &impressao, int timeoutMs,
                                                    const QString &textoIncerto)
{
    // Both the operation and the fingerprint must match before the uid is used again; the
    // fingerprint covers only what the caller chose to put in it, not the whole of params.
    const auto it = m_registosIncertos.constFind(op);
    const QString uid = (it != m_registosIncertos.cend() && it->impressao == impressao)
        ? it->uid
        : QUuid::createUuid().toString(QUuid::WithoutBraces);
    // params is taken by value, so the uid is added to this call's copy and the caller's object
    // stays as it was.
    params.insert(QStringLiteral("pedido_uid"), uid);
    bool ok = false;
    const QJsonValue d = pedido(op, params, ok, timeoutMs);
    if (ok) {
        // The outcome is now known. Were the entry kept, a later, separate order with the same
        // lines would go out under the old uid and look like a repeat of this one.
        m_registosIncertos.remove(op);
        return d;
    }
    // Set when the request may have reached the serving station but no outcome came back. The
    // entry replaces whatever was kept for this operation, and the user gets the "uncertain" text
    // rather than a plain failure, since trying again is not the same as starting anew.
    if (m_semDesfecho) {
        // The serving station may have registered it: the same request goes out again with this uid.
        m_registosIncertos.insert(op, RegistoIncerto{impressao, uid});
        qWarning().noquote() << QStringLiteral("Rede: %1 sem desfecho conhecido — %2").arg(op, textoFalha());
        return Falha{textoIncerto.isEmpty() ? I18n::t(QStringLiteral("rede.resultado_incerto")) : textoIncerto};
    }
    // Not sent, or answered with a refusal: an earlier unknown outcome of the same request stays kept.
    if (it != m_registosIncertos.cend() && it->impressao != impressao)
        m_registosIncertos.remove(op);
    return Falha{textoFalha()};
}

// Gate for operations that settle an account. An id of zero or less means no account is involved
// and passes without asking; otherwise the serving station must offer kContaVersao. Failing to
// learn whether it does is reported as an error too, so doubt blocks the operation.
Feito RemoteDatabaseClient::mesaVerificada(int conta_id)
{
    if (conta_id <= 0)
        return {};
    const Resultado<bool> tem = recursoDoServidor(RecursosRede::kContaVersao);
    if (!tem)
        return Falha{tem.erro()};
    if (*tem)
        return {};
    // The check that the table was not paid at another station lives on the
    // serving station: without it two stations could settle one account.
    return Falha{I18n::t(QStringLiteral("rede.servidor_antigo_mesa"),
                         {{QStringLiteral("endereco"), enderecoServidor(m_host, m_porta)}})};
}

// Builds the whole request first, then checks the account, then registers. Every failure comes
// back in the erro field of the result, so the caller has one place to look.
ResultadoVenda RemoteDatabaseClient::registarVenda(const ContaLida &conta, const QList<ItemComanda> &itens,
                                                   const QList<Parcela> &parcelas, int operador_id,
                                                   const QList<int> &consulta_ids, const Adquirente &adquirente,
                                                   const QString &docTypeForcado)
{
    QJsonArray pagamentos;
    for (const Parcela &p : parcelas)
        pagamentos.append(QJsonObject{{QStringLiteral("metodo"), p.metodo},
                                      {QStringLiteral("valor"), p.valor},
                                      {QStringLiteral("recebido"), p.recebido}});
    QJsonArray consultas;
    for (int id : consulta_ids)
        consultas.append(id);
    const QJsonArray linhas = itensParaJson(itens);
    QJsonObject params{{QStringLiteral("conta_id"), conta.id},
                       {QStringLiteral("itens"), linhas},
                       {QStringLiteral("pagamentos"), pagamentos},
                       {QStringLiteral("operador_id"), operador_id},
                       {QStringLiteral("consulta_ids"), consultas},
                       {QStringLiteral("nome_cf"), adquirente.nome},
                       {QStringLiteral("contribuinte"), adquirente.nif},
                       {QStringLiteral("morada"), adquirente.morada},
                       {QStringLiteral("cod_postal"), adquirente.cod_postal},
                       {QStringLiteral("localidade"), adquirente.localidade}};
    // Optional keys are left out rather than sent empty; here the serving station is told of a
    // document type only when the caller forces one.
    if (!docTypeForcado.isEmpty())
        params.insert(QStringLiteral("doc_type_forcado"), docTypeForcado);
    // A negative version means none was read with the account, and the key is omitted. Version 0
    // is a real value and is sent.
    if (conta.versao >= 0)
        params.insert(QStringLiteral("conta_versao"), conta.versao);
    ResultadoVenda r;
    // Must come before registo: a refusal here means that nothing was sent and the kept uids are
    // untouched.
    if (const Feito m = mesaVerificada(conta.id); !m) {
        r.erro = m.erro();
        return r;
    }
    // The fingerprint is made of the item lines alone. After an unknown outcome, a new try with
    // the same lines but another payment method or customer data therefore still carries the first
    // uid.
    const Resultado<QJsonValue> d = registo(QStringLiteral("registar_venda"), params, impressaoDe(linhas), kLimiteRegisto);
    if (!d) {
        r.erro = d.erro();
        return r;
    }
    return ResultadoVenda::deJson(d->toObject());
}

// Registers through registo like a sale, but without mesaVerificada and without an account
// version; the open account is passed on only as an id.
ResultadoVenda RemoteDatabaseClient::registarConsulta(const QList<ItemComanda> &itens, int mesa_id,
                                                      const QString &mesa_nome, int operador_id, int conta_aberta_id)
{
    const QJsonArray linhas = itensParaJson(itens);
    const QJsonObject params{{QStringLiteral("itens"), linhas},
                             {QStringLiteral("mesa_id"), mesa_id},
                             {QStringLiteral("mesa_nome"), mesa_nome},
                             {QStringLiteral("operador_id"), operador_id},
                             {QStringLiteral("conta_aberta_id"), conta_aberta_id}};
    const Resultado<QJsonValue> d =
        registo(QStringLiteral("registar_consulta"), params, impressaoDe(linhas), kLimiteRegisto);
    if (!d) {
        ResultadoVenda r;
        r.erro = d.erro();
        return r;
    }
    return ResultadoVenda::deJson(d->toObject());
}

// Follows the same order as registarVenda: optional account version, account check, then registo
// with the lines as fingerprint. A changed motivo or obs does not make it a new request while an
// outcome is unknown.
ResultadoQuebra RemoteDatabaseClient::registarQuebra(const QList<ItemComanda> &itens, const QString &motivo,
                                                     const QString &obs, int operador_id, const ContaLida &conta,
                                                     const QString &mesa_nome)
{
    const QJsonArray linhas = itensParaJson(itens);
    QJsonObject params{{QStringLiteral("itens"), linhas},
                       {QStringLiteral("motivo"), motivo},
                       {QStringLiteral("obs"), obs},
                       {QStringLiteral("operador_id"), operador_id},
                       {QStringLiteral("conta_id"), conta.id},
                       {QStringLiteral("mesa_nome"), mesa_nome}};
    if (conta.versao >= 0)
        params.insert(QStringLiteral("conta_versao"), conta.versao);
    ResultadoQuebra r;
    if (const Feito m = mesaVerificada(conta.id); !m) {
        r.erro = m.erro();
        return r;
    }
    const Resultado<QJsonValue> d = registo(QStringLiteral("registar_quebra"), params, impressaoDe(linhas), kLimiteRegisto);
    if (!d) {
        r.erro = d.erro();
        return r;
    }
    return ResultadoQuebra::deJson(d->toObject());
}

ResultadoNotaCredito RemoteDatabaseClient::emitirNotaCredito(int doc_id, const QString &motivo,
                                                             const QString &detalhe, int operador_id)
{
    const QJsonObject params{{QStringLiteral("doc_id"), doc_id},
                             {QStringLiteral("motivo"), motivo},
                             {QStringLiteral("detalhe"), detalhe},
                             {QStringLiteral("operador_id"), operador_id}};
    // The document id alone is the fingerprint, so a second try for the same document keeps its
    // uid even if the reason or detail was reworded in between.
    const Resultado<QJsonValue> d =
        registo(QStringLiteral("emitir_nota_credito"), params, impressaoDe(doc_id), kLimiteRegisto);
    if (!d) {
        ResultadoNotaCredito r;
        r.erro = d.erro();
        return r;
    }
    return ResultadoNotaCredito::deJson(d->toObject());
}

// Returns the erro text of the answer. A request that fails gives an empty string as well, so an
// empty result does not tell the two cases apart.
QString RemoteDatabaseClient::verificarNotaCredito(int doc_id)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("verificar_nota_credito"), {{QStringLiteral("doc_id"), doc_id}}, ok);
    return ok ? jsonTexto(d.toObject(), QStringLiteral("erro")) : QString();
}

ResultadoRecibo RemoteDatabaseClient::registarRecibo(const QString &contribuinte,
                                                     const QList<AlocacaoRecibo> &alocacoes, const QString &metodo,
                                                     double recebido, int operador_id)
{
    QJsonArray lista;
    // The id is sent as a JSON number through double, which holds whole numbers exactly up to
    // 2^53.
    for (const AlocacaoRecibo &a : alocacoes)
        lista.append(QJsonObject{{QStringLiteral("doc_id"), double(a.doc_id)}, {QStringLiteral("valor"), a.valor}});
    const QJsonObject params{{QStringLiteral("alocacoes"), lista},
                             {QStringLiteral("contribuinte"), contribuinte},
                             {QStringLiteral("metodo"), metodo},
                             {QStringLiteral("recebido"), recebido},
                             {QStringLiteral("operador_id"), operador_id}};
    // The fingerprint is the list of allocations, each a document id with its amount. Changing an
    // amount makes a new request with a new uid; changing only the payment method or the sum
    // received does not.
    const Resultado<QJsonValue> d = registo(QStringLiteral("registar_recibo"), params, impressaoDe(lista), kLimiteRegisto);
    if (!d) {
        ResultadoRecibo r;
        r.erro = d.erro();
        return r;
    }
    return resultadoReciboDeJson(d->toObject());
}

ResultadoVenda RemoteDatabaseClient::prepararReimpressao(int doc_id, QList<ItemComanda> &itens, QString &mesa_nome,
                                                         QString &erro, bool primeira, QString *operador)
{
    // Cleared before the request, so that lines of an earlier document cannot be printed after a
    // failure. mesa_nome and operador are written only once an answer has arrived.
    itens.clear();
    bool ok = false;
    const QJsonObject d = pedido(QStringLiteral("preparar_reimpressao"),
                                 {{QStringLiteral("doc_id"), doc_id}, {QStringLiteral("primeira"), primeira}}, ok)
                              .toObject();
    if (!ok) {
        ResultadoVenda r;
        // The same text goes to both the out parameter and the result, so either may be tested.
        r.erro = erro = textoFalha();
        return r;
    }
    itens = itensDeJson(d.value(QStringLiteral("itens")).toArray());
    mesa_nome = jsonTexto(d, QStringLiteral("mesa_nome"));
    if (operador)
        *operador = jsonTexto(d, QStringLiteral("operador_nome"));
    // An answer that did arrive may still carry an error of its own, which overwrites erro; with
    // no error in it, any old text of the caller's is replaced.
    erro = jsonTexto(d, QStringLiteral("erro"));
    return ResultadoVenda::deJson(d.value(QStringLiteral("venda")).toObject());
}

QList<Cliente> RemoteDatabaseClient::clientesListar(const QString &filtro, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("clientes_listar"), {{QStringLiteral("filtro"), filtro}}, ok);
    // An answer of another shape counts as not read. With lido true, an empty list means that no
    // customer matched; with lido false it says nothing about the customers.
    ok = ok && d.isArray();
    if (lido)
        *lido = ok;
    QList<Cliente> r;
    if (ok)
        for (const QJsonValue &v : d.toArray())
            r << clienteDeJson(v.toObject());
    return r;
}

// Three outcomes: found gives true and fills cliente; an unknown customer gives false with lido
// true; a failed request or an odd answer gives false with lido false. cliente is left untouched
// whenever false is returned.
bool RemoteDatabaseClient::clienteObter(const QString &contribuinte, Cliente &cliente, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("cliente_obter"), {{QStringLiteral("contribuinte"), contribuinte}}, ok);
    // null: the serving station has no such customer.
    if (lido)
        *lido = ok && (d.isObject() || d.isNull());
    if (!ok || !d.isObject())
        return false;
    cliente = clienteDeJson(d.toObject());
    return true;
}

// Success needs two things: the request went through, and the answer itself says ok. erro is set
// on both paths, from the connection in the first case and from the answer in the second.
bool RemoteDatabaseClient::clienteGravar(const Cliente &cliente, QString &erro)
{
    bool ok = false;
    const QJsonObject d =
        pedido(QStringLiteral("cliente_gravar"), {{QStringLiteral("cliente"), clienteParaJson(cliente)}}, ok, 10000)
            .toObject();
    if (!ok) {
        erro = textoFalha();
        return false;
    }
    erro = jsonTexto(d, QStringLiteral("erro"));
    return jsonBooleano(d, QStringLiteral("ok"));
}

double RemoteDatabaseClient::clienteSaldo(const QString &contribuinte, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("cliente_saldo"), {{QStringLiteral("contribuinte"), contribuinte}}, ok);
    // The balance counts as read only if it is present and a number. So {"saldo": 0} gives 0.0
    // with lido true, while an answer without it gives 0.0 with lido false; callers that act on a
    // zero balance need the flag.
    ok = ok && d.toObject().value(QStringLiteral("saldo")).isDouble();
    if (lido)
        *lido = ok;
    return ok ? d.toObject().value(QStringLiteral("saldo")).toDouble() : 0.0;
}

QList<FaturaPendente> RemoteDatabaseClient::faturasPendentes(const QString &contribuinte, bool *lido)
{
    bool ok = false;
    const QJsonValue d =
        pedido(QStringLiteral("faturas_pendentes"), {{QStringLiteral("contribuinte"), contribuinte}}, ok);
    ok = ok && d.isArray();
    if (lido)
        *lido = ok;
    QList<FaturaPendente> r;
    if (ok)
        for (const QJsonValue &v : d.toArray())
            r << faturaPendenteDeJson(v.toObject());
    return r;
}

// On failure the result is a default-constructed object, which only lido tells apart from real
// figures.
EstatisticasGestao RemoteDatabaseClient::gestaoEstatisticas(bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("gestao_estatisticas"), {}, ok);
    ok = ok && d.isObject();
    if (lido)
        *lido = ok;
    return ok ? EstatisticasGestao::deJson(d.toObject()) : EstatisticasGestao();
}

QList<DocumentoGestao> RemoteDatabaseClient::gestaoDocumentos(const QString &data, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("gestao_documentos"), {{QStringLiteral("data"), data}}, ok);
    ok = ok && d.isArray();
    if (lido)
        *lido = ok;
    QList<DocumentoGestao> r;
    if (ok)
        for (const QJsonValue &v : d.toArray())
            r << DocumentoGestao::deJson(v.toObject());
    return r;
}

QList<LinhaDocGestao> RemoteDatabaseClient::gestaoLinhasDoc(int doc_id, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("gestao_linhas_doc"), {{QStringLiteral("doc_id"), doc_id}}, ok);
    ok = ok && d.isArray();
    if (lido)
        *lido = ok;
    QList<LinhaDocGestao> r;
    if (ok)
        for (const QJsonValue &v : d.toArray())
            r << LinhaDocGestao::deJson(v.toObject());
    return r;
}

// Has no lido flag: a failed request comes back as an empty map.
QVariantMap RemoteDatabaseClient::relatorioVendas(const QString &de, const QString &ate, int posto)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("relatorio_vendas"), paramsRelatorio(de, ate, posto), ok, kLimiteRegisto);
    return ok ? d.toObject().toVariantMap() : QVariantMap();
}

QVariantList RemoteDatabaseClient::relatorioVendasDiario(const QString &de, const QString &ate, int posto, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("relatorio_vendas_diario"), paramsRelatorio(de, ate, posto), ok,
                                kLimiteDiario);
    ok = ok && d.isArray();
    if (lido)
        *lido = ok;
    return ok ? d.toArray().toVariantList() : QVariantList();
}

// Uses only what is already known of the serving station and sends no request. If its resources
// have not been read yet, it is treated like one without progress lines and gets the full 600000
// ms of silence instead of 30000.
int RemoteDatabaseClient::silencioRelatorio() const
{
    return m_recursosLidos && m_recursos.contains(RecursosRede::kRelatorioEmCurso) ? kSilencioRelatorioMs
                                                                                   : kTetoRelatorioMs;
}

// Sends nothing itself; the request happens when the returned callable is run. Everything the
// callable needs is captured by value and not through this object, so it reads no member of the
// client while it runs, whatever the thread.
ServidorRemoto::RelatorioEmFundo RemoteDatabaseClient::relatorioVendasEmFundo(const QString &de, const QString &ate,
                                                                             int posto)
{
    // The state is taken at this moment. If the connection is already marked lost, the callable
    // only hands back the stored error and never tries to connect.
    if (m_perdida)
        return [erroPerdida = m_erroPerdida](const std::atomic<bool> &, QString &erro) {
            erro = erroPerdida;
            return QVariantMap();
        };
    // Held by shared pointer so that the callable can be copied; all copies use the same
    // PedidoEmFundo.
    auto ligacao = std::make_shared<const PedidoEmFundo>(m_host, m_porta, m_psk);
    const QJsonObject params = paramsRelatorio(de, ate, posto);
    const int silencio = silencioRelatorio();
    return [ligacao, params, silencio](const std::atomic<bool> &cancelar, QString &erro) {
        bool ok = false;
        const QJsonValue d = ligacao->pedir(QStringLiteral("relatorio_vendas"), params, kLigarRelatorioMs, cancelar,
                                            ok, erro, silencio, kTetoRelatorioMs);
        return ok ? d.toObject().toVariantMap() : QVariantMap();
    };
}

ServidorRemoto::RelatorioDiarioEmFundo RemoteDatabaseClient::relatorioVendasDiarioEmFundo(const QString &de,
                                                                                         const QString &ate, int posto)
{
    // As in relatorioVendasEmFundo, but lido must be cleared explicitly too, since the caller's
    // variable may hold an old value.
    if (m_perdida)
        return [erroPerdida = m_erroPerdida](const std::atomic<bool> &, bool &lido, QString &erro) {
            lido = false;
            erro = erroPerdida;
            return QVariantList();
        };
    auto ligacao = std::make_shared<const PedidoEmFundo>(m_host, m_porta, m_psk);
    const QJsonObject params = paramsRelatorio(de, ate, posto);
    const int silencio = silencioRelatorio();
    return [ligacao, params, silencio](const std::atomic<bool> &cancelar, bool &lido, QString &erro) {
        const QJsonValue d = ligacao->pedir(QStringLiteral("relatorio_vendas_diario"), params, kLigarRelatorioMs,
                                            cancelar, lido, erro, silencio, kTetoRelatorioMs);
        // pedir sets lido to whether an answer came; it is then narrowed to answers that are a
        // list, so an empty list with lido true means a period without report rows.
        lido = lido && d.isArray();
        return lido ? d.toArray().toVariantList() : QVariantList();
    };
}

// ok comes straight from pedido and speaks of the request, not of the fields; when it is false,
// the summary returned is a default one and its figures must not be used.
ResumoFechoCaixa RemoteDatabaseClient::resumoFechoCaixa(int sessaoId, int posto, bool &ok)
{
    const QJsonValue d = pedido(QStringLiteral("resumo_fecho_caixa"),
                                {{QStringLiteral("sessao_id"), sessaoId}, {QStringLiteral("posto"), posto}}, ok,
                                kLimiteRegisto);
    return ok ? resumoFechoCaixaDeJson(d.toObject()) : ResumoFechoCaixa();
}

QList<GrupoOpcoesArtigo> RemoteDatabaseClient::artigoGruposOpcoes(int artigo_id, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("artigo_grupos_opcoes"), {{QStringLiteral("artigo_id"), artigo_id}}, ok);
    QList<GrupoOpcoesArtigo> r;
    // An answer that is not a list leaves lido false, and the loop below then runs over an empty
    // array, so the result is empty as well.
    if (lido)
        *lido = ok && d.isArray();
    if (!ok)
        return r;
    for (const QJsonValue &v : d.toArray()) {
        const QJsonObject o = v.toObject();
        GrupoOpcoesArtigo g;
        g.id = jsonInteiro(o, QStringLiteral("id"));
        g.nome = jsonTexto(o, QStringLiteral("nome"));
        g.selecao_min = jsonInteiro(o, QStringLiteral("selecao_min"));
        // The last argument is the fallback: a group sent without a maximum allows one choice.
        g.selecao_max = jsonInteiro(o, QStringLiteral("selecao_max"), 1);
        for (const QJsonValue &iv : o.value(QStringLiteral("itens")).toArray()) {
            const QJsonObject io = iv.toObject();
            // The values are matched by position, so their order must follow the field order of
            // the item type. A missing preco_extra reads as 0.0, that is, no surcharge.
            g.itens.append({jsonInteiro(io, QStringLiteral("id")), jsonTexto(io, QStringLiteral("nome")),
                            io.value(QStringLiteral("preco_extra")).toDouble(),
                            jsonBooleano(io, QStringLiteral("padrao"))});
        }
        r << g;
    }
    return r;
}
