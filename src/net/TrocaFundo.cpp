/*
 * Runs one list of requests over a socket of its own and reports a single result. Control goes by
 * signals: iniciar connects, aoCifrar writes the requests once the channel is encrypted, and aoLer
 * gathers answers until there are as many as requests. Errors and both timers lead to falhar, and
 * success and failure alike end in terminar, which acts only the first time.
 */
#include "net/TrocaFundo.h"

#include "net/CanalRede.h"

#include <QJsonDocument>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>

namespace {
// Ids of a background exchange: its own connection, so any will do.
constexpr qint32 kPrimeiroId = 1;
} // namespace

TrocaFundo::TrocaFundo(const QString &host, quint16 porta, const QByteArray &psk, const QList<Pedido> &pedidos,
                       Limites limites, QObject *receptor, Fim fim, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_porta(porta)
    , m_psk(psk)
    , m_pedidos(pedidos)
    , m_limites(limites)
    , m_receptor(receptor)
    , m_fim(std::move(fim))
{
    m_prazo.setSingleShot(true);
    connect(&m_prazo, &QTimer::timeout, this, &TrocaFundo::aoPrazo);
    m_teto.setSingleShot(true);
    // Still talking at the ceiling: slow, not silent.
    connect(&m_teto, &QTimer::timeout, this, [this] { falhar(m_enviado ? FalhaRede::Lenta : FalhaRede::SemResposta); });
}

TrocaFundo::~TrocaFundo()
{
    // Overwrites the key before its memory is released.
    m_psk.fill('\0');
}

void TrocaFundo::iniciar()
{
    m_socket = new QSslSocket(this);
    m_socket->setSslConfiguration(CanalRede::configuracao());
    connect(m_socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [this](QSslPreSharedKeyAuthenticator *auth) {
                // Remembered for falhaDaLigacao: a failure after the key was asked for can be told
                // from one before it.
                m_chavePedida = true;
                auth->setIdentity(QByteArray(CanalRede::kIdentidade));
                auth->setPreSharedKey(m_psk);
            });
    connect(m_socket, &QAbstractSocket::connected, this, &TrocaFundo::aoLigar);
    connect(m_socket, &QSslSocket::encrypted, this, &TrocaFundo::aoCifrar);
    connect(m_socket, &QIODevice::readyRead, this, &TrocaFundo::aoLer);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError erro) {
        // Answers that came with the close are still taken.
        aoLer();
        if (m_terminada)
            return;
        // Once the requests went out, a close is a connection lost half-way,
        // not a refused key.
        falhar(m_enviado ? FalhaRede::PerdidaAMeio : falhaDaLigacao(erro, m_socket->errorString(), m_chavePedida));
    });
    // m_prazo is a single timer reused for each phase: first the time to connect, then the silence
    // allowed. m_teto runs beside it and is not restarted.
    m_prazo.start(m_limites.ligarMs);
    if (m_limites.tetoMs > 0)
        m_teto.start(m_limites.tetoMs);
    m_socket->connectToHostEncrypted(m_host, m_porta);
}

void TrocaFundo::aoLigar()
{
    // A stopped serving station accepts the connection and then says
    // nothing: the handshake completes as soon as it resumes.
    m_prazo.start(m_limites.silencioMs);
}

void TrocaFundo::aoCifrar()
{
    QByteArray linhas;
    qint32 id = kPrimeiroId;
    // Ids count up from kPrimeiroId, so three requests carry 1, 2 and 3; aoLer relies on this
    // numbering.
    for (const Pedido &p : std::as_const(m_pedidos))
        linhas += linhaDePedido(id++, p.op, QJsonDocument(p.params).toJson(QJsonDocument::Compact));
    m_socket->write(linhas);
    m_enviado = true;
    m_prazo.start(m_limites.silencioMs);
}

void TrocaFundo::aoLer()
{
    if (m_terminada)
        return;
    // Any arrival restarts the silence limit, even half a line, so a slow answer is cut only by
    // the ceiling.
    m_prazo.start(m_limites.silencioMs);
    if (!m_buffer.acrescentar(m_socket->readAll())) {
        falhar(FalhaRede::Outra);
        return;
    }
    QByteArray linha;
    while (m_buffer.proximaLinha(linha)) {
        QJsonObject o;
        if (!objetoDeLinha(linha, o) || jsonTexto(o, QStringLiteral("tipo")) != QLatin1String("resposta"))
            continue;
        // Answers come in request order; anything else is not ours.
        if (jsonInteiro(o, QStringLiteral("id")) != kPrimeiroId + m_respostas.size())
            continue;
        m_respostas << o;
        if (m_respostas.size() == m_pedidos.size()) {
            Resultado r;
            r.ok = true;
            r.respostas = m_respostas;
            terminar(r);
            return;
        }
    }
}

void TrocaFundo::aoPrazo()
{
    falhar(FalhaRede::SemResposta);
}

void TrocaFundo::falhar(FalhaRede falha)
{
    Resultado r;
    r.falha = falha;
    // UnknownSocketError is what a socket reports before it has had an error, and its text would
    // mean nothing in the log.
    if (m_socket && m_socket->error() != QAbstractSocket::UnknownSocketError)
        r.textoSocket = m_socket->errorString();
    terminar(r);
}

void TrocaFundo::terminar(Resultado r)
{
    if (m_terminada)
        return;
    m_terminada = true;
    m_prazo.stop();
    m_teto.stop();
    if (m_socket) {
        // Must come before the close: abort and disconnectFromHost emit signals that would
        // otherwise call back into this object.
        m_socket->disconnect(this);
        // disconnectFromHost closes in order, after pending data is written; abort drops the
        // connection at once.
        if (r.ok)
            m_socket->disconnectFromHost();
        else
            m_socket->abort();
    }
    if (m_receptor) {
        // The queued call owns fim and r, because this object may already be deleted when it runs.
        QMetaObject::invokeMethod(
            m_receptor, [fim = std::move(m_fim), r = std::move(r)] { fim(r); }, Qt::QueuedConnection);
    }
    // Not a plain delete: this can run inside a signal of m_socket, a child that would be
    // destroyed in the middle of its own call.
    deleteLater();
}
