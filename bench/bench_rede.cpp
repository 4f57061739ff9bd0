// Station-network round trips on loopback: "ping" and "caixa_estado" through
// the real terminal client and serving station (TLS with the shop key), a
// bare TLS line echo for comparison, and "atualizar_conta" with 20 lines over
// the network against the same call on a local database.
//
// Threads: the serving station (its DatabaseManager, its listener and every
// operation) runs on one worker thread with its own event loop, as it runs on
// the GUI thread of a real serving station; the echo server runs on another;
// the terminal blocks the main thread in each request, as a terminal does.
#include "ApoioBench.h"
#include "caixa/EstadoCaixa.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "net/CanalRede.h"
#include "net/ChaveRede.h"
#include "net/RemoteDatabaseClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Mean and median of n calls, in microseconds.
static void medir(const char *nome, int n, const std::function<void()> &f)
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
}

// Echoes every byte back over TLS with the same suite and key.
class Eco : public QObject {
public:
    explicit Eco(const QByteArray &psk) : m_psk(psk) {}
    quint16 iniciar()
    {
        auto *s = new QSslServer(this);
        s->setSslConfiguration(CanalRede::configuracao());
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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 3000;

    ServidorBench servidor;
    if (!servidor.porta)
        return 1;
    const QString chave = servidor.chave;

    QThread fioEco;
    auto *eco = new Eco(ChaveRede::psk(ChaveRede::normalizar(chave)));
    eco->moveToThread(&fioEco);
    QObject::connect(&fioEco, &QThread::finished, eco, &QObject::deleteLater);
    fioEco.start();
    quint16 portaEco = 0;
    QMetaObject::invokeMethod(eco, [&] { portaEco = eco->iniciar(); }, Qt::BlockingQueuedConnection);

    LojaBench loja;
    DatabaseManager &terminal = loja.db;
    QString erro;
    if (!loja.ok || !terminal.ligarComoTerminal(QStringLiteral("127.0.0.1"), servidor.porta, erro, 3000, chave)) {
        std::printf("terminal: %s\n", qPrintable(erro));
        return 1;
    }
    RemoteDatabaseClient *cliente = terminal.clienteRede();
    std::printf("cipher suite: PSK over TLS 1.2, n = %d\n", n);

    // Bare TLS echo of a line the size of a "ping" request.
    QSslSocket s;
    s.setSslConfiguration(CanalRede::configuracao());
    const QByteArray psk = ChaveRede::psk(ChaveRede::normalizar(chave));
    QObject::connect(&s, &QSslSocket::preSharedKeyAuthenticationRequired, &s,
                     [&psk](QSslPreSharedKeyAuthenticator *a) {
                         a->setIdentity(CanalRede::kIdentidade);
                         a->setPreSharedKey(psk);
                     });
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), portaEco);
    if (!s.waitForEncrypted(3000))
        return 1;
    const QByteArray linha = R"({"tipo":"pedido","id":123456,"op":"ping","params":{}})" "\n";
    medir("bare TLS echo (same line)", n, [&] {
        s.write(linha);
        s.waitForBytesWritten(1000);
        QByteArray r;
        while (!r.endsWith('\n') && s.waitForReadyRead(1000))
            r += s.readAll();
    });

    bool ok = false;
    medir("\"ping\" (client + server)", n, [&] { cliente->pedido(QStringLiteral("ping"), {}, ok); });
    medir("\"caixa_estado\" (DatabaseManager)", n, [&] { terminal.caixaEstado(); });

    // "atualizar_conta" with 20 lines: network vs local.
    const QList<ItemComanda> linhas = linhasContaBench(20);
    const int contaRede = terminal.abrirConta(1, 1, QString());
    const int m = std::max(200, n / 5);
    medir("\"atualizar_conta\" 20 lines, network", m, [&] { (void)terminal.atualizarConta(contaRede, linhas, 99.5); });
    LojaBench lojaLocal(QStringLiteral("local"));
    if (!lojaLocal.ok)
        return 1;
    DatabaseManager &local = lojaLocal.db;
    const int contaLocal = local.abrirConta(1, 1, QString());
    medir("\"atualizar_conta\" 20 lines, local", m, [&] { (void)local.atualizarConta(contaLocal, linhas, 99.5); });

    terminal.desligarTerminalQml();
    fioEco.quit();
    fioEco.wait();
    return 0;
}
