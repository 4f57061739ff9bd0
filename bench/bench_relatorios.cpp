// Sales reports over a year of a shop with 500,000 documents: the daily report
// of the whole year against the period report of the same year.
#include "ApoioBench.h"
#include "db/DatabaseManager.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTime>

#include <cstdio>

// n documents over the 365 days up to hoje, two stations, three rates, split
// payments, 2 lines from 500 articles, 4 operators, every 50th cancelled.
static bool gerar(DatabaseManager &db, int n, const QDate &hoje)
{
    QSqlDatabase c = db.ligacao();
    c.transaction();
    QSqlQuery qd(c), qp(c), ql(c);
    qd.prepare("INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, num_operador, num_form_pag, "
               "tot_liquido, tot_iva, tot_valor, suj_taxa1, suj_valor1, suj_iva1, anulado, doc_serie, doc_type) "
               "VALUES (?, 1, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, 'S', 'FS')");
    qp.prepare("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES (?, ?, ?, ?)");
    ql.prepare("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, valor) VALUES (?, ?, ?, ?, 1, ?)");
    const double taxas[] = {6, 13, 23};
    for (int i = 0; i < n; ++i) {
        const QString d = hoje.addDays(-(364 - int(qint64(i) * 365 / n))).toString("yyyy-MM-dd");
        const QString h = QTime(8, 0).addSecs((i * 97) % (14 * 3600)).toString("HH:mm:ss");
        const double tot = 5 + i % 40;
        const double taxa = taxas[i % 3];
        const double liq = tot / (1 + taxa / 100);
        for (const QVariant &v : QVariantList{i + 1, 1 + i % 2, i + 1, d, h, 1 + i % 4, liq, tot - liq, tot, taxa,
                                              liq, tot - liq, i % 50 == 0 ? 1 : 0})
            qd.addBindValue(v);
        if (!qd.exec())
            return false;
        const bool dividido = i % 4 == 0;
        for (const QVariant &v : QVariantList{i + 1, i % 3 == 0 ? 2 : 1, i % 3 == 0 ? "Dinheiro" : "MB",
                                              dividido ? tot - 2 : tot})
            qp.addBindValue(v);
        qp.exec();
        if (dividido) {
            for (const QVariant &v : QVariantList{i + 1, 2, "Dinheiro", 2.0})
                qp.addBindValue(v);
            qp.exec();
        }
        for (int l = 0; l < 2; ++l) {
            for (const QVariant &v : QVariantList{i + 1, l + 1, QStringLiteral("A%1").arg((i + l) % 500),
                                                  QStringLiteral("Artigo %1").arg((i + l) % 500), tot / 2})
                ql.addBindValue(v);
            ql.exec();
        }
    }
    return c.commit();
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    const int nDocs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 500000;
    const QDate hoje = QDate::currentDate();
    QElapsedTimer t;
    t.start();
    if (!gerar(db, nDocs, hoje))
        return 1;
    std::fprintf(stderr, "gerados %d em %lld ms\n", nDocs, t.elapsed());
    execBench(db, "ANALYZE");

    const QString de = hoje.addDays(-364).toString("yyyy-MM-dd");
    const QString ate = hoje.toString("yyyy-MM-dd");
    int dias = 0;
    const double tPeriodo = mediaMsBench(3, [&] { db.relatorioVendasQml(de, ate, 1); });
    const double tDiario = mediaMsBench(3, [&] { dias = db.relatorioVendasDiarioQml(de, ate, 1).size(); });
    const double tDia = mediaMsBench(20, [&] { db.relatorioVendasQml(ate, ate, 1); });
    // The same list made the plain way: the period report of every day.
    const double tDiaADia = mediaMsBench(1, [&] {
        for (QDate d = hoje.addDays(-364); d <= hoje; d = d.addDays(1))
            db.relatorioVendasQml(d.toString("yyyy-MM-dd"), d.toString("yyyy-MM-dd"), 1);
    });
    std::printf("%d docs | relatorio do ano %.1f ms | diario do ano (%d dias) %.1f ms (%.2fx) | "
                "relatorio de um dia %.2f ms | dia a dia %.1f ms\n",
                nDocs, tPeriodo, dias, tDiario, tDiario / tPeriodo, tDia, tDiaADia);
    return 0;
}
