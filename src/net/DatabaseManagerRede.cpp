/*
 * Gives a station its network role: serving others through m_servidor, or working as a terminal
 * through m_cliente. Starting either role is refused while the other is active. Both objects are
 * made on first use and kept when the role stops, so a pointer that is set does not mean the role
 * is on. Joining as a terminal sets the key, connects, and then pulls the shop's profile and the
 * station's settings; the resync methods repeat that pull, waiting for it or in the background.
 */
#include "db/DatabaseManager.h"

#include "fiscal/AppFiscal.h"
#include "net/ChaveRede.h"
#include <QDebug>
#include "net/LocalServer.h"
#include "net/RecursosRede.h"
#include "net/RemoteDatabaseClient.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

QString DatabaseManager::pastaDadosBd() const
{
    return QFileInfo(m_caminhoBd).absolutePath();
}

// Asking for the key creates and stores one when there is none. The result is grouped for display;
// on failure it is empty and erro says why.
QString DatabaseManager::chaveRedeServidor(QString *erro)
{
    const QString chave = ChaveRede::obterOuCriar(pastaDadosBd(), erro);
    return chave.isEmpty() ? QString() : ChaveRede::formatar(chave);
}

bool DatabaseManager::iniciarServidor(quint16 porta, QString &erro)
{
    if (m_terminal) {
        erro = QStringLiteral("este posto está em modo Terminal — não pode também ser Servidor");
        return false;
    }
    if (!m_servidor)
        m_servidor = new LocalServer(this, this);
    QString motivo;
    // Read again at each start, so a key changed on disk is picked up here.
    const QString chave = ChaveRede::obterOuCriar(pastaDadosBd(), &motivo);
    if (chave.isEmpty()) {
        // A server left running from an earlier start is stopped too, rather than going on with
        // the key it had.
        m_servidor->parar();
        erro = QStringLiteral("chave de rede indisponível: ") + motivo;
        return false;
    }
    // The key goes in before listening starts, so that the first connection already finds it.
    m_servidor->definirChave(chave);
    if (!m_servidor->iniciar(porta, erro))
        return false;
    // Cleaning comes once the server is listening. A failure to clear old requests is only logged
    // and the start still counts as done.
    producaoLimpar(7);
    if (pedidosRegistoLimpar() < 0)
        qWarning().noquote() << QStringLiteral("Rede: pedidos antigos por limpar — ") + ultimoErro();
    return true;
}

void DatabaseManager::pararServidor()
{
    if (m_servidor)
        m_servidor->parar();
}

void DatabaseManager::pararLeiturasServidor()
{
    if (m_servidor)
        m_servidor->pararLeituras();
}

bool DatabaseManager::servidorAtivo() const
{
    // m_servidor outlives pararServidor(), so the listening state is what decides.
    return m_servidor && m_servidor->aEscutar();
}

void DatabaseManager::difundirProducaoAlterada(int seccaoId)
{
    if (servidorAtivo())
        m_servidor->producaoAlterada(seccaoId);
}

int DatabaseManager::clientesLigados() const
{
    return m_servidor ? m_servidor->ligacoes() : 0;
}

quint16 DatabaseManager::portaServidor() const
{
    return servidorAtivo() ? m_servidor->porta() : 0;
}

// Joins the serving station at host and porta. On a refusal or a failed connection erro is filled
// by this method or by ligar(), and m_terminal keeps the value it had. Once connected, later
// failures (storing the key, asking what the server speaks, pulling settings) are logged or
// ignored and the result is still true.
bool DatabaseManager::ligarComoTerminal(const QString &host, quint16 porta, QString &erro, int timeoutMs,
                                        const QString &chave, int posto)
{
    if (servidorAtivo()) {
        erro = QStringLiteral("este posto está em modo Servidor — não pode também ser Terminal");
        return false;
    }
    // The signals are connected only when the client is made. A second call reuses it, so no
    // handler runs twice for one signal.
    if (!m_cliente) {
        m_cliente = new RemoteDatabaseClient(this);
        instalarServidorRemoto(m_cliente);
        connect(m_cliente, &RemoteDatabaseClient::alteracoesRemotas, this, &DatabaseManager::alteracoesRemotas);
        connect(m_cliente, &RemoteDatabaseClient::alteracoesRemotas, this, [this](const QString &evento) {
            if (evento == QLatin1String("catalogo_alterado"))
                emit catalogoAlterado();
        });
        // While the connection was down catalogue events may have been
        // missed: the screens ask for what changed (at once, from inside the
        // request that reconnected, so that the screen entering now asks).
        connect(m_cliente, &RemoteDatabaseClient::ligacaoRestabelecida, this, &DatabaseManager::catalogoAlterado);
        connect(m_cliente, &RemoteDatabaseClient::ligacaoPerdida, this, &DatabaseManager::ligacaoServidorPerdida);
        connect(m_cliente, &RemoteDatabaseClient::ligacaoRetomada, this, &DatabaseManager::ligacaoServidorRetomada);
        // Queued: screens that read again on it never start a request inside the one that reconnected.
        connect(m_cliente, &RemoteDatabaseClient::ligacaoRestabelecida, this,
                &DatabaseManager::ligacaoServidorRetomada, Qt::QueuedConnection);
        connect(m_cliente, &RemoteDatabaseClient::ligacaoRetomada, this, &DatabaseManager::catalogoAlterado);
        // Cancellations kept here go out after the request that reconnected,
        // or once the serving station answers again.
        connect(m_cliente, &RemoteDatabaseClient::ligacaoRestabelecida, this,
                [this] { (void)enviarAnulacoesPendentes(); }, Qt::QueuedConnection);
        connect(m_cliente, &RemoteDatabaseClient::ligacaoRetomada, this,
                [this] { (void)enviarAnulacoesPendentes(); }, Qt::QueuedConnection);
        // ...and those of an operator once he logs in here.
        connect(m_cliente, &RemoteDatabaseClient::entradaAceite, this, [this] { (void)enviarAnulacoesPendentes(); });
        // The serving station no longer takes the login of this station:
        // whoever is logged in here logs in again.
        connect(m_cliente, &RemoteDatabaseClient::sessaoTerminada, this,
                [this](const QString &motivo) { emit operadorRecusado(0, motivo); });
    }
    // A blank chave means "use the stored key", while text that normalises to nothing is an error:
    // "  " goes on with the file's key, "ABC" is refused.
    const QString nova = ChaveRede::normalizar(chave);
    if (!chave.trimmed().isEmpty() && nova.isEmpty()) {
        erro = QStringLiteral("chave de rede inválida");
        return false;
    }
    m_cliente->definirChave(nova.isEmpty() ? ChaveRede::ler(pastaDadosBd()) : nova);
    if (!m_cliente->ligar(host, porta, erro, timeoutMs))
        return false;
    // Stored only after a connection made with it succeeded, so a mistyped key does not replace
    // one that worked. If storing fails the link stays up, but the next start will not find this
    // key.
    if (!nova.isEmpty()) {
        QString motivo;
        if (!ChaveRede::gravar(pastaDadosBd(), nova, &motivo))
            qWarning().noquote() << QStringLiteral("Rede: chave de rede não gravada —") << motivo;
    }
    m_terminal = true;
    // What the serving station speaks: an older one is told at once (once).
    if (const Resultado<bool> tem = m_cliente->recursoDoServidor(RecursosRede::kCaixaPedidoUid); !tem)
        qWarning().noquote() << QStringLiteral("Rede: versão do posto Servidor por saber —") << tem.erro();
    // Articles loaded before may be another serving station's.
    emit catalogoAlterado();
    // The shop's profile: whatever is not pulled now is pulled at the next resync.
    (void)puxarConfigServidor();
    (void)postoConfigSincronizarTerminal(posto);
    (void)enviarAnulacoesPendentes();
    return true;
}

// True only when a local setting changed. False covers no client, an empty answer and a profile
// equal to the local one.
bool DatabaseManager::puxarConfigServidor()
{
    if (!m_cliente)
        return false;
    return aplicarPerfilLoja(m_cliente->configLoja());
}

// Copies the shop's profile over the local settings and tells whether anything changed. Only the
// keys of chavesPerfilLoja() are looked at; others in remoto are ignored.
bool DatabaseManager::aplicarPerfilLoja(const QMap<QString, QString> &remoto)
{
    // An empty map counts as no answer. Without this test every key would read as empty and the
    // local profile would be wiped.
    if (remoto.isEmpty())
        return false;
    bool mudou = false;
    for (const QString &chave : chavesPerfilLoja()) {
        const QString valor = remoto.value(chave);
        // For the other keys an empty or absent value clears the local one; an empty fiscal module
        // leaves the local choice in place.
        if (valor.isEmpty() && chave == QLatin1String("fiscal_modulo"))
            continue;
        // Skipping equal values keeps mudou false when nothing differs, which spares the reload
        // below.
        if (configStr(chave, QString()) == valor)
            continue;
        if (configSet(chave, valor))
            mudou = true;
        else
            qWarning().noquote() << QStringLiteral("Rede: falha a gravar") << chave << "—" << ultimoErro();
    }
    // Reloaded once, after the whole loop, so that it sees the new values together.
    if (mudou)
        AppFiscal::carregar(this);
    return mudou;
}

bool DatabaseManager::ressincronizarTerminal()
{
    if (!m_terminal || !m_cliente)
        return false;
    (void)postoConfigSincronizarTerminal();
    return puxarConfigServidor();
}

// Asks for the station's settings and the shop's profile without blocking. fim gets true only when
// the profile changed; the outcome of the station's settings is not passed on.
void DatabaseManager::ressincronizarTerminalEmFundo(QObject *contexto, std::function<void(bool mudou)> fim)
{
    // contexto may be destroyed before the answers arrive; fim is then not called, though the
    // answers are still applied.
    const QPointer<QObject> guarda(contexto);
    const auto acabar = [guarda, fim](bool mudou) {
        if (guarda && fim)
            fim(mudou);
    };
    if (!m_terminal || !m_cliente || m_cliente->ligacaoEmFalta()) {
        // Here fim runs before this method returns, so callers must be ready for it at once.
        acabar(false);
        return;
    }
    const auto [op, params] = postoConfigPedidoTerminal(0);
    // Both requests travel as one batch and the answers are read by position: 0 is the station's
    // settings, 1 the shop's profile.
    m_cliente->pedidosEmFundo(
        {{op, params}, {QStringLiteral("config_loja"), {}}}, 5000,
        [this, op = op, acabar](bool ok, const QList<QJsonObject> &respostas, const QString &) {
            // The terminal role may have been left while the answers were on their way; they are
            // then dropped.
            if (!ok || !m_terminal) {
                acabar(false);
                return;
            }
            const auto resposta = [&](int i, bool &certa) {
                certa = jsonBooleano(respostas.at(i), QStringLiteral("ok"));
                return respostas.at(i).value(QStringLiteral("dados")).toObject();
            };
            bool certa = false;
            const QJsonObject posto = resposta(0, certa);
            (void)postoConfigRespostaTerminal(op, certa, posto);
            const QJsonObject loja = resposta(1, certa);
            acabar(certa && aplicarPerfilLoja(perfilLojaDeJson(loja)));
        });
}

QVariantMap DatabaseManager::ligarComoTerminalQml(const QString &host, int porta)
{
    QString erro;
    // The range is tested before narrowing: 65537 would otherwise become port 1. A port out of
    // range skips the connection and leaves erro empty, which selects the message below.
    const bool ok = porta > 0 && porta <= 65535 && ligarComoTerminal(host, quint16(porta), erro, 4000);
    if (!ok && erro.isEmpty())
        erro = QStringLiteral("porta inválida");
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

void DatabaseManager::desligarTerminalQml()
{
    // The client is kept with its signals connected, ready for the next ligarComoTerminal().
    if (m_cliente)
        m_cliente->desligar();
    m_terminal = false;
}
