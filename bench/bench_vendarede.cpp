// A sale registered from a terminal through the station network against the
// same sale on a local database, and the daily sales report both ways.
// The serving station runs on its own thread, as in bench_rede.
#include "ApoioBench.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"
#include "fiscal/Adquirente.h"
#include "sala/ContaLida.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Runs f n times and returns the middle time in ms; with 300 runs that is index 150 of the sorted
// list, the upper of the two middle values. The first false from f prints a line and ends the
// series with -1, which main then prints as the median.
static double mediana(int n, const std::function<bool()> &f)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer r;
        r.start();
        if (!f()) {
            std::printf("falhou\n");
            return -1;
        }
        t.push_back(r.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Handed to the serving station as a callback and called directly for the local shop, so both
// sides sell article 501 under the same series. The article goes in after lojaBench succeeds, with
// 100,000 in stock: 300 sales of 3 take 900.
static bool preparar(DatabaseManager &db)
{
    AppFiscal::carregar(&db);
    return lojaBench(db, {{1, QStringLiteral("FS")}, {2, QStringLiteral("FR")}, {3, QStringLiteral("FT")}})
        && execBench(db, QStringLiteral("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock) "
                                        "VALUES (501, 'P1', 'Pão', 2, 100000, 1)"));
}

// The price and id must match the article from preparar. 3 x 2.00 makes 6.00, paid in cash with
// 10.00 handed over.
static bool vender(DatabaseManager &db)
{
    ItemComanda i;
    i.artigo_id = 501;
    i.codigo = QStringLiteral("P1");
    i.designacao = QStringLiteral("Pão");
    i.preco_unit = 2.0;
    i.quantidade = 3;
    i.iva = 23;
    return db.registarVendaReal({}, {i}, {Parcela{QStringLiteral("cash"), 6.0, 10.0}}, 1, {}, {}, QString())
        .ok;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    QTemporaryDir dirChave;
    EVP_PKEY *chave = chaveBench(dirChave.path() + QStringLiteral("/chave.pem"));
    if (!chave)
        return 1;

    ServidorBench servidor(preparar);
    if (!servidor.porta)
        return 1;
    LojaBench lojaTerminal(QStringLiteral("terminal"));
    DatabaseManager &terminal = lojaTerminal.db;
    QString erro;
    // The order matters: the manager signs in once the terminal is connected, and a failed step
    // skips the rest.
    if (!lojaTerminal.ok
        || !terminal.ligarComoTerminal(QStringLiteral("127.0.0.1"), servidor.porta, erro, 3000, servidor.chave)
        || !entrarGestorBench(terminal)) {
        std::printf("terminal: %s\n", qPrintable(erro));
        return 1;
    }
    LojaBench lojaLocal(QStringLiteral("local"));
    DatabaseManager &local = lojaLocal.db;
    if (!lojaLocal.ok || !preparar(local))
        return 1;

    // Both series of sales come before the reports, because a report that comes back empty counts
    // as a failure.
    const double mLocal = mediana(n, [&] { return vender(local); });
    const double mRede = mediana(n, [&] { return vender(terminal); });
    std::printf("registar_venda (%d)   local median %.2f ms   network median %.2f ms\n", n, mLocal, mRede);

    const QString de = QDate::currentDate().addYears(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString ate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const double rLocal = mediana(20, [&] { return !local.relatorioVendasDiarioQml(de, ate, 1).isEmpty(); });
    const double rRede = mediana(20, [&] { return !terminal.relatorioVendasDiarioQml(de, ate, 1).isEmpty(); });
    std::printf("relatorio_vendas_diario (one year, %d documents)   local %.2f ms   network %.2f ms\n", n, rLocal,
                rRede);

    // Disconnects while the server object still exists: servidor was declared before the shops, so
    // it is destroyed after them.
    terminal.desligarTerminalQml();
    EVP_PKEY_free(chave);
    return 0;
}
