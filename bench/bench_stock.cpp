// Stock decrement of a 5-line sale (3 plain articles, 2 recipe products of 3
// ingredients: 9 movements) inside the sale's transaction, on a shop with
// 20,000 articles and 1,000,000 stock movements, against the same shop with
// an empty movement history.
#include "ApoioBench.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

// Seeds a shop with recipes and a long movement history, prints the query plans of the stock
// decrement, then runs the same sale many times through medir and summarises each series in a
// Medida. The movement table is then emptied and the series repeated, so the two results differ by
// the history. One document counter is passed by reference through both series, which keeps their
// document ids apart.
struct Medida {
    // All in milliseconds. The first three cover the baixarStockVenda call alone; comCommit is the
    // mean per sale from before the transaction opens until after its commit.
    double media = 0, mediana = 0, p95 = 0, comCommit = 0;
};

// Expects vendas above zero, because the statistics divide by it and index into the samples. The
// caller's docId is advanced by one per sale and left at the last id used.
static Medida medir(DatabaseManager &db, const QList<ItemComanda> &linhas, int vendas, qint64 &docId)
{
    std::vector<double> t;
    double total = 0;
    QElapsedTimer geral;
    for (int i = 0; i < vendas; ++i) {
        // Two clocks run per sale: this one also covers opening and committing the transaction,
        // the inner one just the decrement.
        geral.start();
        db.ligacao().transaction();
        QElapsedTimer c;
        c.start();
        ++docId; // the document's id and its number are the same here
        const QStringList erros = db.baixarStockVenda(linhas, docId, QStringLiteral("FS"), QStringLiteral("A"),
                                                      int(docId), 1, QStringLiteral("venda"), QString());
        t.push_back(c.nsecsElapsed() / 1e6);
        db.ligacao().commit();
        total += geral.nsecsElapsed() / 1e6;
        // Errors are printed after both clocks have been read and do not stop the series; the sale
        // stays among the samples.
        if (!erros.isEmpty())
            std::fprintf(stderr, "erros: %s\n", qPrintable(erros.join("; ")));
    }
    std::sort(t.begin(), t.end());
    Medida m;
    for (double v : t)
        m.media += v;
    m.media /= t.size();
    m.mediana = t[t.size() / 2];
    // For 300 sales the index is 300 * 0.95 = 285, which leaves 14 slower samples above it.
    m.p95 = t[size_t(t.size() * 0.95)];
    m.comCommit = total / vendas;
    return m;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;

    // The id ranges matter: recipe products are 1 to 2000 and their ingredients are taken from
    // 2001 to 3000, so no ingredient is itself a recipe product. The seeded history gives each
    // article 1000000 / 20000 = 50 movements.
    const int nArtigos = 20000, nFichas = 2000, nMov = 1000000, vendas = 300;

    QElapsedTimer prep;
    prep.start();
    // Articles 1..20000 control stock; 1..2000 are recipe products with three
    // versions (yesterday, last month, next week) of 3 ingredients each.
    bool ok = execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral("DELETE FROM artigos"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio, uid) "
               "SELECT i, 'C' || i, 'Artigo ' || i, 1.5, 100, 1, 0.4, 'uid-' || i FROM n").arg(nArtigos))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO ficha_versoes (artigo_id, data_inicio, rendimento) "
               "SELECT i, date('now','localtime', d.off), 1 FROM n, "
               "(SELECT '-1 day' AS off UNION ALL SELECT '-1 month' UNION ALL SELECT '+7 day') d").arg(nFichas))
        && execBench(db, QStringLiteral(
               "INSERT INTO artigo_componentes (artigo_id, versao_id, ingrediente_id, quantidade) "
               "SELECT v.artigo_id, v.id, %1 + ((v.artigo_id * 3 + k.k) % 1000), 0.25 FROM ficha_versoes v, "
               "(SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) k").arg(nFichas + 1))
        && execBench(db, QStringLiteral(
               "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) SELECT id, 1, 100 FROM artigos"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, stock_antes, "
               "stock_depois, doc_id, doc_type, doc_serie, numero, num_operador, obs, uid) "
               "SELECT (i % %2) + 1, 1, 'C' || ((i % %2) + 1), 'Artigo', 'venda', -1, 100, 99, i / 5, 'FS', 'A', "
               "i / 5, 1, NULL, lower(hex(randomblob(16))) FROM n").arg(nMov).arg(nArtigos))
        && execBench(db, QStringLiteral("COMMIT"))
        && execBench(db, QStringLiteral("ANALYZE"));
    if (!ok)
        return 1;
    std::printf("preparacao: %d artigos, %d fichas, %d movimentos em %.1f s\n", nArtigos, nFichas, nMov,
                prep.elapsed() / 1000.0);

    // 3 plain articles spread over the table, 2 recipe products.
    QList<ItemComanda> linhas;
    // The first three ids are the plain articles, one movement each. The recipe products add three
    // each: an ingredient id is 2001 + (id * 3 + k) % 1000 for k from 0 to 2, so 1200 uses 2601 to
    // 2603 and 1999 uses 2998 to 3000. That makes nine different articles.
    for (int id : {15001, 7, 19999, 1200, 1999}) {
        ItemComanda it;
        it.artigo_id = id;
        it.designacao = QStringLiteral("Artigo %1").arg(id);
        it.quantidade = 2;
        linhas << it;
    }
    // Plain articles must not be recipe products.
    linhas[1].artigo_id = 5007;

    // The statements below are texts of their own, with literal ids in place of bound values; a
    // change to the queries of the decrement has to be copied here for the plans to stay
    // meaningful.
    std::printf("planos das consultas da baixa:\n");
    planoBench(db, QStringLiteral("SELECT id, COALESCE(baixa_stock,0) AS baixa_stock FROM artigos WHERE id = 5"));
    planoBench(db, QStringLiteral("SELECT id, COALESCE(baixa_stock,0) AS baixa_stock FROM artigos WHERE codigo = 'C5' "
                                  "LIMIT 1"));
    planoBench(db, QStringLiteral("SELECT id, rendimento FROM ficha_versoes WHERE artigo_id = 5 AND data_inicio <= "
                                  "date('now','localtime') ORDER BY data_inicio DESC, id DESC LIMIT 1"));
    planoBench(db, QStringLiteral("SELECT ac.ingrediente_id, ac.quantidade, a.codigo, a.designacao, "
                                  "COALESCE(a.baixa_stock,0) FROM artigo_componentes ac JOIN artigos a "
                                  "ON a.id = ac.ingrediente_id WHERE ac.versao_id = 5"));
    planoBench(db, QStringLiteral("SELECT codigo, designacao, stock FROM artigos WHERE id = 5"));
    planoBench(db, QStringLiteral("UPDATE artigos SET stock = stock + 1 WHERE id = 5"));
    planoBench(db, QStringLiteral("SELECT COALESCE(custo_medio,0) FROM artigos WHERE id = 5"));

    // Well above the seeded history, whose doc_id is i / 5 and so ends at 200000. The count below
    // can then pick out the movements of the measured sales by id alone; the first sale uses
    // 10000001.
    qint64 docId = 10000000;
    const Medida grande = medir(db, linhas, vendas, docId);
    {
        // The block ends the query's life before the clean-up that follows, because SQLite refuses
        // VACUUM while a statement on the connection is still in progress.
        QSqlQuery q(db.ligacao());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos WHERE doc_id > 10000000")) && q.next())
            std::printf("movimentos escritos pelas %d vendas: %d (esperado %d)\n", vendas, q.value(0).toInt(),
                        vendas * 9);
    }

    // Same shop, history emptied: the decrement must cost the same.
    execBench(db, QStringLiteral("DELETE FROM stock_movimentos"));
    // Rebuilds the file without the pages freed by the delete. It cannot run inside a transaction,
    // so it relies on medir having committed its last sale.
    execBench(db, QStringLiteral("VACUUM"));
    // docId carries on from 10000300, so no document id of the first series is used again.
    const Medida vazio = medir(db, linhas, vendas, docId);

    std::printf("baixa de venda de 5 linhas (9 movimentos), %d vendas:\n", vendas);
    std::printf("  1 000 000 movimentos: media %.3f ms, mediana %.3f ms, p95 %.3f ms; com commit %.3f ms\n",
                grande.media, grande.mediana, grande.p95, grande.comCommit);
    std::printf("  historico vazio:      media %.3f ms, mediana %.3f ms, p95 %.3f ms; com commit %.3f ms\n",
                vazio.media, vazio.mediana, vazio.p95, vazio.comCommit);
    return 0;
}
