#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// Relays TCP from a local port to a destination port on 127.0.0.1 and keeps
// every byte it passes: each direction apart, and both in the order seen.
// Lives on one thread (its sockets' events); the readers may be called from
// any thread.
class ProxyGravador : public QObject {
public:
    // Listens on a free local port; returns it (0 when listening failed).
    quint16 iniciar(quint16 destino);
    QByteArray doCliente();
    QByteArray doServidor();
    QByteArray visto();

private:
    void passar(QTcpSocket *de, QTcpSocket *para, QByteArray &registo);

    QTcpServer *m_srv = nullptr;
    quint16 m_destino = 0;
    QMutex m_mutex;
    QByteArray m_doCliente, m_doServidor, m_visto;
};
