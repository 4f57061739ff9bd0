// The configuration tab of the management screen on an empty shop (the floor)
// and on one with 500,000 documents, 1,000,000 stock movements and 500 rows
// awaiting upload: entering the tab, opening each page with its refresher,
// the synchronisation page's 15 table counts alone, and the general page's
// save. The second set is also printed as ratios to the floor: the history
// must not show in them. Goals: entering the tab and opening each page
// <= 150 ms, flat from 0 to 500,000 documents.
//
// Both shops hold the pages' own lists: 50 printers, 50 sections, 20 scales,
// 100 zones with 1,000 tables, 200 Tax Authority series rows and 500 sync log
// rows. Pages that read only when built are also timed built anew and shown
// (the peripherals page with a fixed list of installed printers, walking its
// four tabs), and the series and sync log dialogs from opening to closed
// (the series dialog also once every row has its controls).
// Each page and dialog also gives the longest the window's thread went
// without answering while it ran (median of the runs' longest stall, and the
// CPU time of that stall): the goal there is <= 50 ms.
//
// Arguments: documents, stock movements, and optionally one page or dialog
// name (as printed) to time that one alone.
//
// More pages: add a line to paginas() (card number, name, refresher) or to
// soltas() (name, opening).
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "sync/SyncDocumentoInfo.h"
#include "sync/SyncPendentesInfo.h"
#include "sync/SyncTabelaInfo.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/gestao/PaginaConfigComprasStock.h"
#include "ui/gestao/PaginaConfigInterface.h"
#include "ui/gestao/PaginaConfigPerifericos.h"
#include "ui/gestao/PaginaUtilitarios.h"
#include "ui/gestao/PaginaZonasMesas.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Median of n runs, in ms, after one warm-up run.
double mediana(int n, const std::function<void()> &f)
{
    f();
    return temposBench(n, f).mediana;
}

// A page or dialog: the median of n runs (after one warm-up run), and the
// median of each run's longest stall of this thread, in wall and CPU time.
struct Tempo {
    double total = 0, paragem = 0, paragemCpu = 0;
};
Tempo medirComParagens(int n, const std::function<void()> &f)
{
    f();
    std::vector<double> paragens, cpu;
    Tempo t;
    t.total = temposBench(n, [&] {
                  const VigiaBench vigia;
                  f();
                  paragens.push_back(vigia.maiorMs());
                  cpu.push_back(vigia.maiorCpuMs());
              }).mediana;
    t.paragem = medianaBench(paragens);
    t.paragemCpu = medianaBench(cpu);
    return t;
}

struct Pagina {
    int cartao; // 1 to 9
    const char *nome;
    std::function<void(GestaoWidget &)> atualizar;
};

// The peripherals page's four tabs shown in turn, its lists read again first when reler.
void percorrerAbas(PaginaConfigPerifericos *p, bool reler)
{
    if (reler)
        p->atualizar();
    for (int i = 0; i < p->abas()->count(); ++i) {
        p->abas()->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
}

// The machine's load average, printed with the figures.
void carga(const char *quando)
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (f.open(QIODevice::ReadOnly))
        std::printf("carga %s: %s", quando, f.readLine().constData());
}

QList<Pagina> paginas()
{
    return {
        {1, "geral", [](GestaoWidget &g) { g.atualizarConfigGeral(); }},
        {2, "loja", [](GestaoWidget &g) { g.atualizarConfigLoja(); }},
        {6, "rede", [](GestaoWidget &g) { g.atualizarRede(); }},
        {9, "sincronismo", [](GestaoWidget &g) { g.atualizarSincronismo(); }},
        {3, "perifericos", [](GestaoWidget &g) { percorrerAbas(g.findChild<PaginaConfigPerifericos *>(), true); }},
        {4, "zonas/mesas", [](GestaoWidget &g) {
             // Each list refilled while on show.
             auto *p = g.findChild<PaginaZonasMesas *>();
             p->separadores()->setCurrentIndex(0);
             p->atualizarZonas();
             QCoreApplication::processEvents();
             p->separadores()->setCurrentIndex(1);
             p->atualizarMesas();
         }},
        {5, "utilitarios", [](GestaoWidget &g) {
             g.findChild<PaginaUtilitarios *>()->definirOperador(1);
             g.findChild<PaginaUtilitarios *>()->atualizarEstadoCredenciaisAt();
         }},
        {7, "interface", [](GestaoWidget &g) { g.findChild<PaginaConfigInterface *>()->atualizarAutovenda(); }},
        {8, "compras/stock", [](GestaoWidget &) {}},
    };
}

// The tables of the synchronisation page's counts, in its order.
const char *const kTabelasContadas[] = {"artigos", "familias", "zonas", "mesas", "utilizadores", "ficha_versoes",
                                        "artigo_componentes", "docs", "consultas", "stock_movimentos", "caixa",
                                        "seccoes", "impressoras", "balancas", "pedido_anulacoes"};
// A page built anew in a window of its own, shown, then dropped.
template <typename T, typename... A> void construirSolta(const std::function<void(T *)> &depois, A &&...args)
{
    QWidget janela;
    janela.resize(1366, 650);
    auto *v = new QVBoxLayout(&janela);
    auto *p = new T(std::forward<A>(args)...);
    v->addWidget(p);
    janela.show();
    QCoreApplication::processEvents();
    if (depois)
        depois(p);
}

QList<ImpressoraInstalada> impressorasFixas()
{
    QList<ImpressoraInstalada> l;
    for (int i = 1; i <= 12; ++i)
        l << ImpressoraInstalada{QStringLiteral("Impressora do sistema %1").arg(i), i == 3};
    return l;
}

// Runs abrir, which opens a modal dialog; the dialog is rejected as soon as it shows.
void abrirEFechar(const std::function<void()> &abrir)
{
    QTimer fechar;
    QObject::connect(&fechar, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    fechar.start(0);
    abrir();
}

struct Solta {
    const char *nome;
    std::function<void(GestaoWidget &, DatabaseManager &)> abrir;
};

QList<Solta> soltas()
{
    return {
        {"perifericos construida", [](GestaoWidget &, DatabaseManager &db) {
             construirSolta<PaginaConfigPerifericos>([](PaginaConfigPerifericos *p) { percorrerAbas(p, false); }, &db,
                                                     FonteImpressoras(impressorasFixas));
         }},
        {"zonas/mesas construida", [](GestaoWidget &, DatabaseManager &db) {
             construirSolta<PaginaZonasMesas>({}, &db);
         }},
        {"utilitarios construida", [](GestaoWidget &, DatabaseManager &db) {
             construirSolta<PaginaUtilitarios>([](PaginaUtilitarios *p) { p->definirOperador(1); }, &db,
                                               AcoesUtilitarios());
         }},
        {"interface construida", [](GestaoWidget &, DatabaseManager &db) {
             construirSolta<PaginaConfigInterface>({}, &db);
         }},
        {"compras/stock construida", [](GestaoWidget &, DatabaseManager &db) {
             construirSolta<PaginaConfigComprasStock>({}, &db);
         }},
        {"dialogo series AT", [](GestaoWidget &g, DatabaseManager &) { abrirEFechar([&] { g.dialogoSeriesAt(); }); }},
        {"dialogo series AT completo", [](GestaoWidget &g, DatabaseManager &) {
             // Closed once every row has its controls (the later rows come after the dialog shows).
             QTimer fechar;
             QObject::connect(&fechar, &QTimer::timeout, [] {
                 auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                 auto *t = d ? d->findChild<QTableWidget *>(QStringLiteral("tabelaSeriesAt")) : nullptr;
                 if (t && t->cellWidget(t->rowCount() - 1, 8))
                     d->reject();
             });
             fechar.start(0);
             g.dialogoSeriesAt();
         }},
        {"registo sincronismo", [](GestaoWidget &g, DatabaseManager &) {
             abrirEFechar([&] { g.findChild<PaginaUtilitarios *>()->dialogoLogSincronismo(); });
         }},
    };
}

// The lists the pages show, in both shops.
bool listasDasPaginas(DatabaseManager &db)
{
    const auto n = [](int ate, const char *resto) {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                   .arg(ate)
            + QString::fromLatin1(resto);
    };
    return execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, n(50, "INSERT INTO impressoras (nome, tipo, destino, ordem, uid) SELECT 'Impressora ' || i, "
                               "CASE i % 3 WHEN 0 THEN 'ecra' ELSE 'fisica' END, '192.168.1.' || i || ':9100', i, "
                               "'imp' || i FROM n"))
        && execBench(db, n(50, "INSERT INTO seccoes (nome, impressora_id, ordem, uid) SELECT 'Seccao ' || i, "
                               "1 + i % 50, i, 'sec' || i FROM n"))
        && execBench(db, n(20, "INSERT INTO balancas (nome, tipo, destino, protocolo, ordem, uid) SELECT 'Balanca ' || "
                               "i, CASE i % 2 WHEN 0 THEN 'serie' ELSE 'rede' END, '192.168.2.' || i || ':4001', "
                               "'generico', i, 'bal' || i FROM n"))
        && execBench(db, n(100, "INSERT INTO zonas (nome, ordem, takeaway, cobra_sdr) SELECT 'Zona ' || i, i, "
                                "i % 10 = 0, i % 5 = 0 FROM n"))
        && execBench(db, n(1000, "INSERT INTO mesas (nome, lugares, zona_id, ordem) SELECT 'Mesa ' || i, 4, "
                                 "(SELECT MIN(id) FROM zonas) + i % 100, i FROM n"))
        // 25 series of the eight document types, half of them registered.
        && execBench(db, n(200, "INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, cod_validacao, ano, "
                                "ativa) SELECT 1 + i % 8, substr('FSFRFTNCGTGACMRG', 1 + 2 * (i % 8), 2), "
                                "'B' || (i / 8), 1, CASE i % 2 WHEN 0 THEN 'VALIDA' || printf('%04d', i) ELSE "
                                "'FA12FA1' END, 2000 + i / 8, 1 FROM n"))
        && execBench(db, n(500, "INSERT INTO sync_log (criado_em, operacao, ok, mensagem, registos) SELECT "
                                "datetime('2026-01-01', '+' || i || ' minutes'), 'envio', i % 7 <> 0, "
                                "'Lote ' || i, CASE WHEN i % 9 = 0 THEN NULL ELSE i END FROM n"))
        && execBench(db, QStringLiteral("COMMIT"));
}

struct Medidas {
    double entrar = 0;
    QList<Tempo> paginas;
    QList<Tempo> soltas;
    double contagens = 0;
    QList<double> porTabela; // each count of kTabelasContadas alone
    double pendentes = 0;
    double ultimos = 0;
    double guardar = 0;
};

// so: one page or dialog alone (the others and the counts are not timed).
Medidas medir(GestaoWidget &g, DatabaseManager &db, QApplication &app, const QString &so)
{
    Medidas m;
    const auto fora = [&so](const char *nome) { return !so.isEmpty() && so != QLatin1String(nome); };
    if (so.isEmpty())
        m.entrar = mediana(9, [&] {
            g.mostrarDocumentos();
            g.mostrarConfiguracoes();
            app.processEvents();
        });
    for (const Pagina &p : paginas())
        m.paginas << (fora(p.nome) ? Tempo() : medirComParagens(9, [&] {
            g.mostrarConfiguracoes();
            g.abrirPaginaConfiguracao(p.cartao - 1);
            p.atualizar(g);
            app.processEvents();
        }));
    for (const Solta &s : soltas())
        m.soltas << (fora(s.nome) ? Tempo() : medirComParagens(9, [&] {
            s.abrir(g, db);
            app.processEvents();
        }));
    if (!so.isEmpty())
        return m;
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

// One page or dialog: its time (and ratio to the floor), then its longest stall.
void imprimirTempo(const QString &nome, const Tempo &t, const Tempo *chao)
{
    if (t.total <= 0)
        return;
    std::printf("  %-26s %8.2f ms", qPrintable(nome), t.total);
    if (chao && chao->total > 0)
        std::printf("  (%.2fx)", t.total / chao->total);
    std::printf("   maior paragem %7.2f ms (cpu %.2f ms)\n", t.paragem, t.paragemCpu);
}

void imprimir(const char *rotulo, const Medidas &m, const Medidas *chao, bool so)
{
    const auto razao = [chao](double v, double c) { return chao && c > 0 ? v / c : 0.0; };
    std::printf("%s\n", rotulo);
    const QList<Pagina> ps = paginas();
    for (int i = 0; i < ps.size(); ++i)
        imprimirTempo(QStringLiteral("pagina ") + QLatin1String(ps.at(i).nome), m.paginas.at(i),
                      chao ? &chao->paginas.at(i) : nullptr);
    const QList<Solta> ss = soltas();
    for (int i = 0; i < ss.size(); ++i)
        imprimirTempo(QLatin1String(ss.at(i).nome), m.soltas.at(i), chao ? &chao->soltas.at(i) : nullptr);
    if (so)
        return;
    std::printf("  entrar no separador %8.2f ms", m.entrar);
    if (chao)
        std::printf("  (%.2fx)", razao(m.entrar, chao->entrar));
    std::printf("\n");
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
    silenciarBench();
    const int nDocs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 500000;
    const int nMov = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 1000000;
    const QString so = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTemporaryDir dir;
    DatabaseManager db;
    if (!db.ligarSqlite(dir.path() + QStringLiteral("/loja.sqlite")))
        return 1;
    AppFiscal::carregar(&db);
    if (!listasDasPaginas(db))
        return 1;
    GestaoWidget g(&db);
    g.resize(1366, 700);
    g.show();
    app.processEvents();
    carga("no inicio");
    const Medidas chao = medir(g, db, app, so);
    imprimir("loja vazia (chao)", chao, nullptr, !so.isEmpty());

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
    const Medidas cheia = medir(g, db, app, so);
    imprimir(qPrintable(QStringLiteral("%1 documentos, %2 movimentos").arg(nDocs).arg(nMov)), cheia, &chao,
             !so.isEmpty());
    carga("no fim");
    return 0;
}
