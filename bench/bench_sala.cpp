// Sales-floor reads a cashier waits for: the tables list, the active
// articles, and opening a table (load or open its account), on a shop with
// 20,000 articles, 300 tables, 2,000 open accounts and 500,000 documents.
#include "comanda/ItemComandaJson.h"
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "sala/Artigo.h"
#include "sala/Mesa.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

// Fills the shop of a LojaBench with generated rows in one transaction, then times the
// DatabaseManager calls behind the tables list, the article list, opening a table and saving its
// account. The timings share that one database and run in a fixed order: the tables that hold
// accounts are opened before those without, because opening one of the latter adds an account.
// Results are gathered in n, which decides the exit code, and the averages are printed after the
// last measurement.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;

    // The last 50 tables are kept without accounts: the seeding spreads accounts over tables 1 to
    // nMesas - 50 = 250, and both table-opening timings below rely on that split.
    const int nArtigos = 20000, nFamilias = 40, nZonas = 10, nMesas = 300, nContas = 2000, nUtil = 30;
    const int nDocs = 500000;

    const QList<ItemComanda> linhas = linhasContaBench(12);
    // The text is pasted into an SQL literal further down, so its single quotes are doubled; one
    // left alone would end the literal early.
    const QString itens = itensContaParaTexto(linhas).replace(QLatin1Char('\''), QStringLiteral("''"));

    QElapsedTimer prep;
    prep.start();
    // The && chain stops at the first statement that fails, so COMMIT runs only when the whole
    // seeding worked. Zones and tables are emptied first because the inserts give them explicit
    // ids from 1. Accounts go to table (i % 250) + 1, except that every twentieth gets mesa_id -1:
    // i = 251 lands on table 2, i = 260 on -1. That makes 1,900 accounts on tables and 100 on -1.
    // The account text is the last arg(), so a percent marker inside it cannot be replaced by a
    // later one.
    bool ok = execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral("DELETE FROM mesas")) && execBench(db, QStringLiteral("DELETE FROM zonas"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO familias (id, nome, cor_hex, ativo) SELECT i, 'Familia ' || i, '#336699', 1 FROM n")
                        .arg(nFamilias))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO artigos (codigo, designacao, preco1, iva, familia, img, desactivo, iva_codigo, uid) "
               "SELECT 'C' || i, 'Artigo ' || (i * 7919 % %1), (i % 50) + 0.5, 23, (i % %2) + 1, "
               "CASE WHEN i % 5 = 0 THEN 'a' || i || '.png' END, CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END, "
               "'normal', 'uid-' || i FROM n").arg(nArtigos).arg(nFamilias))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO zonas (id, nome, ordem) SELECT i, 'Zona ' || i, i FROM n").arg(nZonas))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO mesas (id, nome, zona_id, ordem) SELECT i, 'Mesa ' || i, "
               "CASE WHEN i % 31 = 0 THEN NULL ELSE (i % %2) + 1 END, i % 7 FROM n").arg(nMesas).arg(nZonas))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO utilizadores (nome, pin_code) SELECT 'Op ' || i, '0000' FROM n").arg(nUtil))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO contas_abertas (mesa_id, label, operador_id, itens, total, atualizado_em, aberta_em) "
               "SELECT CASE WHEN i % 20 = 0 THEN -1 ELSE (i % (%2 - 50)) + 1 END, NULL, (i % %3) + 1, '%4', "
               "42.5, datetime('now','localtime','-' || i || ' seconds'), datetime('now','localtime','-1 hour') FROM n")
                        .arg(nContas).arg(nMesas).arg(nUtil).arg(itens))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, tot_valor, doc_serie, doc_type, num_operador) "
               "SELECT 1, 1, i, date('2020-01-01', '+' || (i / 300) || ' days'), '12:00:00', 10, 'A', 'FS', "
               "(i % %2) + 1 FROM n").arg(nDocs).arg(nMesas))
        && execBench(db, QStringLiteral("COMMIT"));
    if (!ok)
        return 1;
    std::printf("preparacao: %.0f ms (%d artigos, %d mesas, %d contas abertas, %d documentos)\n",
                prep.nsecsElapsed() / 1e6, nArtigos, nMesas, nContas, nDocs);

    // Each timed call adds its result size or value here, so the results are used and the exit
    // code can tell a run that returned something from one that returned nothing.
    int n = 0;
    const double tMesas = mediaMsBench(20, [&] { n += db.mesas().size(); });
    const double tMesasOp = mediaMsBench(20, [&] { n += db.mesasOperadorQml(3).size(); });
    const double tArtigos = mediaMsBench(10, [&] { n += db.artigos(true).size(); });
    const double tArtigosQml = mediaMsBench(10, [&] { n += db.artigosQml(true).size(); });
    int mesa = 0;
    const double tAbrir = mediaMsBench(200, [&] {
        // Steps through tables 1 to 250 and wraps (250 % 250 + 1 = 1), so each call opens a table
        // that was seeded with at least four accounts.
        mesa = mesa % (nMesas - 50) + 1;
        n += db.contaAbrirOuCarregarQml(mesa, 1).value(QStringLiteral("itens")).toList().size();
    });
    // The step stays within tables 251 to 299: 251 % 49 + 251 = 257, then 257 % 49 + 251 = 263. As
    // it moves by 6 modulo 49, it reaches all 49 tables before it repeats one.
    const double tAbrirNova = mediaMsBench(100, [&] {
        // Tables 251.. hold no account: the first call opens one.
        mesa = mesa % 49 + (nMesas - 49);
        n += db.contaAbrirOuCarregarQml(mesa, 1).value(QStringLiteral("conta_id")).toInt();
    });
    const double tGravar = mediaMsBench(200, [&] { n += db.atualizarConta(5, linhas, 42.5); });
    const double tAssin = mediaMsBench(200, [&] { n += db.assinaturaMesasAbertas().size(); });
    const double tFeed = mediaMsBench(5, [&] { n += db.mesasAbertasJson().size(); });
    const double tSusp = mediaMsBench(20, [&] { n += db.vendasSuspensasContagem(); });

    // The count comes from a fresh call made after the timings, so it adds nothing to the average
    // printed beside it.
    std::printf("mesas(): %.2f ms (%d mesas)\n", tMesas, int(db.mesas().size()));
    std::printf("mesasOperadorQml(): %.2f ms\n", tMesasOp);
    std::printf("artigos(true): %.2f ms (%d artigos)\n", tArtigos, int(db.artigos(true).size()));
    std::printf("artigosQml(true): %.2f ms\n", tArtigosQml);
    std::printf("abrir mesa com conta (contaAbrirOuCarregarQml): %.3f ms\n", tAbrir);
    std::printf("abrir mesa sem conta (contaAbrirOuCarregarQml): %.3f ms\n", tAbrirNova);
    std::printf("atualizarConta (12 linhas): %.3f ms\n", tGravar);
    std::printf("assinaturaMesasAbertas: %.3f ms\n", tAssin);
    std::printf("mesasAbertasJson (%d contas): %.2f ms\n", nContas, tFeed);
    std::printf("vendasSuspensasContagem: %.2f ms\n", tSusp);
    return n > 0 ? 0 : 1;
}
