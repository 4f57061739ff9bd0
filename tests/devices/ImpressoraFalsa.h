#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

// Fake network printers for the printing tests and benchmark.

// A network receipt printer on 127.0.0.1, on a thread of its own (the sender
// blocks the thread that calls it). Normal keeps what each connection sent,
// once the sender has closed it; SemLer accepts and never reads, like a
// printer whose buffer is full. Every connection is served at once and read
// until its end of stream, however slowly the sender writes.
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

    // Complete streams received so far, one per closed connection, in the
    // order the connections ended.
    QList<QByteArray> recebidos() const
    {
        QMutexLocker l(&m_mutex);
        return m_recebidos;
    }

    // Waits until n streams are complete.
    bool esperar(int n, int ms = 15000) const
    {
        QMutexLocker l(&m_mutex);
        QDeadlineTimer prazo(ms);
        while (m_recebidos.size() < n) {
            if (!m_chegou.wait(&m_mutex, prazo))
                return m_recebidos.size() >= n;
        }
        return true;
    }

protected:
    void run() override
    {
        const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (escuta >= 0 && ::bind(escuta, reinterpret_cast<sockaddr *>(&a), n) == 0 && ::listen(escuta, 64) == 0
            && ::getsockname(escuta, reinterpret_cast<sockaddr *>(&a), &n) == 0)
            m_porta = ntohs(a.sin_port);
        m_pronta.release();
        if (m_porta == 0) {
            if (escuta >= 0)
                ::close(escuta);
            return;
        }

        struct Ligacao {
            int fd;
            QByteArray dados;
        };
        std::vector<Ligacao> ligacoes;
        std::vector<pollfd> fds;
        while (!m_parar) {
            fds.assign(1, pollfd{escuta, POLLIN, 0});
            if (m_modo == Normal)
                for (const Ligacao &l : ligacoes)
                    fds.push_back(pollfd{l.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            // Open connections first: a sender that closed one connection
            // before opening the next has its streams kept in that order.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                Ligacao &l = ligacoes[i - 1];
                if (ler(l.fd, &l.dados)) {
                    ::close(l.fd);
                    l.fd = -1;
                    QMutexLocker lk(&m_mutex);
                    m_recebidos.append(l.dados);
                    m_chegou.wakeAll();
                }
            }
            ligacoes.erase(std::remove_if(ligacoes.begin(), ligacoes.end(), [](const Ligacao &l) { return l.fd < 0; }),
                           ligacoes.end());
            if (fds[0].revents & POLLIN) {
                for (;;) {
                    const int c = ::accept4(escuta, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (c < 0)
                        break;
                    ligacoes.push_back(Ligacao{c, {}});
                }
            }
        }
        for (const Ligacao &l : ligacoes)
            ::close(l.fd);
        ::close(escuta);
    }

private:
    // Reads what is there; true once the stream has ended (closed or reset).
    static bool ler(int fd, QByteArray *dados)
    {
        char buf[16384];
        for (;;) {
            const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r > 0) {
                dados->append(buf, int(r));
                continue;
            }
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return false;
            return true;
        }
    }

    Modo m_modo;
    std::atomic<bool> m_parar{false};
    quint16 m_porta = 0;
    QSemaphore m_pronta;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_chegou;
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
