// Station-network round trips on loopback: "ping" and "caixa_estado" through
// the real terminal client and serving station (TLS with the shop key), a
// bare TLS line echo for comparison, and "atualizar_conta" with 20 lines over
// the network against the same call on a local database, in rounds that
// measure each in turn (ratios are taken within a round; the medians of the
// rounds are the figures). Usage: bench_rede [n] [pedidos] — "pedidos" stops
// after the round trips (for profiling), "semchave [s]" runs only the
// figures of keyless peers while every slot is held (s seconds each),
// "inundacao [s]" only those of 20 addresses x 8 keyless peers that connect
// again as soon as they are closed (s seconds, 25 by default, beside the same
// run without them). Then the station
// under hostile peers: the cost of the ECDHE-PSK handshake against a plain
// PSK one, a peer sending one unfinished line of 8, 16 and 31 MiB (server
// CPU, and another station's "ping" meanwhile), twelve such lines of 31 MiB
// with a flood of 10,000 "caixa_estado" (input the server holds against its
// budget, the process's memory, another station's pings, beside the same
// pings on a quiet network), and a terminal's login with 100 silent peers
// connected and with every connection slot held by idle stations, and, with
// every slot held, peers without the key coming and going from 40 addresses.
//
// Threads: the serving station (its DatabaseManager, its listener and every
// operation) runs on one worker thread with its own event loop, as it runs on
// the GUI thread of a real serving station; the echo servers run on another;
// the long-line peer on a third; the terminal blocks the main thread in each
// request, as a terminal does.
#include "caixa/EstadoCaixa.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "net/CanalRede.h"
#include "net/ChaveRede.h"
#include "net/LinhasRede.h"
#include "net/LocalServer.h"
#include "net/RemoteDatabaseClient.h"

#include "ApoioBench.h"
#include "InundacaoSemChave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSslCipher>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <vector>

#include <pthread.h>
#include <unistd.h>
#include <sys/mman.h>
#include <time.h>

static void silencio(QtMsgType, const QMessageLogContext &, const QString &) {}

// Rate, median and p95 of n calls, in microseconds; returns the median.
static double medir(const char *nome, int n, const std::function<void()> &f)
{
    for (int i = 0; i < 50; ++i)
        f();
    std::vector<double> t;
    t.reserve(n);
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < n; ++i) {
        QElapsedTimer r;
        r.start();
        f();
        t.push_back(r.nsecsElapsed() / 1e3);
    }
    const double s = total.nsecsElapsed() / 1e9;
    std::sort(t.begin(), t.end());
    std::printf("%-34s %8.0f round trips/s   median %7.1f us   p95 %7.1f us\n", nome, n / s, t[t.size() / 2],
                t[t.size() * 95 / 100]);
    return t[t.size() / 2];
}

static double percentil(std::vector<double> v, int p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

// CPU time consumed so far by a thread, in milliseconds.
static double cpuMs(pthread_t fio)
{
    clockid_t relogio;
    timespec t{};
    if (pthread_getcpuclockid(fio, &relogio) != 0 || clock_gettime(relogio, &t) != 0)
        return 0;
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Resident memory of this process, in MiB.
static double rssMiB()
{
    std::ifstream f("/proc/self/statm");
    long paginas = 0, residentes = 0;
    f >> paginas >> residentes;
    return residentes * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

static QSslConfiguration soPsk()
{
    QSslConfiguration c = CanalRede::configuracao();
    c.setCiphers({QSslCipher(QStringLiteral("PSK-AES128-GCM-SHA256"), QSsl::TlsV1_2)});
    return c;
}

// One TLS connection with the shop key; false when the handshake failed.
static bool ligarTls(QSslSocket &s, const QSslConfiguration &c, const QByteArray &psk, quint16 porta)
{
    s.setSslConfiguration(c);
    QObject::connect(&s, &QSslSocket::preSharedKeyAuthenticationRequired, &s,
                     [psk](QSslPreSharedKeyAuthenticator *a) {
                         a->setIdentity(CanalRede::kIdentidade);
                         a->setPreSharedKey(psk);
                     });
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), porta);
    return s.waitForEncrypted(5000);
}

// A peer that sends one line of n bytes and never its line feed, on its own thread.
class LinhaSemFim : public QThread {
public:
    LinhaSemFim(quint16 porta, QByteArray psk, qint64 n)
        : m_porta(porta)
        , m_psk(std::move(psk))
        , m_n(n)
    {
    }
    std::atomic<bool> enviado{false};
    std::atomic<bool> fim{false};

protected:
    void run() override
    {
        QSslSocket s;
        if (ligarTls(s, CanalRede::configuracao(), m_psk, m_porta)) {
            const QByteArray bloco(64 * 1024, 'a');
            s.write(R"({"tipo":"pedido","id":1,"op":"ping","params":{"x":")");
            for (qint64 feito = 0; feito < m_n && s.state() == QAbstractSocket::ConnectedState; feito += bloco.size()) {
                s.write(bloco);
                while (s.bytesToWrite() > 256 * 1024 && s.waitForBytesWritten(5000)) {
                }
            }
            while (s.bytesToWrite() > 0 && s.waitForBytesWritten(5000)) {
            }
        }
        enviado = true;
        // Held open until the main thread has its figures.
        while (!fim)
            QThread::msleep(5);
    }

private:
    quint16 m_porta;
    QByteArray m_psk;
    qint64 m_n;
};

// Idle connections with the key from 20 addresses until the server counts
// total (ligacoes), kept in parados; those it has closed to make room are let go.
static void encherLigacoes(std::vector<std::unique_ptr<QSslSocket>> &parados, int &proximo, int total,
                           const std::function<int()> &ligacoes, const QByteArray &psk, quint16 porta)
{
    for (int tentativas = 0; ligacoes() < total && tentativas < 2 * total; ++tentativas) {
        auto t = std::make_unique<QSslSocket>();
        t->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + proximo++ % 20)), 0);
        if (ligarTls(*t, CanalRede::configuracao(), psk, porta))
            parados.push_back(std::move(t));
        // The server counts it once its side of the handshake is done.
        for (int i = 0; i < 100 && ligacoes() < int(parados.size()) && ligacoes() < total; ++i)
            QThread::msleep(1);
    }
    parados.erase(std::remove_if(parados.begin(), parados.end(),
                                 [](const auto &t) {
                                     t->waitForReadyRead(0);
                                     return t->state() != QAbstractSocket::ConnectedState;
                                 }),
                  parados.end());
}

// Peers without the shop key, from 20 addresses, one after another until told
// to stop: plain TCP that closes at once, a TLS handshake with a wrong key (it
// fails at the server's Finished check), or a TLS hello left hanging (the
// last 40 kept open).
class SemChave : public QThread {
public:
    enum Modo { Tcp, ChaveErrada, Pendurado };
    SemChave(quint16 porta, Modo modo, int primeiro)
        : m_porta(porta)
        , m_modo(modo)
        , m_primeiro(primeiro)
    {
    }
    std::atomic<bool> fim{false};
    std::atomic<long> feitas{0};

protected:
    void run() override
    {
        const QByteArray errada(32, 'x');
        std::vector<std::unique_ptr<QTcpSocket>> abertos;
        for (int i = 0; !fim; ++i) {
            const QHostAddress origem(QStringLiteral("127.0.0.%1").arg(m_primeiro + i % 20));
            if (m_modo == Tcp) {
                QTcpSocket s;
                s.bind(origem, 0);
                s.connectToHost(QHostAddress::LocalHost, m_porta);
                s.waitForConnected(2000);
                s.abort();
            } else {
                auto t = std::make_unique<QSslSocket>();
                t->bind(origem, 0);
                t->setSslConfiguration(CanalRede::configuracao());
                QObject::connect(t.get(), &QSslSocket::preSharedKeyAuthenticationRequired, t.get(),
                                 [&errada](QSslPreSharedKeyAuthenticator *a) {
                                     a->setIdentity(CanalRede::kIdentidade);
                                     a->setPreSharedKey(errada);
                                 });
                t->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_porta);
                if (m_modo == ChaveErrada) {
                    t->waitForEncrypted(2000);
                    t->abort();
                } else {
                    t->waitForConnected(2000);
                    t->waitForBytesWritten(100);
                    abertos.push_back(std::move(t));
                    if (abertos.size() > 40)
                        abertos.erase(abertos.begin());
                }
            }
            ++feitas;
        }
    }

private:
    quint16 m_porta;
    Modo m_modo;
    int m_primeiro;
};

// Echoes every byte back over TLS with the given suites and the shop key.
class Eco : public QObject {
public:
    explicit Eco(const QByteArray &psk) : m_psk(psk) {}
    quint16 iniciar(const QSslConfiguration &configuracao)
    {
        auto *s = new QSslServer(this);
        s->setSslConfiguration(configuracao);
        connect(s, &QSslServer::preSharedKeyAuthenticationRequired, this,
                [this](QSslSocket *, QSslPreSharedKeyAuthenticator *a) { a->setPreSharedKey(m_psk); });
        connect(s, &QTcpServer::pendingConnectionAvailable, this, [s] {
            while (QTcpSocket *c = s->nextPendingConnection())
                QObject::connect(c, &QIODevice::readyRead, c, [c] { c->write(c->readAll()); });
        });
        s->listen(QHostAddress::LocalHost, 0);
        return s->serverPort();
    }

private:
    QByteArray m_psk;
};

// The longest time the serving station's thread spent away from its event
// loop: a 2 ms timer there notes the longest gap between two of its turns
// beyond its interval. Made and read on that thread.
class Pausas : public QObject {
public:
    explicit Pausas(QObject *pai)
        : QObject(pai)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double ms = m_relogio.nsecsElapsed() / 1e6;
            m_relogio.start();
            m_maior = std::max(m_maior.load(), ms - 2.0);
        });
        m_relogio.start();
        m_timer.start();
    }
    // The longest since the last call.
    double tirar()
    {
        const double m = m_maior;
        m_maior = 0;
        return m;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_relogio;
    std::atomic<double> m_maior{0};
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silencio);
    QTemporaryDir dirServidor, dirTerminal, dirLocal;
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 3000;

    // Serving station on its own thread.
    QThread fioServidor;
    auto *ctxServidor = new QObject;
    ctxServidor->moveToThread(&fioServidor);
    QObject::connect(&fioServidor, &QThread::finished, ctxServidor, &QObject::deleteLater);
    fioServidor.start();
    DatabaseManager *servidor = nullptr;
    quint16 porta = 0;
    QString chave;
    QMetaObject::invokeMethod(
        ctxServidor,
        [&] {
            servidor = new DatabaseManager(nullptr, QStringLiteral("servidor"));
            QString erro;
            if (servidor->ligarSqlite(dirServidor.path() + QStringLiteral("/loja.sqlite"))
                && servidor->iniciarServidor(0, erro)) {
                porta = servidor->portaServidor();
                chave = servidor->chaveRedeServidor();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!porta)
        return 1;

    QThread fioEco;
    auto *servidorEco = new Eco(ChaveRede::psk(ChaveRede::normalizar(chave)));
    servidorEco->moveToThread(&fioEco);
    QObject::connect(&fioEco, &QThread::finished, servidorEco, &QObject::deleteLater);
    fioEco.start();
    quint16 portaEco = 0, portaEcoPsk = 0;
    QMetaObject::invokeMethod(
        servidorEco,
        [&] {
            portaEco = servidorEco->iniciar(CanalRede::configuracao());
            portaEcoPsk = servidorEco->iniciar(soPsk());
        },
        Qt::BlockingQueuedConnection);

    DatabaseManager terminal;
    QString erro;
    if (!terminal.ligarSqlite(dirTerminal.path() + QStringLiteral("/loja.sqlite"))
        || !terminal.ligarComoTerminal(QStringLiteral("127.0.0.1"), porta, erro, 3000, chave)
        || !entrarGestorBench(terminal)) {
        std::printf("terminal: %s\n", qPrintable(erro));
        return 1;
    }
    RemoteDatabaseClient *cliente = terminal.clienteRede();
    const auto encerrar = [&] {
        terminal.desligarTerminalQml();
        QMetaObject::invokeMethod(ctxServidor, [&] { delete servidor; }, Qt::BlockingQueuedConnection);
        fioServidor.quit();
        fioServidor.wait();
        fioEco.quit();
        fioEco.wait();
    };
    const QByteArray psk = ChaveRede::psk(ChaveRede::normalizar(chave));
    // f of the serving station's listener, read on its thread.
    const auto noServidor = [&](const std::function<qint64(LocalServer &)> &f) {
        qint64 v = 0;
        QMetaObject::invokeMethod(
            ctxServidor, [&] { v = f(*servidor->servidorRede()); }, Qt::BlockingQueuedConnection);
        return v;
    };
    // Connections with the key the serving station holds.
    const auto ligacoesServidor = [&] { return int(noServidor([](LocalServer &l) { return l.ligacoes(); })); };

    // The operator the new terminals log in with.
    const auto criarAna = [&] {
        QMetaObject::invokeMethod(
            ctxServidor,
            [&] {
                (void)execBench(*servidor, QStringLiteral("INSERT OR IGNORE INTO utilizadores (id, nome, pin_code, "
                                                          "usa_pos, ativo) VALUES (20, 'Ana', '246813', 1, 1)"));
            },
            Qt::BlockingQueuedConnection);
    };
    // Every slot held by idle connections with the key, and peers without
    // the key coming and going from 20 other addresses for a while: the
    // server's memory (this process's, the clients' sockets being freed as
    // they go) before, at its peak and after, beside the sockets it still
    // holds and those it counts, and how long a terminal takes to connect
    // and log in meanwhile.
    const auto semChave = [&](SemChave::Modo modo, int segundos) {
        criarAna();
        const int total = LocalServer::Limites().ligacoesTotal;
        std::vector<std::unique_ptr<QSslSocket>> parados;
        int proximo = 0;
        const auto encher = [&] { encherLigacoes(parados, proximo, total, ligacoesServidor, psk, porta); };
        // A terminal of its own, its database made once: the figure is the
        // connection (TLS with the key) and the login.
        DatabaseManager t(nullptr, QStringLiteral("terminal_churn"));
        QTemporaryDir d;
        if (!t.ligarSqlite(d.path() + QStringLiteral("/loja.sqlite")))
            return;
        const auto entrarTerminal = [&] {
            QString e;
            int id = 0;
            QString nome;
            QElapsedTimer r;
            r.start();
            const bool ok = t.ligarComoTerminal(QStringLiteral("127.0.0.1"), porta, e, 8000, chave)
                && t.autenticar(QStringLiteral("246813"), id, nome);
            const double ms = r.nsecsElapsed() / 1e6;
            t.desligarTerminalQml();
            return ok ? ms : -1.0;
        };
        std::vector<double> calmas;
        for (int i = 0; i < 5; ++i)
            calmas.push_back(entrarTerminal());
        encher();
        const double rss0 = rssMiB();
        std::vector<std::unique_ptr<SemChave>> pares;
        for (int i = 0; i < 4; ++i) {
            pares.push_back(std::make_unique<SemChave>(porta, modo, 30 + 20 * (i % 2)));
            pares.back()->start();
        }
        std::vector<double> entradas;
        double pico = rss0;
        QElapsedTimer parede;
        parede.start();
        qint64 proximaEntrada = 1000;
        while (parede.elapsed() < segundos * 1000) {
            encher();
            pico = std::max(pico, rssMiB());
            if (parede.elapsed() >= proximaEntrada) {
                entradas.push_back(entrarTerminal());
                proximaEntrada = parede.elapsed() + 2000;
            }
            QThread::msleep(100);
        }
        long feitas = 0;
        for (auto &p : pares) {
            p->fim = true;
            p->wait();
            feitas += p->feitas;
        }
        for (int i = 0; i < 1000 && noServidor([](LocalServer &l) { return l.porAutenticar(); }) > 0; ++i)
            QThread::msleep(10);
        QThread::msleep(500);
        const double depois = rssMiB();
        const int vivos = int(noServidor([](LocalServer &l) {
            return l.findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size();
        }));
        const int contados = int(noServidor([](LocalServer &l) { return l.ligacoes() + l.porAutenticar(); }));
        std::vector<double> entrou;
        for (double e : entradas)
            if (e >= 0)
                entrou.push_back(e);
        const char *nomes[] = {"TCP closed at once", "TLS with a wrong key", "TLS hello left hanging"};
        std::printf("%d slots held, %ld connects without the key (%s) from 40 addresses in %d s: memory %.0f MiB "
                    "before, peak +%.0f MiB, after +%.0f MiB (%.2f KiB per connect kept); server sockets %d, counted "
                    "%d; terminal connect + login meanwhile: %zu of %zu in, median %.1f ms, max %.1f ms (goal: each "
                    "within 1 s; quiet floor in this run %.1f ms, max / floor %.1fx)\n",
                    total, feitas, nomes[modo], segundos, rss0, pico - rss0, depois - rss0,
                    feitas > 0 ? (depois - rss0) * 1024.0 / feitas : 0.0, vivos, contados, entrou.size(),
                    entradas.size(), percentil(entrou, 50), percentil(entrou, 100), percentil(calmas, 50),
                    percentil(entrou, 100) / std::max(percentil(calmas, 50), 0.001));
        for (auto &t : parados)
            t->abort();
        parados.clear();
        for (int i = 0; i < 1000 && ligacoesServidor() > 1; ++i)
            QThread::msleep(10);
    };
    // 20 addresses x 8 peers without the key, each connecting again as soon
    // as it is closed, for a while: the connected terminal's pings (one each
    // 20 ms), a new terminal's connect and login every 2 s, and the serving
    // station thread's longest stall; the same run without them is the floor.
    Pausas *pausas = nullptr;
    QMetaObject::invokeMethod(ctxServidor, [&] { pausas = new Pausas(ctxServidor); }, Qt::BlockingQueuedConnection);
    const auto inundacao = [&](InundacaoSemChave::Modo modo, int segundos) {
        criarAna();
        DatabaseManager t(nullptr, QStringLiteral("terminal_inundacao"));
        QTemporaryDir d;
        if (!t.ligarSqlite(d.path() + QStringLiteral("/loja.sqlite")))
            return;
        struct Figuras {
            std::vector<double> pings, entradas;
            int falhas = 0, recusadas = 0;
            double pausa = 0;
        };
        const auto correr = [&](bool comPares) {
            Figuras f;
            // Connected again if an earlier figure closed it to make room.
            bool ligado = false;
            cliente->pedido(QStringLiteral("ping"), {}, ligado);
            std::unique_ptr<InundacaoSemChave> pares;
            if (comPares) {
                pares = std::make_unique<InundacaoSemChave>(porta, 20, 8, modo);
                pares->iniciar();
                QThread::msleep(1000);
            }
            double pausa = 0;
            QMetaObject::invokeMethod(ctxServidor, [&] { pausa = pausas->tirar(); }, Qt::BlockingQueuedConnection);
            QElapsedTimer parede;
            parede.start();
            qint64 proximaEntrada = 1000;
            bool ok = false;
            while (parede.elapsed() < segundos * 1000) {
                QElapsedTimer r;
                r.start();
                cliente->pedido(QStringLiteral("ping"), {}, ok);
                f.pings.push_back(r.nsecsElapsed() / 1e6);
                f.falhas += ok ? 0 : 1;
                if (parede.elapsed() >= proximaEntrada) {
                    QString e;
                    int id = 0;
                    QString nome;
                    r.start();
                    const bool entrou = t.ligarComoTerminal(QStringLiteral("127.0.0.1"), porta, e, 8000, chave)
                        && t.autenticar(QStringLiteral("246813"), id, nome);
                    if (entrou)
                        f.entradas.push_back(r.nsecsElapsed() / 1e6);
                    else
                        ++f.recusadas;
                    t.desligarTerminalQml();
                    proximaEntrada = parede.elapsed() + 2000;
                }
                QThread::msleep(20);
            }
            QMetaObject::invokeMethod(ctxServidor, [&] { f.pausa = pausas->tirar(); }, Qt::BlockingQueuedConnection);
            if (pares)
                pares->parar();
            return f;
        };
        const Figuras chao = correr(false);
        const Figuras com = correr(true);
        // What the peers left waiting in the system is let go before the next figures.
        for (int i = 0; i < 1000 && noServidor([](LocalServer &l) { return l.porAutenticar(); }) > 0; ++i)
            QThread::msleep(10);
        const char *nomes[] = {"silent TCP", "TLS hello left hanging"};
        const auto linha = [&](const char *nome, const Figuras &f) {
            std::printf("  %-28s %zu pings (%d failed): p50 %.2f ms  p99 %.2f ms  max %.2f ms; new terminal in %zu of "
                        "%zu: median %.1f ms  max %.1f ms; server thread's longest stall %.1f ms\n",
                        nome, f.pings.size(), f.falhas, percentil(f.pings, 50), percentil(f.pings, 99),
                        percentil(f.pings, 100), f.entradas.size(), f.entradas.size() + size_t(f.recusadas),
                        percentil(f.entradas, 50), percentil(f.entradas, 100), f.pausa);
        };
        std::printf("20 addresses x 8 peers without the key (%s), each back as soon as it is closed, %d s (goals: "
                    "p99 <= 50 ms, max <= 500 ms, every login within 2 s, stall <= 50 ms):\n",
                    nomes[int(modo)], segundos);
        linha("quiet network (floor)", chao);
        linha("with the peers", com);
        std::printf("  with / floor: ping p99 %.1fx, max %.1fx; login max %.1fx; stall %.1fx\n",
                    percentil(com.pings, 99) / std::max(percentil(chao.pings, 99), 0.001),
                    percentil(com.pings, 100) / std::max(percentil(chao.pings, 100), 0.001),
                    percentil(com.entradas, 100) / std::max(percentil(chao.entradas, 100), 0.001),
                    com.pausa / std::max(chao.pausa, 0.001));
    };
    if (argc > 2 && QByteArray(argv[2]) == "inundacao") {
        const int segundos = argc > 3 ? QByteArray(argv[3]).toInt() : 25;
        for (const auto modo : {InundacaoSemChave::Modo::TcpCalado, InundacaoSemChave::Modo::HelloPendurado})
            inundacao(modo, segundos);
        encerrar();
        return 0;
    }
    if (argc > 2 && QByteArray(argv[2]) == "semchave") {
        const int segundos = argc > 3 ? QByteArray(argv[3]).toInt() : 20;
        for (const auto modo : {SemChave::Tcp, SemChave::ChaveErrada, SemChave::Pendurado})
            semChave(modo, segundos);
        encerrar();
        return 0;
    }

    // Bare TLS echo of a line the size of a "ping" request.
    QSslSocket s;
    if (!ligarTls(s, CanalRede::configuracao(), psk, portaEco))
        return 1;
    std::printf("cipher suite: %s over TLS 1.2, n = %d\n", qPrintable(s.sessionCipher().name()), n);
    const QByteArray linha = R"({"tipo":"pedido","id":123456,"op":"ping","params":{}})" "\n";
    const auto eco = [&] {
        s.write(linha);
        s.waitForBytesWritten(1000);
        QByteArray r;
        while (!r.endsWith('\n') && s.waitForReadyRead(1000))
            r += s.readAll();
    };
    bool ok = false;

    // "atualizar_conta" with 20 lines: network vs local.
    QList<ItemComanda> linhas;
    for (int i = 0; i < 20; ++i) {
        ItemComanda it;
        it.artigo_id = i + 1;
        it.codigo = QStringLiteral("A%1").arg(i);
        it.designacao = QStringLiteral("Artigo de teste número %1").arg(i);
        it.preco_unit = 1.25 + i;
        it.quantidade = 1 + i % 3;
        if (i % 4 == 0)
            it.comentarios = QStringList{QStringLiteral("sem gelo"), QStringLiteral("Tamanho: Grande")};
        linhas << it;
    }
    const int contaRede = terminal.abrirConta(1, 1, QString());
    DatabaseManager local(nullptr, QStringLiteral("local"));
    if (!local.ligarSqlite(dirLocal.path() + QStringLiteral("/loja.sqlite")))
        return 1;
    const int contaLocal = local.abrirConta(1, 1, QString());

    const int rondas = 5;
    const int porRonda = std::max(100, n / rondas);
    const int m = std::max(40, porRonda / 5);
    std::vector<double> rEco, rPing, rCaixa, rConta;
    for (int r = 1; r <= rondas; ++r) {
        std::printf("round %d\n", r);
        const double e = medir("bare TLS echo (same line)", porRonda, eco);
        const double p = medir("\"ping\" (client + server)", porRonda, [&] { cliente->pedido(QStringLiteral("ping"), {}, ok); });
        const double c = medir("\"caixa_estado\" (DatabaseManager)", porRonda, [&] { terminal.caixaEstado(); });
        const double cr = medir("\"atualizar_conta\" 20 lines, network", m,
                                [&] { (void)terminal.atualizarConta(contaRede, linhas, 99.5); });
        const double cl = medir("\"atualizar_conta\" 20 lines, local", m,
                                [&] { (void)local.atualizarConta(contaLocal, linhas, 99.5); });
        rEco.push_back(e);
        rPing.push_back(p / e);
        rCaixa.push_back(c / e);
        rConta.push_back(cr / (cl + e));
        std::printf("  ping / echo %.2fx   caixa_estado / echo %.2fx   account network / (local + echo) %.2fx\n",
                    p / e, c / e, cr / (cl + e));
    }
    std::printf("medians of %d rounds: echo %.1f us; \"ping\" / echo %.2fx (goal <= 3x); \"caixa_estado\" / echo "
                "%.2fx (goal <= 2x); \"atualizar_conta\" network / (local + echo) %.2fx (goal <= 1.5x)\n",
                rondas, percentil(rEco, 50), percentil(rPing, 50), percentil(rCaixa, 50), percentil(rConta, 50));
    if (argc > 2 && QByteArray(argv[2]) == "pedidos") {
        encerrar();
        return 0;
    }

    // Handshake: ECDHE-PSK (the station network) against plain PSK.
    const int h = std::max(100, n / 15);
    const auto aperto = [&](quint16 porta, const QSslConfiguration &c) {
        return [&, porta, c] {
            QSslSocket t;
            if (!ligarTls(t, c, psk, porta))
                std::printf("handshake failed\n");
            t.abort();
        };
    };
    const double ecdhe = medir("handshake ECDHE-PSK-CHACHA20", h, aperto(portaEco, CanalRede::configuracao()));
    const double soChave = medir("handshake PSK-AES128-GCM (old)", h, aperto(portaEcoPsk, soPsk()));
    std::printf("  ECDHE-PSK / PSK-only handshake: %.2fx (+%.0f us per connection)\n", ecdhe / soChave,
                ecdhe - soChave);

    // The line buffer alone: an unfinished line fed in 4 KiB chunks, against
    // the floor of touching as many fresh bytes once (page faults cost a lot
    // on some virtual machines, and any buffer that keeps the line pays them).
    double porMiBBuffer8 = 0;
    QHash<qint64, double> chaoMs;
    for (const qint64 mib : {8, 16, 31}) {
        const size_t tamanho = size_t(mib) * 1024 * 1024;
        void *fresco = mmap(nullptr, tamanho, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresco == MAP_FAILED)
            return 1;
        QElapsedTimer rc;
        rc.start();
        std::memset(fresco, 'a', tamanho);
        const double chao = rc.nsecsElapsed() / 1e6;
        munmap(fresco, tamanho);
        chaoMs.insert(mib, chao);
        const QByteArray pedaco(4096, 'a');
        QElapsedTimer r;
        r.start();
        BufferLinhas b;
        QByteArray linha;
        for (qint64 feito = 0; feito < mib * 1024 * 1024; feito += pedaco.size()) {
            if (!b.acrescentar(pedaco) || b.proximaLinha(linha))
                std::printf("line buffer: unexpected line or limit\n");
        }
        const double ms = r.nsecsElapsed() / 1e6;
        if (mib == 8)
            porMiBBuffer8 = ms / mib;
        std::printf("line buffer alone, %2lld MiB in 4 KiB chunks: %7.1f ms (%5.2f ms/MiB, %.2fx the 8 MiB rate, "
                    "%.2fx the floor: first touch of %lld MiB %.1f ms)\n",
                    (long long)mib, ms, ms / mib, (ms / mib) / porMiBBuffer8, ms / chao, (long long)mib, chao);
    }

    // One unfinished line over the network: server CPU linear in bytes,
    // another station served meanwhile.
    pthread_t fioId{};
    QMetaObject::invokeMethod(ctxServidor, [&] { fioId = pthread_self(); }, Qt::BlockingQueuedConnection);
    double cpuPorMiB8 = 0;
    for (const qint64 mib : {8, 16, 31}) {
        const double cpu0 = cpuMs(fioId);
        LinhaSemFim peer(porta, psk, mib * 1024 * 1024);
        peer.start();
        std::vector<double> pings;
        QElapsedTimer parede;
        parede.start();
        while (!peer.enviado) {
            QElapsedTimer r;
            r.start();
            cliente->pedido(QStringLiteral("ping"), {}, ok);
            if (!ok)
                std::printf("  ping failed during the long line: %s\n", qPrintable(cliente->ultimoErro()));
            pings.push_back(r.nsecsElapsed() / 1e6);
        }
        // The server may still be reading the last bytes.
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer r;
            r.start();
            cliente->pedido(QStringLiteral("ping"), {}, ok);
            pings.push_back(r.nsecsElapsed() / 1e6);
        }
        const double cpu = cpuMs(fioId) - cpu0;
        peer.fim = true;
        peer.wait();
        if (mib == 8)
            cpuPorMiB8 = cpu / mib;
        std::printf("unfinished line %2lld MiB: server CPU %7.1f ms (%5.2f ms/MiB, %.2fx the 8 MiB rate, %.2fx the "
                    "floor); %zu pings meanwhile: p50 %.2f ms  p99 %.2f ms  max %.2f ms (goal p99 <= 20 ms); "
                    "wall %.0f ms\n",
                    (long long)mib, cpu, cpu / mib, cpuPorMiB8 > 0 ? (cpu / mib) / cpuPorMiB8 : 0.0,
                    cpu / chaoMs.value(mib, 1.0), pings.size(),
                    percentil(pings, 50), percentil(pings, 99), percentil(pings, 100), double(parede.elapsed()));
    }
    // Twelve unfinished lines of 31 MiB at once and a flood of small requests.
    {
        const auto entrada = [&] { return noServidor([](LocalServer &l) { return l.entradaPendente(); }); };
        // The floor: the same pings on a quiet network, in this run.
        std::vector<double> calmos;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer r;
            r.start();
            cliente->pedido(QStringLiteral("ping"), {}, ok);
            calmos.push_back(r.nsecsElapsed() / 1e6);
        }
        const double rss0 = rssMiB();
        // The flooding station first: the server lets at most 8 connections
        // of one address authenticate at once, and the twelve are one address.
        QSslSocket inundacao;
        if (!ligarTls(inundacao, CanalRede::configuracao(), psk, porta))
            return 1;
        std::vector<std::unique_ptr<LinhaSemFim>> pares;
        for (int i = 0; i < 12; ++i) {
            pares.push_back(std::make_unique<LinhaSemFim>(porta, psk, qint64(31) * 1024 * 1024));
            pares.back()->start();
        }
        QByteArray pedidos;
        for (int i = 1; i <= 10000; ++i)
            pedidos += linhaDePedido(i, QStringLiteral("caixa_estado"), "{}");
        inundacao.write(pedidos);
        std::vector<double> pings;
        qint64 maiorEntrada = 0;
        double maiorRss = 0;
        QElapsedTimer parede;
        parede.start();
        while (pings.size() < 200
               || std::any_of(pares.cbegin(), pares.cend(), [](const auto &p) { return !p->enviado; })) {
            inundacao.waitForBytesWritten(0);
            inundacao.readAll();
            QElapsedTimer r;
            r.start();
            cliente->pedido(QStringLiteral("ping"), {}, ok);
            pings.push_back(r.nsecsElapsed() / 1e6);
            maiorEntrada = std::max(maiorEntrada, entrada());
            maiorRss = std::max(maiorRss, rssMiB());
        }
        for (auto &p : pares)
            p->fim = true;
        for (auto &p : pares)
            p->wait();
        std::printf("12 unfinished lines of 31 MiB + 10,000 \"caixa_estado\": input held by the server at most "
                    "%.1f MiB (budget %.0f MiB); process memory +%.0f MiB (%.2fx the budget); %zu pings meanwhile: "
                    "p50 %.2f ms  p99 %.2f ms  max %.2f ms (goal p99 <= 100 ms); quiet floor in this run: p50 "
                    "%.2f ms  p99 %.2f ms (loaded p99 %.0fx the floor); wall %.0f ms\n",
                    maiorEntrada / 1048576.0, LocalServer::Limites().entradaMaxBytes / 1048576.0, maiorRss - rss0,
                    (maiorRss - rss0) / (LocalServer::Limites().entradaMaxBytes / 1048576.0), pings.size(),
                    percentil(pings, 50), percentil(pings, 99), percentil(pings, 100), percentil(calmos, 50),
                    percentil(calmos, 99), percentil(pings, 99) / std::max(percentil(calmos, 99), 0.001),
                    double(parede.elapsed()));
        // Before the next figures, the server has read what the closed
        // peers left in the network and dropped the flood's requests: only
        // the terminal is left.
        inundacao.abort();
        for (int i = 0; i < 1000 && (ligacoesServidor() > 1 || entrada() > 0); ++i)
            QThread::msleep(10);
    }

    // A terminal's login with and without 100 silent peers.
    QMetaObject::invokeMethod(
        ctxServidor,
        [&] {
            (void)execBench(*servidor, QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) "
                                                      "VALUES (20, 'Ana', '246813', 1, 1)"));
        },
        Qt::BlockingQueuedConnection);
    const auto entrar = [&] {
        terminal.desligarTerminalQml();
        QString e;
        int id = 0;
        QString nome;
        if (!terminal.ligarComoTerminal(QStringLiteral("127.0.0.1"), porta, e, 3000, chave)
            || !terminal.autenticar(QStringLiteral("246813"), id, nome))
            std::printf("login failed: %s\n", qPrintable(e.isEmpty() ? cliente->ultimoErro() : e));
    };
    const double semPares = medir("terminal login, quiet network", 40, entrar);
    std::vector<QTcpSocket *> calados;
    for (int i = 0; i < 100; ++i) {
        auto *t = new QTcpSocket;
        t->bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        t->connectToHost(QHostAddress::LocalHost, porta);
        t->waitForConnected(1000);
        calados.push_back(t);
    }
    const double comPares = medir("terminal login, 100 silent peers", 40, entrar);
    std::printf("  with / without silent peers: %.2fx (goal <= 2x)\n", comPares / semPares);
    for (QTcpSocket *t : calados)
        delete t;

    // Every slot held by idle connections with the key (from 20 addresses):
    // before each login the slots are topped up, so each one makes room.
    {
        const int total = LocalServer::Limites().ligacoesTotal;
        const auto &ligacoes = ligacoesServidor;
        std::vector<std::unique_ptr<QSslSocket>> parados;
        int proximo = 0;
        const auto encher = [&] { encherLigacoes(parados, proximo, total, ligacoes, psk, porta); };
        encher();
        std::printf("  slots held: %d of %d\n", ligacoes(), total);
        std::vector<double> cheios;
        for (int i = 0; i < 20; ++i) {
            encher();
            QElapsedTimer r;
            r.start();
            entrar();
            cheios.push_back(r.nsecsElapsed() / 1e3);
        }
        const double cheio = percentil(cheios, 50);
        std::printf("terminal login, every slot held      median %7.1f us   max %7.1f us; / quiet %.2fx (goal: "
                    "connected within 1 s)\n",
                    cheio, percentil(cheios, 100), cheio / semPares);
    }

    for (const auto modo : {SemChave::Tcp, SemChave::ChaveErrada, SemChave::Pendurado})
        semChave(modo, 20);
    for (const auto modo : {InundacaoSemChave::Modo::TcpCalado, InundacaoSemChave::Modo::HelloPendurado})
        inundacao(modo, 25);

    encerrar();
    return 0;
}
