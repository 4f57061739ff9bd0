/*
 * Turns the client's calls into requests to the serving station and its JSON answers back into the
 * program's own types. A method packs its arguments under an operation name, sends them through
 * pedido, pedidoComErro or pedidoJson, and checks ok before it trusts the answer. An empty list or
 * a default value can mean a failed request as well as nothing found, so the readers report the
 * difference apart, mostly through lido or okOut. The drawer writes take another path: they go
 * through escritaCaixa, which hands them to registo and leaves in m_caixaRepetida whether the
 * answer was a repeated one.
 */
#include "net/RemoteDatabaseClient.h"

#include "caixa/EstadoCaixa.h"
#include "caixa/FechoSessao.h"
#include "comanda/ItemComandaJson.h"
#include "net/JsonEscrita.h"
#include "i18n/I18n.h"
#include "net/JsonRede.h"
#include "net/RecursosRede.h"
#include "operadores/OperadorLogin.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A drawer write: as any short request.
constexpr int kLimiteCaixa = 5000;

// The shop profile a terminal takes over, in this order.
const char *const kChavesLoja[] = {"loja_nome",       "loja_nome_fiscal", "loja_slogan",   "loja_nif",
                                   "loja_telefone",   "loja_email",       "loja_site",     "loja_morada",
                                   "loja_localidade", "loja_cp",          "loja_pais",     "login_modo",
                                   "seguranca_reforcada", "fiscal_modulo"};

} // namespace

// Rebuilt from kChavesLoja at each call, in the array's order, so a new profile key needs adding
// in that one place.
QStringList chavesPerfilLoja()
{
    QStringList r;
    for (const char *c : kChavesLoja)
        r << QString::fromLatin1(c);
    return r;
}

// Walks the fixed key list and not the fields of o: the result has an entry for each of the 14
// keys whatever o holds, and other fields of o are dropped. The map sorts by key, so the order of
// the list does not survive in it.
QMap<QString, QString> perfilLojaDeJson(const QJsonObject &o)
{
    QMap<QString, QString> r;
    for (const QString &chave : chavesPerfilLoja())
        r.insert(chave, jsonTexto(o, chave));
    return r;
}

// An empty list comes back both when the request fails and when there are no tables; only lido
// tells the two apart. An answer that is not an array counts as a failure.
QList<Mesa> RemoteDatabaseClient::mesas(bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("mesas"), {}, ok);
    QList<Mesa> r;
    // Set before the early return, so the caller's flag is written on both paths.
    if (lido)
        *lido = ok && d.isArray();
    if (!ok || !d.isArray())
        return r;
    for (const QJsonValue &v : d.toArray())
        r << mesaDeJson(v.toObject());
    return r;
}

// Works as mesas() does, with the filter applied by the serving station: so_ativos only travels as
// a parameter and nothing is filtered here.
QList<Artigo> RemoteDatabaseClient::artigos(bool so_ativos, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("artigos"), {{QStringLiteral("so_ativos"), so_ativos}}, ok);
    QList<Artigo> r;
    if (lido)
        *lido = ok && d.isArray();
    if (!ok || !d.isArray())
        return r;
    for (const QJsonValue &v : d.toArray())
        r << artigoDeJson(v.toObject());
    return r;
}

// The mark travels as text: it does not fit a JSON number exactly. A serving
// station of an older version does not know the operation: the whole list
// instead, every time (it may be upgraded meanwhile).
ArtigosAlterados RemoteDatabaseClient::artigosVendaAlterados(qint64 marca)
{
    bool ok = false;
    // A JSON number is read as a double, exact only up to 2^53: a mark of 9007199254740993 would
    // arrive as 9007199254740992.
    const QJsonValue d =
        pedido(QStringLiteral("artigos_alterados"), {{QStringLiteral("marca"), QString::number(marca)}}, ok);
    ArtigosAlterados r;
    // The match is on the exact error text, so this string must stay equal to what the serving
    // station answers. A failure with another text falls through to the check below and is
    // reported as not read.
    if (!ok && m_ultimoErro == QStringLiteral("operação desconhecida: artigos_alterados")) {
        // Asks for active articles only. tudo copies lido, so a list that could not be read is not
        // passed off as the complete one, and marca keeps the default of ArtigosAlterados.
        r.artigos = artigos(true, &r.lido);
        r.tudo = r.lido;
        return r;
    }
    const QJsonObject o = d.toObject();
    if (!ok || !d.isObject()) {
        r.lido = false;
        return r;
    }
    bool marcaLida = false;
    // toLongLong gives 0 for empty, malformed or overflowing text, and 0 could pass for a real
    // mark. marcaLida catches that case and -1 is put in its place.
    r.marca = jsonTexto(o, QStringLiteral("marca")).toLongLong(&marcaLida);
    if (!marcaLida)
        r.marca = -1;
    r.tudo = jsonBooleano(o, QStringLiteral("tudo"));
    // A missing field gives an empty array, so the three loops simply add nothing. An id that is
    // not a whole number, such as the text "7", becomes 0.
    for (const QJsonValue &v : o.value(QStringLiteral("ids")).toArray())
        r.ids << v.toInt();
    for (const QJsonValue &v : o.value(QStringLiteral("familias")).toArray())
        r.familias << v.toInt();
    for (const QJsonValue &v : o.value(QStringLiteral("artigos")).toArray())
        r.artigos << artigoDeJson(v.toObject());
    return r;
}

// Families stay generic maps, with the field names the serving station sent; whoever reads them
// depends on those names.
QVariantList RemoteDatabaseClient::familias(bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("familias"), {}, ok);
    QVariantList r;
    if (lido)
        *lido = ok && d.isArray();
    if (!ok || !d.isArray())
        return r;
    for (const QJsonValue &v : d.toArray())
        r << v.toObject().toVariantMap();
    return r;
}

// True means that an object was answered, not that it held a picture: dados can still be empty
// then.
bool RemoteDatabaseClient::imagem(const QString &nome, QByteArray &dados)
{
    // Cleared first, so after a failure the caller does not go on showing the previous picture.
    dados.clear();
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("imagem"), {{QStringLiteral("nome"), nome}}, ok, 15000);
    if (!ok || !d.isObject())
        return false;
    // JSON cannot hold raw bytes, so the picture travels as base64, four characters for every
    // three bytes: 300 kB of image is 400 kB of text.
    dados = QByteArray::fromBase64(jsonTexto(d.toObject(), QStringLiteral("dados_base64")).toLatin1());
    return true;
}

QList<ContaAberta> RemoteDatabaseClient::contasAbertas(int mesa_id, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("contas_abertas"), {{QStringLiteral("mesa_id"), mesa_id}}, ok);
    QList<ContaAberta> r;
    if (lido)
        *lido = ok && d.isArray();
    if (!ok || !d.isArray())
        return r;
    for (const QJsonValue &v : d.toArray())
        r << contaAbertaDeJson(v.toObject());
    return r;
}

// Gives -1 for a failed request, for an answer that is not an object, and as the fallback for
// conta_id, so the caller has a single value to test.
int RemoteDatabaseClient::abrirConta(int mesa_id, int operador_id, const QString &label)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("abrir_conta"),
                                {{QStringLiteral("mesa_id"), mesa_id},
                                 {QStringLiteral("operador_id"), operador_id},
                                 {QStringLiteral("label"), label}},
                                ok);
    if (!ok || !d.isObject())
        return -1;
    return jsonInteiro(d.toObject(), QStringLiteral("conta_id"), -1);
}

// Replaces the account's lines and total in one request. conflito separates a refusal over the
// version from other failures; both return false.
bool RemoteDatabaseClient::atualizarConta(int conta_id, const QList<ItemComanda> &itens, double total, int versao,
                                          bool *conflito)
{
    // Written straight as text: the lines are most of the request.
    using namespace JsonEscrita;
    QByteArray params;
    // Only an estimate to avoid repeated growth: 10 lines reserve 1800 bytes, and a longer text
    // still fits because the array grows.
    params.reserve(200 + 160 * itens.size());
    params += '{';
    chave(params, "conta_id", true);
    inteiro(params, conta_id);
    chave(params, "itens");
    itensParaTextoJson(params, itens);
    chave(params, "total");
    numero(params, total);
    // A negative versao leaves the field out of the request altogether; 0 is a real version and is
    // sent.
    if (versao >= 0) {
        chave(params, "versao");
        inteiro(params, versao);
    }
    params += '}';
    bool ok = false;
    const QJsonValue d = pedidoJson(QStringLiteral("atualizar_conta"), params, ok);
    // The answer is read although the request failed, because the flag comes with the refusal.
    // After a success it is always false.
    if (conflito)
        *conflito = !ok && jsonBooleano(d.toObject(), QStringLiteral("conflito"));
    return ok;
}

// removida is false both after a failure and after a close that removed nothing, so check the
// returned value first.
bool RemoteDatabaseClient::fecharConta(int conta_id, bool *removida)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("fechar_conta"), {{QStringLiteral("conta_id"), conta_id}}, ok);
    if (removida)
        *removida = ok && jsonBooleano(d.toObject(), QStringLiteral("removida"));
    return ok;
}

// The error text is dropped here and the caller learns only lido. An object without fields gives
// an empty map with lido true, which is not a failure.
QVariantMap RemoteDatabaseClient::contaDadosFiscais(int conta_id, bool *lido)
{
    bool ok = false;
    QString erro;
    const QJsonValue d =
        pedidoComErro(QStringLiteral("conta_fiscal_obter"), {{QStringLiteral("conta_id"), conta_id}}, ok, erro);
    ok = ok && d.isObject();
    if (lido)
        *lido = ok;
    return ok ? d.toObject().toVariantMap() : QVariantMap();
}

bool RemoteDatabaseClient::contaGravarDadosFiscais(int conta_id, const QJsonObject &dados, QString &erro)
{
    bool ok = false;
    pedidoComErro(QStringLiteral("conta_fiscal_gravar"),
                  {{QStringLiteral("conta_id"), conta_id}, {QStringLiteral("dados"), dados}}, ok, erro);
    return ok;
}

bool RemoteDatabaseClient::postoConfigGravar(int posto, const QJsonObject &valores, QString &erro)
{
    bool ok = false;
    pedidoComErro(QStringLiteral("posto_config_gravar"),
                  {{QStringLiteral("posto"), posto}, {QStringLiteral("valores"), valores}}, ok, erro);
    return ok;
}

// An answer that is not an object comes out as an empty one, so ok, and not an empty result, is
// the sign of a failed request.
QJsonObject RemoteDatabaseClient::postoConfigObter(int posto, bool &ok, QString &erro)
{
    return pedidoComErro(QStringLiteral("posto_config_obter"), {{QStringLiteral("posto"), posto}}, ok, erro)
        .toObject();
}

// -1 covers a failed request as well as an answer without a usable sessao_id; the caller cannot
// tell them apart from this value.
int RemoteDatabaseClient::caixaSessaoAbertaId(int posto)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("caixa_sessao_aberta_id"), {{QStringLiteral("posto"), posto}}, ok);
    if (!ok)
        return -1;
    return jsonInteiro(d.toObject(), QStringLiteral("sessao_id"), -1);
}

// A drawer write goes with a request uid, as the documents do: after a lost
// answer the same request (same values) goes out again with it and gets the
// first answer. Against a serving station of an earlier version, which reads
// no uid, a repeat would write again: the cashier is told to look first.
Resultado<QJsonValue> RemoteDatabaseClient::escritaCaixa(const QString &op, const QJsonObject &params)
{
    // Reset before sending, so a write that fails does not keep the mark of the one before it.
    m_caixaRepetida = false;
    // Unknown (the check itself failed): the request tells its own failure.
    const bool comUid = recursoDoServidor(RecursosRede::kCaixaPedidoUid).valorOu(false);
    const QString endereco = enderecoServidor(m_host, m_porta);
    const QString incerto =
        I18n::t(comUid ? QStringLiteral("rede.caixa_resultado_incerto") : QStringLiteral("rede.caixa_resultado_incerto_antigo"),
                {{QStringLiteral("endereco"), endereco}});
    // The parameters go twice, as an object and as compact text. QJsonObject keeps its keys
    // sorted, so equal values give equal text whatever order the caller listed them in.
    Resultado<QJsonValue> d =
        registo(op, params, QJsonDocument(params).toJson(QJsonDocument::Compact), kLimiteCaixa, incerto);
    // The test of d comes first because a failed result has no value to look into.
    m_caixaRepetida = d && jsonBooleano(d->toObject(), QStringLiteral("repetido"));
    return d;
}

// erro is written only on failure; after a success it keeps what the caller had in it.
bool RemoteDatabaseClient::caixaAbrir(int operador_id, double fundo, QString &erro, int posto)
{
    const Resultado<QJsonValue> d = escritaCaixa(QStringLiteral("caixa_abrir"),
                                                 {{QStringLiteral("operador_id"), operador_id},
                                                  {QStringLiteral("fundo"), fundo},
                                                  {QStringLiteral("posto"), posto}});
    if (!d)
        erro = d.erro();
    return d.ok();
}

// The counted balance goes together with com_contagem, so a count of 0.00 can be told from no
// count at all. saldoEsperado and diferenca come from the answer and are left untouched on
// failure.
bool RemoteDatabaseClient::caixaFechar(int operador_id, double saldoContado, bool comContagem,
                                       double &saldoEsperado, double &diferenca, QString &erro, int posto)
{
    const Resultado<QJsonValue> d = escritaCaixa(QStringLiteral("caixa_fechar"),
                                                 {{QStringLiteral("operador_id"), operador_id},
                                                  {QStringLiteral("saldo_contado"), saldoContado},
                                                  {QStringLiteral("com_contagem"), comContagem},
                                                  {QStringLiteral("posto"), posto}});
    if (!d) {
        erro = d.erro();
        return false;
    }
    const QJsonObject o = d->toObject();
    saldoEsperado = jsonDuplo(o, QStringLiteral("saldo_esperado"));
    diferenca = jsonDuplo(o, QStringLiteral("diferenca"));
    return true;
}

// tipo, valor and motivo go out as given, with no check on this side; a failure comes back as text
// in erro.
bool RemoteDatabaseClient::caixaMovimento(int operador_id, const QString &tipo, double valor,
                                          const QString &motivo, QString &erro, int posto)
{
    const Resultado<QJsonValue> d = escritaCaixa(QStringLiteral("caixa_movimento"),
                                                 {{QStringLiteral("operador_id"), operador_id},
                                                  {QStringLiteral("tipo"), tipo},
                                                  {QStringLiteral("valor"), valor},
                                                  {QStringLiteral("motivo"), motivo},
                                                  {QStringLiteral("posto"), posto}});
    if (!d)
        erro = d.erro();
    return d.ok();
}

// A failed request gives a default EstadoCaixa, which looks like any other state: read lido before
// showing it.
EstadoCaixa RemoteDatabaseClient::caixaEstado(int posto, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("caixa_estado"), {{QStringLiteral("posto"), posto}}, ok);
    if (lido)
        *lido = ok && d.isObject();
    return ok ? estadoCaixaDeJson(d.toObject()) : EstadoCaixa();
}

// Has three outcomes: true with both times filled; false with ok true, when the session was not
// found; false with ok false, when no usable answer came. abertura and fecho change only in the
// first.
bool RemoteDatabaseClient::caixaPeriodoSessao(int sessaoId, QString &abertura, QString &fecho, bool &ok)
{
    const QJsonValue d = pedido(QStringLiteral("caixa_periodo_sessao"), {{QStringLiteral("sessao_id"), sessaoId}}, ok);
    const QJsonObject o = d.toObject();
    ok = ok && d.isObject();
    if (!ok || !jsonBooleano(o, QStringLiteral("encontrada")))
        return false;
    abertura = jsonTexto(o, QStringLiteral("abertura"));
    fecho = jsonTexto(o, QStringLiteral("fecho"));
    return true;
}

// The failure travels inside the result with the text of textoFalha(), so this method needs no
// separate ok or erro.
Resultado<FechoSessao> RemoteDatabaseClient::caixaFechoSessao(int sessaoId)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("caixa_fecho_sessao"), {{QStringLiteral("sessao_id"), sessaoId}}, ok);
    if (!ok || !d.isObject())
        return Falha{textoFalha()};
    return fechoSessaoDeJson(d.toObject());
}

// id and nome are written only on success, so after a refusal the caller still holds its earlier
// values. The two variants below keep the same rule.
bool RemoteDatabaseClient::autenticar(const QString &pin, int &id, QString &nome)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("autenticar"), {{QStringLiteral("pin"), pin}}, ok);
    if (!ok)
        return false;
    id = jsonInteiro(d.toObject(), QStringLiteral("id"));
    nome = jsonTexto(d.toObject(), QStringLiteral("nome"));
    return true;
}

// Takes just id and nome from each entry; other fields in the answer are ignored.
QList<OperadorLogin> RemoteDatabaseClient::operadoresLogin(bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("operadores_login"), {}, ok);
    QList<OperadorLogin> r;
    if (lido)
        *lido = ok && d.isArray();
    if (!ok || !d.isArray())
        return r;
    for (const QJsonValue &v : d.toArray()) {
        OperadorLogin o;
        o.id = jsonInteiro(v.toObject(), QStringLiteral("id"));
        o.nome = jsonTexto(v.toObject(), QStringLiteral("nome"));
        r << o;
    }
    return r;
}

// Unlike autenticar(), the operator is chosen beforehand and sent with the PIN. The id to use
// afterwards is still the one answered.
bool RemoteDatabaseClient::autenticarOperador(int operadorId, const QString &pin, int &id, QString &nome)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("autenticar_operador"),
                                {{QStringLiteral("operador_id"), operadorId}, {QStringLiteral("pin"), pin}}, ok);
    if (!ok)
        return false;
    id = jsonInteiro(d.toObject(), QStringLiteral("id"));
    nome = jsonTexto(d.toObject(), QStringLiteral("nome"));
    return true;
}

// Sends only the operator and the station number; no biometric data leaves from here.
bool RemoteDatabaseClient::autenticarBiometria(int operadorId, int posto, int &id, QString &nome)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("autenticar_biometria"),
                                {{QStringLiteral("operador_id"), operadorId}, {QStringLiteral("posto"), posto}}, ok);
    if (!ok)
        return false;
    id = jsonInteiro(d.toObject(), QStringLiteral("id"));
    nome = jsonTexto(d.toObject(), QStringLiteral("nome"));
    return true;
}

// False also when the request failed, so a caller that must not miss a pending change has to look
// at okOut.
bool RemoteDatabaseClient::pinAlterarPendente(int operadorId, bool *okOut)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("pin_alterar_pendente"), {{QStringLiteral("operador_id"), operadorId}}, ok);
    if (okOut)
        *okOut = ok;
    return ok && jsonBooleano(d.toObject(), QStringLiteral("pendente"));
}

bool RemoteDatabaseClient::alterarPin(int operadorId, const QString &pinAtual, const QString &pinNovo, QString &erro)
{
    bool ok = false;
    pedido(QStringLiteral("alterar_pin"),
           {{QStringLiteral("operador_id"), operadorId},
            {QStringLiteral("pin_atual"), pinAtual},
            {QStringLiteral("pin_novo"), pinNovo}},
           ok);
    // pedido has no error parameter; its text is left in m_ultimoErro and copied out here.
    if (!ok)
        erro = m_ultimoErro;
    return ok;
}

// A success always gives all the profile keys, even if their texts are empty, so an empty map can
// only mean that the request failed.
QMap<QString, QString> RemoteDatabaseClient::configLoja()
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("config_loja"), {}, ok);
    return ok ? perfilLojaDeJson(d.toObject()) : QMap<QString, QString>();
}

// An empty name can be a failed read or an operator without a name; lido tells which.
QString RemoteDatabaseClient::nomeOperador(int operadorId, bool *lido)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("nome_operador"), {{QStringLiteral("operador_id"), operadorId}}, ok);
    ok = ok && d.isObject();
    if (lido)
        *lido = ok;
    return ok ? jsonTexto(d.toObject(), QStringLiteral("nome")) : QString();
}

// A request that fails counts as not permitted, so losing the serving station does not grant
// anything.
bool RemoteDatabaseClient::podePermissao(int operadorId, const QString &chave)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("pode_permissao"),
                                {{QStringLiteral("operador_id"), operadorId}, {QStringLiteral("chave"), chave}}, ok);
    return ok && jsonBooleano(d.toObject(), QStringLiteral("permitido"));
}

// An empty list with okOut false means that the zones are unknown, not that the operator has none.
QList<int> RemoteDatabaseClient::zonasOperador(int operadorId, bool *okOut)
{
    bool ok = false;
    const QJsonValue d = pedido(QStringLiteral("zonas_operador"), {{QStringLiteral("operador_id"), operadorId}}, ok);
    if (okOut)
        *okOut = ok;
    QList<int> r;
    if (!ok)
        return r;
    for (const QJsonValue &v : d.toObject().value(QStringLiteral("zonas")).toArray()) {
        const int z = jsonValorInteiro(v);
        // Values that are not positive are skipped: 3, 0, -1, 5 gives 3, 5.
        if (z > 0)
            r << z;
    }
    return r;
}
