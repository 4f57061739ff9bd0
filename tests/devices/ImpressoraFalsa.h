#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

// Fake network printers for the printing tests and benchmark.

// A network receipt printer on 127.0.0.1, on a thread of its own (the sender
// blocks the thread that calls it). Normal keeps what each connection sent
// until the sender closed it; SemLer accepts and never reads, like a printer
// whose buffer is full.
class ImpressoraFalsa : public QThread {
public:
    enum Modo { Normal, SemLer };

    explicit ImpressoraFalsa(Modo modo = Normal) : m_modo(modo) {}
    ~ImpressoraFalsa() override { parar(); }

    bool iniciar()
    {
        start();
        m_pronta.acquire();
        return m_porta != 0;
    }

    void parar()
    {
        m_parar = true;
        wait();
    }

    quint16 porta() const { return m_porta; }
    QString destino() const { return QStringLiteral("127.0.0.1:%1").arg(m_porta); }

    // Complete streams received so far, one per closed connection.
    QList<QByteArray> recebidos() const
    {
        QMutexLocker l(&m_mutex);
        return m_recebidos;
    }

    // Waits until n streams are complete.
    bool esperar(int n, int ms = 15000) const
    {
        QElapsedTimer r;
        r.start();
        while (r.elapsed() < ms) {
            if (recebidos().size() >= n)
                return true;
            QThread::msleep(5);
        }
        return false;
    }

protected:
    void run() override
    {
        QTcpServer servidor;
        if (servidor.listen(QHostAddress::LocalHost, 0))
            m_porta = servidor.serverPort();
        m_pronta.release();
        if (m_porta == 0)
            return;
        std::vector<std::unique_ptr<QTcpSocket>> parados;
        while (!m_parar) {
            if (!servidor.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> s(servidor.nextPendingConnection());
            if (!s)
                continue;
            s->setParent(nullptr);
            if (m_modo == SemLer) {
                parados.push_back(std::move(s));
                continue;
            }
            QByteArray dados;
            // Until the sender closes; a close that the socket does not
            // report is taken after 300 ms without data.
            int parado = 0;
            while (!m_parar && parado < 300) {
                if (s->waitForReadyRead(20)) {
                    dados += s->readAll();
                    parado = 0;
                } else if (s->state() != QAbstractSocket::ConnectedState
                           || s->error() == QAbstractSocket::RemoteHostClosedError) {
                    break;
                } else {
                    parado += 20;
                }
            }
            dados += s->readAll();
            QMutexLocker l(&m_mutex);
            m_recebidos.append(dados);
        }
    }

private:
    Modo m_modo;
    std::atomic<bool> m_parar{false};
    quint16 m_porta = 0;
    QSemaphore m_pronta;
    mutable QMutex m_mutex;
    QList<QByteArray> m_recebidos;
};

// A listening socket whose accept queue is full: a new connection is never
// answered, like a printer that is switched off behind a switch.
class PortaSemResposta {
public:
    PortaSemResposta()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), n) != 0 || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            return;
        m_porta = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(c, F_SETFL, O_NONBLOCK);
            ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
            m_clientes.append(c);
        }
        QThread::msleep(100);
    }
    ~PortaSemResposta()
    {
        for (int c : std::as_const(m_clientes))
            ::close(c);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    quint16 porta() const { return m_porta; }

private:
    int m_fd = -1;
    quint16 m_porta = 0;
    QList<int> m_clientes;
};
