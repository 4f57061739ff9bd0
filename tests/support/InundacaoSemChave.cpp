/*
 * Keeps a local server busy with loopback peers that reconnect whenever their socket closes. The
 * constructor captures the hello bytes once, if the mode wants them, and prepares the threads
 * without running them. After iniciar, each thread builds its own share of the peers and spins an
 * event loop until parar quits it. The peers of all threads add to one atomic counter.
 */
#include "InundacaoSemChave.h"

#include "net/CanalRede.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QThread>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

QByteArray helloTls()
{
    QTcpServer srv;
    if (!srv.listen(QHostAddress::LocalHost, 0))
        return {};
    QSslSocket c;
    c.setSslConfiguration(CanalRede::configuracao());
    c.connectToHostEncrypted(QStringLiteral("127.0.0.1"), srv.serverPort());
    if (!c.waitForConnected(5000) || !srv.waitForNewConnection(5000))
        return {};
    QTcpSocket *a = srv.nextPendingConnection();
    QByteArray b;
    // A TLS record opens with five header bytes, the last two giving the body length, high byte
    // first: 02 00 means 512, so the loop ends once 517 bytes are in. Fifty turns are the limit.
    for (int i = 0; i < 50 && !(b.size() >= 5 && b.size() >= 5 + ((uchar(b[3]) << 8) | uchar(b[4]))); ++i) {
        (void)c.waitForBytesWritten(100);
        if (a->waitForReadyRead(100))
            b += a->readAll();
    }
    c.abort();
    return b;
}

namespace {

// One peer: connects from its address, sends the hello if any, and connects
// again as soon as it is closed (once per closing, however many signals tell it).
class Par : public QObject {
public:
    Par(QObject *dono, const QHostAddress &origem, quint16 porta, const QByteArray &hello, std::atomic<long> &ligacoes)
        : QObject(dono)
        , m_socket(new QTcpSocket(this))
        , m_origem(origem)
        , m_porta(porta)
        , m_hello(hello)
    {
        connect(m_socket, &QAbstractSocket::connected, this, [this, &ligacoes] {
            ++ligacoes;
            if (!m_hello.isEmpty())
                m_socket->write(m_hello);
        });
        // A refused attempt and a closed connection both end in UnconnectedState, so this one
        // handler covers them.
        connect(m_socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState e) {
            if (e == QAbstractSocket::UnconnectedState)
                agendar(0);
        });
        ligar();
    }

private:
    void agendar(int ms)
    {
        if (m_agendado)
            return;
        m_agendado = true;
        QTimer::singleShot(ms, this, [this] {
            // Cleared before ligar, which may need to schedule the next try itself when bind
            // fails.
            m_agendado = false;
            ligar();
        });
    }
    void ligar()
    {
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            return;
        // Binding first fixes the source address; port 0 leaves the port to the system.
        if (m_socket->bind(m_origem, 0))
            m_socket->connectToHost(QHostAddress::LocalHost, m_porta);
        else
            agendar(10);
    }

    QTcpSocket *m_socket;
    QHostAddress m_origem;
    quint16 m_porta;
    QByteArray m_hello;
    bool m_agendado = false;
};

} // namespace

InundacaoSemChave::InundacaoSemChave(quint16 porta, int enderecos, int porEndereco, Modo modo, int primeiro,
                                     int fios)
    : m_porta(porta)
    , m_enderecos(enderecos)
    , m_porEndereco(porEndereco)
    , m_primeiro(primeiro)
    , m_hello(modo == Modo::HelloPendurado ? helloTls() : QByteArray())
{
    for (int f = 0; f < qMax(fios, 1); ++f) {
        m_fios.push_back(std::unique_ptr<QThread>(QThread::create([this, f, n = qMax(fios, 1), c = m_ligacoes] {
            QObject dono;
            // Deals the peers out in turn: with 8 threads, thread 0 takes i = 0, 8, 16. With 3
            // addresses from 2 up, i = 8 gives 2 + 8 % 3, so 127.0.0.4.
            for (int i = f; i < m_enderecos * m_porEndereco; i += n)
                new Par(&dono, QHostAddress(QStringLiteral("127.0.0.%1").arg(m_primeiro + i % m_enderecos)), m_porta,
                        m_hello, *c);
            QEventLoop ciclo;
            ciclo.exec();
        })));
    }
}

InundacaoSemChave::~InundacaoSemChave()
{
    // The threads read this object's members, so they must end before those are destroyed.
    parar();
}

void InundacaoSemChave::iniciar()
{
    for (auto &f : m_fios)
        f->start();
}

void InundacaoSemChave::parar()
{
    for (auto &f : m_fios) {
        // Ends the thread's local loop; dono then leaves scope and deletes its peers on the thread
        // they live on.
        f->quit();
        f->wait();
    }
}
