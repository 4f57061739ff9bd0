// Upload to the back office, GUI-thread side: collecting the package of 500
// pending documents (5 lines each) plus 500 stock movements, 500 cash rows
// and 500 changed articles, acknowledging it, and the header's once-a-second
// pending check, on a shop with 500,000 documents and 20,000 articles. Each
// figure is set against a floor measured in the same run: the bare SQLite
// reads or writes the step cannot do without.
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "sync/DbSync.h"
#include "sync/SyncPendentesInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Seeds a shop where a small tail of rows is still pending, then times collecting them into a
// PacoteSync, acknowledging that package, and asking whether anything is pending. The steps depend
// on each other: the package left by the last timed collection is the one acknowledged later, and
// repor makes its rows pending again before each run that needs them. The chao functions do
// comparable work with plain SQL to give the floors. Messages from Qt are dropped by the handler
// so that they do not mix with the printed figures.
static void silencio(QtMsgType, const QMessageLogContext &, const QString &) {}

namespace {

// Pending rows are the last kPendentes ids of documents, stock movements and cash; the ids before
// them count as already sent. Articles use a flag instead, set on every fortieth: 20000 / 40 =
// 500.
const int kDocs = 500000, kArtigos = 20000, kHistoria = 200000, kPendentes = 500;

// Median of n runs of f, in ms; antes (not timed) runs before each.
double mediana(int n, const std::function<void()> &f, const std::function<void()> &antes = {})
{
    std::vector<double> t;
    // One run more than asked for, since the first is thrown away; n must be at least 1 or there
    // is no sample to return. With n = 9 the result is the fifth smallest time.
    for (int i = 0; i < n + 1; ++i) {
        if (antes)
            antes();
        QElapsedTimer e;
        e.start();
        f();
        if (i > 0) // the first run warms the caches
            t.push_back(e.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

bool preparar(DatabaseManager &db)
{
    // Generates the numbers 1 to %1; each insert below appends its own SELECT and fills in its row
    // count.
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) ");
    return execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, (n + "INSERT INTO familias (id, nome, uid) SELECT i, 'Familia ' || i, 'fam-' || i FROM n")
                             .arg(40))
        && execBench(db, (n + "INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid, iva_codigo, "
                              "sync_pendente) SELECT i, 'C' || i, 'Artigo ' || i, (i % 50) + 0.5, (i % 40) + 1, "
                              "'art-' || i, 'normal', CASE WHEN i % 40 = 0 THEN 1 ELSE 0 END FROM n")
                             .arg(kArtigos))
        && execBench(db, (n + "INSERT INTO clientes (contribuinte, nome) SELECT 100000000 + i, 'Cliente ' || i FROM n")
                             .arg(kArtigos))
        && execBench(db, (n + "INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, tot_valor, doc_serie, "
                              "doc_type, key_bin, key_chrs, uid) SELECT i, 1, 1, i, "
                              "date('2020-01-01', '+' || (i / 300) || ' days'), '12:00:00', 10, 'A', 'FS', "
                              "randomblob(128), 'abcd', 'doc-' || i FROM n")
                             .arg(kDocs))
        // History documents with 2 lines, the pending ones with 5.
        && execBench(db, (n + "INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, preco_unit, "
                              "iva, valor, artigo_uid) SELECT (i + 1) / 2, i % 2, 'C1', 'Artigo 1', 1, 5, 23, 5, "
                              "'art-1' FROM n")
                             .arg(2 * (kDocs - kPendentes)))
        && execBench(db, (n + "INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, preco_unit, "
                              "iva, valor, artigo_uid) SELECT %2 + (i + 4) / 5, i % 5, 'C2', 'Artigo 2', 1, 2, 23, 2, "
                              "'art-2' FROM n")
                             .arg(5 * kPendentes).arg(kDocs - kPendentes))
        && execBench(db, (n + "INSERT INTO stock_movimentos (id, artigo_id, tipo, qtd, stock_antes, stock_depois, "
                              "doc_id, doc_type, doc_serie, numero, uid) SELECT i, (i % %2) + 1, 'venda', -1, 10, 9, "
                              "i, 'FS', 'A', i, 'sm-' || i FROM n")
                             .arg(kHistoria + kPendentes).arg(kArtigos))
        && execBench(db, (n + "INSERT INTO caixa (id, lid, posto, d, tipo, valor, descricao, uid) SELECT i, i, 1, "
                              "'2024-01-01', 'venda', 10, 'FS A/' || i, 'cx-' || i FROM n")
                             .arg(kHistoria + kPendentes))
        && execBench(db, QStringLiteral("COMMIT"))
        && db.configSet(QStringLiteral("sync_cursor_docs"), QString::number(kDocs - kPendentes))
        && db.configSet(QStringLiteral("sync_cursor_stockmov"), QString::number(kHistoria))
        && db.configSet(QStringLiteral("sync_cursor_caixa"), QString::number(kHistoria));
}

// Puts the acknowledged rows back to pending.
bool repor(DatabaseManager &db)
{
    // Has to match the cursors and the article flags set by preparar. Without it, a second
    // acknowledgement would start from rows that are no longer pending and time something else.
    return db.configSet(QStringLiteral("sync_cursor_docs"), QString::number(kDocs - kPendentes))
        && db.configSet(QStringLiteral("sync_cursor_stockmov"), QString::number(kHistoria))
        && db.configSet(QStringLiteral("sync_cursor_caixa"), QString::number(kHistoria))
        && execBench(db, QStringLiteral("UPDATE artigos SET sync_pendente = 1 WHERE id % 40 = 0"));
}

// The floor of the collection: the same rows stepped through by SQLite with
// no conversion (one query per table, one per line table).
void chaoRecolha(DatabaseManager &db, int &linhas)
{
    QSqlQuery q(db.ligacao());
    // Rows are read once from first to last, so Qt need not keep the earlier ones in memory.
    q.setForwardOnly(true);
    // Fetches every column of every row, and adds the non-null values to linhas so that the reads
    // leave a result.
    const auto passar = [&](const QString &sql) {
        q.exec(sql);
        const int colunas = q.record().count();
        while (q.next())
            for (int c = 0; c < colunas; ++c)
                linhas += q.value(c).isNull() ? 0 : 1;
    };
    passar(QStringLiteral("SELECT * FROM docs WHERE id > %1 ORDER BY id LIMIT 500").arg(kDocs - kPendentes));
    // Needs no limit: 500 pending documents of 5 lines each give 2,500 rows, read in one query
    // rather than one per document.
    passar(QStringLiteral("SELECT * FROM doc_linhas WHERE doc_id > %1 ORDER BY doc_id, id").arg(kDocs - kPendentes));
    passar(QStringLiteral("SELECT * FROM stock_movimentos WHERE id > %1 ORDER BY id LIMIT 500").arg(kHistoria));
    passar(QStringLiteral("SELECT * FROM caixa WHERE id > %1 ORDER BY id LIMIT 500").arg(kHistoria));
    passar(QStringLiteral("SELECT * FROM artigos WHERE sync_pendente = 1 ORDER BY id LIMIT 500"));
}

// The floor of the acknowledgement: one transaction with the cursor writes
// and 500 flag updates by id, statements prepared once.
void chaoConfirmacao(DatabaseManager &db)
{
    QSqlDatabase c = db.ligacao();
    c.transaction();
    QSqlQuery cfg(c);
    cfg.prepare(QStringLiteral("INSERT OR REPLACE INTO config (chave, valor) VALUES (?, ?)"));
    // The value written does not matter for the timing, but it does leave the cursors at 1, so
    // repor must run before anything that relies on them.
    for (const char *chave : {"sync_cursor_docs", "sync_cursor_stockmov", "sync_cursor_caixa"}) {
        cfg.addBindValue(QLatin1String(chave));
        cfg.addBindValue(QStringLiteral("1"));
        cfg.exec();
    }
    QSqlQuery u(c);
    u.prepare(QStringLiteral("UPDATE artigos SET sync_pendente = 0 WHERE id = ?"));
    // Visits the same 500 articles that preparar flagged: 40, 80 and so on up to 20000.
    for (int id = 40; id <= kArtigos; id += 40) {
        u.addBindValue(id);
        u.exec();
    }
    c.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silencio);
    // Declared before the database so that it is destroyed after it: the connection object is gone
    // by the time the directory and its file are removed.
    QTemporaryDir dir;
    DatabaseManager db;
    if (!db.ligarSqlite(dir.path() + QStringLiteral("/loja.sqlite")))
        return 1;
    QElapsedTimer prep;
    prep.start();
    if (!preparar(db))
        return 1;
    std::printf("preparacao: %.0f ms (%d documentos, %d artigos, %d movimentos de stock e de caixa)\n",
                prep.nsecsElapsed() / 1e6, kDocs, kArtigos, kHistoria + kPendentes);

    // Collection, as the client does it: one table per step.
    int linhas = 0;
    double pior = 0;
    // Lives outside the timed code because the counts and the acknowledgements further down use
    // what the last run collected.
    PacoteSync pacote;
    const double tRecolha = mediana(9, [&] {
        pacote.clear();
        for (const QString &tabela : db_tabelasPacoteSync())
            pacote.insert(tabela, db.syncRecolherTabela(tabela, kPendentes));
    });
    const double tChaoRecolha = mediana(9, [&] { chaoRecolha(db, linhas); });
    // linhasDe holds one list of lines per document, so the total is the sum of their sizes; the
    // seeded data has 500 * 5 = 2,500.
    int nLinhas = 0;
    for (const QList<QVariantList> &l : pacote.value(QStringLiteral("docs")).linhasDe)
        nLinhas += l.size();
    std::printf("pacote: %d docs (%d linhas), %d stock, %d caixa, %d artigos\n",
                int(pacote.value(QStringLiteral("docs")).size()), nLinhas,
                int(pacote.value(QStringLiteral("stock_movimentos")).size()),
                int(pacote.value(QStringLiteral("caixa")).size()),
                int(pacote.value(QStringLiteral("artigos")).size()));
    // The step of each table, once more, for the record.
    for (const QString &tabela : db_tabelasPacoteSync()) {
        // Times each table on its own, since the figure above covers all of them together.
        const double t = mediana(5, [&] { linhas += db.syncRecolherTabela(tabela, kPendentes).size(); });
        // The largest of the per-table medians, not the slowest single run. Steps under 0.5 ms are
        // left out of the printout but still count here.
        pior = std::max(pior, t);
        if (t >= 0.5)
            std::printf("  passo %-18s %6.2f ms\n", qPrintable(tabela), t);
    }
    std::printf("recolha (24 passos, fio da interface):  %7.2f ms  maior passo %6.2f ms  chão %6.2f ms  razão %.1f  "
                "(objetivo <= 50 ms)\n",
                tRecolha, pior, tChaoRecolha, tRecolha / tChaoRecolha);

    // Acknowledgement: one transaction per table, rows re-read and compared.
    const double tConfirmacao = mediana(
        9,
        [&] {
            // The package is the one collected earlier. The second function passed to mediana
            // makes its rows pending again before every run, outside the clock.
            for (const QString &tabela : db_ordemConfirmacaoSync())
                (void)db.syncConfirmarTabela(tabela, pacote.value(tabela));
        },
        [&] { repor(db); });
    // Needs the same reset, so that each run changes the 500 flags from 1 to 0 as the real
    // acknowledgement does.
    const double tChaoConfirmacao = mediana(9, [&] { chaoConfirmacao(db); }, [&] { repor(db); });
    std::printf("confirmacao (4 tabelas, 1 transacao cada): %7.2f ms  chão %6.2f ms  razão %.1f  (objetivo <= 50 ms)\n",
                tConfirmacao, tChaoConfirmacao, tConfirmacao / tChaoConfirmacao);

    // The header's check, with rows waiting and with none (the whole check runs).
    repor(db);
    // The reset just above is needed because the last floor run left the cursors at 1 and the
    // article flags cleared.
    bool ha = false;
    const double tComPendentes = mediana(200, [&] { ha = db.syncHaPendentes(); });
    // Kept for the exit code, as ha is used again for the checks with nothing pending.
    const bool haAntes = ha;
    // Acknowledges the package once more, so that the next measurement finds nothing waiting.
    for (const QString &tabela : db_ordemConfirmacaoSync())
        (void)db.syncConfirmarTabela(tabela, pacote.value(tabela));
    ha = false;
    // The call stands on the left of || so that it runs every time; with ha first, one true answer
    // would skip the work being timed. A true answer from any run stays in ha until the end.
    const double tSemPendentes = mediana(200, [&] { ha = db.syncHaPendentes() || ha; });
    QSqlQuery chao(db.ligacao());
    chao.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM docs WHERE id > ?)"));
    // The highest document id is kDocs, so the search finds no row, as in the check with nothing
    // pending.
    const double tChaoCabecalho = mediana(200, [&] {
        chao.addBindValue(kDocs);
        chao.exec();
        chao.next();
    });
    // Fetching one row leaves the SELECT open, and SQLite refuses to drop an index while another
    // statement on the connection is being read.
    chao.finish();
    const double tContagens = mediana(20, [&] { linhas += db.syncContarPendentes().total(); });
    std::printf("cabecalho (syncHaPendentes) com pendentes: %.3f ms  sem pendentes: %.3f ms  chão (um EXISTS) %.3f ms  "
                "razão %.1f  (objetivo <= 2 ms)\n",
                tComPendentes, tSemPendentes, tChaoCabecalho, tSemPendentes / tChaoCabecalho);
    std::printf("contagens completas (syncContarPendentes, pagina de sincronismo): %.2f ms\n", tContagens);

    // The same check without the pending-row indexes of migration 78.
    for (const char *t : {"artigos", "familias", "comentarios", "artigo_barcodes", "grupos_opcoes", "utilizadores",
                          "seccoes", "impressoras", "balancas", "clientes", "fornecedores", "inventarios", "guias"})
        execBench(db, QStringLiteral("DROP INDEX idx_%1_sync_pendente").arg(QLatin1String(t)));
    // Stays the last measurement, because the dropped indexes are not created again. ha is not
    // reset, so it covers the runs with and without them.
    const double tSemIndices = mediana(200, [&] { ha = db.syncHaPendentes() || ha; });
    std::printf("cabecalho sem pendentes e sem os indices parciais: %.3f ms\n", tSemIndices);
    // Succeeds if the check saw the pending rows, reported none after the acknowledgement in
    // either series, and the collections read something. The time targets are printed but do not
    // affect the result.
    return (haAntes && !ha && linhas > 0) ? 0 : 1;
}
