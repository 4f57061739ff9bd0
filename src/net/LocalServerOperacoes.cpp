/*
 * Answers terminal requests about tables, articles, open accounts, station settings, the cash
 * drawer and operator logins. tratarSala and tratarCaixaOperadores match the op and call m_db,
 * then build the JSON answer or set ok and erro. Drawer writes pass through respostaCaixa, which
 * lets a request uid act once and sends the event only for a new write. Logins build a Tentativa
 * over limiters that outlive the request: emEspera must let it through before a secret or reader
 * is checked, and the outcome is then recorded with falhou or certo. Accepted logins end in
 * registarEntrada.
 */
#include "net/LocalServer.h"

#include "caixa/EscritaCaixaUnica.h"
#include "caixa/EstadoCaixa.h"
#include "caixa/FechoSessao.h"
#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "net/JsonRede.h"
#include "net/RecursosRede.h"
#include "net/RemoteDatabaseClient.h"
#include "operadores/OperadorLogin.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <functional>

namespace {

// For reads, a station below 1 is taken as 1: 0 and -3 both give 1, while 4 stays 4. There is no
// upper bound here, so a number that no station has goes on to the read.
int lerPosto(const QJsonObject &params)
{
    const int p = jsonInteiro(params, QStringLiteral("posto"), 1);
    return p < 1 ? 1 : p;
}

// The station a write names, as sent (1 when absent): the writer refuses one
// that is out of range or unknown instead of acting on station 1.
int lerPostoEscrita(const QJsonObject &params)
{
    return jsonInteiro(params, QStringLiteral("posto"), 1);
}

// The request uid of a drawer write; empty when absent (a terminal of an
// earlier version). A value that is not text goes on as its JSON text, which
// no uid has, and is refused like any malformed uid.
QString uidEscritaCaixa(const QJsonObject &params)
{
    const QJsonValue v = params.value(QStringLiteral("pedido_uid"));
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isString())
        return v.toString();
    // QJsonDocument holds only an array or an object, so the value is wrapped first: the number 12
    // goes on as the text [12]. Returning an empty text instead would make it look like a request
    // without a uid.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// A drawer write, at most once per request uid: a new one runs escrever and
// then difundir; a repeat gets its first answer marked "repetido" and sends
// no event (the others heard it then).
QJsonValue respostaCaixa(DatabaseManager &db, const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                         const std::function<Resultado<QJsonObject>()> &escrever, const std::function<void()> &difundir)
{
    // escrever is handed over, not called here, so that escritaCaixaUnica can decide whether it
    // runs at all.
    const Resultado<RespostaCaixa> r = escritaCaixaUnica(db, op, uidEscritaCaixa(params), escrever);
    // A refused write and a failure of the uid handling end alike: ok false, the reason in erro,
    // and no event.
    if (!r) {
        ok = false;
        erro = r.erro();
        return QJsonValue();
    }
    if (r->repetida) {
        // The mark goes on a copy, so the stored answer itself never holds "repetido".
        QJsonObject d = r->dados;
        d.insert(QStringLiteral("repetido"), true);
        return d;
    }
    // Reached only for a new write that succeeded, so listeners hear of a change after it was
    // made.
    difundir();
    return r->dados;
}

// The station setting that records a configured fingerprint reader ("1"),
// written only where a reader is configured; anything else, or nothing
// recorded, means the station has none.
const QString kLeitorBiometrico = QStringLiteral("leitor_biometrico");

// One login attempt from the network, seen by three limiters: the
// connection's (per operator), the station address's and the target's (the
// operator the request names, or the whole shop for a PIN alone, which is
// tried against every operator at once) from all addresses together.
struct Tentativa {
    // Keeps a pointer and references, no copies, so what it counts stays in the server after the
    // request. It must not outlive the connection entry that ligacao points into.
    Tentativa(LimitadorTentativas *ligacao, LimitadorTentativas &enderecos, LimitadorTentativas &alvos,
              EntradasConhecidas &entradas, const QString &de, int operador)
        : daLigacao(ligacao)
        , doEndereco(enderecos)
        , doAlvo(alvos)
        , conhecidas(entradas)
        , endereco(de)
        , operadorId(operador)
    {
    }

    // Null when the current connection is not in the server's table; the other two limiters still
    // apply then.
    LimitadorTentativas *daLigacao;
    LimitadorTentativas &doEndereco;
    LimitadorTentativas &doAlvo;
    EntradasConhecidas &conhecidas;
    // Key for the address limiter and for the known stations, and the origin written to the audit.
    // It is empty when the connection was not found, so such attempts share one key.
    QString endereco;
    // 0 stands for a PIN sent alone, with no operator named.
    int operadorId;
    // Filled by emEspera: while the target must wait, the operators known at
    // this address are the only ones the attempt may log in (never empty then).
    bool restrita = false;
    QList<int> so;

    // Key within the connection's limiter. Attempts with a PIN alone all fall under "0", so they
    // are counted together and apart from those that name an operator.
    QString chave() const { return QString::number(operadorId); }
    // Key within the target limiter: operator 7 gives "7", while 0 or a negative number gives
    // "loja". The word cannot clash with an operator's number.
    QString alvo() const { return operadorId > 0 ? chave() : QStringLiteral("loja"); }
    // While the connection's or the address's limiter says wait, or the
    // target's does and this address is no station of the operator, nothing
    // is checked: a right secret gets the same answer as a wrong one. True
    // (with the refusal set) then.
    bool emEspera(DatabaseManager &db, bool &ok, QString &erro)
    {
        // The longer of the two waits counts. These two have no exception for a known station, so
        // the target is looked at only when both are clear.
        qint64 espera = qMax(daLigacao ? daLigacao->esperaMs(chave()) : 0, doEndereco.esperaMs(endereco));
        if (espera <= 0) {
            const qint64 doAlvoMs = doAlvo.esperaMs(alvo());
            if (doAlvoMs > 0) {
                restrita = true;
                // For a named operator the list holds that one or nobody; for a PIN alone it holds
                // all operators known at this address. An empty list means that nobody may pass,
                // and the target's wait then applies.
                so = operadorId > 0 ? (conhecidas.conhecida(endereco, operadorId) ? QList<int>{operadorId} : QList<int>())
                                    : conhecidas.operadores(endereco);
                if (so.isEmpty())
                    espera = doAlvoMs;
            }
        }
        if (espera <= 0)
            return false;
        ok = false;
        // Milliseconds are rounded up to whole seconds, so the message never says 0 while a wait
        // remains: 1 ms gives 1, 1500 ms gives 2 and 2000 ms gives 2.
        erro = I18n::t(QStringLiteral("login.aguardar"),
                       {{QStringLiteral("segundos"), QString::number((espera + 999) / 1000)}});
        // The refusal is audited but not registered as a failure, so asking again during a wait
        // adds nothing to the three limiters here.
        db.auditoriaGravarRecusa(endereco, QStringLiteral("login_falha"), 0, QStringLiteral("utilizador"), operadorId,
                                 QStringLiteral("tentativas em excesso (rede)"));
        return true;
    }
    // Counts one failure in all three limiters and clears ok. The text is left to the caller,
    // which must set erro itself.
    void falhou(bool &ok) const
    {
        if (daLigacao)
            daLigacao->registarFalha(chave());
        doEndereco.registarFalha(endereco);
        doAlvo.registarFalha(alvo());
        ok = false;
    }
    // A success clears only this operator's failures on this connection; the
    // address and the target keep theirs until they age out. The address
    // becomes one of the operator's stations.
    void certo(int id) const
    {
        // The key is the operator the request named, not id. After a PIN alone, "0" is cleared
        // even if the PIN turned out to be that of operator 7, because the failures were counted
        // under "0".
        if (daLigacao)
            daLigacao->registarSucesso(chave());
        // Failing to store the known station does not undo the login. It is only logged, and the
        // address may then lack its exception when the target has to wait.
        if (const Feito gravada = conhecidas.registar(endereco, id); !gravada)
            qWarning().noquote() << QStringLiteral("Rede: posto conhecido %1 não gravado — %2")
                                        .arg(endereco, gravada.erro());
    }
};

// Only the sales mode is written from the network, and only with its two values.
bool valoresPostoAceites(const QJsonObject &valores)
{
    // Exactly one key is accepted: "modo_venda" together with any other key refuses the whole
    // object, so nothing is written in part.
    if (valores.size() != 1)
        return false;
    const QJsonValue modo = valores.value(QStringLiteral("modo_venda"));
    return modo.isString()
        && (modo.toString() == QLatin1String("restauracao") || modo.toString() == QLatin1String("retalho"));
}

// The serving station's reads for a terminal: one that fails here answers ok
// false with the reason, never an empty list or object.
QJsonValue listaArtigos(DatabaseManager *db, bool soAtivos, bool &ok, QString &erro)
{
    bool lido = false;
    const QList<Artigo> artigos = db->artigos(soAtivos, &lido);
    // The list is looked at only after this test; without it a failed read would reach the
    // terminal as a shop with no articles.
    if (!lido) {
        ok = false;
        erro = db->ultimoErro();
        return QJsonValue();
    }
    QJsonArray a;
    for (const Artigo &art : artigos)
        a.append(artigoParaJson(art));
    return a;
}

// Passes on the stored fiscal data of an account as the database gives it, with the same split
// between a failed read and an empty object.
QJsonValue contaFiscalObter(DatabaseManager *db, int contaId, bool &ok, QString &erro)
{
    bool lido = false;
    const QJsonObject dados = db->contaDadosFiscais(contaId, &lido);
    if (!lido) {
        ok = false;
        erro = db->ultimoErro();
        return QJsonValue();
    }
    return dados;
}

} // namespace

// Sends one image file as base64 inside the answer. The name comes from the terminal, so it is
// checked before any path is built from it.
QJsonValue LocalServer::imagem(const QJsonObject &params, bool &ok, QString &erro)
{
    const QString nome = jsonTexto(params, QStringLiteral("nome"));
    // Only a bare file name passes. Both kinds of slash are refused whatever the platform, and two
    // dots are refused anywhere in the name, so "a..b.png" is turned away as well.
    if (nome.isEmpty() || nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\'))
        || nome.contains(QLatin1String(".."))) {
        ok = false;
        erro = QStringLiteral("nome de imagem inválido");
        return QJsonValue();
    }
    // The folder is found from the database file: with the database in /dados, the images are read
    // from /dados/images/.
    const QString pasta = QFileInfo(m_db->caminhoBd()).absolutePath() + QStringLiteral("/images/");
    QFile f(pasta + nome);
    // The isFile test comes first so that a folder with that name counts as not found. A file that
    // exists but cannot be opened gets the same answer.
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) {
        ok = false;
        erro = QStringLiteral("imagem não encontrada");
        return QJsonValue();
    }
    // The whole file is held in memory and grows by about a third as base64, which writes 4
    // characters for each 3 bytes.
    const QByteArray bytes = f.readAll();
    return QJsonObject{{QStringLiteral("dados_base64"), QString::fromLatin1(bytes.toBase64())}};
}

// Runs one op on tables, articles, accounts or station settings. Successful changes to accounts
// send "mesas_alteradas" so that other screens can refresh; writes of fiscal data or settings send
// nothing.
QJsonValue LocalServer::tratarSala(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                   bool &handled)
{
    handled = true;
    // The answer for an op that succeeded with nothing to tell. It is an object, unlike the null
    // value returned on most failures.
    const QJsonObject vazio;
    if (op == QLatin1String("ping"))
        return vazio;
    if (op == QLatin1String("capacidades"))
        return QJsonObject{{QStringLiteral("recursos"), QJsonArray::fromStringList(RecursosRede::todos())}};
    if (op == QLatin1String("mesas")) {
        bool lido = false;
        const QList<Mesa> mesas = m_db->mesas(&lido);
        if (!lido)
            return leituraFalhada(ok, erro);
        QJsonArray a;
        for (const Mesa &m : mesas)
            a.append(mesaParaJson(m));
        return a;
    }
    if (op == QLatin1String("artigos"))
        return listaArtigos(m_db, jsonBooleano(params, QStringLiteral("so_ativos"), true), ok, erro);
    if (op == QLatin1String("artigos_alterados")) {
        bool marcaLida = false;
        // The mark travels as text because a JSON number read as a double is exact only up to
        // 2^53. A text that does not parse as a number becomes -1, which keeps it apart from a
        // real mark of 0.
        const qint64 marca = jsonTexto(params, QStringLiteral("marca")).toLongLong(&marcaLida);
        const ArtigosAlterados r = m_db->artigosVendaAlterados(marcaLida ? marca : -1);
        if (!r.lido) {
            ok = false;
            erro = m_db->ultimoErro();
            return QJsonValue();
        }
        QJsonArray ids, familias, artigos;
        for (const int id : r.ids)
            ids.append(id);
        for (const int id : r.familias)
            familias.append(id);
        for (const Artigo &art : r.artigos)
            artigos.append(artigoParaJson(art));
        // "marca" goes out as text, the same form in which it is read above, so a terminal can
        // send it back unchanged.
        return QJsonObject{{QStringLiteral("marca"), QString::number(r.marca)},
                           {QStringLiteral("tudo"), r.tudo},
                           {QStringLiteral("ids"), ids},
                           {QStringLiteral("familias"), familias},
                           {QStringLiteral("artigos"), artigos}};
    }
    if (op == QLatin1String("familias")) {
        bool lido = false;
        const QVariantList familias = m_db->familias(&lido);
        if (!lido)
            return leituraFalhada(ok, erro);
        QJsonArray a;
        // The maps go out with the keys the database gave them, so renaming a key there changes
        // what terminals receive.
        for (const QVariant &v : familias)
            a.append(QJsonObject::fromVariantMap(v.toMap()));
        return a;
    }
    if (op == QLatin1String("imagem"))
        return imagem(params, ok, erro);
    if (op == QLatin1String("contas_abertas")) {
        QJsonArray a;
        bool lido = false;
        const QList<ContaAberta> contas = m_db->contasAbertas(jsonInteiro(params, QStringLiteral("mesa_id")), &lido);
        if (!lido) {
            ok = false;
            erro = m_db->ultimoErro();
            return QJsonValue();
        }
        for (const ContaAberta &c : contas)
            a.append(contaAbertaParaJson(c));
        return a;
    }
    if (op == QLatin1String("abrir_conta")) {
        const int id = m_db->abrirConta(jsonInteiro(params, QStringLiteral("mesa_id")),
                                        jsonInteiro(params, QStringLiteral("operador_id")),
                                        jsonTexto(params, QStringLiteral("label")));
        // A negative id means failure. The test has to come before the event, or others would be
        // told of an account that was not opened.
        if (id < 0) {
            ok = false;
            erro = m_db->ultimoErro();
            return QJsonValue();
        }
        difundirEvento(QStringLiteral("mesas_alteradas"));
        return QJsonObject{{QStringLiteral("conta_id"), id}};
    }
    if (op == QLatin1String("atualizar_conta")) {
        const int contaId = jsonInteiro(params, QStringLiteral("conta_id"));
        const QList<ItemComanda> itens = itensDeJson(params.value(QStringLiteral("itens")).toArray());
        const double total = jsonDuplo(params, QStringLiteral("total"));
        // With "versao" the write goes through the overload that can answer Conflito; without it
        // the overload that takes no version is used. Testing for the key, not its value, keeps a
        // version of 0 on the first path.
        if (params.contains(QStringLiteral("versao"))) {
            const DatabaseManager::EscritaConta e =
                m_db->atualizarConta(contaId, jsonInteiro(params, QStringLiteral("versao")), itens, total);
            if (e != DatabaseManager::EscritaConta::Ok) {
                ok = false;
                erro = m_db->ultimoErro();
                // A conflict is a failure too, with ok false and erro set, but it carries an
                // object so that the terminal can tell it from other failures without reading the
                // text.
                if (e == DatabaseManager::EscritaConta::Conflito)
                    return QJsonObject{{QStringLiteral("conflito"), true}};
                return QJsonValue();
            }
        } else if (!m_db->atualizarConta(contaId, itens, total)) {
            ok = false;
            erro = m_db->ultimoErro();
            return QJsonValue();
        }
        difundirEvento(QStringLiteral("mesas_alteradas"));
        return vazio;
    }
    if (op == QLatin1String("fechar_conta")) {
        bool removida = false;
        // Success and removida are separate: the call may succeed with removida false, and the
        // terminal is told so. The event goes out in both cases.
        if (!m_db->fecharConta(jsonInteiro(params, QStringLiteral("conta_id")), &removida)) {
            ok = false;
            erro = m_db->ultimoErro();
            return QJsonValue();
        }
        difundirEvento(QStringLiteral("mesas_alteradas"));
        return QJsonObject{{QStringLiteral("removida"), removida}};
    }
    if (op == QLatin1String("conta_fiscal_obter"))
        return contaFiscalObter(m_db, jsonInteiro(params, QStringLiteral("conta_id")), ok, erro);
    if (op == QLatin1String("conta_fiscal_gravar")) {
        if (!m_db->contaGravarDadosFiscais(jsonInteiro(params, QStringLiteral("conta_id")),
                                           jsonObjeto(params, QStringLiteral("dados")))) {
            ok = false;
            erro = m_db->ultimoErro();
            return QJsonValue();
        }
        return vazio;
    }
    if (op == QLatin1String("posto_config_obter"))
        return m_db->postoConfigObter(lerPosto(params));
    if (op == QLatin1String("posto_config_gravar")) {
        const QJsonObject valores = jsonObjeto(params, QStringLiteral("valores"));
        // Checked before the write, so a refused object never gets to the database and the reason
        // comes from here instead of from ultimoErro.
        if (!valoresPostoAceites(valores)) {
            ok = false;
            erro = QStringLiteral("configuração de posto recusada: só \"modo_venda\" (restauracao ou retalho)");
            return QJsonValue();
        }
        if (!m_db->postoConfigGravar(lerPostoEscrita(params), valores, true)) {
            ok = false;
            erro = m_db->ultimoErro();
            return QJsonValue();
        }
        return vazio;
    }
    handled = false;
    return QJsonValue();
}

// Checks a PIN for three ops: "autenticar" with a PIN alone, "autenticar_operador" with an
// operator named, and "alterar_pin". All go through the same Tentativa, so guesses at the current
// PIN in a change count like failed logins.
QJsonValue LocalServer::verificarPin(const QString &op, const QJsonObject &params, bool &ok, QString &erro)
{
    const bool soPin = op == QLatin1String("autenticar");
    const auto l = m_ligacoes.find(m_ligacaoAtual);
    // For a PIN alone the operator is set to 0 even if the request sends "operador_id", so such
    // attempts cannot be spread over several keys by changing that number.
    Tentativa t(l != m_ligacoes.end() ? &l->limitador : nullptr, m_limitadorEnderecos, m_limitadorAlvos,
                m_entradasConhecidas, l != m_ligacoes.end() ? l->endereco : QString(),
                soPin ? 0 : jsonInteiro(params, QStringLiteral("operador_id")));
    // Must stay ahead of every PIN comparison; after it, the answer would show whether the PIN was
    // right in spite of the wait.
    if (t.emEspera(*m_db, ok, erro))
        return QJsonValue();

    if (op == QLatin1String("alterar_pin")) {
        const QString atual = jsonTexto(params, QStringLiteral("pin_atual"));
        // The rules for the new PIN are told only to whoever holds the current one.
        if (!m_db->pinConfere(t.operadorId, atual)) {
            t.falhou(ok);
            erro = I18n::t(QStringLiteral("erro.pin_invalido"));
            m_db->auditoriaGravarRecusa(t.endereco, QStringLiteral("login_falha"), 0, QStringLiteral("utilizador"),
                                        t.operadorId, QStringLiteral("PIN atual inválido (alterar PIN)"));
            return QJsonValue();
        }
        // Recorded before the new PIN is tried: the current one was right, so a new PIN that
        // breaks the rules gives an error but does not count as a failed attempt.
        t.certo(t.operadorId);
        if (!m_db->alterarPinProprio(t.operadorId, atual, jsonTexto(params, QStringLiteral("pin_novo")), erro)) {
            ok = false;
            return QJsonValue();
        }
        // The change completes a login.
        return registarEntrada(t.operadorId, QJsonObject{{QStringLiteral("id"), t.operadorId}});
    }

    const QString pin = jsonTexto(params, QStringLiteral("pin"));
    int id = 0;
    QString nome;
    // The list of allowed operators matters only for a PIN alone, which could match someone not
    // known at this address. For a named operator emEspera has already settled it, so nothing more
    // is passed.
    const bool aceite = soPin ? m_db->autenticar(pin, id, nome, t.endereco, t.restrita ? &t.so : nullptr)
                              : m_db->autenticarOperador(t.operadorId, pin, id, nome, t.endereco);
    if (!aceite) {
        t.falhou(ok);
        erro = m_db->ultimoErro();
        return QJsonValue();
    }
    // id was filled by the check. After a PIN alone it is the operator found, while t.operadorId
    // is still 0, so the known station has to be stored under id.
    t.certo(id);
    return registarEntrada(id, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("nome"), nome}});
}

// Logs in an operator whose finger the terminal says it has read. Four checks run in order: the
// waits of Tentativa, the station's recorded reader, the pace of such logins, and the operator in
// the database.
QJsonValue LocalServer::verificarBiometria(const QJsonObject &params, bool &ok, QString &erro)
{
    const auto l = m_ligacoes.find(m_ligacaoAtual);
    Tentativa t(l != m_ligacoes.end() ? &l->limitador : nullptr, m_limitadorEnderecos, m_limitadorAlvos,
                m_entradasConhecidas, l != m_ligacoes.end() ? l->endereco : QString(),
                jsonInteiro(params, QStringLiteral("operador_id")));
    if (t.emEspera(*m_db, ok, erro))
        return QJsonValue();
    // No secret travels: only a station recorded here with a configured
    // reader can have read a finger.
    const int posto = lerPosto(params);
    // A station without the setting is refused and counted as a failed attempt. The terminal gets
    // the general invalid PIN text, while the audit keeps the real reason and the station number.
    if (m_db->postoConfigObter(posto).value(kLeitorBiometrico).toString() != QLatin1String("1")) {
        t.falhou(ok);
        erro = I18n::t(QStringLiteral("erro.pin_invalido"));
        m_db->auditoriaGravarRecusa(t.endereco, QStringLiteral("login_falha"), 0, QStringLiteral("utilizador"),
                                    t.operadorId,
                                    QStringLiteral("Impressão digital de posto sem leitor (posto %1)").arg(posto));
        return QJsonValue();
    }
    // Logins at a person's pace: over it, nothing is checked.
    const QString operador = t.chave();
    // Two more limiters, by address and by operator, and the longer wait counts. Going over the
    // pace is audited but does not call falhou, so it adds no failure to those of the login.
    const qint64 espera = qMax(m_biometriaEnderecos.esperaMs(t.endereco), m_biometriaOperadores.esperaMs(operador));
    if (espera > 0) {
        ok = false;
        erro = I18n::t(QStringLiteral("login.biometria_ritmo"),
                       {{QStringLiteral("segundos"), QString::number((espera + 999) / 1000)}});
        m_db->auditoriaGravarRecusa(t.endereco, QStringLiteral("login_falha"), 0, QStringLiteral("utilizador"),
                                    t.operadorId, QStringLiteral("Impressões digitais em excesso (rede)"));
        return QJsonValue();
    }
    // The finger was matched by the terminal's reader; the operator is checked and audited here.
    int id = 0;
    QString nome;
    if (!m_db->autenticarBiometria(t.operadorId, id, nome, t.endereco)) {
        t.falhou(ok);
        erro = m_db->ultimoErro();
        return QJsonValue();
    }
    t.certo(id);
    // Only accepted logins are registered for the pace; failed ones are counted by falhou instead.
    // Registering earlier would make a refused finger use up the operator's allowance.
    m_biometriaEnderecos.registar(t.endereco);
    m_biometriaOperadores.registar(operador);
    return registarEntrada(id, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("nome"), nome}});
}

// Runs one op on the drawer, on logins or on operators. Drawer writes go through respostaCaixa and
// logins through the two check methods; the rest are reads answered directly.
QJsonValue LocalServer::tratarCaixaOperadores(const QString &op, const QJsonObject &params, bool &ok,
                                              QString &erro, bool &handled)
{
    handled = true;
    const QJsonObject vazio;
    // Read once for the ops that need it; the others ignore it. The login ops read the operator
    // again for themselves.
    const int operadorId = jsonInteiro(params, QStringLiteral("operador_id"));
    if (op == QLatin1String("caixa_sessao_aberta_id")) {
        const int sessao = m_db->caixaSessaoAtual(lerPosto(params));
        // A negative session is the sign of a failed read, so 0 and above go to the terminal as
        // they are.
        return sessao < 0 ? leituraFalhada(ok, erro) : QJsonValue(QJsonObject{{QStringLiteral("sessao_id"), sessao}});
    }
    if (op == QLatin1String("caixa_abrir")) {
        // Read once outside the lambdas, so the write and its event name the same station. Both
        // lambdas capture by reference, which holds because they are used while this call is still
        // running.
        const int posto = lerPostoEscrita(params);
        return respostaCaixa(
            *m_db, op, params, ok, erro,
            [&]() -> Resultado<QJsonObject> {
                QString motivo;
                if (!m_db->caixaAbrir(operadorId, jsonNumeroVerificado(params, QStringLiteral("fundo")), motivo, posto))
                    return Falha{motivo};
                return vazio;
            },
            [&] { difundirEvento(QStringLiteral("caixa_alterada"), {{QStringLiteral("posto"), posto}}); });
    }
    if (op == QLatin1String("caixa_fechar")) {
        const int posto = lerPostoEscrita(params);
        return respostaCaixa(
            *m_db, op, params, ok, erro,
            [&]() -> Resultado<QJsonObject> {
                // Filled by the close and sent only when it succeeds. They are part of the answer
                // kept for the uid, so a repeat gets the figures of the first close and not new
                // ones.
                double esperado = 0.0;
                double diferenca = 0.0;
                QString motivo;
                if (!m_db->caixaFechar(operadorId, jsonNumeroVerificado(params, QStringLiteral("saldo_contado")),
                                       jsonBooleano(params, QStringLiteral("com_contagem")), esperado, diferenca,
                                       motivo, posto))
                    return Falha{motivo};
                return QJsonObject{{QStringLiteral("saldo_esperado"), esperado},
                                   {QStringLiteral("diferenca"), diferenca}};
            },
            [&] { difundirEvento(QStringLiteral("caixa_alterada"), {{QStringLiteral("posto"), posto}}); });
    }
    if (op == QLatin1String("caixa_movimento")) {
        const int posto = lerPostoEscrita(params);
        return respostaCaixa(
            *m_db, op, params, ok, erro,
            [&]() -> Resultado<QJsonObject> {
                QString motivo;
                // Two different things share a name here: the "motivo" read from params is the
                // reason for the movement, while the local motivo receives the reason for a
                // refusal.
                if (!m_db->caixaMovimento(operadorId, jsonTexto(params, QStringLiteral("tipo")),
                                          jsonNumeroVerificado(params, QStringLiteral("valor")),
                                          jsonTexto(params, QStringLiteral("motivo")), motivo, posto))
                    return Falha{motivo};
                return vazio;
            },
            [&] { difundirEvento(QStringLiteral("caixa_alterada"), {{QStringLiteral("posto"), posto}}); });
    }
    if (op == QLatin1String("caixa_estado")) {
        bool lido = false;
        const EstadoCaixa e = m_db->caixaEstado(lerPosto(params), &lido);
        return lido ? QJsonValue(estadoCaixaParaJson(e)) : leituraFalhada(ok, erro);
    }
    if (op == QLatin1String("caixa_fecho_sessao")) {
        const Resultado<FechoSessao> f = lerFechoSessao(m_db->ligacao(), jsonInteiro(params, QStringLiteral("sessao_id")));
        // This read reports through its own Resultado and not through lido, so the text comes from
        // f and not from ultimoErro.
        if (!f) {
            ok = false;
            erro = f.erro();
            return QJsonValue();
        }
        return fechoSessaoParaJson(*f);
    }
    if (op == QLatin1String("caixa_periodo_sessao")) {
        QString abertura, fecho;
        bool lido = false;
        // achada and lido answer different questions: a session that does not exist is a good read
        // with "encontrada" false, while a read that failed ends in the error.
        const bool achada =
            m_db->caixaPeriodoSessao(jsonInteiro(params, QStringLiteral("sessao_id")), abertura, fecho, &lido);
        if (!lido)
            return leituraFalhada(ok, erro);
        return QJsonObject{{QStringLiteral("encontrada"), achada},
                           {QStringLiteral("abertura"), abertura},
                           {QStringLiteral("fecho"), fecho}};
    }
    if (op == QLatin1String("autenticar") || op == QLatin1String("autenticar_operador")
        || op == QLatin1String("alterar_pin"))
        return verificarPin(op, params, ok, erro);
    if (op == QLatin1String("autenticar_biometria"))
        return verificarBiometria(params, ok, erro);
    if (op == QLatin1String("operadores_login")) {
        bool lido = false;
        const QList<OperadorLogin> operadores = m_db->operadoresLogin(&lido);
        if (!lido)
            return leituraFalhada(ok, erro);
        QJsonArray a;
        // Only the id and the name are copied out, since this list is what a terminal can ask for
        // before anyone has logged in.
        for (const OperadorLogin &o : operadores)
            a.append(QJsonObject{{QStringLiteral("id"), o.id}, {QStringLiteral("nome"), o.nome}});
        return a;
    }
    if (op == QLatin1String("pin_alterar_pendente"))
        return QJsonObject{{QStringLiteral("pendente"), m_db->pinAlterarPendente(operadorId)}};
    if (op == QLatin1String("config_loja")) {
        QJsonObject o;
        // chavesPerfilLoja decides which settings leave the server; a key added there is sent to
        // terminals from then on. The fallback for each is an empty text.
        for (const QString &chave : chavesPerfilLoja())
            o.insert(chave, m_db->configStr(chave, QString()));
        // This value comes from AppFiscal and not from the settings. Being inserted last, it would
        // replace a setting with the same key.
        o.insert(QStringLiteral("fiscal_modulo"), AppFiscal::modulo());
        return o;
    }
    if (op == QLatin1String("nome_operador")) {
        bool lido = false;
        const QString nome = m_db->nomeOperador(operadorId, &lido);
        return lido ? QJsonValue(QJsonObject{{QStringLiteral("nome"), nome}}) : leituraFalhada(ok, erro);
    }
    // The answer is a plain yes or no: this call has no lido, so a terminal cannot tell a refusal
    // from anything else that gives false.
    if (op == QLatin1String("pode_permissao"))
        return QJsonObject{
            {QStringLiteral("permitido"),
             m_db->operadorPodePermissao(operadorId, jsonTexto(params, QStringLiteral("chave")))}};
    if (op == QLatin1String("zonas_operador")) {
        QJsonArray a;
        for (int z : m_db->zonasOperador(operadorId))
            a.append(z);
        return QJsonObject{{QStringLiteral("zonas"), a}};
    }
    // As in tratarSala, reaching this point means that the op belongs to no branch here, and ok
    // and erro are left alone.
    handled = false;
    return QJsonValue();
}
