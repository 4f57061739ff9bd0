/*
 * Keeps the terminal's TLS connection to the serving station and sends blocking requests over it,
 * matching answers by id. pedidoJson opens the connection when needed through garantirLigacao,
 * takes the login over with retomarSessao, writes one line and reads until its answer or the time
 * limit. Failures reach perder or vigiarRegresso, which mark the link and let sondar ping over a
 * separate connection until the station answers. m_geracao is raised as the link state changes, so
 * that late outcomes of an earlier state do not alter the present one.
 */
#include "net/RemoteDatabaseClient.h"

#include "app/EmFundo.h"
#include "i18n/I18n.h"
#include "net/CanalRede.h"
#include "net/ChaveRede.h"
#include "net/PedidoEmFundo.h"
#include "net/RecursosRede.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTimer>

#include <utility>

RemoteDatabaseClient::RemoteDatabaseClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QSslSocket(this))
    , m_temporizadorSonda(new QTimer(this))
{
    m_socket->setSslConfiguration(CanalRede::configuracao());
    connect(m_socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [this](QSslPreSharedKeyAuthenticator *auth) { aoPsk(auth); });
    // readyRead also fires inside waitForReadyRead; pedidoJson reads the data itself then, so this
    // handler takes only what arrives between requests, such as events and late answers.
    connect(m_socket, &QIODevice::readyRead, this, [this] {
        if (!m_emPedido)
            processarDados();
    });
    // A request tells its own close; this one came between requests.
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
        if (!m_emPedido && !m_semVigia)
            vigiarRegresso();
    });
    m_temporizadorSonda->setSingleShot(true);
    connect(m_temporizadorSonda, &QTimer::timeout, this, &RemoteDatabaseClient::sondar);
}

RemoteDatabaseClient::~RemoteDatabaseClient()
{
    // Closed here, while the members that closing still uses exist.
    desligar();
    m_psk.fill('\0');
}

void RemoteDatabaseClient::definirChave(const QString &chave)
{
    m_psk.fill('\0');
    const QString normal = ChaveRede::normalizar(chave);
    // A key with an empty normal form leaves m_psk empty, and abrir then fails with SemChave
    // before touching the network.
    m_psk = normal.isEmpty() ? QByteArray() : ChaveRede::psk(normal);
}

void RemoteDatabaseClient::aoPsk(QSslPreSharedKeyAuthenticator *auth)
{
    // Runs in the middle of the handshake, while abrir waits in waitForEncrypted; abrir then
    // passes the flag to falhaDaLigacao along with the socket error.
    m_chavePedida = true;
    auth->setIdentity(QByteArray(CanalRede::kIdentidade));
    auth->setPreSharedKey(m_psk);
}

void RemoteDatabaseClient::desligar()
{
    esquecerPerda();
    m_desligado = true;
    m_recursosLidos = false;
    // disconnected is emitted while the socket closes below, and with this flag up it does not
    // start the probe.
    const bool antes = std::exchange(m_semVigia, true);
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->disconnectFromHost();
        // disconnectFromHost lets pending data go out first, so the socket may still be closing;
        // the wait holds this thread for a second at most.
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(1000);
    }
    m_semVigia = antes;
    // Part of a line left from the old connection would otherwise be joined to the first bytes of
    // the next one.
    m_buffer.limpar();
    m_respostas.clear();
}

void RemoteDatabaseClient::esquecerPerda()
{
    // A ping still out carries the older number, so its outcome is dropped when it arrives.
    ++m_geracao;
    m_perdida = false;
    m_fechada = false;
    m_erroPerdida.clear();
    m_sondaEmCurso = false;
    m_temporizadorSonda->stop();
}

// Blocks up to timeoutMs. On false falha is set, but textoSocket only when the socket was really
// tried: a missing key leaves it as it was.
bool RemoteDatabaseClient::abrir(FalhaRede &falha, QString &textoSocket, int timeoutMs)
{
    if (m_psk.isEmpty()) {
        falha = FalhaRede::SemChave;
        return false;
    }
    m_chavePedida = false;
    // A close while it opens (a refused key) is this attempt's failure.
    const bool antes = std::exchange(m_semVigia, true);
    m_socket->connectToHostEncrypted(m_host, m_porta);
    const bool aberta = m_socket->waitForEncrypted(timeoutMs);
    if (!aberta) {
        // Text and code are read before abort, so that they describe the attempt itself.
        textoSocket = m_socket->errorString();
        falha = falhaDaLigacao(m_socket->error(), textoSocket, m_chavePedida);
        m_socket->abort();
    }
    m_semVigia = antes;
    if (!aberta)
        return false;
    // Another connection: the serving station may have been replaced meanwhile.
    m_recursosLidos = false;
    m_recursos.clear();
    return true;
}

bool RemoteDatabaseClient::ligar(const QString &host, quint16 porta, QString &erro, int timeoutMs)
{
    desligar();
    m_desligado = false;
    m_host = host;
    m_porta = porta;
    FalhaRede falha = FalhaRede::Outra;
    QString textoSocket;
    // A failure here does not mark the link as lost and starts no probe. Host and port stay set,
    // so the next request tries to open the connection again.
    if (!abrir(falha, textoSocket, timeoutMs)) {
        erro = textoFalhaRede(falha, m_host, m_porta);
        m_ultimoErro = erro;
        if (!textoSocket.isEmpty())
            qWarning().noquote() << QStringLiteral("Rede: ligação a %1 falhou — %2")
                                        .arg(enderecoServidor(m_host, m_porta), textoSocket);
        return false;
    }
    // Connected again while someone is logged in here (another address of
    // the same serving station, say): the login carries over when it can.
    (void)retomarSessao(timeoutMs);
    // True says that the connection was opened, even when taking the session over failed.
    return true;
}

void RemoteDatabaseClient::notarSessao(const QString &op, bool ok, const QJsonObject &resposta)
{
    // Needs m_ultimoErro already set for a refusal, because its text becomes the reason given in
    // sessaoTerminada; pedidoJson keeps that order.
    const QJsonObject dados = jsonObjeto(resposta, QStringLiteral("dados"));
    const QString sessao = jsonTexto(dados, QStringLiteral("sessao"));
    if (ok) {
        // Only a login gives one; a serving station of an earlier version gives none.
        if (sessao.isEmpty() || op == QLatin1String("retomar_sessao"))
            return;
        m_sessao = sessao;
        m_operadorSessao = jsonInteiro(dados, QStringLiteral("id"));
        // Queued, so that a slot that sends requests of its own does not run inside the one being
        // finished.
        QMetaObject::invokeMethod(this, [this] { emit entradaAceite(); }, Qt::QueuedConnection);
        return;
    }
    // Other refusals leave the login alone; only the value "terminada" in the answer ends it.
    if (sessao != QLatin1String("terminada"))
        return;
    m_sessao.clear();
    m_operadorSessao = 0;
    // Copied, since another request may change m_ultimoErro before the queued call runs.
    const QString motivo = m_ultimoErro;
    QMetaObject::invokeMethod(this, [this, motivo] { emit sessaoTerminada(motivo); }, Qt::QueuedConnection);
}

bool RemoteDatabaseClient::retomarSessao(int timeoutMs)
{
    if (m_sessao.isEmpty())
        return true;
    // Put back at the end, so that a refused take-over does not leave its text as the error of the
    // request it was made for.
    const QString antes = m_ultimoErro;
    bool ok = false;
    // Goes through pedidoJson a second time, inside the outer request. The socket has just been
    // opened, so the inner call normally goes straight to writing.
    pedido(QStringLiteral("retomar_sessao"), {{QStringLiteral("sessao"), m_sessao}}, ok, timeoutMs);
    // No answer: the session stays for the next connection.
    if (!ok && (m_semDesfecho || m_perdida || !socketPronto()))
        return false;
    if (!ok) {
        // Refused (told to log in again by notarSessao, or a serving station
        // that keeps no sessions): the request goes on without it, and the
        // serving station says so if it needs a login.
        m_sessao.clear();
        m_operadorSessao = 0;
    }
    m_ultimoErro = antes;
    return true;
}

bool RemoteDatabaseClient::socketPronto() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isEncrypted();
}

bool RemoteDatabaseClient::ligado() const
{
    return socketPronto() && !m_perdida;
}

bool RemoteDatabaseClient::alcancavel() const
{
    if (m_perdida || m_fechada || m_desligado)
        return false;
    // A closed socket still counts when there is an address, because a request would open the
    // connection itself.
    return socketPronto() || (!m_host.isEmpty() && m_porta != 0);
}

QString RemoteDatabaseClient::endereco() const
{
    return enderecoServidor(m_host, m_porta);
}

bool RemoteDatabaseClient::garantirLigacao(FalhaRede &falha, QString &textoSocket, int timeoutMs)
{
    // Cleared on each call, even when the socket is up, so it silences one announcement at most.
    const bool avisada = std::exchange(m_retomadaAvisada, false);
    if (socketPronto())
        return true;
    if (m_host.isEmpty() || m_porta == 0) {
        falha = FalhaRede::SemServidor;
        return false;
    }
    // A socket half open, closing or not encrypted cannot be used again. pedidoJson has m_emPedido
    // raised by now, so this close does not start the probe.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_buffer.limpar();
    m_respostas.clear();
    if (!abrir(falha, textoSocket, timeoutMs))
        return false;
    if (m_fechada) {
        // Back before the probe heard it: the probe's answer is of no use now.
        m_fechada = false;
        ++m_geracao;
        m_sondaEmCurso = false;
        m_temporizadorSonda->stop();
    }
    if (!avisada)
        emit ligacaoRestabelecida();
    return true;
}

void RemoteDatabaseClient::falhar(FalhaRede falha, const QString &textoSocket)
{
    m_ultimoErro = textoFalhaRede(falha, m_host, m_porta);
    qWarning().noquote() << QStringLiteral("Rede: ") + m_ultimoErro
            + (textoSocket.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(textoSocket));
    // Emitted before the request returns, and also for failures that do not mark the link as lost,
    // such as a failed write or a close midway.
    emit ligacaoPerdida();
}

void RemoteDatabaseClient::perder(FalhaRede falha, const QString &textoSocket)
{
    // Already lost: only the last error is renewed, with no second log line, signal or probe.
    if (m_perdida) {
        m_ultimoErro = textoFalhaRede(falha, m_host, m_porta);
        return;
    }
    m_perdida = true;
    m_fechada = false;
    ++m_geracao;
    // A probe of the closed connection may be out: its answer is ignored, a new one starts.
    m_sondaEmCurso = false;
    m_temporizadorSonda->stop();
    falhar(falha, textoSocket);
    // Copied after falhar, which composes the text; requests made while the link is lost get it
    // without waiting.
    m_erroPerdida = m_ultimoErro;
    sondar();
}

void RemoteDatabaseClient::lancarEmFundo(const QList<TrocaFundo::Pedido> &pedidos, TrocaFundo::Limites limites,
                                         TrocaFundo::Fim fim)
{
    // Dropped, with fim, when this client goes first.
    auto ligacao = std::make_shared<const PedidoEmFundo>(m_host, m_porta, m_psk);
    // The work captures copies and the shared connection data, not this client, so the other
    // thread never touches its members.
    EmFundo::lancar<TrocaFundo::Resultado>(
        this, [ligacao, pedidos, limites] { return ligacao->trocar(pedidos, limites, EmFundo::sinalParar()); },
        std::move(fim));
}

void RemoteDatabaseClient::vigiarRegresso()
{
    // Nothing is started when the link is already being watched, was dropped by desligar, or lacks
    // the address or key a ping needs.
    if (m_perdida || m_fechada || m_desligado || m_host.isEmpty() || m_porta == 0 || m_psk.isEmpty())
        return;
    m_fechada = true;
    ++m_geracao;
    qInfo().noquote() << QStringLiteral("Rede: ligação a %1 fechada — à espera que volte").arg(endereco());
    // Not at once: a serving station that closes connections to make room
    // (at its cap) is not asked for another straight away.
    m_sondaEmCurso = false;
    m_temporizadorSonda->start(kIntervaloSondaMs);
}

void RemoteDatabaseClient::sondar()
{
    // One ping at a time, and only while the link is lost or closed.
    if (!(m_perdida || m_fechada) || m_sondaEmCurso)
        return;
    m_sondaEmCurso = true;
    m_inicioSonda.start();
    // If the ping leaves with 7 and ligar raises the number to 8 meanwhile, its outcome is
    // ignored, and the state set by ligar stands.
    const int geracao = m_geracao;
    lancarEmFundo({{QStringLiteral("ping"), {}}}, {kLigarSondaMs, kSilencioSondaMs},
                  [this, geracao](const TrocaFundo::Resultado &r) {
                      if (geracao != m_geracao)
                          return;
                      m_sondaEmCurso = false;
                      if (r.ok) {
                          m_perdida = false;
                          m_fechada = false;
                          m_erroPerdida.clear();
                          // The ping used its own connection, so the main one may still be down.
                          // The request that opens it again then skips ligacaoRestabelecida, as
                          // the return is announced just below.
                          m_retomadaAvisada = true;
                          ++m_geracao;
                          qInfo().noquote()
                              << QStringLiteral("Rede: %1 responde outra vez").arg(enderecoServidor(m_host, m_porta));
                          // Emitted after the state is reset, because a slot may send a request at
                          // once and would otherwise be refused as lost.
                          emit ligacaoRetomada();
                          return;
                      }
                      // What the serving station does now tells the cashier more.
                      if (m_perdida)
                          m_erroPerdida = textoFalhaRede(r.falha, m_host, m_porta);
                      // The interval counts from the start of the attempt: one that failed after
                      // 1200 ms is followed 1800 ms later, one that took 5000 ms with no further
                      // delay.
                      m_temporizadorSonda->start(int(qMax<qint64>(0, kIntervaloSondaMs - m_inicioSonda.elapsed())));
                  });
}

void RemoteDatabaseClient::pedidosEmFundo(const QList<TrocaFundo::Pedido> &pedidos, int timeoutMs, FimEmFundo fim)
{
    // Moves fim away, so it can be used once; each branch that calls it returns straight after.
    // Queued, so that fim does not run before pedidosEmFundo has returned.
    const auto falhaJa = [this, &fim](const QString &erro) {
        QMetaObject::invokeMethod(this, [fim = std::move(fim), erro] { fim(false, {}, erro); }, Qt::QueuedConnection);
    };
    if (m_perdida) {
        falhaJa(m_erroPerdida);
        return;
    }
    if (m_host.isEmpty() || m_porta == 0) {
        falhaJa(textoFalhaRede(FalhaRede::SemServidor, m_host, m_porta));
        return;
    }
    if (m_psk.isEmpty()) {
        falhaJa(textoFalhaRede(FalhaRede::SemChave, m_host, m_porta));
        return;
    }
    const int geracao = m_geracao;
    lancarEmFundo(pedidos, {timeoutMs, timeoutMs}, [this, geracao, fim = std::move(fim)](const TrocaFundo::Resultado &r) {
        if (r.ok) {
            fim(true, r.respostas, QString());
            return;
        }
        // If the link changed state since the requests left, their failure says nothing about the
        // present one and must not mark it lost. fim is told of it either way.
        if (geracao == m_geracao)
            perder(r.falha, r.textoSocket);
        fim(false, {}, textoFalhaRede(r.falha, m_host, m_porta));
    });
}

void RemoteDatabaseClient::guardarResposta(int id, const QJsonObject &resposta)
{
    m_respostas.insert(id, resposta);
    // The map is ordered by id and ids grow, so begin() is the oldest: with 1 to 64 stored, the
    // arrival of 65 removes 1.
    while (m_respostas.size() > kMaxRespostasGuardadas)
        m_respostas.erase(m_respostas.begin());
}

void RemoteDatabaseClient::processarDados()
{
    if (!m_buffer.acrescentar(m_socket->readAll())) {
        // The rest of an oversized line could not be told from a new one, so the connection is
        // given up. Under a request, the loop in pedidoJson then finds the socket closed and
        // reports it.
        qWarning().noquote() << QStringLiteral("Rede: resposta acima do limite — ligação fechada");
        m_buffer.limpar();
        m_socket->abort();
        return;
    }
    QByteArray linha;
    while (m_buffer.proximaLinha(linha)) {
        QJsonObject o;
        // A line that is not an object is skipped and the ones behind it are still read.
        if (!objetoDeLinha(linha, o))
            continue;
        const QString tipo = jsonTexto(o, QStringLiteral("tipo"));
        if (tipo == QLatin1String("resposta")) {
            guardarResposta(jsonInteiro(o, QStringLiteral("id")), o);
        } else if (tipo == QLatin1String("evento")) {
            const QString nome = jsonTexto(o, QStringLiteral("nome"));
            // Queued, because this may run while a request waits for its answer; listeners hear of
            // the event after it returns.
            QMetaObject::invokeMethod(this, [this, nome] { emit alteracoesRemotas(nome); }, Qt::QueuedConnection);
        }
    }
}

QJsonValue RemoteDatabaseClient::pedido(const QString &op, const QJsonObject &params, bool &ok, int timeoutMs)
{
    return pedidoJson(op, QJsonDocument(params).toJson(QJsonDocument::Compact), ok, timeoutMs);
}

QJsonValue RemoteDatabaseClient::pedidoJson(const QString &op, const QByteArray &params, bool &ok, int timeoutMs)
{
    ok = false;
    m_semDesfecho = false;
    // The old value is restored on every return, not plain false: the request made by
    // retomarSessao runs inside another, which must still count as in progress when the inner one
    // ends.
    const bool antes = m_emPedido;
    m_emPedido = true;
    struct Repor {
        bool &flag;
        bool valor;
        ~Repor() { flag = valor; }
    } repor{m_emPedido, antes};

    // Lost: no wait until the probe hears the serving station again.
    if (m_perdida) {
        m_ultimoErro = m_erroPerdida;
        return QJsonValue();
    }
    if (!socketPronto()) {
        FalhaRede falha = FalhaRede::Outra;
        QString textoSocket;
        // Uses falhar and not perder, since without an address there is nothing to probe.
        if (m_host.isEmpty() || m_porta == 0) {
            falhar(FalhaRede::SemServidor);
            return QJsonValue();
        }
        // Counted before the attempt, so that a failed opening counts too; a session take-over
        // adds one of its own.
        ++m_esperas;
        if (!garantirLigacao(falha, textoSocket, timeoutMs)) {
            perder(falha, textoSocket);
            return QJsonValue();
        }
        // This request was not sent: only the take-over's own exchange failed.
        if (!retomarSessao(timeoutMs)) {
            m_semDesfecho = false;
            return QJsonValue();
        }
    } else {
        ++m_esperas;
    }

    // Taken after any take-over, which uses an id itself: with m_proximoId at 5, retomar_sessao
    // goes out as 5 and this request as 6.
    const qint32 id = m_proximoId++;
    const QByteArray linha = linhaDePedido(id, op, params);
    // The wait is skipped when nothing is left to write, as waitForBytesWritten can return false
    // then and would look like a failed send.
    if (m_socket->write(linha) != linha.size()
        || (m_socket->bytesToWrite() > 0 && !m_socket->waitForBytesWritten(timeoutMs))) {
        const QString textoSocket = m_socket->errorString();
        // Part of the line may have gone out. The next request connects again.
        m_semDesfecho = true;
        m_socket->abort();
        falhar(FalhaRede::FalhaEnvio, textoSocket);
        // Called by hand, because the disconnected handler does nothing while m_emPedido is set.
        vigiarRegresso();
        return QJsonValue();
    }

    QElapsedTimer relogio;
    relogio.start();
    for (;;) {
        // The stored answers are looked at before the socket state and the clock, so an answer
        // that came just before a close or at the time limit still counts.
        const auto it = m_respostas.find(id);
        if (it != m_respostas.end()) {
            const QJsonObject resposta = it.value();
            m_respostas.erase(it);
            // Lines that arrived behind the answer are read now, as their readyRead was passed
            // over during the request.
            if (m_socket->bytesAvailable() > 0)
                processarDados();
            ok = jsonBooleano(resposta, QStringLiteral("ok"));
            if (!ok)
                m_ultimoErro = jsonTexto(resposta, QStringLiteral("erro"));
            notarSessao(op, ok, resposta);
            // dados is returned for a refusal too; the caller has to look at ok.
            return resposta.value(QStringLiteral("dados"));
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            // Closed, not silent: the next request connects again.
            m_semDesfecho = true;
            falhar(FalhaRede::PerdidaAMeio, m_socket->errorString());
            // As after a failed write, the disconnected handler kept quiet during the request, so
            // the watch is started here.
            vigiarRegresso();
            return QJsonValue();
        }
        const qint64 decorrido = relogio.elapsed();
        if (decorrido >= timeoutMs) {
            // The connection stays open: a late answer is stored and never used.
            m_semDesfecho = true;
            perder(FalhaRede::SemResposta);
            return QJsonValue();
        }
        // Returns on any arrival, so events and answers to other ids only send the loop round
        // again with the time left: 1200 ms gone of 5000 leaves 3800.
        m_socket->waitForReadyRead(int(timeoutMs - decorrido));
        processarDados();
    }
}

QJsonValue RemoteDatabaseClient::pedidoComErro(const QString &op, const QJsonObject &params, bool &ok,
                                               QString &erro, int timeoutMs)
{
    const QJsonValue r = pedido(op, params, ok, timeoutMs);
    // erro is written only on failure; on success it keeps what the caller had in it.
    if (!ok)
        erro = m_ultimoErro;
    return r;
}

Resultado<bool> RemoteDatabaseClient::recursoDoServidor(const QString &recurso)
{
    if (!m_recursosLidos) {
        bool ok = false;
        // This request may itself open a new connection, and abrir then clears the list and the
        // flag; both are therefore filled in only after the answer.
        const QJsonValue d = pedido(QStringLiteral("capacidades"), {}, ok);
        if (ok) {
            m_recursos.clear();
            for (const QJsonValue &v : d.toObject().value(QStringLiteral("recursos")).toArray())
                m_recursos << v.toString();
        } else if (m_ultimoErro == QStringLiteral("operação desconhecida: capacidades")) {
            // A serving station of an earlier version.
            m_recursos.clear();
        } else {
            // Any other failure says nothing about what the station can do, so m_recursosLidos
            // stays false and the next call asks again.
            return Falha{textoFalha()};
        }
        m_recursosLidos = true;
        QStringList falta;
        for (const QString &r : RecursosRede::todos())
            if (!m_recursos.contains(r))
                falta << r;
        if (!falta.isEmpty())
            avisarVersao(falta);
    }
    return m_recursos.contains(recurso);
}

void RemoteDatabaseClient::avisarVersao(const QStringList &falta)
{
    // Address and missing names together form the key, so the same station lacking a different set
    // is warned about again.
    const QString chave = endereco() + QLatin1Char(' ') + falta.join(QLatin1Char(','));
    if (m_avisosDados.contains(chave))
        return;
    m_avisosDados << chave;
    QStringList oQue;
    for (const QString &r : falta)
        oQue << I18n::t(QStringLiteral("rede.recurso_") + r);
    // Stored before the signal, so that a slot can fetch it with tomarAvisoVersao; it replaces an
    // earlier warning not yet taken.
    m_avisoVersao = I18n::t(QStringLiteral("rede.servidor_antigo"),
                            {{QStringLiteral("endereco"), endereco()}, {QStringLiteral("falta"), oQue.join(QStringLiteral("; "))}});
    qWarning().noquote() << QStringLiteral("Rede: o posto Servidor %1 é de uma versão anterior — falta %2")
                                .arg(endereco(), falta.join(QStringLiteral(", ")));
    emit servidorDesatualizado();
}
