#pragma once

// Stand-in scales for the scale tests. The code under test blocks its thread
// while it reads, so every stand-in answers from a thread of its own: a TCP
// scale on 127.0.0.1 and serial scales on a pseudo-terminal, whose slave
// path the code under test opens through QSerialPort.

#include "devices/PortaSerie.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace falsos {

inline void dormir(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sleeps ms from now in short naps until parar; a late wake-up on a busy
// machine does not add up over the naps.
inline void dormirAte(int ms, const std::atomic<bool> &parar)
{
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!parar && std::chrono::steady_clock::now() < prazo)
        std::this_thread::sleep_until(std::min(prazo, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
}

// One piece of what a scale transmits, after a pause.
struct Peca {
    int atrasoMs = 0;
    QByteArray bytes;
};

// A pseudo-terminal pair. The master stays here; the slave is opened by the
// code under test. The slave is opened and closed once at the start so that
// the master reports a hang-up until someone opens it again.
class Pty {
public:
    Pty()
    {
        m_mestre = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_mestre < 0)
            return;
        if (grantpt(m_mestre) != 0 || unlockpt(m_mestre) != 0)
            return;
        const char *nome = ptsname(m_mestre);
        if (!nome)
            return;
        m_escravo = QString::fromLocal8Bit(nome);
        const int s = ::open(nome, O_RDWR | O_NOCTTY);
        if (s < 0)
            return;
        ::close(s);
        fcntl(m_mestre, F_SETFL, fcntl(m_mestre, F_GETFL) | O_NONBLOCK);
        m_ok = true;
    }
    ~Pty()
    {
        if (m_mestre >= 0)
            ::close(m_mestre);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool valido() const { return m_ok; }
    int mestre() const { return m_mestre; }
    QString escravo() const { return m_escravo; }

    bool escravoAberto() const
    {
        pollfd p{m_mestre, POLLIN, 0};
        ::poll(&p, 1, 0);
        return !(p.revents & POLLHUP);
    }
    bool esperarAbertura(int limiteMs, const std::atomic<bool> &parar) const
    {
        for (int t = 0; t < limiteMs && !parar; t += 2) {
            if (escravoAberto())
                return true;
            dormir(2);
        }
        return false;
    }
    // The line settings as the slave holds them. The pty driver itself keeps
    // eight data bits and no parity enable; speed, stop bits and the
    // odd-parity flag are kept as set.
    termios linha() const
    {
        termios t{};
        tcgetattr(m_mestre, &t);
        return t;
    }
    void escrever(const QByteArray &b) const
    {
        qsizetype feito = 0;
        for (int tentativas = 0; feito < b.size() && tentativas < 200; ++tentativas) {
            const ssize_t n = ::write(m_mestre, b.constData() + feito, size_t(b.size() - feito));
            if (n > 0)
                feito += n;
            else
                dormir(2);
        }
    }
    QByteArray ler() const
    {
        QByteArray r;
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(m_mestre, buf, sizeof buf);
            if (n <= 0)
                break;
            r.append(buf, n);
        }
        return r;
    }

private:
    int m_mestre = -1;
    QString m_escravo;
    bool m_ok = false;
};

// Port names resolved to pseudo-terminals for the code under test.
class PortasFalsas : public FontePortasSerie {
public:
    explicit PortasFalsas(QList<PortaSerieInfo> portas)
        : m_portas(std::move(portas))
    {
        definirFontePortasSerie(this);
    }
    ~PortasFalsas() override { definirFontePortasSerie(nullptr); }
    QList<PortaSerieInfo> portas() const override { return m_portas; }

private:
    QList<PortaSerieInfo> m_portas;
};

// A text-protocol scale on a serial line: once the port is opened, it sends
// its pieces and notes the line settings.
class BalancaSerie {
public:
    BalancaSerie(Pty &pty, QList<Peca> pecas)
        : m_pty(pty)
    {
        m_fio = std::thread([this, pecas]() {
            if (!m_pty.esperarAbertura(10000, m_parar))
                return;
            dormir(20);
            {
                QMutexLocker l(&m_mutex);
                m_linha = m_pty.linha();
                m_aberta = true;
            }
            for (const Peca &p : pecas) {
                dormirAte(p.atrasoMs, m_parar);
                if (m_parar)
                    return;
                m_pty.escrever(p.bytes);
            }
        });
    }
    ~BalancaSerie()
    {
        m_parar = true;
        m_fio.join();
    }
    bool foiAberta()
    {
        QMutexLocker l(&m_mutex);
        return m_aberta;
    }
    termios linha()
    {
        QMutexLocker l(&m_mutex);
        return m_linha;
    }

private:
    Pty &m_pty;
    std::thread m_fio;
    std::atomic<bool> m_parar{false};
    QMutex m_mutex;
    termios m_linha{};
    bool m_aberta = false;
};

// A text-protocol scale on TCP 127.0.0.1: accepts one connection, sends its
// pieces, and keeps the connection until the peer closes it. Notes whether
// anything was written to it.
class BalancaTcp {
public:
    explicit BalancaTcp(QList<Peca> pecas)
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        int sim = 1;
        setsockopt(m_escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(m_escuta, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_escuta, 1) != 0)
            return;
        socklen_t n = sizeof a;
        getsockname(m_escuta, reinterpret_cast<sockaddr *>(&a), &n);
        m_porta = ntohs(a.sin_port);
        m_fio = std::thread([this, pecas]() {
            pollfd p{m_escuta, POLLIN, 0};
            int espera = 0;
            while (!m_parar && ::poll(&p, 1, 20) == 0 && (espera += 20) < 10000) {
            }
            if (m_parar || !(p.revents & POLLIN))
                return;
            const int c = ::accept(m_escuta, nullptr, nullptr);
            if (c < 0)
                return;
            for (const Peca &pc : pecas) {
                dormirAte(pc.atrasoMs, m_parar);
                if (m_parar)
                    break;
                ::send(c, pc.bytes.constData(), size_t(pc.bytes.size()), MSG_NOSIGNAL);
            }
            // Until the reader hangs up (or 10 s).
            pollfd q{c, POLLIN, 0};
            for (int t = 0; t < 10000 && !m_parar; t += 20) {
                if (::poll(&q, 1, 20) > 0) {
                    char buf[64];
                    const ssize_t r = ::recv(c, buf, sizeof buf, 0);
                    if (r <= 0)
                        break;
                    m_recebidos += int(r);
                }
            }
            ::close(c);
        });
    }
    ~BalancaTcp()
    {
        m_parar = true;
        if (m_fio.joinable())
            m_fio.join();
        if (m_escuta >= 0)
            ::close(m_escuta);
    }
    quint16 porta() const { return m_porta; }
    // Waits for the connection to end; then the bytes the reader wrote.
    int bytesRecebidosNoFim()
    {
        if (m_fio.joinable())
            m_fio.join();
        return m_recebidos;
    }

private:
    int m_escuta = -1;
    quint16 m_porta = 0;
    std::thread m_fio;
    std::atomic<bool> m_parar{false};
    std::atomic<int> m_recebidos{0};
};

// A Dialog06 scale on a serial line. Every message received (a poll EOT ENQ,
// or a record EOT STX ... ETX) is noted and answered with the next scripted
// reply; an empty reply, or the end of the script, answers nothing.
class BalancaDialog06 {
public:
    BalancaDialog06(Pty &pty, QList<QByteArray> respostas)
        : m_pty(pty)
    {
        m_fio = std::thread([this, respostas]() {
            QByteArray buf;
            int i = 0;
            while (!m_parar) {
                pollfd p{m_pty.mestre(), POLLIN, 0};
                ::poll(&p, 1, 10);
                if (!(p.revents & POLLIN)) {
                    dormir(2);
                    continue;
                }
                buf += m_pty.ler();
                for (;;) {
                    while (!buf.isEmpty() && buf.at(0) != '\x04')
                        buf.remove(0, 1);
                    if (buf.size() < 2)
                        break;
                    if (buf.at(1) != '\x05' && buf.at(1) != '\x02') {
                        buf.remove(0, 1);
                        continue;
                    }
                    qsizetype fim = -1;
                    if (buf.at(1) == '\x05')
                        fim = 2;
                    else if (buf.indexOf('\x03') >= 0)
                        fim = buf.indexOf('\x03') + 1;
                    if (fim < 0)
                        break;
                    const QByteArray msg = buf.left(fim);
                    buf.remove(0, fim);
                    {
                        QMutexLocker l(&m_mutex);
                        if (m_mensagens.isEmpty())
                            m_linha = m_pty.linha();
                        m_mensagens.append(msg);
                    }
                    const QByteArray r = i < respostas.size() ? respostas.at(i) : QByteArray();
                    ++i;
                    if (!r.isEmpty())
                        m_pty.escrever(r);
                }
            }
        });
    }
    ~BalancaDialog06()
    {
        m_parar = true;
        m_fio.join();
    }
    QList<QByteArray> mensagens()
    {
        QMutexLocker l(&m_mutex);
        return m_mensagens;
    }
    termios linha()
    {
        QMutexLocker l(&m_mutex);
        return m_linha;
    }

private:
    Pty &m_pty;
    std::thread m_fio;
    std::atomic<bool> m_parar{false};
    QMutex m_mutex;
    QList<QByteArray> m_mensagens;
    termios m_linha{};
};

} // namespace falsos
