#include "net/LocalServer.h"

#include "db/DatabaseManager.h"
#include "net/CanalRede.h"
#include "net/ChaveRede.h"

#include <QLoggingCategory>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QSslSocket>

LocalServer::LocalServer(DatabaseManager *db, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_escuta(new QSslServer(this))
{
    m_escuta->setSslConfiguration(CanalRede::configuracao());
    connect(m_escuta, &QTcpServer::pendingConnectionAvailable, this, &LocalServer::onNovaLigacao);
    connect(m_escuta, &QSslServer::preSharedKeyAuthenticationRequired, this,
            [this](QSslSocket *, QSslPreSharedKeyAuthenticator *auth) {
                // Only the shop's identity gets the key; anything else fails the handshake.
                if (auth->identity() == QByteArray(CanalRede::kIdentidade))
                    auth->setPreSharedKey(m_psk);
            });
    connect(m_escuta, &QSslServer::errorOccurred, this, [](QSslSocket *s, QAbstractSocket::SocketError) {
        qWarning().noquote() << QStringLiteral("Rede: ligação recusada de %1 — %2")
                                    .arg(s ? s->peerAddress().toString() : QString(),
                                         s ? s->errorString() : QString());
    });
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
    return true;
}

void LocalServer::parar()
{
    for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->disconnectFromHost();
        it.key()->deleteLater();
    }
    m_buffers.clear();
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

void LocalServer::onNovaLigacao()
{
    while (m_escuta->hasPendingConnections()) {
        QTcpSocket *s = m_escuta->nextPendingConnection();
        if (!s)
            break;
        m_buffers.insert(s, BufferLinhas());
        connect(s, &QIODevice::readyRead, this, &LocalServer::onDadosRecebidos);
        connect(s, &QAbstractSocket::disconnected, this, &LocalServer::onSocketDesligado);
        emit clienteLigou(s->peerAddress().toString());
        if (s->bytesAvailable() > 0)
            QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
    }
}

void LocalServer::onDadosRecebidos()
{
    auto *s = qobject_cast<QTcpSocket *>(sender());
    if (!s || !m_buffers.contains(s))
        return;
    if (!m_buffers[s].acrescentar(s->readAll())) {
        qWarning().noquote() << QStringLiteral("Rede: pedido acima do limite de %1 — ligação fechada")
                                    .arg(s->peerAddress().toString());
        m_buffers.remove(s);
        s->disconnect(this);
        s->abort();
        s->deleteLater();
        return;
    }
    QByteArray linha;
    // Operations never return to the event loop, so the entry stays valid.
    while (m_buffers.contains(s) && m_buffers[s].proximaLinha(linha)) {
        if (!linha.trimmed().isEmpty())
            processarLinha(s, linha);
    }
}

void LocalServer::onSocketDesligado()
{
    auto *s = qobject_cast<QTcpSocket *>(sender());
    if (!s)
        return;
    emit clienteDesligou(s->peerAddress().toString());
    m_buffers.remove(s);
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
    bool ok = false;
    QString erro;
    m_ligacaoAtual = ligacao;
    const QJsonValue dados = tratarPedido(op, params, ok, erro);
    m_ligacaoAtual = nullptr;
    enviarResposta(ligacao, id, ok, dados, erro);
}

QJsonValue LocalServer::tratarPedido(const QString &op, const QJsonObject &params, bool &ok, QString &erro)
{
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
    r = tratarProducao(op, params, ok, erro, tratado);
    if (tratado)
        return r;
    ok = false;
    erro = QStringLiteral("operação desconhecida: ") + op;
    return QJsonValue();
}

void LocalServer::enviarResposta(QTcpSocket *ligacao, int id, bool ok, const QJsonValue &dados, const QString &erro)
{
    QJsonObject o{{QStringLiteral("tipo"), QStringLiteral("resposta")},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("ok"), ok}};
    if (ok) {
        o.insert(QStringLiteral("dados"), dados);
    } else {
        o.insert(QStringLiteral("erro"), erro);
        // A refusal may carry details a caller tells apart (an account changed elsewhere).
        if (dados.isObject())
            o.insert(QStringLiteral("dados"), dados);
    }
    ligacao->write(linhaDeObjeto(o));
}

void LocalServer::difundirEvento(const QString &nome, const QJsonObject &campos)
{
    QJsonObject o = campos;
    o.insert(QStringLiteral("tipo"), QStringLiteral("evento"));
    o.insert(QStringLiteral("nome"), nome);
    const QByteArray linha = linhaDeObjeto(o);
    for (auto it = m_buffers.cbegin(); it != m_buffers.cend(); ++it) {
        if (it.key()->state() == QAbstractSocket::ConnectedState)
            it.key()->write(linha);
    }
}

void LocalServer::producaoAlterada(int seccaoId)
{
    difundirEvento(QStringLiteral("producao_alterada"), {{QStringLiteral("seccao_id"), seccaoId}});
}
