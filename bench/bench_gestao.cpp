// The management screen on an empty shop, on one with only today's 2,000
// documents and 20,000 articles (the floor), and on the same shop with
// 500,000 documents over five years and 100,000 receipts: showing the screen
// (dashboard and today's documents), the documents tab of the 2,000-document
// day, and the reports tab's first load (this month). The last figures are
// also printed as ratios to the floor: the history must not show in them.
// Goals: showing the screen <= 300 ms and flat in the number of documents;
// the documents tab of a 2,000-document day <= 100 ms.
#include "ApoioBench.h"
#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "ui/gestao/GestaoWidget.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

static void silencio(QtMsgType, const QMessageLogContext &, const QString &) {}

// Median of n runs, in ms, after one warm-up run.
static double mediana(int n, const std::function<void()> &f)
{
    f();
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer r;
        r.start();
        f();
        t.push_back(r.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

struct Medidas {
    double mostrar = 0;
    double documentos = 0;
    double relatorio = 0;
    int linhas = 0;
};

static Medidas medir(GestaoWidget &g, QApplication &app)
{
    Medidas m;
    // Each show reads the dashboard and the chosen day's documents.
    m.mostrar = mediana(9, [&] {
        g.hide();
        g.show();
        app.processEvents();
    });
    auto *data = g.findChild<QDateEdit *>(QStringLiteral("dataDocumentos"));
    data->setDate(Relogio::hoje());
    m.documentos = mediana(9, [&] { g.atualizarDocumentos(); });
    m.linhas = g.findChild<QTableWidget *>(QStringLiteral("tabelaDocumentos"))->rowCount();
    // The first load of the reports tab: this month's report, read afresh.
    m.relatorio = mediana(5, [&] {
        g.mostrarDocumentos();
        g.mostrarRelatorios();
    });
    return m;
}

// Documents with ids from primeiro to ultimo (a payment and two lines each;
// every 50th cancelled; every 7th with a customer name), on the day dia, or
// spread from inicio at porDia a day when dia is empty.
static bool documentos(DatabaseManager &db, int primeiro, int ultimo, const QString &dia, const QString &inicio,
                       double porDia)
{
    const QString data = dia.isEmpty()
        ? QStringLiteral("date('%1', '+' || CAST((i - %2) / %3 AS INTEGER) || ' days')")
              .arg(inicio)
              .arg(primeiro)
              .arg(porDia, 0, 'f', 6)
        : QStringLiteral("'%1'").arg(dia);
    return execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
               "INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, num_operador, num_form_pag, tot_liquido, "
               "tot_iva, tot_valor, suj_taxa1, suj_valor1, suj_iva1, anulado, doc_serie, doc_type, nome_cf, uid) "
               "SELECT i, 1, 1, i, %3, time('08:00:00', '+' || ((i * 7) % 50000) || ' seconds'), 1 + i % 4, "
               "1 + i % 3, 10.0, 2.3, 12.3, 23, 10.0, 2.3, CASE WHEN i % 50 = 0 THEN 1 ELSE 0 END, 'S', 'FS', "
               "CASE WHEN i % 7 = 0 THEN 'Cliente ' || (i % 997) ELSE '' END, 'd' || i FROM n")
                                 .arg(primeiro)
                                 .arg(ultimo)
                                 .arg(data))
        && execBench(db, QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                        "SELECT id, 1 + id % 3, 'M' || (1 + id % 3), tot_valor FROM docs "
                                        "WHERE id BETWEEN %1 AND %2")
                                 .arg(primeiro)
                                 .arg(ultimo))
        && execBench(db, QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, "
                                        "preco_unit, iva, valor, opr) SELECT id, k, 'A' || ((id + k) % 20000), "
                                        "'Artigo ' || ((id + k) % 20000), 1, 6.15, 23, 6.15, 1 FROM docs, "
                                        "(SELECT 1 AS k UNION ALL SELECT 2) WHERE id BETWEEN %1 AND %2")
                                 .arg(primeiro)
                                 .arg(ultimo));
}

static void imprimir(const char *rotulo, const Medidas &m, const Medidas *chao)
{
    std::printf("%-34s mostrar %7.2f ms | documentos do dia (%d) %7.2f ms | relatorios %7.2f ms", rotulo, m.mostrar,
                m.linhas, m.documentos, m.relatorio);
    if (chao)
        std::printf("  (%.2fx, %.2fx, %.2fx)", m.mostrar / chao->mostrar, m.documentos / chao->documentos,
                    m.relatorio / chao->relatorio);
    std::printf("\n");
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(silencio);
    const int nDocs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 500000;
    const int hojeDocs = 2000;
    QTemporaryDir dir;
    DatabaseManager db;
    if (!db.ligarSqlite(dir.path() + QStringLiteral("/loja.sqlite")))
        return 1;
    AppFiscal::carregar(&db);
    GestaoWidget g(&db);
    g.resize(1366, 700);
    const Medidas vazia = medir(g, app);

    // The floor: today's 2,000 documents and the catalogue, no history.
    const QDate hoje = Relogio::hoje();
    bool ok = execBench(db, QStringLiteral("BEGIN"))
        && documentos(db, 1, hojeDocs, hoje.toString(QStringLiteral("yyyy-MM-dd")), QString(), 0)
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
               "INSERT INTO artigos (codigo, designacao, preco1, iva, desactivo, uid) "
               "SELECT 'A' || i, 'Artigo ' || i, 2.5, 23, CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END, 'a' || i FROM n"))
        && execBench(db, QStringLiteral("COMMIT")) && execBench(db, QStringLiteral("ANALYZE"));
    if (!ok)
        return 1;
    const Medidas chao = medir(g, app);

    // Five years of history before today, and 100,000 receipts.
    const QString inicio = hoje.addDays(-5 * 365).toString(QStringLiteral("yyyy-MM-dd"));
    const int antigos = std::max(0, nDocs - hojeDocs);
    QElapsedTimer tg;
    tg.start();
    ok = execBench(db, QStringLiteral("BEGIN"))
        && documentos(db, hojeDocs + 1, hojeDocs + antigos, QString(), inicio, std::max(1.0, antigos / (5.0 * 365.0)))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
               "INSERT INTO recibos (tipo_doc, doc_type, doc_serie, posto, numero, d_doc, h_doc, contribuinte, nome_cf, "
               "valor, recebido, num_form_pag, des_form_pag, atcud, anulado, uid) SELECT 11, 'RG', 'R', 1, i, "
               "date('%1', '+' || (i * 1825 / 100000) || ' days'), '12:00:00', '500100200', 'C', 10, 10, 2, '', '', 0, "
               "'r' || i FROM n")
                                .arg(inicio))
        && execBench(db, QStringLiteral("COMMIT")) && execBench(db, QStringLiteral("ANALYZE"));
    if (!ok)
        return 1;
    std::fprintf(stderr, "gerados %d docs, 100000 recibos, 20000 artigos em %lld ms\n", nDocs, tg.elapsed());
    const Medidas cheia = medir(g, app);

    imprimir("loja vazia", vazia, nullptr);
    imprimir("2000 docs hoje (chao)", chao, nullptr);
    imprimir(qPrintable(QStringLiteral("%1 docs, 100000 recibos").arg(nDocs)), cheia, &chao);
    std::printf("objetivos: mostrar <= 300 ms (%s) e plano ao chao; documentos de 2000 <= 100 ms (%s)\n",
                cheia.mostrar <= 300 ? "ok" : "FALHA", cheia.documentos <= 100 ? "ok" : "FALHA");
    return 0;
}
