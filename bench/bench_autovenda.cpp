// The van-sales check that every sale runs when the stock rule is on: the
// global document in force, its loaded lines and the quantities sold under it,
// measured at 20,000 and at 200,000 documents (about 300 sales a day, each
// day under its own global document, three lines each). "--indice" adds the
// proposed indexes on docs before measuring.
#include "ApoioBench.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "guias/Guia.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

static const int kPorDia = 300;

// Sales de..ate, day d = i / kPorDia under "GT A/<d>", with one credit note
// in fifty; closed days get their row in autovenda_fechos.
static bool inserir(DatabaseManager &db, int de, int ate)
{
    const int diaDe = de / kPorDia, diaAte = ate / kPorDia;
    return execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i+1 FROM n WHERE i < %2) "
               "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, uid, gt_global_ref, "
               "doc_origem_uid) SELECT i, CASE WHEN i % 50 = 0 THEN 4 ELSE 1 END, i, "
               "date('2020-01-01', '+' || (i / %3) || ' days'), '12:00:00', 'A', "
               "CASE WHEN i % 50 = 0 THEN 'NC' ELSE 'FS' END, 'd' || i, "
               "CASE WHEN i % 50 = 0 THEN NULL ELSE 'GT A/' || (i / %3) END, "
               "CASE WHEN i % 50 = 0 THEN 'd' || (i - 1) END FROM n").arg(de).arg(ate).arg(kPorDia))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i+1 FROM n WHERE i < %2), l(k) AS "
               "(SELECT 0 UNION ALL SELECT 1 UNION ALL SELECT 2) "
               "INSERT INTO doc_linhas (doc_id, artigo_uid, quantidade, opr) "
               "SELECT i, 'uid-' || ((i * 3 + k) % 40 + 1), 1, 1 FROM n, l").arg(de).arg(ate))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(d) AS (SELECT %1 UNION ALL SELECT d+1 FROM n WHERE d < %2) "
               "INSERT INTO autovenda_fechos (gt_ref) SELECT 'GT A/' || d FROM n").arg(diaDe).arg(diaAte - 1));
}

static bool guiaDoDia(DatabaseManager &db, int dia)
{
    return execBench(db, QStringLiteral(
               "INSERT INTO guias (uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, inicio_transporte, "
               "carga_armazem_id, descarga_armazem_id, doc_global) VALUES ('g%1', 6, 'GT', 'A', %1, "
               "date('2020-01-01', '+%1 days'), '07:00:00', date('2020-01-01', '+%1 days') || ' 07:00:00', 1, 9, 1)")
                        .arg(dia))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 40) "
               "INSERT INTO guia_linhas (guia_id, linha, artigo_id, artigo_uid, descricao, quantidade) "
               "SELECT (SELECT id FROM guias WHERE uid = 'g%1'), i, i, 'uid-' || i, 'Artigo ' || i, 500 FROM n")
                        .arg(dia));
}

static void medirTudo(DatabaseManager &db, const QList<ItemComanda> &venda, const char *rotulo)
{
    QString r;
    const double verificar = mediaMsBench(50, [&] { r = db.autovendaVerificarVenda(venda); });
    AutovendaGtGlobal gt;
    const double emVigor = mediaMsBench(50, [&] { db.autovendaGtGlobal(gt); });
    const double vendidas = mediaMsBench(50, [&] { db.autovendaQuantidadesVendidas(gt.ref); });
    const double armazem = mediaMsBench(200, [&] { db.armazemStockVenda(); });
    std::printf("%-16s verificar venda %7.3f ms (%s) | GT em vigor %6.3f ms (%s) | vendidas %7.3f ms | "
                "armazem %6.3f ms\n",
                rotulo, verificar, r.isEmpty() ? "passa" : "recusa", emVigor, qPrintable(gt.ref), vendidas,
                armazem);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    const bool comIndice = argc > 1 && std::strcmp(argv[1], "--indice") == 0;
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    if (!db.configSet(QStringLiteral("armazens_rede_json"),
                      QStringLiteral(R"([{"id":1,"nome":"Loja","principal":1},)"
                                     R"({"id":9,"nome":"Carrinha","matricula":"AA-00-BB"}])"))
        || !db.configSet(QStringLiteral("autovenda_ativo"), QStringLiteral("1"))
        || !db.configSet(QStringLiteral("autovenda_matricula"), QStringLiteral("AA-00-BB"))
        || !db.configSet(QStringLiteral("autovenda_bloq_stock"), QStringLiteral("1"))) {
        std::fprintf(stderr, "configuração falhou\n");
        return 1;
    }

    bool ok = execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 40) "
               "INSERT INTO artigos (id, codigo, designacao, uid) "
               "SELECT i, 'C' || i, 'Artigo ' || i, 'uid-' || i FROM n"))
        && inserir(db, 1, 20000) && guiaDoDia(db, 20000 / kPorDia) && execBench(db, QStringLiteral("COMMIT"));
    if (ok && comIndice)
        ok = execBench(db, QStringLiteral("CREATE INDEX idx_docs_gt_global ON docs (gt_global_ref)"))
            && execBench(db, QStringLiteral("CREATE INDEX idx_docs_origem ON docs (doc_origem_uid)"));
    if (!ok)
        return 1;

    QList<ItemComanda> venda;
    for (int i = 1; i <= 10; ++i) {
        ItemComanda it;
        it.artigo_id = i;
        it.codigo = QStringLiteral("C%1").arg(i);
        it.designacao = QStringLiteral("Artigo %1").arg(i);
        it.quantidade = 2;
        venda << it;
    }
    std::printf("%s\n", comIndice ? "com os indices propostos" : "esquema atual");
    medirTudo(db, venda, "20000 docs");

    ok = execBench(db, QStringLiteral("BEGIN")) && execBench(db, QStringLiteral("DELETE FROM guia_linhas"))
        && execBench(db, QStringLiteral("DELETE FROM guias")) && inserir(db, 20001, 200000)
        && guiaDoDia(db, 200000 / kPorDia) && execBench(db, QStringLiteral("COMMIT"));
    if (!ok)
        return 1;
    medirTudo(db, venda, "200000 docs");
    return 0;
}
