// A terminal whose serving station stops (SIGSTOP of the serving station's
// own process, started by this program as its child) and resumes (SIGCONT).
// Figures: the first tap after the stop (the one wait), each further tap
// while stopped, the longest stall of the terminal's window thread meanwhile,
// the shop-profile refresh of an idle terminal (window stall), and the time
// from SIGCONT to the first tap that goes through. The taps are what the
// screens ask: tables, a table's accounts, opening an account, the drawer,
// the article refresh, a payment. Ordinary requests: bench_rede (ratio to a
// bare TLS echo).
//
// Usage: bench_ligacaoperdida [taps]
//        bench_ligacaoperdida --servidor <folder>   (the child)
#include "db/DatabaseManager.h"
#include "fiscal/ResultadoVenda.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"

#include "ApoioBench.h"
#include "fiscal/Adquirente.h"
#include "sala/ContaLida.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <signal.h>

namespace {

// The child: a serving station on a new shop; prints "<port> <key>".
int servidor(const QString &pasta)
{
    DatabaseManager db(nullptr, QStringLiteral("servidor"));
    QString erro;
    if (!db.ligarSqlite(pasta + QStringLiteral("/loja.sqlite")) || !db.iniciarServidor(0, erro)) {
        std::printf("0 -\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("%u %s\n", unsigned(db.portaServidor()), qPrintable(db.chaveRedeServidor()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Runs f on the event loop (the window's thread idles between taps, as a
// real one does); its duration in ms.
double tocar(const std::function<void()> &f)
{
    double ms = 0;
    QEventLoop ciclo;
    QTimer::singleShot(20, &ciclo, [&] {
        QElapsedTimer t;
        t.start();
        f();
        ms = t.nsecsElapsed() / 1e6;
        ciclo.quit();
    });
    ciclo.exec();
    return ms;
}

void esperar(int ms)
{
    QEventLoop ciclo;
    QTimer::singleShot(ms, &ciclo, &QEventLoop::quit);
    ciclo.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    if (argc > 2 && QByteArray(argv[1]) == "--servidor")
        return servidor(QString::fromLocal8Bit(argv[2]));
    const int n = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 24;

    QTemporaryDir pastaServidor;
    QProcess filho;
    filho.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--servidor"), pastaServidor.path()});
    if (!filho.waitForReadyRead(30000))
        return 1;
    const QList<QByteArray> linha = filho.readLine().trimmed().split(' ');
    const quint16 porta = linha.value(0).toUShort();
    if (!porta)
        return 1;
    const auto sinal = [&](int s) { ::kill(pid_t(filho.processId()), s); };

    LojaBench terminal(QStringLiteral("terminal"));
    QString erro;
    if (!terminal.ok
        || !terminal.db.ligarComoTerminal(QStringLiteral("127.0.0.1"), porta, erro, 5000,
                                          QString::fromLatin1(linha.value(1)))
        || !entrarGestorBench(terminal.db)) {
        std::printf("terminal: %s\n", qPrintable(erro));
        return 1;
    }
    DatabaseManager &db = terminal.db;
    QList<Artigo> artigos;
    qint64 marca = -1;
    const std::vector<std::pair<const char *, std::function<void()>>> toques{
        {"tables", [&] { (void)db.mesas(); }},
        {"accounts of a table", [&] { bool ok = false; (void)db.contasAbertas(1, &ok); }},
        {"open an account", [&] { (void)db.abrirConta(1, 1, QString()); }},
        {"drawer", [&] { (void)db.caixaSessaoAtual(1); }},
        {"article refresh", [&] { (void)atualizarArtigosVenda(db, artigos, marca); }},
        {"payment", [&] {
             (void)db.registarVendaReal({}, linhasContaBench(3), {Parcela{"cash", 10.0, 10.0}}, 1, {}, {}, QString());
         }},
    };
    std::printf("ordinary tap (tables) with the serving station running: %.2f ms\n", tocar(toques[0].second));

    // A tapping terminal.
    sinal(SIGSTOP);
    const double primeiro = tocar(toques[0].second);
    std::vector<double> seguintes;
    double maiorSeguinte = 0;
    double parada = 0;
    {
        VigiaBench vigia;
        for (int i = 0; i < n; ++i) {
            const auto &t = toques[size_t(i) % toques.size()];
            const double ms = tocar(t.second);
            seguintes.push_back(ms);
            maiorSeguinte = std::max(maiorSeguinte, ms);
            if (i < int(toques.size()))
                std::printf("  stopped, %-22s %9.2f ms\n", t.first, ms);
        }
        parada = vigia.maiorMs();
    }
    std::printf("serving station stopped: first tap %.0f ms (the one wait); %d further taps: median %.2f ms, "
                "longest %.2f ms (goal < 100 ms); longest window stall meanwhile %.2f ms (goal < 100 ms)\n",
                primeiro, n, medianaBench(seguintes), maiorSeguinte, parada);

    // Resumed: taps every 100 ms until one goes through.
    sinal(SIGCONT);
    QElapsedTimer desde;
    desde.start();
    bool voltou = false;
    while (!voltou && desde.elapsed() < 60000) {
        bool ok = false;
        (void)db.contasAbertas(1, &ok);
        voltou = ok;
        if (!voltou)
            esperar(100);
    }
    std::printf("serving station resumed: first tap that went through after %lld ms (goal < 5000 ms)%s\n",
                desde.elapsed(), voltou ? "" : " — never");

    // An idle terminal: the shop-profile refresh of the main window's minute.
    esperar(500);
    sinal(SIGSTOP);
    double perfil = 0, paradaPerfil = 0;
    {
        VigiaBench vigia;
        bool fim = false;
        QObject contexto;
        perfil = tocar([&] { db.ressincronizarTerminalEmFundo(&contexto, [&](bool) { fim = true; }); });
        QElapsedTimer t;
        t.start();
        while (!fim && t.elapsed() < 30000)
            esperar(10);
        paradaPerfil = vigia.maiorMs();
    }
    std::printf("idle terminal, serving station stopped: shop-profile refresh %.2f ms on the window thread, "
                "longest window stall %.2f ms (goal < 100 ms)\n",
                perfil, paradaPerfil);
    sinal(SIGCONT);

    db.desligarTerminalQml();
    filho.kill();
    filho.waitForFinished(5000);
    return 0;
}
