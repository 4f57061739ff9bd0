/*
 * Forwards TCP between each accepted socket and an onward socket of its own, with holds and cuts
 * applied on the way. A MotorProxy on m_thread owns the sockets, timers and switches; the
 * ProxyControlado methods reach it through noMotor, which blocks until the call has run, so the
 * state needs no lock. Station bytes go through doPosto, server bytes through doServidor and
 * entregar, each buffered per connection. iniciar comes first, as it starts the clock that the
 * deadlines are measured on.
 */
#include "ProxyControlado.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <type_traits>

// Everything below runs on the proxy's thread.
class MotorProxy : public QObject {
public:
    // Records are appended and never removed, so the index captured by the signal handlers stays
    // valid when the list reallocates, where a reference would not, and a closed connection keeps
    // its number.
    struct Ligacao {
        QTcpSocket *posto = nullptr;    // the station's side
        QTcpSocket *servidor = nullptr; // towards the serving station
        bool reter = false;
        QByteArray retido;   // from the station, held
        QByteArray resposta; // from the serving station, waiting for the deadline
        QTimer *relogio = nullptr;
    };

    quint16 iniciar(quint16 destino)
    {
        m_relogio.start();
        m_destino = destino;
        m_srv = new QTcpServer(this);
        connect(m_srv, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *a = m_srv->nextPendingConnection())
                aceitar(a);
        });
        if (!m_srv->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_srv->serverPort();
    }

    void aceitar(QTcpSocket *a)
    {
        const int i = int(m_ligacoes.size());
        Ligacao l;
        l.posto = a;
        l.servidor = new QTcpSocket(this);
        l.reter = m_reterNovas;
        // Precise: a coarse timer may fire up to 5% early, and the bytes the
        // early delivery draws from the serving station would then be held
        // again until the deadline, after the test saw none waiting.
        l.relogio = new QTimer(this);
        l.relogio->setSingleShot(true);
        l.relogio->setTimerType(Qt::PreciseTimer);
        m_ligacoes.append(l);
        QTcpSocket *b = l.servidor;
        connect(a, &QIODevice::readyRead, this, [this, i] { doPosto(i); });
        // The station may send before the onward socket is connected; doPosto then keeps the bytes
        // in retido, and this signal sends them on.
        connect(b, &QTcpSocket::connected, this, [this, i] { doPosto(i); });
        connect(b, &QIODevice::readyRead, this, [this, i] { doServidor(i); });
        connect(l.relogio, &QTimer::timeout, this, [this, i] { entregar(i); });
        // disconnectFromHost lets bytes already written drain before it closes the other side.
        connect(a, &QTcpSocket::disconnected, b, &QTcpSocket::disconnectFromHost);
        connect(b, &QTcpSocket::disconnected, a, &QTcpSocket::disconnectFromHost);
        b->connectToHost(QStringLiteral("127.0.0.1"), m_destino);
    }

    void doPosto(int i)
    {
        Ligacao &l = m_ligacoes[i];
        // Reads even while holding, so that retido(i) can count the bytes and they stay ahead of
        // later ones.
        l.retido += l.posto->readAll();
        if (l.reter || l.servidor->state() != QAbstractSocket::ConnectedState)
            return;
        l.servidor->write(l.retido);
        l.retido.clear();
    }

    void doServidor(int i)
    {
        Ligacao &l = m_ligacoes[i];
        const QByteArray b = l.servidor->readAll();
        // Each request cuts once, on whichever connection delivers bytes first; those bytes are
        // dropped.
        if (m_cortar && !b.isEmpty()) {
            m_cortar = false;
            ++m_cortes;
            l.posto->abort();
            l.servidor->abort();
            return;
        }
        l.resposta += b;
        // With atrasarRespostas(200) called at clock 1000 the deadline is 1200: bytes read at 1150
        // wait 50 ms more, those read at 1200 go straight on.
        const qint64 falta = m_respostasAte - m_relogio.elapsed();
        if (falta > 0) {
            // A running timer is left alone; the new bytes have joined resposta and leave with the
            // older ones.
            if (!l.relogio->isActive())
                l.relogio->start(int(falta));
            return;
        }
        entregar(i);
    }

    // Also when the deadline's timer fires: from then on nothing is held.
    void entregar(int i)
    {
        // Only ever lowers the deadline, and for all connections: 1200 reached at 1199 becomes
        // 1199, while at 1250 it stays 1200.
        m_respostasAte = qMin(m_respostasAte, m_relogio.elapsed());
        Ligacao &l = m_ligacoes[i];
        // Bytes for a station that has already gone are discarded.
        if (l.posto->state() == QAbstractSocket::ConnectedState)
            l.posto->write(l.resposta);
        l.resposta.clear();
    }

    void reter()
    {
        m_reterNovas = true;
        for (Ligacao &l : m_ligacoes)
            l.reter = true;
    }

    void libertar(int i)
    {
        if (i < 0 || i >= m_ligacoes.size())
            return;
        m_ligacoes[i].reter = false;
        // Flushes at once, since no further readyRead need come for bytes already read. If the
        // onward socket is still connecting, its connected signal does it.
        doPosto(i);
    }

    // Gives -1 for a number no connection has, to tell it from 0, nothing held.
    qint64 retido(int i) const { return i >= 0 && i < m_ligacoes.size() ? m_ligacoes.at(i).retido.size() : -1; }

    void atrasarRespostas(int ms)
    {
        // Replaces any earlier deadline. Connections with bytes waiting have their timer restarted
        // here; the others get theirs from doServidor when bytes arrive.
        m_respostasAte = m_relogio.elapsed() + ms;
        for (Ligacao &l : m_ligacoes)
            if (!l.resposta.isEmpty())
                l.relogio->start(ms);
    }

    qint64 respostasRetidas() const
    {
        qint64 n = 0;
        for (const Ligacao &l : m_ligacoes)
            n += l.resposta.size();
        return n;
    }

    QList<Ligacao> m_ligacoes;
    QTcpServer *m_srv = nullptr;
    quint16 m_destino = 0;
    QElapsedTimer m_relogio;
    // A reading of m_relogio in milliseconds; 0 holds nothing.
    qint64 m_respostasAte = 0;
    bool m_reterNovas = false;
    bool m_cortar = false;
    int m_cortes = 0;
};

namespace {

// Runs f on the proxy's thread and returns its result.
template <class F>
auto noMotor(MotorProxy *m, F f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    // Must be called from another thread: on the proxy's own, a blocking queued call would wait
    // for itself.
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(m, f, Qt::BlockingQueuedConnection);
    } else {
        R r{};
        QMetaObject::invokeMethod(m, [&] { r = f(); }, Qt::BlockingQueuedConnection);
        return r;
    }
}

} // namespace

ProxyControlado::ProxyControlado()
{
    // Created without a parent, because an object that has one cannot be moved to another thread.
    m_motor = new MotorProxy;
    m_motor->moveToThread(&m_thread);
    // Has the motor deleted as its thread winds down, and its child sockets and timers with it.
    QObject::connect(&m_thread, &QThread::finished, m_motor, &QObject::deleteLater);
    m_thread.start();
}

ProxyControlado::~ProxyControlado()
{
    m_thread.quit();
    m_thread.wait();
}

quint16 ProxyControlado::iniciar(quint16 destino)
{
    return noMotor(m_motor, [this, destino] { return m_motor->iniciar(destino); });
}

int ProxyControlado::ligacoes()
{
    return noMotor(m_motor, [this] { return int(m_motor->m_ligacoes.size()); });
}

void ProxyControlado::reter()
{
    noMotor(m_motor, [this] { m_motor->reter(); });
}

qint64 ProxyControlado::retido(int ligacao)
{
    return noMotor(m_motor, [this, ligacao] { return m_motor->retido(ligacao); });
}

void ProxyControlado::libertar(int ligacao)
{
    noMotor(m_motor, [this, ligacao] { m_motor->libertar(ligacao); });
}

void ProxyControlado::atrasarRespostas(int ms)
{
    noMotor(m_motor, [this, ms] { m_motor->atrasarRespostas(ms); });
}

qint64 ProxyControlado::respostasRetidas()
{
    return noMotor(m_motor, [this] { return m_motor->respostasRetidas(); });
}

void ProxyControlado::cortarProximaResposta()
{
    noMotor(m_motor, [this] { m_motor->m_cortar = true; });
}

int ProxyControlado::cortes()
{
    return noMotor(m_motor, [this] { return m_motor->m_cortes; });
}
