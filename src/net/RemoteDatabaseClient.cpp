#include "net/RemoteDatabaseClient.h"

#include "net/CanalRede.h"
#include "net/ChaveRede.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>

RemoteDatabaseClient::RemoteDatabaseClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QSslSocket(this))
{
    m_socket->setSslConfiguration(CanalRede::configuracao());
    connect(m_socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [this](QSslPreSharedKeyAuthenticator *auth) { aoPsk(auth); });
    connect(m_socket, &QIODevice::readyRead, this, [this] {
        if (!m_emPedido)
            processarDados();
    });
}

RemoteDatabaseClient::~RemoteDatabaseClient()
{
    desligar();
    m_psk.fill('\0');
}

void RemoteDatabaseClient::definirChave(const QString &chave)
{
    m_psk.fill('\0');
    const QString normal = ChaveRede::normalizar(chave);
    m_psk = normal.isEmpty() ? QByteArray() : ChaveRede::psk(normal);
}

void RemoteDatabaseClient::aoPsk(QSslPreSharedKeyAuthenticator *auth)
{
    auth->setIdentity(QByteArray(CanalRede::kIdentidade));
    auth->setPreSharedKey(m_psk);
}

void RemoteDatabaseClient::desligar()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(1000);
    }
    m_buffer.limpar();
    m_respostas.clear();
}

bool RemoteDatabaseClient::abrir(QString &erro, int timeoutMs)
{
    if (m_psk.isEmpty()) {
        erro = QStringLiteral("chave de rede não configurada");
        return false;
    }
    m_socket->connectToHostEncrypted(m_host, m_porta);
    if (!m_socket->waitForEncrypted(timeoutMs)) {
        const QString motivo = m_socket->errorString();
        if (m_socket->error() != QAbstractSocket::SslHandshakeFailedError)
            erro = motivo;
        else if (CanalRede::semCifraComum(motivo))
            erro = QStringLiteral("o posto Servidor não fala a cifra desta versão (%1): atualize o outro posto "
                                  "para esta versão")
                       .arg(QLatin1String(CanalRede::kCifra));
        else
            erro = QStringLiteral("chave de rede recusada pelo posto Servidor (%1)").arg(motivo);
        m_socket->abort();
        return false;
    }
    return true;
}

bool RemoteDatabaseClient::ligar(const QString &host, quint16 porta, QString &erro, int timeoutMs)
{
    desligar();
    m_host = host;
    m_porta = porta;
    if (!abrir(erro, timeoutMs)) {
        m_ultimoErro = erro;
        return false;
    }
    return true;
}

bool RemoteDatabaseClient::ligado() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isEncrypted();
}

bool RemoteDatabaseClient::garantirLigacao(QString &erro, int timeoutMs)
{
    if (ligado())
        return true;
    if (m_host.isEmpty() || m_porta == 0) {
        erro = QStringLiteral("terminal sem servidor configurado");
        return false;
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_buffer.limpar();
    m_respostas.clear();
    if (!abrir(erro, timeoutMs))
        return false;
    emit ligacaoRestabelecida();
    return true;
}

void RemoteDatabaseClient::guardarResposta(int id, const QJsonObject &resposta)
{
    m_respostas.insert(id, resposta);
    while (m_respostas.size() > kMaxRespostasGuardadas)
        m_respostas.erase(m_respostas.begin());
}

void RemoteDatabaseClient::processarDados()
{
    if (!m_buffer.acrescentar(m_socket->readAll())) {
        qWarning().noquote() << QStringLiteral("Rede: resposta acima do limite — ligação fechada");
        m_buffer.limpar();
        m_socket->abort();
        return;
    }
    QByteArray linha;
    while (m_buffer.proximaLinha(linha)) {
        QJsonObject o;
        if (!objetoDeLinha(linha, o))
            continue;
        const QString tipo = jsonTexto(o, QStringLiteral("tipo"));
        if (tipo == QLatin1String("resposta")) {
            guardarResposta(jsonInteiro(o, QStringLiteral("id")), o);
        } else if (tipo == QLatin1String("evento")) {
            const QString nome = jsonTexto(o, QStringLiteral("nome"));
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
    const bool antes = m_emPedido;
    m_emPedido = true;
    struct Repor {
        bool &flag;
        bool valor;
        ~Repor() { flag = valor; }
    } repor{m_emPedido, antes};

    if (!ligado()) {
        QString erro;
        if (!garantirLigacao(erro, timeoutMs)) {
            m_ultimoErro = erro.isEmpty() ? QStringLiteral("sem ligação ao servidor") : erro;
            emit ligacaoPerdida();
            return QJsonValue();
        }
    }

    const qint32 id = m_proximoId++;
    const QByteArray linha = linhaDePedido(id, op, params);
    if (m_socket->write(linha) != linha.size()
        || (m_socket->bytesToWrite() > 0 && !m_socket->waitForBytesWritten(timeoutMs))) {
        m_ultimoErro = QStringLiteral("falha a enviar pedido ao servidor: ") + m_socket->errorString();
        // Part of the line may have gone out.
        m_semDesfecho = true;
        m_socket->abort();
        emit ligacaoPerdida();
        return QJsonValue();
    }

    QElapsedTimer relogio;
    relogio.start();
    for (;;) {
        const auto it = m_respostas.find(id);
        if (it != m_respostas.end()) {
            const QJsonObject resposta = it.value();
            m_respostas.erase(it);
            if (m_socket->bytesAvailable() > 0)
                processarDados();
            ok = jsonBooleano(resposta, QStringLiteral("ok"));
            if (!ok)
                m_ultimoErro = jsonTexto(resposta, QStringLiteral("erro"));
            return resposta.value(QStringLiteral("dados"));
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_ultimoErro = QStringLiteral("ligação ao servidor perdida a meio do pedido");
            m_semDesfecho = true;
            emit ligacaoPerdida();
            return QJsonValue();
        }
        const qint64 decorrido = relogio.elapsed();
        if (decorrido >= timeoutMs) {
            m_ultimoErro = QStringLiteral("sem resposta do servidor (timeout)");
            m_semDesfecho = true;
            return QJsonValue();
        }
        m_socket->waitForReadyRead(int(timeoutMs - decorrido));
        processarDados();
    }
}

QJsonValue RemoteDatabaseClient::pedidoComErro(const QString &op, const QJsonObject &params, bool &ok,
                                               QString &erro, int timeoutMs)
{
    const QJsonValue r = pedido(op, params, ok, timeoutMs);
    if (!ok)
        erro = m_ultimoErro;
    return r;
}
