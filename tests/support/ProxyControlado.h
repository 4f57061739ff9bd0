#pragma once

#include <QThread>
#include <QtGlobal>

class MotorProxy;

// Relays TCP from a local port to a port on 127.0.0.1, on a thread of its
// own (so it keeps relaying while a terminal or the serving station blocks
// its thread), with switches a test flips from its own thread:
// - what the stations send can be held, per connection, until released, so
//   that two requests are both out before either reaches the serving station
//   and then arrive in the order the test chooses;
// - what the serving station sends can be held for a while (a slow link: the
//   request arrives and is carried out, its answer comes late);
// - the next bytes the serving station sends can cut the connection instead.
// Connections are numbered from 0 in the order they were accepted.
class ProxyControlado {
public:
    ProxyControlado();
    ~ProxyControlado();
    ProxyControlado(const ProxyControlado &) = delete;
    ProxyControlado &operator=(const ProxyControlado &) = delete;

    // Listens on 127.0.0.1; returns the port (0 when listening failed).
    quint16 iniciar(quint16 destino);
    int ligacoes();

    // From now on every connection keeps what its station sends.
    void reter();
    // Bytes kept for connection i so far.
    qint64 retido(int ligacao);
    // Passes what connection i kept, and everything it sends afterwards.
    void libertar(int ligacao);

    // What the serving station sends on any connection waits until ms from
    // now; later bytes wait behind it, in order.
    void atrasarRespostas(int ms);
    // Bytes from the serving station still waiting.
    qint64 respostasRetidas();

    // The next bytes the serving station sends (it has carried the request
    // out by then) close both sides instead; cortes() counts them.
    void cortarProximaResposta();
    int cortes();

private:
    QThread m_thread;
    MotorProxy *m_motor = nullptr;
};
