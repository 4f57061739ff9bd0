// The till beside background work: a sale and a table opening registered on
// the shop connection while a write of a connection of its own holds the shop
// file: the first apply of a 20,000-article catalogue (planned first, as a
// synchronisation run does) and the close of a 20,000-line count (as the
// count page runs it, with its progress dialog); then a busy till, a sale or
// an opening every 250 ms for as long as the work takes. For each: how many
// went through, the slowest, and the longest the window's thread was held
// while the work ran; beside the floor, the same sales and openings with
// nothing in the background, in the same run. Three rounds, each on a new
// shop; medians.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_lojaprimeiro
#include "ApoioBench.h"
#include "app/Progresso.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"
#include "sync/PlanoCatalogo.h"
#include "sync/PreparacaoCatalogo.h"
#include "ui/progresso/TrabalhoEmFundo.h"
#include "fiscal/Adquirente.h"
#include "sala/ContaLida.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRondas = 3;
constexpr int kLinhasContagem = 20000;
// A sale, then a table opening, this long after the work starts (it takes
// several hundred ms); the busy till: one every kIntervaloOcupadoMs.
constexpr int kPrimeiraMs = 100;
constexpr int kIntervaloMs = 150;
constexpr int kIntervaloOcupadoMs = 250;

struct Medida {
    int feitas = 0;
    int tentadas = 0;
    double maisLentaMs = 0; // the slowest sale or opening
    double paragemMs = 0;   // the longest the window's thread was held
    double trabalhoMs = 0;  // the background work, start to end
};

// A sale of one article, or a table opened (and its account dropped, so the
// table is free for the next): true when it went through.
bool operar(DatabaseManager &db, int n)
{
    if (n % 2 == 0) {
        ItemComanda it;
        it.artigo_id = 1;
        it.codigo = QStringLiteral("A1");
        it.designacao = QStringLiteral("Artigo 1");
        it.preco_unit = 2.5;
        it.quantidade = 1;
        it.iva = 23;
        return db.registarVendaReal({}, {it}, {Parcela{QStringLiteral("cash"), 2.5, 2.5}}, 1, {}, {}, QString())
            .ok;
    }
    const int conta = db.abrirConta(1 + n % 6, 1, QString());
    return conta > 0 && execBench(db, QStringLiteral("DELETE FROM contas_abertas WHERE id = %1").arg(conta));
}

// The shop: series, company, an open drawer, 20,000 articles with stock and
// an open count of all of them.
bool prepararLoja(DatabaseManager &db, qlonglong &contagem)
{
    if (!lojaBench(db, {{1, QStringLiteral("FS")}, {2, QStringLiteral("FR")}, {3, QStringLiteral("FT")}}))
        return false;
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                          .arg(kLinhasContagem);
    if (!execBench(db, n + "INSERT INTO artigos (codigo, designacao, preco1, iva, stock, baixa_stock, uid) "
                            "SELECT 'A' || i, 'Artigo ' || i, 2.5, 23, 10, 1, 'local-' || i FROM n")
        || !execBench(db, QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) "
                                         "SELECT id, %1, 10 FROM artigos")
                              .arg(db.armazemPrincipalId())))
        return false;
    contagem = db.inventarioNovoQml(db.armazemPrincipalId(), 1).value(QStringLiteral("id")).toLongLong();
    return contagem > 0
        && execBench(db, QStringLiteral("INSERT INTO inventario_linhas (inventario_id, artigo_id, artigo_uid, codigo, "
                                        "designacao, qtd_contada) SELECT %1, id, uid, codigo, designacao, 7 "
                                        "FROM artigos")
                             .arg(contagem))
        && execBench(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// Sales and openings while trabalho runs (it returns once the work has ended,
// the event loop running meanwhile): the first after kPrimeiraMs, then one
// every intervaloMs, at most maximo (0: no limit).
Medida medir(DatabaseManager &db, const std::function<void()> &trabalho, int intervaloMs = kIntervaloMs,
             int maximo = 2)
{
    Medida m;
    int n = 0;
    QTimer passo;
    QObject::connect(&passo, &QTimer::timeout, [&] {
        if (maximo > 0 && n >= maximo) {
            passo.stop();
            return;
        }
        passo.setInterval(intervaloMs);
        QElapsedTimer t;
        t.start();
        ++m.tentadas;
        m.feitas += operar(db, n++) ? 1 : 0;
        m.maisLentaMs = std::max(m.maisLentaMs, t.nsecsElapsed() / 1e6);
    });
    passo.start(kPrimeiraMs);
    VigiaBench vigia;
    QElapsedTimer t;
    t.start();
    trabalho();
    m.trabalhoMs = t.nsecsElapsed() / 1e6;
    m.paragemMs = vigia.maiorMs();
    return m;
}

// The floor: sales and openings with nothing in the background.
Medida chao(DatabaseManager &db)
{
    return medir(
        db,
        [] {
            QEventLoop ciclo;
            QTimer::singleShot(2000, &ciclo, &QEventLoop::quit);
            ciclo.exec();
        },
        kIntervaloOcupadoMs, 0);
}

Medida catalogo(DatabaseManager &db, int intervaloMs, int maximo)
{
    const QJsonObject pacote = pacoteCatalogoBench();
    QObject contexto;
    PlanoCatalogo plano;
    {
        QEventLoop ciclo;
        PreparacaoCatalogo::iniciar(&db, pacote, &contexto, [&](const PlanoCatalogo &p) {
            plano = p;
            ciclo.quit();
        });
        ciclo.exec();
    }
    return medir(
        db,
        [&] {
            QEventLoop ciclo;
            bool ok = false;
            db.syncAplicarCatalogoEmFundo(pacote, plano, &contexto, [&](bool o, const QString &) {
                ok = o;
                ciclo.quit();
            });
            ciclo.exec();
            if (!ok)
                std::printf("  a aplicação do catálogo falhou\n");
        },
        intervaloMs, maximo);
}

Medida fecho(DatabaseManager &db, qlonglong contagem, int intervaloMs, int maximo)
{
    return medir(
        db,
        [&] {
        Progresso progresso;
        const QVariantMap r = db.inventarioFechar(
            contagem, 1,
            [&](const std::function<void(const QSqlDatabase &)> &trabalho) {
                TrabalhoEmFundo::escrever(nullptr, QStringLiteral("Fecho"), QStringLiteral("fecho"), progresso,
                                          db.ligacao(), trabalho);
            },
            &progresso);
        if (!r.value(QStringLiteral("ok")).toBool())
            std::printf("  o fecho falhou: %s\n", qPrintable(r.value(QStringLiteral("erro")).toString()));
        },
        intervaloMs, maximo);
}

Medida mediana(std::vector<Medida> v)
{
    const auto porParagem = [](const Medida &a, const Medida &b) { return a.paragemMs < b.paragemMs; };
    std::sort(v.begin(), v.end(), porParagem);
    Medida m = v[v.size() / 2];
    std::vector<double> lentas, trabalhos;
    m.feitas = 0;
    m.tentadas = 0;
    for (const Medida &x : v) {
        m.feitas += x.feitas;
        m.tentadas += x.tentadas;
        lentas.push_back(x.maisLentaMs);
        trabalhos.push_back(x.trabalhoMs);
    }
    m.maisLentaMs = medianaBench(lentas);
    m.trabalhoMs = medianaBench(trabalhos);
    return m;
}

void imprimir(const char *nome, const Medida &m, const Medida &c)
{
    std::printf("%-36s registadas %3d/%3d; mais lenta %6.1f ms; maior paragem da janela %6.1f ms (chão %5.1f, razão "
                "%.1f; objetivo <= 100); trabalho %6.0f ms\n",
                nome, m.feitas, m.tentadas, m.maisLentaMs, m.paragemMs, c.paragemMs,
                c.paragemMs > 0 ? m.paragemMs / c.paragemMs : 0.0, m.trabalhoMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    silenciarBench();
    QTemporaryDir dir;
    EVP_PKEY *chave = chaveBench(dir.path() + QStringLiteral("/chave.pem"));
    if (!chave)
        return 1;
    EVP_PKEY_free(chave);
    // [0]: a sale and an opening; [1]: the busy till.
    std::vector<Medida> chaos, catalogos[2], fechos[2];
    for (int r = 0; r < kRondas; ++r) {
        for (int ocupada = 0; ocupada < 2; ++ocupada) {
            LojaBench loja(QStringLiteral("loja%1_%2").arg(r).arg(ocupada));
            qlonglong contagem = 0;
            if (!loja.ok || !prepararLoja(loja.db, contagem))
                return 1;
            if (!ocupada)
                chaos.push_back(chao(loja.db));
            const int intervalo = ocupada ? kIntervaloOcupadoMs : kIntervaloMs;
            const int maximo = ocupada ? 0 : 2;
            catalogos[ocupada].push_back(catalogo(loja.db, intervalo, maximo));
            fechos[ocupada].push_back(fecho(loja.db, contagem, intervalo, maximo));
        }
    }
    const Medida c = mediana(chaos);
    imprimir("chão (nada em fundo)", c, c);
    imprimir("1.º catálogo (20 000): venda + mesa", mediana(catalogos[0]), c);
    imprimir("fecho de contagem (20 000): venda + mesa", mediana(fechos[0]), c);
    imprimir("1.º catálogo, uma a cada 250 ms", mediana(catalogos[1]), c);
    imprimir("fecho de contagem, uma a cada 250 ms", mediana(fechos[1]), c);
    return 0;
}
