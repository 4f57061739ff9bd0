// The order screen on a large shop: entering a table whose account holds 30
// lines (also right after one article was changed in the catalogue), and one
// tap on an article of a 40-line order (redraw and write-back),
// with 20,000 articles in 400 families (40 top level, 10 sub-families each)
// and 500,000 documents; then entering a table on a terminal. Offscreen widgets.
#include "ApoioBench.h"
#include "catalogo/ArtigoGestao.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "producao/RotaProducao.h"
#include "sala/Artigo.h"
#include "ui/comanda/ComandaWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Times the order widget against a large generated shop and prints the figures beside their goals.
// preparar fills a database in one transaction of generated SQL and serves both the local shop in
// main and the serving station of medirTerminal. main measures entering table 701, entering it
// after an article was changed, and tapping an article on table 702; medirTerminal repeats the
// entries over a network connection. Article changes are saved outside the timed part, so those
// figures hold only what the widget does to catch up and load the table.
static bool preparar(DatabaseManager &db, int nDocs)
{
    // Families 1 to 40 are top level; a later one hangs under (i % 40) + 1, so family 41 goes
    // under 2. Articles are dealt out by (i % 400) + 1, which gives each family 50.
    const int nArtigos = 20000, nTopo = 40, nFamilias = 400;
    QList<ItemComanda> linhas;
    for (int i = 0; i < 30; ++i) {
        ItemComanda it;
        // Ids 1, 14, 27 and so on up to 378, all among the generated articles. Ids 40, 170 and 300
        // are multiples of ten and have desactivo set, so the account also holds lines of
        // deactivated articles.
        it.artigo_id = i * 13 + 1;
        it.codigo = QStringLiteral("C%1").arg(it.artigo_id);
        it.designacao = QStringLiteral("Artigo de teste com um nome comprido %1").arg(i);
        it.preco_unit = 1.25 + i;
        it.quantidade = 1 + i % 3;
        if (i % 4 == 0)
            it.comentarios = QStringList{QStringLiteral("sem gelo"), QStringLiteral("Tamanho: Grande")};
        linhas << it;
    }
    // The text goes inside a quoted SQL literal below, so each single quote in it is doubled.
    const QString itens = itensContaParaTexto(linhas).replace(QLatin1Char('\''), QStringLiteral("''"));
    return execBench(db, QStringLiteral("BEGIN"))
        && execBench(db, QStringLiteral("DELETE FROM artigos")) && execBench(db, QStringLiteral("DELETE FROM familias"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO familias (id, nome, cor_hex, ativo, familia_pai) SELECT i, 'Familia ' || i, "
               "CASE WHEN i % 3 = 0 THEN '' ELSE '#336699' END, 1, CASE WHEN i <= %2 THEN NULL ELSE (i % %2) + 1 END "
               "FROM n").arg(nFamilias).arg(nTopo))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO artigos (id, codigo, designacao, preco1, iva, familia, desactivo, iva_codigo, uid, unidades) "
               "SELECT i, 'C' || i, 'Artigo ' || (i * 7919 % %1), (i % 50) + 0.5, 23, (i % %2) + 1, "
               "CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END, 'normal', 'uid-' || i, CASE WHEN i % 9 = 0 THEN 'kg' ELSE 'un' END "
               "FROM n").arg(nArtigos).arg(nFamilias))
        && execBench(db, QStringLiteral("INSERT INTO zonas (id, nome) VALUES (77, 'Sala')"))
        && execBench(db, QStringLiteral("INSERT INTO mesas (id, nome, zona_id) VALUES (701, 'Mesa 701', 77), "
                                        "(702, 'Mesa 702', 77)"))
        && execBench(db, QStringLiteral("INSERT INTO contas_abertas (mesa_id, operador_id, itens, total, versao) "
                                        "VALUES (701, 1, '%1', 100, 0)").arg(itens))
        && execBench(db, QStringLiteral("INSERT INTO caixa_sessao (posto, estado, data_abertura, saldo_inicial) "
                                        "VALUES (1, 'aberta', '2026-01-01 08:00:00', 50)"))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, tot_valor, doc_serie, doc_type, num_operador) "
               "SELECT 1, 1, i, date('2020-01-01', '+' || (i / 300) || ' days'), '12:00:00', 10, 'A', 'FS', 1 FROM n")
                        .arg(nDocs))
        && execBench(db, QStringLiteral("COMMIT"));
}

// The same screen on a terminal whose serving station (own thread) holds the
// same catalogue: entering a table, and entering it once the serving station
// changed one price and its event arrived (only that article travels), beside
// the whole catalogue read over the network. The screen is hidden, as when
// the tables page is shown.
static bool medirTerminal()
{
    // One document is enough, as the history is not what is measured here. The station is declared
    // first and is therefore destroyed last, after the widget and the terminal's database.
    ServidorBench servidor([](DatabaseManager &d) { return preparar(d, 1); });
    LojaBench loja(QStringLiteral("terminal"));
    DatabaseManager &t = loja.db;
    QString erro;
    if (!servidor.porta || !loja.ok
        || !t.ligarComoTerminal(QStringLiteral("127.0.0.1"), servidor.porta, erro, 3000, servidor.chave)
        || !entrarGestorBench(t)) {
        std::printf("terminal: %s\n", qPrintable(erro));
        return false;
    }
    ComandaWidget c(&t);
    c.resize(1366, 712);
    int n = 0;
    const double tEntrar = mediaMsBench(10, [&] {
        n += c.carregarMesa(701, QStringLiteral("Mesa 701"), 1, QStringLiteral("Op")) ? 1 : 0;
    });
    std::vector<double> tempos;
    for (int i = 0; i < 7; ++i) {
        const int id = 1 + (i * 997) % 20000;
        if (!servidor.correr([id](DatabaseManager &d) {
                ArtigoGestao a;
                QString e;
                if (!d.gestaoArtigo(id, a))
                    return false;
                a.preco1 += 0.1;
                return d.gestaoSalvarArtigo(a, e);
            }))
            return false;
        QElapsedTimer espera;
        espera.start();
        // Processing events lets the station's notice arrive, and the flag ends the wait before
        // the 5 seconds are up. Without the notice the entry would be timed on an unchanged
        // catalogue, hence the failure below. The next pass counts on carregarMesa lowering the
        // flag again.
        while (!c.catalogoDesatualizado && espera.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!c.catalogoDesatualizado)
            return false;
        QElapsedTimer e;
        e.start();
        n += c.carregarMesa(701, QStringLiteral("Mesa 701"), 1, QStringLiteral("Op")) ? 1 : 0;
        tempos.push_back(e.nsecsElapsed() / 1e6);
    }
    // With seven samples, index 3 of the sorted list is the median, and one slow entry does not
    // move it.
    std::sort(tempos.begin(), tempos.end());
    QList<Artigo> lista;
    qint64 marca = -1;
    const double tTudo = mediaMsBench(3, [&] {
        // With the mark of the previous read left in place, a later call could fetch changes only.
        // n counts the calls that report a whole read.
        marca = -1;
        n += atualizarArtigosVenda(t, lista, marca).tudo ? 1 : 0;
    });
    std::printf("terminal: entrar numa mesa %.1f ms; depois de o servidor alterar o preço de um artigo %.1f ms; "
                "o catálogo inteiro pela rede %.1f ms\n",
                tEntrar, tempos[tempos.size() / 2], tTudo);
    t.desligarTerminalQml();
    return n > 0;
}

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenciarBench();
    // Text that is not a number gives 0, and one document is still inserted then, since the first
    // row of the recursive query is not tested against the limit.
    const int nDocs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 500000;
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    QElapsedTimer prep;
    prep.start();
    if (!preparar(db, nDocs))
        return 1;
    std::printf("preparacao: %.0f ms (20000 artigos, 400 familias, %d documentos)\n", prep.nsecsElapsed() / 1e6, nDocs);

    ComandaWidget c(&db);
    c.resize(1366, 712);
    c.show();
    // Handles the events of the first showing here, so that they do not fall into the first
    // timing.
    QCoreApplication::processEvents();

    int n = 0;
    const double tEntrar = mediaMsBench(10, [&] {
        n += c.carregarMesa(701, QStringLiteral("Mesa 701"), 1, QStringLiteral("Op")) ? 1 : 0;
        QCoreApplication::processEvents();
    });
    std::printf("entrar numa mesa com 30 linhas: %.1f ms (objetivo <= 50; catálogo já carregado)\n", tEntrar);
    // The first entry after a catalogue change, made untimed through the
    // catalogue screen's own write of one article (a different one each time).
    int alteracao = 0;
    // Returns the median of seven entries in milliseconds, or -1 when an article cannot be read or
    // saved, which is then printed as the figure. alteracao runs on across calls: the price round
    // uses articles 1, 998 and so on up to 5983, and the family round starts at 6980.
    const auto depoisDe = [&](const std::function<void(ArtigoGestao &)> &mudar) {
        std::vector<double> t;
        for (int i = 0; i < 7; ++i) {
            ArtigoGestao a;
            QString erro;
            if (!db.gestaoArtigo(1 + (alteracao++ * 997) % 20000, a))
                return -1.0;
            mudar(a);
            if (!db.gestaoSalvarArtigo(a, erro))
                return -1.0;
            QElapsedTimer e;
            e.start();
            c.carregarMesa(701, QStringLiteral("Mesa 701"), 1, QStringLiteral("Op"));
            QCoreApplication::processEvents();
            t.push_back(e.nsecsElapsed() / 1e6);
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    std::printf("entrar numa mesa depois de alterar o preço de um artigo: %.1f ms (objetivo <= 50)\n",
                depoisDe([](ArtigoGestao &a) { a.preco1 += 0.1; }));
    // Moving an article to another family changes the family page's counts.
    std::printf("entrar numa mesa depois de mudar um artigo de família: %.1f ms\n",
                depoisDe([](ArtigoGestao &a) { a.familia = a.familia % 400 + 1; }));

    // A 40-line order; every tap adds to an existing line, so the order stays at 40 lines.
    c.carregarMesa(702, QStringLiteral("Mesa 702"), 1, QStringLiteral("Op"));
    QList<Artigo> artigos = db.artigos(true);
    // Takes every 37th article, positions 0 to 1443, so the list must hold at least 1444. The taps
    // below use position 185, the sixth one added.
    for (int i = 0; i < 40; ++i)
        c.adicionarArtigo(artigos.at(i * 37));
    const Artigo toque = artigos.at(5 * 37);
    const double tToque = mediaMsBench(50, [&] {
        c.adicionarArtigo(toque);
        QCoreApplication::processEvents();
    });
    std::printf("um toque numa comanda de %d linhas: %.2f ms (objetivo <= 20)\n", int(c.itens.size()), tToque);
    // The three measurements are arguments of one call, whose evaluation order C++ leaves open, so
    // none may depend on another having run first.
    std::printf("  (partes) artigos(true): %.1f ms, pagina de familias: %.1f ms, redesenho e gravacao: %.2f ms\n",
                mediaMsBench(5, [&] { n += db.artigos(true).size(); }),
                mediaMsBench(5, [&] { c.construirPainelFamilias(); }), mediaMsBench(20, [&] { c.atualizarComanda(); }));
    if (!medirTerminal())
        return 1;
    // Ends with 0 only if the counted calls returned something and the widget reports nothing left
    // unsaved.
    return n > 0 && !c.naoGuardado() ? 0 : 1;
}
