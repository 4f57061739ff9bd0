#include "net/LocalServer.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "net/CamposPedido.h"
#include "net/CanalRede.h"
#include "net/ChaveRede.h"
#include "net/LeiturasServidor.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSslCipher>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <iterator>
#include <utility>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <unistd.h>
#endif

namespace {

// What a connection's socket takes in per pass of the event loop: the
// peer's further bytes wait in the network's buffers, so many stations
// sending at once cost a bounded amount of memory, and a pass over all of
// them stays short for the one that asks something small.
constexpr qint64 kLeituraBytes = 64 * 1024;
constexpr qint64 kRecusasLogMs = 60000;
// How often the handshakes' time limits are checked: a socket may stay this
// much past its limit.
constexpr int kVerificarPrazosMs = 250;

// Connections taken from the system per pass of the event loop. A peer that
// connects again as soon as it is closed is back before the next accept, so
// accepting until none is waiting would never end under a flood: past this
// many the listener stops until the server has taken them (in the next pass,
// after the stations' requests of this one).
constexpr int kAceitesPorVolta = 16;
// And the time the server spends per pass starting their handshakes (each
// sets up its TLS state, about a millisecond): those left wait for the next.
constexpr qint64 kAceitarNsPorVolta = 4 * 1000 * 1000;
// Connections the system keeps waiting for an accept: room for every peer of
// a flood of a few hundred, so that a station's connect is queued behind them
// rather than dropped (and retried by its system only a second later).
constexpr int kFilaEscuta = 1024;

void fecharDescritor(qintptr descritor)
{
#ifdef Q_OS_WIN
    ::closesocket(static_cast<SOCKET>(descritor));
#else
    ::close(static_cast<int>(descritor));
#endif
}

// Takes at most kAceitesPorVolta sockets per pass; their handshakes start
// when the server takes them (LocalServer::aceitarPendentes).
class Escuta : public QTcpServer {
public:
    explicit Escuta(QObject *parent)
        : QTcpServer(parent)
    {
        setMaxPendingConnections(kAceitesPorVolta);
        setListenBacklogSize(kFilaEscuta);
    }

protected:
    void incomingConnection(qintptr descritor) override
    {
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(descritor)) {
            // The socket did not take the descriptor: it is closed here.
            delete s;
            fecharDescritor(descritor);
            return;
        }
        s->setReadBufferSize(kLeituraBytes);
        addPendingConnection(s);
    }
};

// The peer's address as text; IPv4 peers of the dual-stack listener as IPv4.
QString textoEndereco(const QHostAddress &a)
{
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : a.toString();
}

qint64 porEnviar(const QTcpSocket *s)
{
    const auto *ssl = qobject_cast<const QSslSocket *>(s);
    return s->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
}

qint64 agoraMs()
{
    static const QElapsedTimer relogio = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return relogio.elapsed();
}

} // namespace

LocalServer::LocalServer(DatabaseManager *db, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_escuta(new Escuta(this))
    , m_limitadorEnderecos({}, kJanelaPinEnderecoMs)
    , m_limitadorAlvos({}, kJanelaPinAlvoMs)
    , m_biometriaEnderecos(m_limites.biometriaPorEndereco, m_limites.janelaBiometriaMs)
    , m_biometriaOperadores(m_limites.biometriaPorOperador, m_limites.janelaBiometriaMs)
    , m_leituras(new LeiturasServidor(this))
{
    // One timer for every handshake's time limit, not one per socket.
    m_prazos = new QTimer(this);
    m_prazos->setInterval(kVerificarPrazosMs);
    connect(m_prazos, &QTimer::timeout, this, &LocalServer::fecharPrazosVencidos);
    connect(m_escuta, &QTcpServer::pendingConnectionAvailable, this, &LocalServer::agendarAceites);
    // Terminals keep the articles they show; a change here tells them to
    // ask for what changed ("artigos_alterados").
    connect(m_db, &DatabaseManager::catalogoAlterado, this,
            [this] { difundirEvento(QStringLiteral("catalogo_alterado")); });
}

void LocalServer::definirLimites(const Limites &limites)
{
    m_limites = limites;
    m_biometriaEnderecos.definir(limites.biometriaPorEndereco, limites.janelaBiometriaMs);
    m_biometriaOperadores.definir(limites.biometriaPorOperador, limites.janelaBiometriaMs);
}

LocalServer::~LocalServer()
{
    m_psk.fill('\0');
}

void LocalServer::definirChave(const QString &chave)
{
    m_psk.fill('\0');
    const QString normal = ChaveRede::normalizar(chave);
    m_psk = normal.isEmpty() ? QByteArray() : ChaveRede::psk(normal);
}

bool LocalServer::iniciar(quint16 porta, QString &erro)
{
    parar();
    if (m_psk.isEmpty()) {
        erro = QStringLiteral("chave de rede não configurada");
        return false;
    }
    const QString semTls = CanalRede::indisponivel();
    if (!semTls.isEmpty()) {
        erro = semTls;
        return false;
    }
    if (!m_escuta->listen(QHostAddress::Any, porta)) {
        erro = m_escuta->errorString();
        return false;
    }
    // The stations known from earlier runs; without them only this run's count.
    if (const Feito lidas = m_entradasConhecidas.carregar(m_db->ligacao()); !lidas)
        qWarning().noquote() << QStringLiteral("Rede: postos conhecidos não lidos — %1").arg(lidas.erro());
    return true;
}

void LocalServer::parar()
{
    m_leituras->pararTodas();
    for (auto it = m_handshakes.cbegin(); it != m_handshakes.cend(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
    m_handshakes.clear();
    m_handshakesPorEndereco.clear();
    m_prazos->stop();
    for (auto it = m_ligacoes.begin(); it != m_ligacoes.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->disconnectFromHost();
        it.key()->deleteLater();
    }
    m_ligacoes.clear();
    m_ligacoesPorEndereco.clear();
    m_fila.clear();
    m_entradaPendente = 0;
    while (QTcpSocket *t = m_escuta->nextPendingConnection())
        delete t;
    m_sessoes.limpar();
    if (m_escuta->isListening())
        m_escuta->close();
}

bool LocalServer::aEscutar() const
{
    return m_escuta->isListening();
}

quint16 LocalServer::porta() const
{
    return m_escuta->serverPort();
}

qint64 LocalServer::saidaPendente() const
{
    qint64 total = 0;
    for (auto it = m_ligacoes.cbegin(); it != m_ligacoes.cend(); ++it)
        total += porEnviar(it.key());
    return total;
}

void LocalServer::registarRecusa(Recusa tipo, const QString &endereco, const QString &motivo)
{
    const qint64 agora = agoraMs();
    if (m_recusasLog.size() > 256) {
        for (auto it = m_recusasLog.begin(); it != m_recusasLog.end();)
            it = agora - it->ultima >= kRecusasLogMs ? m_recusasLog.erase(it) : std::next(it);
    }
    const QString chave = QString::number(int(tipo)) + QLatin1Char(' ') + endereco;
    auto it = m_recusasLog.find(chave);
    if (it != m_recusasLog.end() && agora - it->ultima < kRecusasLogMs) {
        ++it->omitidas;
        return;
    }
    const int omitidas = it != m_recusasLog.end() ? it->omitidas : 0;
    m_recusasLog.insert(chave, RecusasLog{agora, 0});
    QString linha = QStringLiteral("Rede: ligação recusada de %1 — %2").arg(endereco, motivo);
    if (omitidas > 0)
        linha += QStringLiteral(" (e mais %1 recusa(s) no minuto anterior)").arg(omitidas);
    qWarning().noquote() << linha;
}

void LocalServer::agendarAceites()
{
    if (m_aceitesAgendados)
        return;
    m_aceitesAgendados = true;
    QMetaObject::invokeMethod(this, &LocalServer::aceitarPendentes, Qt::QueuedConnection);
}

void LocalServer::aceitarPendentes()
{
    m_aceitesAgendados = false;
    // At most kAceitesPorVolta wait (the listener takes no more until they
    // are gone), and only kAceitarNsPorVolta of this pass goes to them.
    QElapsedTimer gasto;
    gasto.start();
    while (gasto.nsecsElapsed() < kAceitarNsPorVolta) {
        QTcpSocket *t = m_escuta->nextPendingConnection();
        if (!t)
            return;
        aceitar(static_cast<QSslSocket *>(t));
    }
    if (m_escuta->hasPendingConnections())
        agendarAceites();
}

void LocalServer::aceitar(QSslSocket *s)
{
    s->setParent(this);
    // Gone while it waited for this pass: nothing to authenticate.
    if (s->state() != QAbstractSocket::ConnectedState) {
        delete s;
        return;
    }
    const QString endereco = textoEndereco(s->peerAddress());
    // Nothing else knows a refused socket yet: it is freed here and now.
    const auto recusar = [&](Recusa tipo, const QString &motivo) {
        registarRecusa(tipo, endereco, motivo);
        s->abort();
        delete s;
    };
    const int doEndereco = m_handshakesPorEndereco.value(endereco);
    if (doEndereco + m_ligacoesPorEndereco.value(endereco) >= m_limites.ligacoesPorEndereco) {
        recusar(Recusa::LigacoesEndereco,
                QStringLiteral("demasiadas ligações abertas deste endereço (máximo %1)").arg(m_limites.ligacoesPorEndereco));
        return;
    }
    if (doEndereco >= m_limites.handshakesPorEndereco
        || (m_handshakes.size() >= m_limites.handshakesTotal && !darLugarPorAutenticar(endereco))) {
        recusar(Recusa::PorAutenticar, QStringLiteral("demasiadas ligações por autenticar"));
        return;
    }
    const qint64 agora = agoraMs();
    m_handshakesPorEndereco.insert(endereco, doEndereco + 1);
    m_handshakes.insert(s, PorAutenticar{endereco, agora, agora + m_limites.handshakeMs});
    if (!m_prazos->isActive())
        m_prazos->start();

    s->setSslConfiguration(CanalRede::configuracao());
    connect(s, &QSslSocket::preSharedKeyAuthenticationRequired, this, [this](QSslPreSharedKeyAuthenticator *auth) {
        // Only the shop's identity gets the key; anything else fails the handshake.
        if (auth->identity() == QByteArray(CanalRede::kIdentidade))
            auth->setPreSharedKey(m_psk);
    });
    connect(s, &QSslSocket::encrypted, this, [this, s] { autenticada(s); });
    connect(s, &QAbstractSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError erro) {
        const auto it = m_handshakes.constFind(s);
        if (it == m_handshakes.cend())
            return;
        QString motivo;
        if (erro == QAbstractSocket::RemoteHostClosedError)
            motivo = QStringLiteral("fechou antes de se autenticar");
        else if (CanalRede::semCifraComum(s->errorString()))
            motivo = QStringLiteral("sem cifra comum (este posto só aceita %1): atualize o outro posto para esta "
                                    "versão")
                         .arg(QLatin1String(CanalRede::kCifra));
        else
            motivo = QStringLiteral("autenticação falhou (%1)").arg(s->errorString());
        registarRecusa(Recusa::Autenticacao, it->endereco, motivo);
        descartarPorAutenticar(s);
    });
    connect(s, &QAbstractSocket::disconnected, this, &LocalServer::onSocketDesligado);
    connect(s, &QIODevice::readyRead, this, &LocalServer::onDadosRecebidos);
    connect(s, &QIODevice::bytesWritten, this, [this, s] { saidaEscrita(s); });
    connect(s, &QSslSocket::encryptedBytesWritten, this, [this, s] { saidaEscrita(s); });
    s->startServerEncryption();
}

void LocalServer::fecharPrazosVencidos()
{
    const qint64 agora = agoraMs();
    QList<QSslSocket *> vencidos;
    for (auto it = m_handshakes.cbegin(); it != m_handshakes.cend(); ++it)
        if (agora >= it->prazo)
            vencidos << it.key();
    for (QSslSocket *s : std::as_const(vencidos)) {
        registarRecusa(Recusa::Autenticacao, m_handshakes.value(s).endereco,
                       QStringLiteral("não se autenticou em %1 ms").arg(agora - m_handshakes.value(s).desde));
        descartarPorAutenticar(s, true);
    }
    if (m_handshakes.isEmpty())
        m_prazos->stop();
}

void LocalServer::descartarPorAutenticar(QSslSocket *s, bool agora)
{
    const auto it = m_handshakes.find(s);
    if (it != m_handshakes.end()) {
        const QString endereco = it->endereco;
        m_handshakes.erase(it);
        const int resta = m_handshakesPorEndereco.value(endereco) - 1;
        if (resta > 0)
            m_handshakesPorEndereco.insert(endereco, resta);
        else
            m_handshakesPorEndereco.remove(endereco);
    }
    s->disconnect(this);
    s->abort();
    if (agora)
        delete s;
    else
        s->deleteLater();
}

bool LocalServer::darLugarPorAutenticar(const QString &chegada)
{
    int maximo = 0;
    for (auto it = m_handshakesPorEndereco.cbegin(); it != m_handshakesPorEndereco.cend(); ++it)
        maximo = qMax(maximo, it.value());
    if (maximo == 0 || (!chegada.isNull() && m_handshakesPorEndereco.value(chegada) >= maximo))
        return false;
    QSslSocket *alvo = nullptr;
    qint64 desde = 0;
    for (auto it = m_handshakes.cbegin(); it != m_handshakes.cend(); ++it) {
        if (m_handshakesPorEndereco.value(it->endereco) == maximo && (!alvo || it->desde < desde)) {
            alvo = it.key();
            desde = it->desde;
        }
    }
    if (!alvo)
        return false;
    registarRecusa(Recusa::Lugar, m_handshakes.value(alvo).endereco,
                   QStringLiteral("por autenticar há %1 ms — fechada para dar lugar a outra ligação")
                       .arg(agoraMs() - desde));
    // Not one of its own signals on the stack: an accept or another socket's.
    descartarPorAutenticar(alvo, true);
    return true;
}

void LocalServer::autenticada(QSslSocket *s)
{
    const auto it = m_handshakes.find(s);
    if (it == m_handshakes.end())
        return;
    const QString endereco = it->endereco;
    m_handshakes.erase(it);
    const int resta = m_handshakesPorEndereco.value(endereco) - 1;
    if (resta > 0)
        m_handshakesPorEndereco.insert(endereco, resta);
    else
        m_handshakesPorEndereco.remove(endereco);

    Ligacao l;
    l.endereco = endereco;
    l.ativaEm = agoraMs();
    m_ligacoes.insert(s, l);
    ++m_ligacoesPorEndereco[endereco];
    // Over the cap in all, a station that proved the key gets its room: a
    // socket still authenticating gives way, else the longest-idle connection.
    if (m_ligacoes.size() + m_handshakes.size() > m_limites.ligacoesTotal && !m_handshakes.isEmpty())
        darLugarPorAutenticar(QString());
    while (m_ligacoes.size() > qMax(m_limites.ligacoesTotal, 1)) {
        // A connection waiting for a report read for it is busy, not idle: it
        // gives way only when every other one waits too.
        auto parada = m_ligacoes.end();
        for (auto it = m_ligacoes.begin(); it != m_ligacoes.end(); ++it) {
            if (it.key() == s)
                continue;
            const bool antes = parada == m_ligacoes.end()
                || std::make_pair(it->adiada != 0, it->ativaEm) < std::make_pair(parada->adiada != 0, parada->ativaEm);
            if (antes)
                parada = it;
        }
        if (parada == m_ligacoes.end())
            break;
        registarRecusa(Recusa::Lugar, parada->endereco,
                       QStringLiteral("sem atividade há %1 ms — fechada para dar lugar a outra ligação (máximo %2 no "
                                      "total)")
                           .arg(agoraMs() - parada->ativaEm)
                           .arg(m_limites.ligacoesTotal));
        fecharLigacao(parada.key());
    }
    emit clienteLigou(endereco);
    if (s->bytesAvailable() > 0)
        QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
}

void LocalServer::esquecerLigacao(QTcpSocket *s)
{
    const auto it = m_ligacoes.find(s);
    if (it == m_ligacoes.end())
        return;
    m_entradaPendente -= it->buffer.pendentes();
    if (it->adiada)
        m_leituras->cancelar(it->adiada);
    if (it->naFila)
        m_fila.removeOne(s);
    const int resta = m_ligacoesPorEndereco.value(it->endereco) - 1;
    if (resta > 0)
        m_ligacoesPorEndereco.insert(it->endereco, resta);
    else
        m_ligacoesPorEndereco.remove(it->endereco);
    m_ligacoes.erase(it);
}

void LocalServer::fecharLigacao(QTcpSocket *s)
{
    esquecerLigacao(s);
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

void LocalServer::onDadosRecebidos()
{
    if (auto *s = qobject_cast<QTcpSocket *>(sender()))
        lerLigacao(s);
}

void LocalServer::lerLigacao(QTcpSocket *s)
{
    auto it = m_ligacoes.find(s);
    if (it == m_ligacoes.end() || it->pausada)
        return;
    it->ativaEm = agoraMs();
    const qsizetype antes = it->buffer.pendentes();
    const bool dentro = it->buffer.acrescentar(s->readAll());
    m_entradaPendente += it->buffer.pendentes() - antes;
    if (!dentro) {
        registarRecusa(Recusa::Linha, it->endereco, QStringLiteral("pedido acima do limite — ligação fechada"));
        fecharLigacao(s);
        return;
    }
    if (!cumprirOrcamento(s))
        return;
    porNaFila(s);
    servir();
}

bool LocalServer::cumprirOrcamento(QTcpSocket *s)
{
    bool aberta = true;
    while (m_entradaPendente > m_limites.entradaMaxBytes && !m_ligacoes.isEmpty()) {
        auto maior = m_ligacoes.begin();
        for (auto it = m_ligacoes.begin(); it != m_ligacoes.end(); ++it) {
            if (it->buffer.pendentes() > maior->buffer.pendentes())
                maior = it;
        }
        registarRecusa(Recusa::Orcamento, maior->endereco,
                       QStringLiteral("%1 bytes por tratar com %2 no total, acima do limite de %3 — ligação fechada")
                           .arg(maior->buffer.pendentes())
                           .arg(m_entradaPendente)
                           .arg(m_limites.entradaMaxBytes));
        aberta = aberta && maior.key() != s;
        fecharLigacao(maior.key());
    }
    return aberta;
}

void LocalServer::porNaFila(QTcpSocket *s)
{
    const auto it = m_ligacoes.find(s);
    if (it == m_ligacoes.end() || it->naFila || it->pausada || it->adiada || !it->buffer.temLinha())
        return;
    it->naFila = true;
    m_fila.append(s);
}

void LocalServer::servir()
{
    // Within a turn, or with one posted, a newcomer waits for that turn:
    // those queued before it are served first.
    if (m_aServir || m_voltaAgendada)
        return;
    m_aServir = true;
    QByteArray linha;
    for (qsizetype n = m_fila.size(); n > 0 && !m_fila.isEmpty(); --n) {
        QTcpSocket *s = m_fila.takeFirst();
        auto it = m_ligacoes.find(s);
        if (it == m_ligacoes.end())
            continue;
        it->naFila = false;
        const qsizetype antes = it->buffer.pendentes();
        if (it->pausada || it->adiada || !it->buffer.proximaLinha(linha))
            continue;
        m_entradaPendente -= antes - it->buffer.pendentes();
        // Operations never return to the event loop, so s stays alive while
        // its line is handled; its entry is looked up again afterwards.
        if (!linha.trimmed().isEmpty())
            processarLinha(s, linha);
        if (!verificarSaida(s))
            porNaFila(s);
    }
    m_aServir = false;
    if (!m_fila.isEmpty()) {
        m_voltaAgendada = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_voltaAgendada = false;
                servir();
            },
            Qt::QueuedConnection);
    }
}

bool LocalServer::verificarSaida(QTcpSocket *s)
{
    const auto it = m_ligacoes.find(s);
    if (it == m_ligacoes.end())
        return false;
    if (it->pausada)
        return true;
    if (porEnviar(s) <= m_limites.saidaMaxBytes)
        return false;
    it->pausada = true;
    if (!it->drenagem) {
        it->drenagem = new QTimer(s);
        it->drenagem->setSingleShot(true);
        connect(it->drenagem, &QTimer::timeout, this, [this, s] {
            const auto l = m_ligacoes.constFind(s);
            if (l == m_ligacoes.cend() || !l->pausada)
                return;
            registarRecusa(Recusa::Saida, l->endereco,
                           QStringLiteral("não lê as respostas (%1 bytes por enviar) — ligação fechada").arg(porEnviar(s)));
            fecharLigacao(s);
        });
    }
    it->drenagem->start(m_limites.drenagemMs);
    return true;
}

void LocalServer::saidaEscrita(QTcpSocket *s)
{
    const auto it = m_ligacoes.find(s);
    if (it == m_ligacoes.end() || !it->pausada || porEnviar(s) > m_limites.saidaMaxBytes / 2)
        return;
    it->pausada = false;
    if (it->drenagem)
        it->drenagem->stop();
    // Lines already received take their turn; what the socket holds is read.
    porNaFila(s);
    servir();
    QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
}

void LocalServer::onSocketDesligado()
{
    auto *s = qobject_cast<QTcpSocket *>(sender());
    if (!s)
        return;
    if (auto *ssl = qobject_cast<QSslSocket *>(s); ssl && m_handshakes.contains(ssl)) {
        descartarPorAutenticar(ssl);
        return;
    }
    emit clienteDesligou(textoEndereco(s->peerAddress()));
    esquecerLigacao(s);
    s->disconnect(this);
    s->deleteLater();
}

void LocalServer::processarLinha(QTcpSocket *ligacao, const QByteArray &linha)
{
    QJsonObject o;
    if (!objetoDeLinha(linha, o))
        return;
    if (jsonTexto(o, QStringLiteral("tipo")) != QLatin1String("pedido"))
        return;
    const int id = jsonInteiro(o, QStringLiteral("id"));
    const QString op = jsonTexto(o, QStringLiteral("op"));
    const QJsonObject params = jsonObjeto(o, QStringLiteral("params"));
    // A field of another type than its operation declares runs nothing.
    if (const QString recusado = campoRecusado(op, params); !recusado.isEmpty()) {
        enviarResposta(ligacao, id, false, QJsonValue(), recusado);
        return;
    }
    if (adiarRelatorio(ligacao, id, op, params))
        return;
    bool ok = false;
    QString erro;
    m_ligacaoAtual = ligacao;
    const QJsonValue dados = tratarPedido(op, params, ok, erro);
    m_ligacaoAtual = nullptr;
    enviarResposta(ligacao, id, ok, dados, erro);
}

QJsonValue LocalServer::tratarPedido(const QString &op, const QJsonObject &params, bool &ok, QString &erro)
{
    // Taking a session over writes nothing.
    if (op == QLatin1String("retomar_sessao")) {
        ok = true;
        return retomarSessao(params, ok, erro);
    }
    // While a history restore holds the database only "ping" is answered:
    // anything written meanwhile would join the restore or slip under its
    // upload cursors.
    if (m_db->escritaReservada() && op != QLatin1String("ping")) {
        ok = false;
        erro = I18n::t(QStringLiteral("sync.erro_escrita_em_curso"));
        return QJsonValue();
    }
    QJsonValue recusa;
    if (!autorizarOperador(op, params, ok, erro, recusa))
        return recusa;
    ok = true;
    bool tratado = false;
    QJsonValue r = tratarSala(op, params, ok, erro, tratado);
    if (tratado)
        return r;
    r = tratarCaixaOperadores(op, params, ok, erro, tratado);
    if (tratado)
        return r;
    r = tratarDocumentos(op, params, ok, erro, tratado);
    if (tratado)
        return r;
    r = tratarClientes(op, params, ok, erro, tratado);
    if (tratado)
        return r;
    r = tratarProducao(op, params, ok, erro, tratado);
    if (tratado)
        return r;
    r = tratarRelatorios(op, params, ok, erro, tratado);
    if (tratado)
        return r;
    ok = false;
    erro = QStringLiteral("operação desconhecida: ") + op;
    return QJsonValue();
}

QJsonValue LocalServer::leituraFalhada(bool &ok, QString &erro) const
{
    ok = false;
    erro = m_db->ultimoErro();
    return QJsonValue();
}

void LocalServer::enviarResposta(QTcpSocket *ligacao, int id, bool ok, const QJsonValue &dados, const QString &erro)
{
    // A refusal may carry details a caller tells apart (an account changed elsewhere).
    ligacao->write(linhaDeResposta(id, ok, dados, erro));
    // Handed to the network now rather than on the next pass of the event loop.
    ligacao->flush();
}

void LocalServer::difundirEvento(const QString &nome, const QJsonObject &campos)
{
    QJsonObject o = campos;
    o.insert(QStringLiteral("tipo"), QStringLiteral("evento"));
    o.insert(QStringLiteral("nome"), nome);
    const QByteArray linha = linhaDeObjeto(o);
    const QList<QTcpSocket *> destinos = m_ligacoes.keys();
    for (QTcpSocket *s : destinos) {
        // A station that does not read its answers gets no more events.
        if (s->state() == QAbstractSocket::ConnectedState && !verificarSaida(s))
            s->write(linha);
    }
}

void LocalServer::producaoAlterada(int seccaoId)
{
    difundirEvento(QStringLiteral("producao_alterada"), {{QStringLiteral("seccao_id"), seccaoId}});
}
