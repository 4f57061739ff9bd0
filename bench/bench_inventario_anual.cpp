// The annual stock inventory on a shop with 20,000 articles in 3 warehouses,
// 12 closed counts and N stock movements over five years (default 1,000,000;
// the first argument sets N): the calculation from the catalogue and from the
// counts (with "recuar" and "completar"), and the 2_01 XML and CSV files.
// Each figure also as a ratio to the floor: the catalogue calculation of the
// same shop before any movement. Goal: each at most 5 s; peak memory not
// growing with N (compare runs with 100000 and 1000000). The preview and the
// files also run off the GUI thread as the page runs them (a read-only
// connection of its own on a worker, the GUI thread's event loop and the
// progress dialog): CPU against the direct run, alternated in the same run
// (goal: at most 1.05 x), the GUI thread's longest stall, and the same bytes.
#include "ApoioBench.h"
#include "app/Progresso.h"
#include "db/DatabaseManager.h"
#include "export/CalculoInventarioAnual.h"
#include "ui/progresso/DialogoProgresso.h"
#include "ui/progresso/TrabalhoEmFundo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <sys/resource.h>

namespace {

double segundos(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

long picoKb()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

double cpuSegundos()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One run off the GUI thread: CPU of the process, and the GUI thread's longest
// stall (the largest gap between the ticks of a 5 ms timer).
struct Fundo {
    double cpu = 0.0;
    qint64 pausa = 0;
    QVariantMap r;
};

Fundo emFundo(DatabaseManager &db, const QVariantMap &opcoes, bool ficheiro)
{
    Fundo f;
    QElapsedTimer relogio;
    qint64 ultimo = 0;
    QTimer tique;
    tique.setInterval(5);
    QObject::connect(&tique, &QTimer::timeout, [&] {
        const qint64 agora = relogio.elapsed();
        f.pausa = std::max(f.pausa, agora - ultimo);
        ultimo = agora;
    });
    const double cpu0 = cpuSegundos();
    relogio.start();
    tique.start();
    {
        const CalculoInventarioAnual calculo(db, opcoes);
        Progresso p;
        TrabalhoEmFundo::ler(nullptr, QStringLiteral("Inventário"), p, db.ligacao(), [&](const QSqlDatabase &bd) {
            f.r = ficheiro ? calculo.gerarFicheiro(bd, &p) : calculo.calcular(bd, &p);
        });
    }
    f.pausa = std::max(f.pausa, relogio.elapsed() - ultimo);
    f.cpu = cpuSegundos() - cpu0;
    return f;
}

// Direct and off-thread runs alternated three times each.
void compararFundo(DatabaseManager &db, const char *nome, const QVariantMap &opcoes, bool ficheiro)
{
    std::vector<double> razoes;
    qint64 pausa = 0;
    bool iguais = true;
    for (int i = 0; i < 3; ++i) {
        const double cpu0 = cpuSegundos();
        const QVariantMap direto = ficheiro ? db.inventarioAnualGerarFicheiro(opcoes) : db.inventarioAnualCalcular(opcoes);
        const double cpuDireto = cpuSegundos() - cpu0;
        const Fundo f = emFundo(db, opcoes, ficheiro);
        razoes.push_back(f.cpu / cpuDireto);
        pausa = std::max(pausa, f.pausa);
        iguais = iguais && (ficheiro ? f.r.value("dados") == direto.value("dados") : f.r == direto);
    }
    std::printf("  fora do fio: %-30s %.3f x a CPU direta (mediana de 3; objetivo <= 1.05), maior pausa %lld ms, "
                "%s\n",
                nome, medianaBench(razoes), pausa, iguais ? "mesmo resultado" : "RESULTADO DIFERENTE");
}

} // namespace

int main(int argc, char *argv[])
{
    // The GUI thread's loop and the progress dialog, without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenciarBench();
    const int nMov = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int nArtigos = 20000;
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    bool ok = db.configSet(QStringLiteral("loja_nif"), QStringLiteral("999999990"));
    ok = ok && execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral("DELETE FROM artigos"))
        && execBench(db, QStringLiteral("INSERT INTO armazens (codigo, nome, ativo, ordem) VALUES "
                                        "('B2', 'Cave', 1, 2), ('B3', 'Loja 2', 1, 3)"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio, ultimo_custo, uid) "
               "SELECT i, 'C' || i, 'Artigo ' || i, 1.5, 60, 1, 0.4, 0.45, 'uid-' || i FROM n").arg(nArtigos))
        && execBench(db, QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) "
                                        "SELECT a.id, w.id, 20 FROM artigos a, armazens w"))
        && execBench(db, QStringLiteral("COMMIT"));
    if (!ok)
        return 1;
    const QVariantMap catalogo{{"data_ref", "2026-12-31"}, {"versao", "2_01"}, {"custo", "medio"}};
    QVariantMap r;
    const double chao = segundos([&] { r = db.inventarioAnualCalcular(catalogo); });
    std::printf("chao (catalogo sem movimentos): %.3f s, %lld linhas\n", chao,
                r.value("resumo").toMap().value("artigos").toLongLong());

    QElapsedTimer prep;
    prep.start();
    // Movements every few minutes from 2022 to 2026: sales of 1, purchases of
    // 3 with their costs; 12 closed counts (4 per warehouse) of 2,000 lines.
    ok = execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO stock_movimentos (artigo_id, armazem_id, tipo, qtd, custo_unit, custo_medio_depois, "
               "doc_type, criado_em) "
               "SELECT (i % %2) + 1, (i % 3) + 1, CASE WHEN i % 4 = 0 THEN 'entrada' ELSE 'venda' END, "
               "CASE WHEN i % 4 = 0 THEN 3 ELSE -1 END, CASE WHEN i % 4 = 0 THEN 0.4 + (i % 7) * 0.01 END, "
               "CASE WHEN i % 4 = 0 THEN 0.42 END, CASE WHEN i % 4 = 0 THEN 'CP' ELSE 'FS' END, "
               "datetime('2022-01-01', '+' || (CAST(i AS INTEGER) * 157680000 / %1) || ' seconds') FROM n")
                                       .arg(nMov)
                                       .arg(nArtigos))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 12) "
               "INSERT INTO inventarios (posto, numero, armazem_id, estado, data_inicio, data_fim) "
               "SELECT 1, i, ((i - 1) % 3) + 1, 'fechado', '2026-12-2' || (i % 8) || ' 09:00:00', "
               "'2026-12-2' || (i % 8) || ' 18:00:00' FROM n"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 2000) "
               "INSERT INTO inventario_linhas (inventario_id, artigo_id, qtd_contada) "
               "SELECT v.id, ((v.id * 1000 + n.i) % %1) + 1, 7 FROM inventarios v, n").arg(nArtigos))
        && execBench(db, QStringLiteral("COMMIT")) && execBench(db, QStringLiteral("ANALYZE"));
    if (!ok)
        return 1;
    std::printf("preparacao: %d artigos, 3 armazens, %d movimentos, 12 contagens em %.1f s\n", nArtigos, nMov,
                prep.elapsed() / 1000.0);
    planoBench(db, QStringLiteral("SELECT artigo_id, COALESCE(NULLIF(armazem_id,0), 1) AS arm, SUM(qtd) FROM "
                                  "stock_movimentos WHERE criado_em > '2026-12-31 23:59:59' GROUP BY artigo_id, arm"));
    planoBench(db, QStringLiteral("SELECT m.artigo_id, m.custo_medio_depois FROM stock_movimentos m JOIN (SELECT "
                                  "artigo_id, MAX(id) AS id FROM stock_movimentos WHERE custo_medio_depois > 0 AND "
                                  "criado_em <= '2026-12-31 23:59:59' GROUP BY artigo_id) u ON u.id = m.id"));

    QVariantList ids;
    for (int i = 1; i <= 12; ++i)
        ids << qint64(i);
    QVariantMap contagens = catalogo;
    contagens.insert("fonte", "inventario");
    contagens.insert("inventarios", ids);
    contagens.insert("recuar", true);
    contagens.insert("completar", true);
    QVariantMap ultimo = catalogo;
    ultimo.insert("custo", "ultimo");
    QVariantMap csv = catalogo;
    csv.insert("formato", "csv");

    const auto medir = [&](const char *nome, const std::function<QVariantMap()> &f) {
        QVariantMap res;
        const double s = segundos([&] { res = f(); });
        std::printf("%-38s %6.3f s  %5.1f x chao  ok=%d linhas=%lld %s\n", nome, s, s / chao,
                    res.value("ok").toBool(), res.value("resumo").toMap().value("artigos").toLongLong(),
                    s <= 5.0 ? "(<= 5 s)" : "(ACIMA DE 5 s)");
    };
    medir("catalogo, 2_01, custo medio", [&] { return db.inventarioAnualCalcular(catalogo); });
    medir("catalogo, 2_01, ultimo custo", [&] { return db.inventarioAnualCalcular(ultimo); });
    medir("contagens, recuar, completar", [&] { return db.inventarioAnualCalcular(contagens); });
    medir("ficheiro XML 2_01", [&] { return db.inventarioAnualGerarFicheiro(catalogo); });
    medir("ficheiro CSV 2_01", [&] { return db.inventarioAnualGerarFicheiro(csv); });
    std::printf("pico de memoria: %ld MB com %d movimentos\n", picoKb() / 1024, nMov);
    if (!loja.reabrir())
        return 1;
    {
        // The program's window is up when the page computes: fonts and styles
        // are loaded once here, untimed.
        Progresso nenhum;
        DialogoProgresso aquecer(nullptr, QStringLiteral("Inventário"), nenhum);
        aquecer.show();
        QCoreApplication::processEvents();
    }
    compararFundo(db, "catalogo, 2_01, custo medio", catalogo, false);
    compararFundo(db, "ficheiro XML 2_01", catalogo, true);
    compararFundo(db, "ficheiro CSV 2_01", csv, true);
    return 0;
}
