// The van-sales check that every sale runs when the stock rule is on: the
// global document in force, its loaded lines and the quantities sold under it,
// measured at 20,000, 200,000 and 500,000 documents (about 300 sales a day,
// each day under its own global document, three lines each, one sale in fifty
// credited). The work must not grow with the history: each figure is set
// against the same one at 20,000 documents, and against a floor measured at
// each size (the main warehouse's id, one indexed read).
#include "ApoioBench.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "guias/Guia.h"

#include <QCoreApplication>

#include <cstdio>

// Builds a van-sales history in a scratch shop and times the same sale check as that history
// grows. main writes the settings, 40 articles and a ten-line sale, then for each size adds only
// the missing documents, replaces the global document with the one of the last day and calls
// medirTudo. inserir and guiaDoDia must agree on the day number, docs / kPorDia, because the
// reference "GT A/<day>" is what ties sales, closings and the global document together. The query
// plans and growth ratios are printed after the last size.
static const int kPorDia = 300;

// Sales de..ate, day d = i / kPorDia under "GT A/<d>", with one credit note
// in fifty; closed days get their row in autovenda_fechos.
static bool inserir(DatabaseManager &db, int de, int ate)
{
    // Days from de / 300 up to the one before ate / 300 are closed, and ate's own day stays open.
    // For 1..20000 that closes 0 to 65 and leaves 66; the next batch, from 20001, starts again at
    // 66 and closes it. A recursive query returns its first row without testing the limit, so a
    // batch inside a single day would close that very day.
    const int diaDe = de / kPorDia, diaAte = ate / kPorDia;
    // The space after % in the SQL modulo matters: QString::arg would take %50 for a place marker.
    // Credit note i points at document i - 1 through its uid and carries no global reference of
    // its own.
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

// Opens the global document of one day, numbered with the day, from warehouse 1 to warehouse 9,
// and loads 500 of each of the 40 articles. The last day holds 201 documents of three lines at
// every size, about 15 units per article, so the load is far from used up.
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

// Medians in milliseconds for one size; chao is the floor that the others are compared with.
struct Medida {
    double verificar = 0, emVigor = 0, vendidas = 0, chao = 0;
};

static Medida medirTudo(DatabaseManager &db, const QList<ItemComanda> &venda, int docs)
{
    Medida m;
    QString r;
    // r keeps the answer of the last call; an empty text means the sale passes.
    m.verificar = temposBench(200, [&] { r = db.autovendaVerificarVenda(venda); }).mediana;
    AutovendaGtGlobal gt;
    // Fills gt, whose ref the next measurement needs.
    m.emVigor = temposBench(200, [&] { db.autovendaGtGlobal(gt); }).mediana;
    m.vendidas = temposBench(200, [&] { db.autovendaQuantidadesVendidas(gt.ref); }).mediana;
    m.chao = temposBench(1000, [&] { db.armazemPrincipalId(); }).mediana;
    std::printf("%7d docs: verificar venda %7.3f ms (%s) | GT em vigor %6.3f ms (%s) | vendidas %7.3f ms | "
                "chão %6.4f ms (verificar/chão %.0f)\n",
                docs, m.verificar, r.isEmpty() ? "passa" : "recusa", m.emVigor, qPrintable(gt.ref), m.vendidas,
                m.chao, m.verificar / m.chao);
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
    if (!db.configSet(QStringLiteral("armazens_rede_json"),
                      QStringLiteral(R"([{"id":1,"nome":"Loja","principal":1},)"
                                     R"({"id":9,"nome":"Carrinha","matricula":"AA-00-BB"}])"))
        || !db.configSet(QStringLiteral("autovenda_ativo"), QStringLiteral("1"))
        || !db.configSet(QStringLiteral("autovenda_matricula"), QStringLiteral("AA-00-BB"))
        || !db.configSet(QStringLiteral("autovenda_bloq_stock"), QStringLiteral("1"))) {
        std::fprintf(stderr, "configuração falhou\n");
        return 1;
    }
    if (!execBench(db, QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 40) "
            "INSERT INTO artigos (id, codigo, designacao, uid) SELECT i, 'C' || i, 'Artigo ' || i, 'uid-' || i FROM n")))
        return 1;

    // Ids 1 to 10 exist in artigos and their uids are among the loaded ones, so each line has a
    // loaded quantity behind it.
    QList<ItemComanda> venda;
    for (int i = 1; i <= 10; ++i) {
        ItemComanda it;
        it.artigo_id = i;
        it.codigo = QStringLiteral("C%1").arg(i);
        it.designacao = QStringLiteral("Artigo %1").arg(i);
        it.quantidade = 2;
        venda << it;
    }
    std::printf("mediana de 200 chamadas por figura\n");
    QList<Medida> medidas;
    int feitos = 0;
    for (int docs : {20000, 200000, 500000}) {
        // The day's global document is the last one; the earlier days are closed.
        const bool ok = execBench(db, QStringLiteral("BEGIN")) && execBench(db, QStringLiteral("DELETE FROM guia_linhas"))
            && execBench(db, QStringLiteral("DELETE FROM guias")) && inserir(db, feitos + 1, docs)
            && guiaDoDia(db, docs / kPorDia) && execBench(db, QStringLiteral("COMMIT"));
        if (!ok)
            return 1;
        // The next size starts at feitos + 1, so no document id is inserted twice.
        feitos = docs;
        medidas << medirTudo(db, venda, docs);
    }
    std::printf("planos a 500000 docs:\n");
    planoBench(db, QStringLiteral(
        "SELECT doc_type, doc_serie, numero FROM guias WHERE doc_global = 1 AND COALESCE(anulado,0) = 0 "
        "AND descarga_armazem_id = 9 AND (doc_type || ' ' || doc_serie || '/' || numero) NOT IN "
        "(SELECT gt_ref FROM autovenda_fechos) ORDER BY inicio_transporte DESC, id DESC LIMIT 1"));
    // 1666 is 500000 / 300, the day whose global document is still in force at this point.
    planoBench(db, QStringLiteral(
        "SELECT COALESCE(NULLIF(gl.artigo_uid,''), a.uid), gl.quantidade, gl.descricao FROM guia_linhas gl "
        "JOIN guias g ON g.id = gl.guia_id LEFT JOIN artigos a ON a.id = gl.artigo_id WHERE g.doc_type = 'GT' "
        "AND g.doc_serie = 'A' AND g.numero = 1666 AND g.doc_global = 1"));
    const Medida &a = medidas.first(), &b = medidas.last();
    std::printf("500000 / 20000 docs: verificar venda %.2f, GT em vigor %.2f, vendidas %.2f, chão %.2f "
                "(objetivo <= 1.1)\n",
                b.verificar / a.verificar, b.emVigor / a.emVigor, b.vendidas / a.vendidas, b.chao / a.chao);
    return 0;
}
