// Purchasing on a shop with five years of history: 20,000 articles, 50,000
// purchases (500,000 lines), 5,000 settlements, 20,000 warehouse documents and
// 1,000,000 stock movements. Times the 90-day purchase list, the supplier
// accounts, the save of a 10-line purchase (against the same save on an empty
// shop), and a count of every article: the import of its 20,000-line file, the
// open count's detail and its closing.
#include "ApoioBench.h"
#include "db/DatabaseManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

// Fills a fresh shop with n articles, one warehouse stock row per article in the warehouse of
// lowest id, and 300 suppliers. The same 50 goes into artigos.stock and stock_armazem.stock, so
// the two totals agree. The && chain stops at the first statement that fails and returns false.
// The other functions address articles as ids 1 to 20,000 and suppliers as 'forn-1' to 'forn-300',
// so the table must start empty and these formats must stay.
static bool artigos(DatabaseManager &db, int n)
{
    return execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < %1) "
                                        "INSERT INTO artigos (codigo, designacao, stock, custo_medio, uid) "
                                        "SELECT 'A' || i, 'Artigo ' || i, 50, 1.5, 'art-' || i FROM s")
                             .arg(n))
        && execBench(db, QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) "
                                        "SELECT id, (SELECT MIN(id) FROM armazens), 50 FROM artigos"))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 300) "
                                        "INSERT INTO fornecedores (nome, contribuinte, uid, prazo) "
                                        "SELECT 'Fornecedor ' || i, 500000000 + i, 'forn-' || i, 30 FROM s"));
}

static bool historico(DatabaseManager &db)
{
    // Purchase i is dated dias - i * dias / nCompras days ago, in whole-number division: purchase
    // 1 falls 1,826 days back, purchase 25,000 falls 913 back and purchase 50,000 is today's. The
    // last 90 days therefore hold 2,465 purchases, from 47,536 on.
    const int nCompras = 50000, dias = 1826;
    // All the inserts share one transaction, so the bulk load is committed once. The commit has to
    // come before the last two statements, since SQLite cannot checkpoint inside a write
    // transaction. ANALYZE gives the query planner statistics on the filled tables, and the
    // truncating checkpoint empties the write-ahead log so the timings don't begin with the load
    // still in it. In the SQL, modulo keeps a space after the percent sign, because QString::arg
    // would take %3 as a placeholder.
    return db.ligacao().transaction()
        // purchases in date order; the last 2,500 are still open on account
        && execBench(db, QStringLiteral(
                        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < %1) "
                        "INSERT INTO compras (uid, posto, numero, data, hora, fornecedor_uid, fornecedor_nome, "
                        "armazem_id, referencia, total_sem_iva, total_iva, total, pagamento, vencimento, pago) "
                        "SELECT 'c-' || i, 1, i, date('now','localtime', '-' || (%2 - i * %2 / %1) || ' days'), "
                        "'10:00:00', 'forn-' || (1 + i % 300), 'Fornecedor ' || (1 + i % 300), 1, 'FT ' || i, "
                        "100, 23, 123, CASE WHEN i % 3 = 0 THEN 'caixa' ELSE 'cc' END, "
                        "date('now','localtime', '-' || (%2 - i * %2 / %1 - 30) || ' days'), "
                        "CASE WHEN i > %1 - 2500 AND i % 3 <> 0 THEN 0 ELSE 123 END FROM s")
                        .arg(nCompras)
                        .arg(dias))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM s WHERE i < 499999) "
                                        "INSERT INTO compra_linhas (compra_id, artigo_id, artigo_uid, codigo, designacao, "
                                        "quantidade, custo_unit, iva, total) "
                                        "SELECT 1 + i / 10, 1 + i % 20000, 'art-' || (1 + i % 20000), 'A' || (1 + i % 20000), "
                                        "'Artigo', 2, 5, 23, 10 FROM s"))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 5000) "
                                        "INSERT INTO liquidacoes (uid, posto, numero, data, hora, fornecedor_uid, "
                                        "fornecedor_nome, total, meio) SELECT 'l-' || i, 1, i, "
                                        "date('now','localtime', '-' || (%1 - i * %1 / 5000) || ' days'), '11:00:00', "
                                        "'forn-' || (1 + i % 300), 'Fornecedor', 246, 'transferencia' FROM s")
                             .arg(dias))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 10000) "
                                        "INSERT INTO liquidacao_linhas (liquidacao_id, compra_id, compra_ref, valor) "
                                        "SELECT 1 + i / 2, i * 3, 'CP 1/' || (i * 3), 123 FROM s"))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 20000) "
                                        "INSERT INTO mov_armazem (uid, posto, numero, tipo, data, hora, armazem_id) "
                                        "SELECT 'm-' || i, 1, 1 + i / 3, CASE i % 3 WHEN 0 THEN 'EN' WHEN 1 THEN 'SA' "
                                        "ELSE 'TR' END, date('now','localtime', '-' || (%1 - i * %1 / 20000) || ' days'), "
                                        "'12:00:00', 1 FROM s")
                             .arg(dias))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM s WHERE i < 39999) "
                                        "INSERT INTO mov_armazem_linhas (mov_id, artigo_id, codigo, designacao, quantidade) "
                                        "SELECT 1 + i / 2, 1 + i % 20000, 'A', 'Artigo', 1 FROM s"))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 1000000) "
                                        "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, "
                                        "stock_antes, stock_depois, doc_id, doc_type, numero, uid) "
                                        "SELECT 1 + i % 20000, 1, 'A', 'Artigo', 'venda', -1, 10, 9, i, 'FS', i, "
                                        "'sm-' || i FROM s"))
        && db.ligacao().commit() && execBench(db, QStringLiteral("ANALYZE"))
        && execBench(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Purchase k takes ten consecutive articles: k = 1 gives ids 11 to 20, k = 2 gives 21 to 30, and
// the modulo wraps k = 2000 back to id 1. Ids stay within 1 to 20,000, the range seeded by
// artigos.
static QVariantMap compra10(int k)
{
    QVariantList linhas;
    for (int j = 0; j < 10; ++j)
        linhas << QVariantMap{{"artigo_id", 1 + (k * 10 + j) % 20000}, {"quantidade", 3}, {"custo_unit", 1.75},
                              {"iva", 23}};
    return {{"fornecedor_uid", "forn-7"}, {"linhas", linhas}, {"referencia", "FT X"}, {"sdr", false}};
}

// Returns the median time of n saves, in ms. A save that fails is reported on stderr, but its time
// still counts, so any such message makes the figure doubtful.
static double medirCompras(DatabaseManager &db, int n)
{
    // Kept outside the lambda and raised before each save, so successive purchases touch different
    // articles instead of the same ten rows.
    int k = 0;
    return temposBench(n, [&] {
               const QVariantMap r = db.compraGravarQml(compra10(++k), 1);
               if (!r.value("ok").toBool())
                   std::fprintf(stderr, "compra: %s\n", qPrintable(r.value("erro").toString()));
           })
        .mediana;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();

    // the same save on an empty shop
    double vazia = 0;
    {
        // The inner block destroys this shop before the large one is built. It holds the same
        // articles and suppliers as the large one, so the history is the difference between the
        // two save times.
        LojaBench loja;
        if (!loja.ok || !artigos(loja.db, 20000))
            return 1;
        vazia = medirCompras(loja.db, 60);
    }

    LojaBench loja;
    if (!loja.ok || !artigos(loja.db, 20000))
        return 1;
    DatabaseManager &db = loja.db;
    QElapsedTimer geracao;
    geracao.start();
    if (!historico(db))
        return 1;
    std::printf("histórico gerado em %.1f s\n", geracao.elapsed() / 1000.0);

    // The statements below are literals of their own: a query changed in DatabaseManager has to be
    // changed here too, or the plan shown is for the old text.
    std::printf("planos:\n");
    planoBench(db, "SELECT COALESCE(MAX(numero),0)+1 FROM compras WHERE posto = 1");
    planoBench(db, "SELECT COALESCE(MAX(numero),0)+1 FROM mov_armazem WHERE posto = 1 AND tipo = 'EN'");
    planoBench(db, "SELECT COALESCE(MAX(numero),0)+1 FROM liquidacoes WHERE posto = 1");
    planoBench(db, "SELECT c.id FROM compras c WHERE c.data >= date('now','localtime','-90 days') ORDER BY c.id DESC LIMIT 200");
    // Both amounts are rounded to whole cents before they are subtracted, so binary fractions
    // can't leave a tiny false balance: 123 against 0 gives 12,300 cents, and 0.30 against 0.1 +
    // 0.2 gives 0. The sum is in cents as well.
    planoBench(db, "SELECT c.fornecedor_uid, SUM(ROUND(c.total * 100) - ROUND(c.pago * 100)) FROM compras c LEFT JOIN "
              "fornecedores f ON f.uid = c.fornecedor_uid WHERE c.pagamento = 'cc' AND "
              "(ROUND(c.total * 100) - ROUND(c.pago * 100)) > 0 GROUP BY c.fornecedor_uid");
    // A purchase with no due date is ordered by its own date, and the id settles ties.
    planoBench(db, "SELECT c.id FROM compras c WHERE c.fornecedor_uid = 'forn-7' AND c.pagamento = 'cc' AND "
              "(ROUND(c.total * 100) - ROUND(c.pago * 100)) > 0 ORDER BY COALESCE(c.vencimento, c.data), c.id");
    planoBench(db, "SELECT id FROM inventarios WHERE estado = 'aberto' AND armazem_id = 1 LIMIT 1");

    // The lists are timed before medirCompras runs on this shop, because its saves add purchases
    // that would change what the lists read.
    const double lista = temposBench(30, [&] { db.comprasListarQml(90); }).mediana;
    const double contas = temposBench(30, [&] { db.fornecedoresContaCorrenteQml(); }).mediana;
    const double abertas = temposBench(30, [&] { db.fornecedorComprasAbertoQml(QStringLiteral("forn-7")); }).mediana;
    // The list is read once more here, outside the timing, to get its row count.
    std::printf("lista de compras de 90 dias (%d): %.2f ms (objetivo < 20)\n", int(db.comprasListarQml(90).size()),
                lista);
    std::printf("contas de fornecedores (%d): %.2f ms (objetivo < 20)\n", int(db.fornecedoresContaCorrenteQml().size()),
                contas);
    std::printf("compras em aberto de um fornecedor: %.2f ms\n", abertas);
    // Uses 60 saves, as on the empty shop, so the two medians compare like with like.
    const double cheia = medirCompras(db, 60);
    std::printf("gravar compra de 10 linhas (mediana): %.2f ms com histórico, %.2f ms numa loja vazia\n", cheia, vazia);

    // a count of every article
    QByteArray conteudo("codigo;quantidade\n");
    // Quantities use a decimal comma, so the columns are split by a semicolon: article 1 gives
    // "A1;1,5" and article 7 gives "A7;0,5". They range from 0.5 to 6.5, far from the seeded stock
    // of 50, so the count differs from the books.
    for (int i = 1; i <= 20000; ++i)
        conteudo += "A" + QByteArray::number(i) + ";" + QByteArray::number(i % 7) + ",5\n";
    const QString ficheiro = loja.dir.path() + QStringLiteral("/contagem.csv");
    {
        // QFile buffers its writes. Leaving this block closes the file and flushes it, which must
        // happen before the import opens it by path.
        QFile f(ficheiro);
        if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size())
            return 1;
    }
    const qint64 id = db.inventarioNovoQml(0, 1).value("id").toLongLong();
    // Each step is timed once, not as a median, because it depends on the state left by the one
    // before: the import fills the count, the detail reads it while still open, and the closing
    // ends it. The timer restarts before each step, and nanoseconds divided by 1e6 give ms.
    QElapsedTimer t;
    t.start();
    const QVariantMap imp = db.inventarioImportarQml(id, ficheiro, false);
    const double tImp = t.nsecsElapsed() / 1e6;
    t.start();
    const QVariantMap det = db.inventarioDetalheQml(id, 1);
    const double tDet = t.nsecsElapsed() / 1e6;
    t.start();
    const QVariantMap fecho = db.inventarioFecharQml(id, 1);
    const double tFecho = t.nsecsElapsed() / 1e6;
    // The row counts stand beside the times so that a quick run over too few articles can be
    // noticed.
    std::printf("inventário de 20 000 artigos: importar %.0f ms (%d artigos; objetivo < 2000), detalhe %.0f ms "
                "(%d linhas; objetivo < 500), fechar %.0f ms (%d acertos; objetivo < 5000)\n",
                tImp, imp.value("artigos").toInt(), tDet, int(det.value("linhas").toList().size()), tFecho,
                fecho.value("ajustados").toInt());
    // The exit code reports whether the import and the closing succeeded. A missed time goal shows
    // in the printed text and leaves the code at 0.
    return imp.value("ok").toBool() && fecho.value("ok").toBool() ? 0 : 1;
}
