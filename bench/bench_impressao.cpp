// Time to send a 40-line ticket to a local network printer (a fake one on
// 127.0.0.1, on its own thread), and how long a printer that is off or does
// not answer holds the caller.
#include "../tests/devices/ImpressoraFalsa.h"
#include "ApoioBench.h"

#include "devices/PrinterManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

static QString talao40Linhas()
{
    QStringList l;
    for (int i = 1; i <= 40; ++i)
        l << QStringLiteral("%1x Prato do dia n.%2").arg(i % 3 + 1).arg(i).leftJustified(32) + QStringLiteral("%1,50 €").arg(i);
    return l.join(QLatin1Char('\n'));
}

static double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    silenciarBench();

    ImpressoraFalsa imp;
    if (!imp.iniciar()) {
        std::fprintf(stderr, "impressora falsa não arrancou\n");
        return 1;
    }
    const QString texto = talao40Linhas();
    const int bytes = int(PrinterManager::bytesTalao(texto).size());
    const int n = 300;
    QString erro;
    if (!PrinterManager::imprimirTalao(imp.destino(), texto, &erro)) { // warm-up
        std::fprintf(stderr, "falhou: %s\n", qPrintable(erro));
        return 1;
    }

    std::vector<double> tempos;
    tempos.reserve(n);
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        if (!PrinterManager::imprimirTalao(imp.destino(), texto, &erro)) {
            std::fprintf(stderr, "falhou: %s\n", qPrintable(erro));
            return 1;
        }
        tempos.push_back(ms(t));
        // One ticket at a time, as a printer takes them.
        if (!imp.esperar(i + 2))
            break;
    }
    if (imp.recebidos().size() != n + 1 || imp.recebidos().last() != PrinterManager::bytesTalao(texto)) {
        std::fprintf(stderr, "a impressora não recebeu os talões (%d)\n", int(imp.recebidos().size()));
        return 1;
    }
    std::sort(tempos.begin(), tempos.end());
    std::printf("talao de 40 linhas (%d bytes) para impressora de rede local, %d envios:\n", bytes, n);
    std::printf("  mediana %.3f ms, p95 %.3f ms, max %.3f ms\n", tempos[n / 2], tempos[n * 95 / 100], tempos.back());

    // A printer that is off: the port refuses the connection.
    const quint16 porta = imp.porta();
    imp.parar();
    QElapsedTimer t;
    t.start();
    const bool desligadaOk = PrinterManager::imprimirTalao(QStringLiteral("127.0.0.1:%1").arg(porta), texto, &erro);
    std::printf("impressora desligada (ligacao recusada): %.1f ms%s\n", ms(t), desligadaOk ? " - enviado?!" : "");

    // A printer that never answers the connection: bounded by the connect limit.
    PortaSemResposta semResposta;
    t.restart();
    erro.clear();
    const bool ok = PrinterManager::imprimirTalao(QStringLiteral("127.0.0.1:%1").arg(semResposta.porta()), texto, &erro);
    std::printf("impressora sem resposta: %.1f ms (limite %d ms)%s\n", ms(t), PrinterManager::LIGAR_MS,
                ok ? " - enviado?!" : "");
    return 0;
}
