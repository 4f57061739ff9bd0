/*
 * Relays each accepted connection over an onward socket of its own and logs the bytes as they
 * cross. passar serves both directions, told apart by the log it is handed, and all connections
 * share the same logs. The mutex guards only these logs, which the getters copy.
 */
#include "ProxyGravador.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

quint16 ProxyGravador::iniciar(quint16 destino)
{
    m_destino = destino;
    m_srv = new QTcpServer(this);
    connect(m_srv, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *a = m_srv->nextPendingConnection()) {
            auto *b = new QTcpSocket(this);
            b->connectToHost(QStringLiteral("127.0.0.1"), m_destino);
            connect(a, &QIODevice::readyRead, this, [this, a, b] { passar(a, b, m_doCliente); });
            // Picks up what the client sent before the onward socket was connected.
            connect(b, &QTcpSocket::connected, this, [this, a, b] { passar(a, b, m_doCliente); });
            connect(b, &QIODevice::readyRead, this, [this, a, b] { passar(b, a, m_doServidor); });
            connect(a, &QTcpSocket::disconnected, b, &QTcpSocket::disconnectFromHost);
            connect(b, &QTcpSocket::disconnected, a, &QTcpSocket::disconnectFromHost);
        }
    });
    m_srv->listen(QHostAddress::LocalHost, 0);
    return m_srv->serverPort();
}

QByteArray ProxyGravador::doCliente()
{
    QMutexLocker l(&m_mutex);
    return m_doCliente;
}

QByteArray ProxyGravador::doServidor()
{
    QMutexLocker l(&m_mutex);
    return m_doServidor;
}

QByteArray ProxyGravador::visto()
{
    QMutexLocker l(&m_mutex);
    return m_visto;
}

void ProxyGravador::passar(QTcpSocket *de, QTcpSocket *para, QByteArray &registo)
{
    // Returns before reading, so the bytes stay in the buffer of de; once read, they would be lost
    // if para could not take them.
    if (para->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray b = de->readAll();
    {
        QMutexLocker l(&m_mutex);
        registo += b;
        m_visto += b;
    }
    para->write(b);
}
