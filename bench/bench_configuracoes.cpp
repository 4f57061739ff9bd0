// The configuration tab of the management screen on an empty shop (the floor)
// and on one with 500,000 documents, 1,000,000 stock movements and 500 rows
// awaiting upload: entering the tab, opening each page with its refresher,
// the synchronisation page's 15 table counts alone, and the general page's
// save. The second set is also printed as ratios to the floor: the history
// must not show in them. Goals: entering the tab and opening each page
// <= 150 ms, flat from 0 to 500,000 documents.
//
// More pages: add a line to paginas() (card number, name, refresher).
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "sync/SyncDocumentoInfo.h"
#include "sync/SyncPendentesInfo.h"
#include "sync/SyncTabelaInfo.h"
#include "ui/gestao/GestaoWidget.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void silencio(QtMsgType, const QMessageLogContext &, const QString &) {}

// Median of n runs, in ms, after one warm-up run.
double mediana(int n, const std::function<void()> &f)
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

struct Pagina {
    int cartao; // 1 to 9
    const char *nome;
    std::function<void(GestaoWidget &)> atualizar;
};

QList<Pagina> paginas()
{
    return {
        {1, "geral", [](GestaoWidget &g) { g.atualizarConfigGeral(); }},
        {2, "loja", [](GestaoWidget &g) { g.atualizarConfigLoja(); }},
        {6, "rede", [](GestaoWidget &g) { g.atualizarRede(); }},
        {9, "sincronismo", [](GestaoWidget &g) { g.atualizarSincronismo(); }},
    };
}

// The tables of the synchronisation page's counts, in its order.
const char *const kTabelasContadas[] = {"artigos", "familias", "zonas", "mesas", "utilizadores", "ficha_versoes",
                                        "artigo_componentes", "docs", "consultas", "stock_movimentos", "caixa",
                                        "seccoes", "impressoras", "balancas", "pedido_anulacoes"};

struct Medidas {
    double entrar = 0;
    QList<double> paginas;
    double contagens = 0;
    QList<double> porTabela; // each count of kTabelasContadas alone
    double pendentes = 0;
    double ultimos = 0;
    double guardar = 0;
};

Medidas medir(GestaoWidget &g, DatabaseManager &db, QApplication &app)
{
    Medidas m;
    m.entrar = mediana(9, [&] {
        g.mostrarDocumentos();
        g.mostrarConfiguracoes();
        app.processEvents();
    });
    for (const Pagina &p : paginas())
        m.paginas << mediana(9, [&] {
            g.mostrarConfiguracoes();
            g.abrirPaginaConfiguracao(p.cartao - 1);
            p.atualizar(g);
            app.processEvents();
        });
    m.contagens = mediana(9, [&] { (void)db.syncResumoTabelas(); });
    for (const char *tabela : kTabelasContadas) {
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabela));
        m.porTabela << mediana(5, [&] {
            QSqlQuery q(db.ligacao());
            (void)(q.exec(sql) && q.next());
        });
    }
    m.pendentes = mediana(9, [&] { (void)db.syncContarPendentes(); });
    m.ultimos = mediana(9, [&] { (void)db.syncUltimosDocumentos(50); });
    std::printf("  (serie atual %.2f ms)\n", mediana(5, [&] { (void)db.serieLetraAtual(); }));
    // The save ends with an information box: closed as soon as it shows.
    QTimer fechar;
    QObject::connect(&fechar, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->accept();
    });
    fechar.start(0);
    m.guardar = mediana(9, [&] { g.guardarConfigGeral(); });
    fechar.stop();
    return m;
}

void imprimir(const char *rotulo, const Medidas &m, const Medidas *chao)
{
    const auto razao = [chao](double v, double c) { return chao && c > 0 ? v / c : 0.0; };
    std::printf("%s\n  entrar no separador %8.2f ms", rotulo, m.entrar);
    if (chao)
        std::printf("  (%.2fx)", razao(m.entrar, chao->entrar));
    std::printf("\n");
    const QList<Pagina> ps = paginas();
    for (int i = 0; i < ps.size(); ++i) {
        std::printf("  pagina %-12s %8.2f ms", ps.at(i).nome, m.paginas.at(i));
        if (chao)
            std::printf("  (%.2fx)", razao(m.paginas.at(i), chao->paginas.at(i)));
        std::printf("\n");
    }
    std::printf("  15 contagens        %8.2f ms", m.contagens);
    if (chao)
        std::printf("  (%.2fx)", razao(m.contagens, chao->contagens));
    std::printf("\n");
    for (int i = 0; i < m.porTabela.size(); ++i) {
        std::printf("    %-20s %8.3f ms", kTabelasContadas[i], m.porTabela.at(i));
        if (chao)
            std::printf("  (%.1fx)", razao(m.porTabela.at(i), chao->porTabela.at(i)));
        std::printf("\n");
    }
    std::printf("  por enviar (19)     %8.2f ms", m.pendentes);
    if (chao)
        std::printf("  (%.2fx)", razao(m.pendentes, chao->pendentes));
    std::printf("\n  50 ultimos docs     %8.2f ms", m.ultimos);
    if (chao)
        std::printf("  (%.2fx)", razao(m.ultimos, chao->ultimos));
    std::printf("\n  guardar geral       %8.2f ms (mediana)", m.guardar);
    if (chao)
        std::printf("  (%.2fx)", razao(m.guardar, chao->guardar));
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(silencio);
    const int nDocs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 500000;
    const int nMov = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 1000000;
    QTemporaryDir dir;
    DatabaseManager db;
    if (!db.ligarSqlite(dir.path() + QStringLiteral("/loja.sqlite")))
        return 1;
    AppFiscal::carregar(&db);
    GestaoWidget g(&db);
    g.resize(1366, 700);
    g.show();
    app.processEvents();
    const Medidas chao = medir(g, db, app);
    imprimir("loja vazia (chao)", chao, nullptr);

    // History: documents (all sent but the last 500) and stock movements.
    QElapsedTimer tg;
    tg.start();
    const bool ok =
        execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, tot_valor, "
                                        "doc_serie, doc_type, uid) SELECT i, 1, 1, i, date('2021-01-01', '+' || "
                                        "(i / 300) || ' days'), '10:00:00', 12.3, 'S', 'FS', 'd' || i FROM n")
                                 .arg(nDocs))
        && execBench(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO stock_movimentos (artigo_id, tipo, qtd) "
                                        "SELECT 1 + i % 20000, 'venda', -1 FROM n")
                                 .arg(nMov))
        && execBench(db, QStringLiteral("INSERT OR REPLACE INTO config (chave, valor) VALUES ('sync_cursor_docs', '%1')")
                                 .arg(std::max(0, nDocs - 500)))
        && execBench(db, QStringLiteral("INSERT OR REPLACE INTO config (chave, valor) VALUES ('sync_cursor_stockmov', "
                                        "'%1')")
                                 .arg(nMov))
        && execBench(db, QStringLiteral("COMMIT")) && execBench(db, QStringLiteral("ANALYZE"));
    if (!ok)
        return 1;
    std::printf("historico gerado em %.1f s\n", tg.elapsed() / 1000.0);
    planoBench(db, QStringLiteral("SELECT COUNT(*) FROM docs"));
    planoBench(db, QStringLiteral("SELECT COUNT(*) FROM stock_movimentos"));
    const Medidas cheia = medir(g, db, app);
    imprimir(qPrintable(QStringLiteral("%1 documentos, %2 movimentos").arg(nDocs).arg(nMov)), cheia, &chao);
    return 0;
}
