// Cash-drawer reads that run on every sale (the drawer state with its expected
// cash) and the reports, on a shop whose history grows from 20,000 to 200,000
// documents over two years. The figures for the drawer must not grow with it.
#include "caixa/DbCaixa.h"
#include "ApoioBench.h"
#include "caixa/EstadoCaixa.h"
#include "db/DatabaseManager.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <cstdio>

// Documents number [de, ate) of nTotal, spread over the two years up to today,
// oldest first; every 10th a receipt, every 20th a restored cash row and a
// cancelled order line.
static bool gerar(DatabaseManager &db, int de, int ate, int nTotal)
{
    // One transaction holds the whole batch, which spares SQLite a commit for every row, and the
    // statements are prepared once and bound again for each document.
    QSqlDatabase c = db.ligacao();
    c.transaction();
    QSqlQuery qd(c), qp(c), ql(c), qr(c), qc(c), qa(c);
    qd.prepare("INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, num_operador, num_form_pag, "
               "tot_liquido, tot_iva, tot_valor, suj_taxa1, suj_valor1, suj_iva1, anulado, doc_serie, doc_type) "
               "VALUES (?, 1, ?, ?, ?, ?, 1, ?, ?, ?, ?, 23, ?, ?, ?, 'S', 'FS')");
    qp.prepare("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES (?, ?, ?, ?)");
    ql.prepare("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, valor) VALUES (?, ?, ?, ?, 1, ?)");
    qr.prepare("INSERT INTO recibos (doc_serie, posto, numero, d_doc, h_doc, valor, num_form_pag) "
               "VALUES ('R', ?, ?, ?, ?, ?, 2)");
    qc.prepare("INSERT INTO caixa (lid, posto, d, cont, mp, h, tm, valor) VALUES (?, ?, ?, 1, 1, ?, 'A', ?)");
    qa.prepare("INSERT INTO pedido_anulacoes (mesa_nome, codigo, designacao, qtd, num_operador, criado_em) "
               "VALUES ('Mesa 1', 'A1', 'Artigo 1', 1, 1, ?)");
    const QDate hoje = QDate::currentDate();
    for (int i = de; i < ate; ++i) {
        // Today's share ends at 12:00 so the session below sees a few dozen.
        const int dias = 730 - int(qint64(i) * 731 / nTotal);
        // i = 0 lies 730 days back and i = nTotal - 1 lands on today. With 200,000 documents that
        // makes about 273 a day, today's being 199727 to 199999. The date depends on nTotal, so
        // both batches must pass the same one to form a single history.
        const QString d = hoje.addDays(-qMax(dias, 0)).toString("yyyy-MM-dd");
        // Times run from 08:00:00 to 11:59:59, never before the session's opening at 08:00, so
        // today's documents all fall after it.
        const QString h = QTime(8, 0).addSecs((i * 97) % (4 * 3600)).toString("HH:mm:ss");
        // Even i goes to posto 1 and odd i to posto 2. Receipts and cash rows come at multiples of
        // 10 and 20, so they all belong to posto 1, the one measured.
        const int posto = 1 + i % 2;
        const double tot = 5 + i % 40;
        // addBindValue fills the placeholders from left to right and starts over after each exec,
        // so the order of the calls must follow the column lists above.
        qd.addBindValue(i + 1);
        qd.addBindValue(posto);
        qd.addBindValue(i + 1);
        qd.addBindValue(d);
        qd.addBindValue(h);
        qd.addBindValue(i % 3 == 0 ? 2 : 1);
        // The total includes 23% tax: 5.00 splits into 4.07 net and 0.93 tax, the tax being the
        // remainder so that both add up to the total.
        qd.addBindValue(tot / 1.23);
        qd.addBindValue(tot - tot / 1.23);
        qd.addBindValue(tot);
        qd.addBindValue(tot / 1.23);
        qd.addBindValue(tot - tot / 1.23);
        qd.addBindValue(i % 50 == 0 ? 1 : 0);
        if (!qd.exec())
            return false;
        // Every fourth document is paid in two parts. With i = 4 the total is 9: 7 by MB and 2 in
        // cash. With i = 12 both parts are cash, so one method can have two rows. The total is at
        // least 5, which keeps the first part positive.
        const bool dividido = i % 4 == 0;
        qp.addBindValue(i + 1);
        qp.addBindValue(i % 3 == 0 ? 2 : 1);
        qp.addBindValue(i % 3 == 0 ? "Dinheiro" : "MB");
        qp.addBindValue(dividido ? tot - 2 : tot);
        qp.exec();
        if (dividido) {
            qp.addBindValue(i + 1);
            qp.addBindValue(2);
            qp.addBindValue("Dinheiro");
            qp.addBindValue(2.0);
            qp.exec();
        }
        for (int l = 0; l < 2; ++l) {
            ql.addBindValue(i + 1);
            ql.addBindValue(l + 1);
            ql.addBindValue(QStringLiteral("A%1").arg((i + l) % 500));
            ql.addBindValue(QStringLiteral("Artigo %1").arg((i + l) % 500));
            ql.addBindValue(tot / 2);
            ql.exec();
        }
        if (i % 10 == 0) {
            qr.addBindValue(posto);
            qr.addBindValue(i);
            qr.addBindValue(d);
            qr.addBindValue(h);
            qr.addBindValue(tot);
            qr.exec();
        }
        if (i % 20 == 0) {
            qc.addBindValue(i + 1);
            qc.addBindValue(posto);
            qc.addBindValue(d);
            qc.addBindValue(h);
            qc.addBindValue(tot);
            qc.exec();
            qa.addBindValue(d + QLatin1Char(' ') + h);
            qa.exec();
        }
    }
    return c.commit();
}

// Prints one row of timings for posto 1. It needs an open session there, since the session's id,
// opening time and opening balance feed the expected-cash measurements. The drawer reads are timed
// before caixaMovimento, which is a write.
static void figuras(DatabaseManager &db, int nDocs)
{
    const EstadoCaixa e = db.caixaEstado(1);
    const double tEstado = mediaMsBench(200, [&] { db.caixaEstado(1); });
    const double tSessao = mediaMsBench(200, [&] { db.caixaSessaoAtual(1); });
    const double tEsperado = mediaMsBench(
        200, [&] { db_caixaSaldoEsperado(db.ligacao(), e.sessao_id, 1, e.data_abertura, e.saldo_inicial); });
    // The same documents part without the day bound: what a query on the joined
    // date-time alone costs (a scan of every document).
    const double tSemLimite = mediaMsBench(5, [&] {
        // Payment rows decide when there are any: only those with method 2 count. Without them the
        // whole total counts if num_form_pag is 2. A document of 9 split into 7 by MB and 2 in
        // cash therefore adds 2.
        QSqlQuery q(db.ligacao());
        q.prepare("SELECT COALESCE(SUM(CASE WHEN EXISTS (SELECT 1 FROM doc_pagamentos p WHERE p.doc_id = d.id) "
                  "THEN (SELECT COALESCE(SUM(p.valor), 0) FROM doc_pagamentos p WHERE p.doc_id = d.id AND "
                  "p.metodo_cod = 2) ELSE (CASE WHEN d.num_form_pag = 2 THEN d.tot_valor ELSE 0 END) END), 0) "
                  "FROM docs d WHERE d.posto = ? AND d.anulado = 0 AND (d.d_doc || ' ' || d.h_doc) >= ?");
        q.addBindValue(1);
        q.addBindValue(e.data_abertura);
        q.exec();
        q.next();
    });
    QString erro;
    bool movOk = true;
    // The call has to stand before && movOk: the other way round, one failure would skip every
    // later movement and the mean would be taken over empty calls.
    const double tMov =
        mediaMsBench(20, [&] { movOk = db.caixaMovimento(1, "Sangria", 0.01, "bench", erro, 1) && movOk; });
    if (!movOk)
        std::fprintf(stderr, "movimento falhou: %s\n", qPrintable(erro));
    const QString hoje = QDate::currentDate().toString("yyyy-MM-dd");
    // Thirty days back plus today gives the 31 days of the printed label.
    const QString mes = QDate::currentDate().addDays(-30).toString("yyyy-MM-dd");
    const double tRel = mediaMsBench(5, [&] { db.relatorioVendasQml(hoje, hoje, 1); });
    const double tDiario = mediaMsBench(2, [&] { db.relatorioVendasDiarioQml(mes, hoje, 1); });
    const double tResumo = mediaMsBench(5, [&] { db.resumoFechoCaixa(e.sessao_id, 1); });
    std::printf("%7d docs | caixaEstado %.3f ms | caixaSessaoAtual %.3f ms | saldo esperado %.3f ms "
                "(sem limite de dia: %.2f ms) | caixaMovimento %.3f ms | relatorio do dia %.2f ms | "
                "diario 31 dias %.1f ms | resumo fecho %.2f ms | saldo %.2f\n",
                nDocs, tEstado, tSessao, tEsperado, tSemLimite, tMov, tRel, tDiario, tResumo,
                db.caixaEstado(1).saldo);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;

    const int nDocs = 200000;
    // The session opened this morning at 08:00.
    if (!execBench(db, QStringLiteral("INSERT INTO caixa_sessao (posto, estado, data_abertura, operador_abertura, "
                                 "saldo_inicial) VALUES (1, 'aberta', '%1 08:00:00', 1, 100)")
                      .arg(QDate::currentDate().toString("yyyy-MM-dd"))))
        return 1;

    // Grows the history at the old end: the newest days stay the same, so the
    // session sees the same documents at every size.
    QElapsedTimer t;
    // Started once and not reset, so the second message gives the time since here, including the
    // first batch and its measurements.
    t.start();
    if (!gerar(db, nDocs - 20000, nDocs, nDocs))
        return 1;
    std::fprintf(stderr, "gerados 20000 em %lld ms\n", t.elapsed());
    figuras(db, 20000);
    // Takes ids 1 to 180000, below the 180001 to 200000 already there, so the two batches do not
    // collide.
    if (!gerar(db, 0, nDocs - 20000, nDocs))
        return 1;
    std::fprintf(stderr, "gerados %d em %lld ms\n", nDocs, t.elapsed());
    figuras(db, nDocs);

    // With the suggested indexes on receipts, cancelled order lines and lid.
    execBench(db, "CREATE INDEX IF NOT EXISTS idx_recibos_data ON recibos (d_doc)");
    execBench(db, "CREATE INDEX IF NOT EXISTS idx_caixa_lid ON caixa (lid)");
    execBench(db, "CREATE INDEX IF NOT EXISTS idx_anulacoes_criado ON pedido_anulacoes (criado_em)");
    std::printf("com idx_recibos_data, idx_caixa_lid, idx_anulacoes_criado:\n");
    figuras(db, nDocs);

    const QString dia = QDate::currentDate().toString("yyyy-MM-dd");
    const QString filtro = db_filtroDocs(db.ligacao(), "d");
    const QStringList planos = {
        "SELECT COALESCE(SUM(d.tot_valor), 0) FROM docs d WHERE d.posto = ? AND d.anulado = 0 AND d.d_doc >= ? "
        "AND (d.d_doc || ' ' || d.h_doc) >= ?",
        "SELECT COALESCE(SUM(r.valor), 0) FROM recibos r WHERE r.posto = ? AND r.anulado = 0 AND r.num_form_pag = 2 "
        "AND r.d_doc >= ? AND (r.d_doc || ' ' || r.h_doc) >= ?",
        "SELECT p.metodo_label, COUNT(*) FROM doc_pagamentos p JOIN docs d ON d.id = p.doc_id WHERE " + filtro
            + " GROUP BY p.metodo_label",
        "SELECT l.codigo, SUM(l.valor) FROM doc_linhas l JOIN docs d ON d.id = l.doc_id WHERE " + filtro
            + " GROUP BY l.codigo",
    };
    for (const QString &sql : planos) {
        QSqlQuery q(db.ligacao());
        // EXPLAIN QUERY PLAN returns the steps SQLite would take without running the query itself.
        q.prepare("EXPLAIN QUERY PLAN " + sql);
        // The number of placeholders picks the values: three for the drawer queries (posto, day,
        // opening time), otherwise five for the report filter (posto, first day, last day, first
        // and last moment). A query with another count needs its own list here.
        const int n = sql.count('?');
        const QVariantList valores = n == 3 ? QVariantList{1, dia, dia + " 08:00:00"}
                                            : QVariantList{1, dia, dia, dia + " 00:00:00", dia + " 23:59:59"};
        for (const QVariant &v : valores)
            q.addBindValue(v);
        q.exec();
        QStringList passos;
        // Column 3 of SQLite's plan rows holds the readable description of the step.
        while (q.next())
            passos << q.value(3).toString();
        std::printf("plano: %s -> %s\n", qPrintable(sql.left(40)), qPrintable(passos.join(" ; ")));
    }
    return 0;
}
