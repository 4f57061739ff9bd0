// Customer receipts of two allocations, into an empty shop and into one with
// 500,000 documents and 100,000 receipts: median and worst time of each
// receipt (numbering reads the series' last number). Then selecting a
// customer with 30 open invoices in the current-accounts dialog.
// Run with QT_QPA_PLATFORM=offscreen.
#include "ApoioBench.h"
#include "clientes/ReciboCliente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "ui/clientes/DialogosClientes.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

static const char *kNif = "500100200";

// n open credit invoices of the test customer, 1000.00 each.
static bool faturasCliente(DatabaseManager &db, int n, int numeroBase)
{
    // With n = 30 and base 0 this gives numbers 1 to 30, uids cli1 to cli30 and dates from 2 to 31
    // January 2024. Another call would need a base beyond the numbers already used to keep the
    // uids distinct.
    return execBench(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
        "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, contribuinte, tot_valor, pago, pendente, "
        "doc_serie, doc_type, anulado, uid) SELECT 3, 1, %2 + i, date('2024-01-01', '+' || i || ' days'), "
        "'10:00:00', '%3', 1000, 0, 1000, 'FTB', 'FT', 0, 'cli' || (%2 + i) FROM n")
        .arg(n).arg(numeroBase).arg(QLatin1String(kNif)));
}

static void medirRecibos(DatabaseManager &db, const char *rotulo)
{
    QList<qint64> ids;
    for (const FaturaPendente &f : db.faturasPendentes(QLatin1String(kNif)))
        ids << f.doc_id;
    // Each receipt is split over two different invoices, which one alone could not provide.
    if (ids.size() < 2) {
        std::printf("%s: sem faturas\n", rotulo);
        return;
    }
    std::vector<double> tempos;
    for (int i = 0; i < 200; ++i) {
        // Walks round the list so that payments spread evenly: with 30 invoices, i = 29 pays 0.50
        // on the last and 0.25 on the first. The list is built before the timer starts, so only
        // registarRecibo is measured.
        const QList<AlocacaoRecibo> al = {{ids.at(i % ids.size()), 0.5}, {ids.at((i + 1) % ids.size()), 0.25}};
        QElapsedTimer t;
        t.start();
        const ResultadoRecibo r = db.registarRecibo(QLatin1String(kNif), al, QStringLiteral("cash"), 0, 1);
        tempos.push_back(t.nsecsElapsed() / 1e6);
        if (!r.ok) {
            std::printf("%s: recusado: %s\n", rotulo, qPrintable(r.erro));
            return;
        }
    }
    // Sorting puts the median at index 100 of the 200 samples and the worst at the end.
    std::sort(tempos.begin(), tempos.end());
    std::printf("%-40s recibo de 2 alocacoes: mediana %6.3f ms, pior %6.3f ms (200 recibos)\n", rotulo,
                tempos[tempos.size() / 2], tempos.back());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    // Type 3 is used by the invoices of faturasCliente and type 11 by the receipts inserted in
    // bulk below.
    const QList<QPair<int, QString>> tipos = {{3, QStringLiteral("FT")}, {11, QStringLiteral("RG")}};
    if (!lojaBench(db, tipos))
        return 1;
    AppFiscal::carregar(&db);
    if (!execBench(db, QStringLiteral("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                                      "VALUES ('%1', 'Cliente Bench', 'Rua 1', '1000-001', 'Lisboa')")
                           .arg(QLatin1String(kNif)))
        || !faturasCliente(db, 30, 0))
        return 1;
    medirRecibos(db, "loja vazia");

    // Every fourth bulk receipt goes into this series, so 25,000 of the 100,000 are in the one
    // whose last number is looked up; the rest fall into R0 to R6. Those 25,000 all have even i,
    // which puts them at posto 1.
    const QString serie = db.serieAtual(db.postoAtual());
    // One transaction around both inserts. Every fifth document is an FT, but with nothing pending
    // and under other tax numbers, so the test customer still has just the 30 open invoices.
    bool ok = execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 500000) "
               "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, contribuinte, tot_valor, pago, pendente, "
               "doc_serie, doc_type, anulado, uid) SELECT CASE WHEN i % 5 = 0 THEN 3 ELSE 1 END, 1 + i % 3, i, "
               "date('2020-01-01', '+' || (i / 300) || ' days'), '12:00:00', "
               "CASE WHEN i % 5 = 0 THEN CAST(200000000 + i % 5000 AS TEXT) ELSE '999999990' END, 12.5, 12.5, 0, "
               "'H', CASE WHEN i % 5 = 0 THEN 'FT' ELSE 'FS' END, 0, 'h' || i FROM n"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 100000) "
               "INSERT INTO recibos (tipo_doc, doc_type, doc_serie, posto, numero, d_doc, h_doc, contribuinte, "
               "nome_cf, valor, recebido, num_form_pag, des_form_pag, atcud, anulado, uid) "
               "SELECT 11, 'RG', CASE WHEN i % 4 = 0 THEN '%1' ELSE 'R' || (i % 7) END, 1 + i % 2, 1000 + i, "
               "date('2020-01-01', '+' || (i / 100) || ' days'), '12:00:00', CAST(200000000 + i % 5000 AS TEXT), "
               "'C', 10, 10, 2, '', '', 0, 'r' || i FROM n").arg(serie))
        && execBench(db, QStringLiteral("COMMIT"));
    if (!ok)
        return 1;
    medirRecibos(db, "500000 docs, 100000 recibos");

    // The dialog: select the customer with 30 open invoices, then none, 20 times.
    std::vector<double> tempos;
    // Has to be queued before dialogoContasClientes, which does not return until the dialog
    // closes. Capturing by reference works because main is still inside that call when the timer
    // fires.
    QTimer::singleShot(0, &app, [&]() {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *lista = d ? d->findChild<QListWidget *>(QStringLiteral("lista")) : nullptr;
        // Without the list there is nothing to measure. The window is closed a little later so
        // that the blocked call can return, and main then ends with 1 because tempos is empty.
        if (!lista) {
            QTimer::singleShot(10, &app, [&]() { QApplication::activeModalWidget()->close(); });
            return;
        }
        int linha = -1;
        for (int i = 0; i < lista->count(); ++i) {
            if (lista->item(i)->text().startsWith(QStringLiteral("Cliente Bench")))
                linha = i;
        }
        for (int k = 0; k < 20; ++k) {
            // Clears the selection outside the timed stretch. Choosing the row that is already
            // current signals no change, so without this only the first of the 20 rounds would do
            // any work.
            lista->setCurrentRow(-1);
            QElapsedTimer t;
            t.start();
            lista->setCurrentRow(linha);
            // Runs the events the selection has queued, such as repaints, so that they count in
            // the time.
            QCoreApplication::processEvents();
            tempos.push_back(t.nsecsElapsed() / 1e6);
        }
        // Ends the modal loop, which lets the dialogoContasClientes call below return to main.
        d->accept();
    });
    dialogoContasClientes(nullptr, &db, 1, QStringLiteral("Bench"));
    if (tempos.empty())
        return 1;
    std::sort(tempos.begin(), tempos.end());
    std::printf("%-40s escolher cliente com %d faturas abertas: mediana %6.2f ms, pior %6.2f ms\n",
                "dialogo de contas correntes", int(db.faturasPendentes(QLatin1String(kNif)).size()),
                tempos[tempos.size() / 2], tempos.back());
    return 0;
}
