// The series check that runs after every login, on an empty shop and on one
// holding 500,000 documents spread over three series revisions. Prints the
// median and worst time of the series state read (all the check reads when
// nothing has to be shown).
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "db/DbUid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times estadoSerieQml() with the same routine before and after filling the docs table, so the two
// printed lines differ by the documents alone. AppFiscal is loaded once, ahead of both
// measurements, and the generated rows are committed and checkpointed before the second one.
const int kDocs = 500000;

// Returns false at the first insert that fails, without committing. Ids are given explicitly from
// 1, so the table must not hold those ids yet.
bool gerarDocs(DatabaseManager &db)
{
    QSqlDatabase c = db.ligacao();
    const int posto = db.postoAtual();
    const QString series[] = {db.nomeSerie(0, posto), db.nomeSerie(1, posto), db.nomeSerie(2, posto)};
    c.transaction();
    QSqlQuery q(c);
    // Prepared once and run for every row; only the five values that change are bound, and the
    // rest are literals in the text.
    q.prepare("INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, d_venc, d_sys, num_operador, nome_cf, "
              "contribuinte, num_form_pag, des_form_pag, tot_material, tot_liquido, tot_iva, tot_valor, recebido, pago, "
              "key_chrs, doc_serie, doc_type, atcud, uid) "
              "VALUES (?, 2, 1, ?, '2026-01-01', '12:00:00', '2026-01-01', '2026-01-01', 1, 'Consumidor Final', "
              "'999999990', 2, 'M:|CASH', 8.13, 8.13, 1.87, 10, 10, 10, 'abcd', ?, 'FR', ?, ?)");
    for (int i = 1; i <= kDocs; ++i) {
        q.bindValue(0, i);
        q.bindValue(1, i);
        // Document 1 goes to series[1], 2 to series[2], 3 to series[0], so the three series are
        // interleaved and differ by at most one document.
        q.bindValue(2, series[i % 3]);
        q.bindValue(3, QStringLiteral("BENCHCOD-%1").arg(i));
        q.bindValue(4, db_novoUid());
        if (!q.exec())
            return false;
    }
    return c.commit();
}

void medir(DatabaseManager &db, const char *nome)
{
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        const QVariantMap estado = db.estadoSerieQml();
        // The clock is read before the result is checked, so the check is not part of the sample.
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (!estado.contains(QStringLiteral("bloqueado")))
            std::printf("falhou\n");
    }
    std::sort(ms.begin(), ms.end());
    // With 200 sorted samples the median is the element at index 100, the upper of the two middle
    // ones.
    std::printf("%s: mediana %.3f ms, pior %.3f ms\n", nome, ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    AppFiscal::carregar(&db);
    medir(db, "loja vazia");
    QElapsedTimer t;
    t.start();
    if (!gerarDocs(db))
        return 1;
    std::printf("%d documentos gerados em %.1f s\n", kDocs, t.elapsed() / 1000.0);
    // Moves the pages left in the write-ahead log by the big insert into the database file and
    // empties the log, so the second measurement does not read through it.
    QSqlQuery(db.ligacao()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    medir(db, "500 000 documentos");
    return 0;
}
