// The master-data screen on a shop of 20,000 articles in 400 families with
// 20,000 barcodes, measured with and without 500,000 documents of history:
// the screen shown (every list loaded), the articles page opened, one
// keystroke in the article search (the screen's figures: the window's longest
// stall, and the time until the article list is read and written whole),
// an article saved with 10 barcodes and 3 option groups (one commit), a
// login while the screen is hidden (with no articles and with 20,000), a
// family, comment and option group saved with every list refreshed, and the
// barcode dialog's OK check.
// Each figure is also given as a ratio to a floor measured in the same run
// (reading one article by id, 100 times).
#include "ApoioBench.h"

#include "catalogo/ArtigoBarcodeEdicao.h"
#include "catalogo/ArtigoGestao.h"
#include "catalogo/GravacaoArtigo.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "ui/tabelas/EditorArtigo.h"
#include "ui/tabelas/TabelasWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Seeds one database with set-based SQL, then drives the real screen and the save calls through
// two passes, the second on top of everything the first left behind. Each screen action goes
// through esperar(), which runs the event loop until the article list is ready, and
// esperarVarias() reduces repeated runs to medians. The later steps rely on ids the seeding fixes:
// family 7, groups 1 to 3 and articles up to 15000. Goals are printed beside the figures and not
// enforced: the exit code is 1 when the seeding fails, and 0 even if a goal is missed.
static double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

namespace {

// One action on the screen: the window's longest stall meanwhile and the time
// until the article list is read and its table written whole.
struct Espera {
    // Both in milliseconds; parado is the longest single stall inside the span that total covers.
    double parado = 0, total = 0;
};

Espera esperar(TabelasWidget &tw, const std::function<void()> &acao)
{
    // Created before the action so that work done synchronously inside acao() counts as a stall
    // too, not just what the event loop runs later.
    VigiaBench vigia;
    QElapsedTimer t;
    t.start();
    acao();
    // The body runs before the test, so an action that merely posts work gets one pass of events
    // before the list is asked whether it is ready. WaitForMoreEvents sleeps until something
    // arrives instead of spinning, which would add CPU load to the measurement. There is no time
    // limit: the action must leave a list that does become ready.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    while (!tw.listaArtigosPronta());
    // One more pass for events still queued when the list became ready; both figures are read
    // after it, so its cost is included.
    QCoreApplication::processEvents();
    return {vigia.maiorMs(), ms(t)};
}

// Medians of n runs.
Espera esperarVarias(TabelasWidget &tw, int n, const std::function<void()> &acao)
{
    // The two medians are taken independently, so the pair may belong to no single run: (10, 200),
    // (30, 100) and (20, 300) give (20, 200).
    std::vector<double> parado, total;
    for (int i = 0; i < n; ++i) {
        const Espera e = esperar(tw, acao);
        parado.push_back(e.parado);
        total.push_back(e.total);
    }
    return {medianaBench(parado), medianaBench(total)};
}

} // namespace

// Fills the shop in one transaction; the && chain stops at the first statement that fails, and
// main then gives up. Order matters: barcodes are selected from the articles and options from the
// groups, so those rows must exist first. Article i goes to family 1 + i % 400, which gives 50
// articles per family: article 400 lands in family 1, article 401 in family 2. Article 7 gets
// barcode 5600000000007.
static bool catalogo(DatabaseManager &db)
{
    return execBench(db, QStringLiteral("BEGIN")) && execBench(db, QStringLiteral("DELETE FROM artigos"))
        && execBench(db, QStringLiteral("DELETE FROM familias"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 400) "
               "INSERT INTO familias (id, nome, cor_hex, ativo) SELECT i, 'Família ' || i, '#336699', 1 FROM n"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 20000) "
               "INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid) "
               "SELECT i, 'C' || i, 'Artigo de mercearia número ' || i, 1.5 + (i % 50) / 10.0, 1 + i % 400, "
               "'uid-' || i FROM n"))
        && execBench(db, QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, uid) "
                                        "SELECT uid, printf('560%010d', id), 1, 'b-' || id FROM artigos"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 3) "
               "INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max, uid) "
               "SELECT i, 'Grupo ' || i, 0, 2, 'g-' || i FROM n"))
        && execBench(db, QStringLiteral("INSERT INTO opcoes_grupo_itens (grupo_id, nome, ordem) "
                                        "SELECT id, 'Opção', 0 FROM grupos_opcoes"))
        && execBench(db, QStringLiteral("COMMIT"));
}

// Adds document headers without lines. The integer division i / 300 puts 300 documents on each
// full day, so number 500000 falls 1666 days after the first date, in July 2024. ANALYZE comes
// after the commit so that the planner's statistics count the new rows.
static bool historico(DatabaseManager &db)
{
    return execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 500000) "
               "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, tot_valor, "
               "contribuinte) SELECT 1, 1, i, date('2020-01-01', '+' || (i / 300) || ' days'), '12:00:00', "
               "'H', 'FS', 5.0, '999999990' FROM n"))
        && execBench(db, QStringLiteral("COMMIT")) && execBench(db, QStringLiteral("ANALYZE"));
}

int main(int argc, char *argv[])
{
    // Must come before the QApplication is constructed, which is when Qt picks its platform
    // plugin; with it no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    AppFiscal::carregar(&db);
    // A login re-translates the hidden screen: it must not read the catalogue.
    const auto loginEscondido = [&db] {
        // Never shown, and built outside the timed function, so the cost of constructing the
        // screen is not part of the figure.
        TabelasWidget oculto(&db);
        return temposBench(20, [&] {
            oculto.definirOperador(1);
            oculto.retraduzir();
        });
    };
    // Leaves no articles for the first login figure; the same lambda runs again once catalogo()
    // has filled the table, so the two differ by the catalogue alone.
    if (!execBench(db, QStringLiteral("DELETE FROM artigos")))
        return 1;
    const TemposBench loginVazio = loginEscondido();
    if (!catalogo(db) || !execBench(db, QStringLiteral("ANALYZE")))
        return 1;
    const TemposBench loginCheio = loginEscondido();
    std::printf("%-46s %8.2f ms  (meta ≤ 10 ms)\n", "login, ecrã escondido, 0 artigos (mediana)", loginVazio.mediana);
    std::printf("%-46s %8.2f ms  (%.1f× o de 0 artigos; meta ≤ 10 ms)\n", "login, ecrã escondido, 20.000 artigos",
                loginCheio.mediana, loginCheio.mediana / std::max(loginVazio.mediana, 1e-3));

    QElapsedTimer t;
    // Kept outside the phase loop so that names and barcodes carry on counting; restarting it
    // would offer the second pass codes the first already saved.
    int gravados = 0;
    for (int fase = 0; fase < 2; ++fase) {
        if (fase == 1 && !historico(db))
            return 1;
        std::printf("%s\n", fase == 0 ? "-- sem histórico" : "-- com 500.000 documentos");
        // Reads ids 150, 300, up to 15000, spread over the catalogue and all present in it. One
        // run is the whole hundred reads, so a ratio of 3 means the time of 300 single reads.
        const double piso = mediaMsBench(5, [&] {
            for (int i = 1; i <= 100; ++i) {
                ArtigoGestao a;
                db.gestaoArtigo(i * 150, a);
            }
        });
        std::printf("piso (100 leituras de um artigo por id): %.3f ms\n", piso);
        const auto figura = [piso](const char *nome, double v, double meta) {
            std::printf("%-46s %8.1f ms  (%.0f× o piso; meta ≤ %.0f ms)\n", nome, v, v / piso, meta);
        };
        const auto espera = [piso](const char *nome, const Espera &e) {
            std::printf("%-46s %8.1f ms parado (meta ≤ 50 ms), %.1f ms até à lista inteira (%.0f× o piso)\n", nome,
                        e.parado, e.total, e.total / piso);
        };

        // A new screen for each phase, so the first show below starts with nothing loaded, with
        // history as without.
        TabelasWidget tw(&db);
        tw.definirOperador(1);
        tw.resize(1366, 700);
        espera("ecrã mostrado (todas as listas)", esperar(tw, [&] { tw.show(); }));
        // Hidden outside the measurement, so that the next show() is a real change of visibility.
        tw.hide();
        espera("ecrã mostrado outra vez", esperar(tw, [&] { tw.show(); }));
        espera("página de artigos aberta (20.000 linhas)",
               esperar(tw, [&] { tw.mostrarPagina(TabelasWidget::PaginaArtigos); }));

        // Found by object name, so the screen's search field must keep this one: the pointer is
        // used directly below.
        auto *pesquisa = tw.findChild<QLineEdit *>(QStringLiteral("pesquisaArtigos"));
        espera("uma tecla na pesquisa de artigos (mediana)", esperarVarias(tw, 20, [&] {
                   // The last digit changes on every run ("número 10", "número 11", ...), because
                   // QLineEdit emits no textChanged when the text stays the same.
                   static int k = 0;
                   pesquisa->setText(QStringLiteral("número 1%1").arg(k++ % 10));
               }));
        std::vector<double> primeira, limpa;
        for (int i = 0; i < 5; ++i) {
            // Brings back the full list, untimed, before the first keystroke. From the second
            // round on the box is already empty.
            esperar(tw, [&] { pesquisa->clear(); });
            // "número 1" matches 1, 10 to 19, 100 to 199, 1000 to 1999 and 10000 to 19999: 11,111
            // articles.
            primeira.push_back(esperar(tw, [&] { pesquisa->setText(QStringLiteral("número 1")); }).parado);
            // No article name contains an x, so the list is empty before the timed clear that
            // follows.
            esperar(tw, [&] { pesquisa->setText(QStringLiteral("x")); });
            limpa.push_back(esperar(tw, [&] { pesquisa->clear(); }).parado);
        }
        std::printf("%-46s %8.1f ms parado (meta ≤ 50 ms)\n", "1.ª tecla, 20.000 → 11.111 linhas (mediana)",
                    medianaBench(primeira));
        std::printf("%-46s %8.1f ms parado (meta ≤ 50 ms)\n", "pesquisa limpa, 0 → 20.000 linhas (mediana)",
                    medianaBench(limpa));
        tw.hide();

        QList<ArtigoBarcodeEdicao> codigos;
        const TemposBench gravar = temposBench(20, [&] {
            ++gravados;
            codigos.clear();
            for (int b = 0; b < 10; ++b)
                codigos.append({0, QStringLiteral("N%1-%2").arg(gravados).arg(b), 1, false, 0, false, false});
            // The article editor's save: one call, one transaction.
            GravacaoArtigo g;
            g.artigo.designacao = QStringLiteral("Novo %1").arg(gravados);
            g.artigo.preco1 = 2;
            g.barcodes = codigos;
            g.grupos = QList<int>{1, 2, 3};
            QString erro;
            // A true result is not enough: problems with barcodes or groups come back inside g, so
            // both are checked as well.
            if (!db.gestaoSalvarArtigoEditor(g, erro, 1) || !g.errosBarcodes.isEmpty() || !g.erroGrupos.isEmpty())
                std::printf("falhou: %s\n", qPrintable(erro));
        });
        figura("artigo com 10 códigos e 3 grupos (mediana)", gravar.mediana, 20);
        std::printf("%-46s %8.1f ms\n", "  (p95)", gravar.p95);

        // Editors' saves followed by the refresh of every list, the screen shown.
        tw.show();
        tw.mostrarPagina(TabelasWidget::PaginaFamilias);
        // Lets the show and the page change settle, so that they do not count in the first save.
        QCoreApplication::processEvents();
        // Shared by the four measurements so that every save writes a new name: families take 1 to
        // 10, comments 11 to 20, groups 21 to 30 and the last families 31 to 40.
        int n = 0;
        espera("família gravada + listas (mediana)", esperarVarias(tw, 10, [&] {
                   QString erro;
                   if (!db.gestaoSalvarFamilia(7, QStringLiteral("Família %1").arg(++n), QStringLiteral("#336699"),
                                               QString(), erro, 0, 1))
                       std::printf("falhou: %s\n", qPrintable(erro));
                   tw.atualizarTudo();
               }));
        espera("comentário gravado + listas (mediana)", esperarVarias(tw, 10, [&] {
                   QString erro;
                   if (!db.gestaoSalvarComentario(0, QStringLiteral("Comentário %1").arg(++n), erro))
                       std::printf("falhou: %s\n", qPrintable(erro));
                   tw.atualizarTudo();
               }));
        espera("grupo de opções gravado + listas (mediana)", esperarVarias(tw, 10, [&] {
            GrupoOpcoesArtigo g;
            g.id = 1;
            g.nome = QStringLiteral("Grupo %1").arg(++n);
            g.selecao_max = 2;
            for (int o = 0; o < 5; ++o)
                g.itens.append(OpcaoGrupo{0, QStringLiteral("Opção %1").arg(o), 0.5, o == 0});
            QString erro;
            if (!db.gestaoSalvarGrupoOpcoes(g, erro))
                std::printf("falhou: %s\n", qPrintable(erro));
            tw.atualizarTudo();
        }));
        // The same family save as above, now with the articles page in front, to compare the
        // refresh between the two pages.
        tw.mostrarPagina(TabelasWidget::PaginaArtigos);
        espera("artigos à vista: família gravada + listas (mediana)", esperarVarias(tw, 10, [&] {
                   QString erro;
                   if (!db.gestaoSalvarFamilia(7, QStringLiteral("Família %1").arg(++n), QStringLiteral("#336699"),
                                               QString(), erro, 0, 1))
                       std::printf("falhou: %s\n", qPrintable(erro));
                   tw.atualizarTudo();
               }));
        tw.hide();

        const QList<ArtigoBarcodeEdicao> lista{{0, QStringLiteral("X1"), 1, false, 0, false, false}};
        const TemposBench ok = temposBench(200, [&] {
            static int k = 0;
            // Gives 5601000000000, 5601000000007 and so on, while the catalogue's codes end at
            // 5600000020000: no candidate is already taken, so the check never ends early on a
            // duplicate.
            validarCodigoBarras(db, lista, -1, QStringLiteral("560%1").arg(1000000000 + (k++ % 20000) * 7, 10, 10,
                                                                           QLatin1Char('0')),
                                QStringLiteral("1"), false, QString());
        });
        figura("OK do código de barras (mediana)", ok.mediana, 2);
    }
    return 0;
}
