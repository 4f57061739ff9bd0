// Customer list with balances (the picker at the till), a search, and one
// customer's balance, on a shop with 5,000 customers, measured at 20,000 and
// at 200,000 documents to show whether the time follows the history.
// "--indice" adds the proposed partial index on docs before measuring,
// "--indice-completo" a plain covering index instead.
#include "ApoioBench.h"
#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

// Documents ate..ate+n: most are simplified invoices to the generic number;
// one in five is an invoice to a customer (a quarter of those still open),
// some invoice-receipts and credit notes.
static bool inserirDocs(DatabaseManager &db, int de, int ate, int nClientes)
{
    return execBench(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i+1 FROM n WHERE i < %2) "
        "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, contribuinte, tot_valor, pago, pendente, "
        "doc_serie, doc_type, anulado, uid) "
        "SELECT CASE WHEN i % 5 = 0 THEN 3 WHEN i % 17 = 0 THEN 4 WHEN i % 7 = 0 THEN 2 ELSE 1 END, 1, i, "
        "date('2020-01-01', '+' || (i / 300) || ' days'), '12:00:00', "
        "CASE WHEN i % 5 = 0 OR i % 7 = 0 THEN CAST(200000000 + (i * 7919) % %3 AS TEXT) ELSE '999999990' END, "
        "12.5, CASE WHEN i % 20 = 0 THEN 0 ELSE 12.5 END, "
        "CASE WHEN i % 5 = 0 AND i % 20 = 0 THEN 12.5 ELSE 0 END, "
        "'A', CASE WHEN i % 5 = 0 THEN 'FT' WHEN i % 17 = 0 THEN 'NC' WHEN i % 7 = 0 THEN 'FR' ELSE 'FS' END, "
        "CASE WHEN i % 997 = 0 THEN 1 ELSE 0 END, 'u' || i FROM n").arg(de).arg(ate).arg(nClientes));
}

static void medirTudo(DatabaseManager &db, const char *rotulo)
{
    int n = 0;
    double saldoTotal = 0;
    const double lista = mediaMsBench(3, [&] {
        const QList<Cliente> l = db.clientesListar(QString());
        n = l.size();
        saldoTotal = 0;
        for (const Cliente &c : l)
            saldoTotal += c.saldo;
    });
    int nf = 0;
    const double filtro = mediaMsBench(3, [&] { nf = db.clientesListar(QStringLiteral("2000")).size(); });
    const double saldo = mediaMsBench(200, [&] { db.clienteSaldoQml(QStringLiteral("200000035")); });
    std::printf("%-28s lista %7.2f ms (%d, saldo %.2f) | filtro \"2000\" %7.2f ms (%d) | saldo %6.3f ms\n",
                rotulo, lista, n, saldoTotal, filtro, nf, saldo);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    const bool comIndice = argc > 1 && std::strcmp(argv[1], "--indice") == 0;
    const bool indiceCompleto = argc > 1 && std::strcmp(argv[1], "--indice-completo") == 0;
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;

    const int nClientes = 5000;
    bool ok = execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, limite_credito, ativo) "
               "SELECT CAST(200000000 + i AS TEXT), 'Cliente ' || ((i * 31) % %2), 'Rua ' || i, '1000-001', "
               "'Lisboa', 500, CASE WHEN i % 50 = 0 THEN 0 ELSE 1 END FROM n").arg(nClientes - 1).arg(nClientes))
        && inserirDocs(db, 1, 20000, nClientes) && execBench(db, QStringLiteral("COMMIT"));
    if (ok && comIndice)
        ok = execBench(db, QStringLiteral("CREATE INDEX idx_docs_cliente_aberto ON docs (contribuinte, pendente) "
                                     "WHERE doc_type = 'FT' AND anulado = 0 AND pendente <> 0"));
    if (ok && indiceCompleto)
        ok = execBench(db, QStringLiteral(
                          "CREATE INDEX idx_docs_cliente ON docs (contribuinte, doc_type, anulado, pendente)"));
    if (!ok)
        return 1;
    std::printf("%s\n", comIndice ? "com o indice parcial proposto"
                                   : indiceCompleto ? "com indice completo (contribuinte, doc_type, anulado, pendente)"
                                                    : "esquema atual");
    medirTudo(db, "5000 clientes, 20000 docs");

    ok = execBench(db, QStringLiteral("BEGIN")) && inserirDocs(db, 20001, 200000, nClientes)
        && execBench(db, QStringLiteral("COMMIT"));
    if (!ok)
        return 1;
    medirTudo(db, "5000 clientes, 200000 docs");
    return 0;
}
