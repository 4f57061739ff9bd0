// The stock and purchasing screen, offscreen, on a shop with 20,000 articles
// and five years of purchases (5,000 in the last 90 days), against the same
// screen on a shop without history: entering the purchases page from its
// tile, adding lines to a purchase and a keystroke in a cost field at 10 and
// at 200 lines, and a keystroke in the article picker.
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "ui/stock/ComprasStockWidget.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// The designation 'Artigo ' || i is what adicionar types into the picker and looks for in its
// list, so the two must change together.
bool artigos(DatabaseManager &db)
{
    return execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 20000) "
                                        "INSERT INTO artigos (codigo, designacao, stock, custo_medio, ultimo_custo, "
                                        "iva_compra, uid) SELECT 'A' || i, 'Artigo ' || i, 50, 1.5, 1.5, 23, 'art-' || i "
                                        "FROM s"))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 300) "
                                        "INSERT INTO fornecedores (nome, contribuinte, uid, prazo) "
                                        "SELECT 'Fornecedor ' || i, 500000000 + i, 'forn-' || i, 30 FROM s"));
}

// 55,000 purchases over five years, the last 5,000 within 90 days; 4 lines each.
bool historico(DatabaseManager &db)
{
    // Purchases 50,001 to 55,000 lie 88 to 0 days back: 50,001 gives 4,999 * 89 / 5,000 = 88 in
    // whole numbers. The older ones run from 1,826 days back to 126, for purchase 50,000. The gap
    // between keeps exactly 5,000 inside the 90 days. Lines reach their purchase as 1 + i / 4,
    // which needs ids that run from 1 without gaps.
    return db.ligacao().transaction()
        && execBench(db, QStringLiteral(
                        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 55000) "
                        "INSERT INTO compras (uid, posto, numero, data, hora, fornecedor_uid, fornecedor_nome, "
                        "armazem_id, referencia, total_sem_iva, total_iva, total, pagamento, vencimento, pago) "
                        "SELECT 'c-' || i, 1, i, CASE WHEN i > 50000 THEN date('now','localtime', '-' || ((55000 - i) "
                        "* 89 / 5000) || ' days') ELSE date('now','localtime', '-' || (1826 - i * 1700 / 50000) || "
                        "' days') END, '10:00:00', 'forn-' || (1 + i % 300), 'Fornecedor ' || (1 + i % 300), 1, "
                        "'FT ' || i, 100, 23, 123, 'cc', date('now','localtime'), 123 FROM s"))
        && execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM s WHERE i < 219999) "
                                        "INSERT INTO compra_linhas (compra_id, artigo_id, artigo_uid, codigo, designacao, "
                                        "quantidade, custo_unit, iva, total) SELECT 1 + i / 4, 1 + i % 20000, "
                                        "'art-' || (1 + i % 20000), 'A' || (1 + i % 20000), 'Artigo', 2, 5, 23, 10 FROM s"))
        && db.ligacao().commit();
}

// Runs f once the modal dialog named nome is open.
void quandoAberto(const QString &nome, const std::function<void(QDialog *)> &f)
{
    // A modal dialog holds up the code that opens it, so the work on it is armed beforehand and
    // polled every millisecond from the dialog's own event loop. Call this before opening the
    // dialog. Whatever f captures by reference must live until the dialog closes.
    auto *t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, nome, f]() {
        // Another dialog may be the active one, so the name is checked and polling goes on until
        // the right one shows.
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || d->objectName() != nome)
            return;
        // Stopped before f runs, because f may open a dialog with an event loop of its own, where
        // this timer would fire again. The timer is deleted later since its own signal is being
        // handled.
        t->stop();
        t->deleteLater();
        f(d);
    });
    t->start(1);
}

// All figures are in ms: linha10 and linha200 per line added, tecla10 and tecla200 per change of a
// cost field, pesquisa for one search in the picker.
struct Figuras {
    double pagina = 0, linha10 = 0, linha200 = 0, tecla10 = 0, tecla200 = 0, pesquisa = 0;
};

// Adds articles primeiro..primeiro+n-1 through the picker; returns ms per line added.
double adicionar(QDialog *editor, int primeiro, int n, double *pesquisaMs)
{
    // The articles are picked before the clock starts, so the result covers confirming the picker
    // and getting the lines into the document, divided by n.
    double ms = 0;
    QElapsedTimer relogio;
    quandoAberto(QStringLiteral("marcarArtigos"), [&](QDialog *p) {
        auto *campo = p->findChild<QLineEdit *>();
        auto *lista = p->findChild<QListWidget *>();
        for (int i = primeiro; i < primeiro + n; ++i) {
            QElapsedTimer k;
            k.start();
            campo->setText(QStringLiteral("Artigo %1").arg(i));
            // Just the first search is recorded, and a null pesquisaMs skips it. The list is read
            // straight after setText, so the picker has to refill it within that call.
            if (pesquisaMs && i == primeiro)
                *pesquisaMs = k.nsecsElapsed() / 1e6;
            // A search for "Artigo 1" can also list "Artigo 10", so the item is matched by its
            // ending, separator included. An article that isn't found is passed over without a
            // message; the row count checked in medir reveals it.
            for (int r = 0; r < lista->count(); ++r)
                if (lista->item(r)->text().endsWith(QStringLiteral("· Artigo %1").arg(i))) {
                    // The signal is emitted directly in place of a mouse click. The loop then ends
                    // at once, as the handler may alter the list.
                    emit lista->itemClicked(lista->item(r));
                    break;
                }
        }
        relogio.start();
        p->findChild<QPushButton *>(QStringLiteral("primario"))->click();
    });
    // Opens the picker and returns once it has closed, which is when the clock is read.
    editor->findChild<QPushButton *>(QStringLiteral("pesquisar"))->click();
    ms = relogio.nsecsElapsed() / 1e6;
    return ms / n;
}

Figuras medir(DatabaseManager &db)
{
    Figuras f;
    ComprasStockWidget ecra(&db);
    ecra.resize(1366, 700);
    ecra.show();
    f.pagina = mediaMsBench(20, [&]() { ecra.abrirPagina(1); });
    quandoAberto(QStringLiteral("editorDocumento"), [&](QDialog *d) {
        auto *tb = d->findChild<QTableWidget *>(QStringLiteral("linhas"));
        // Each call sets a new text ("1,1", "1,2" and so on), since QLineEdit emits no textChanged
        // when the text stays the same. The field is looked up again for each series, in case
        // adding lines replaced it.
        auto tecla = [&]() {
            auto *custo = qobject_cast<QLineEdit *>(tb->cellWidget(0, 2));
            int n = 0;
            return mediaMsBench(50, [&]() { custo->setText(QStringLiteral("1,%1").arg(++n % 1000)); });
        };
        // Three batches bring the document to 200 lines: articles 1 to 10 timed, 11 to 190 as
        // untimed filling, then 191 to 200 timed.
        f.linha10 = adicionar(d, 1, 10, &f.pesquisa);
        f.tecla10 = tecla();
        adicionar(d, 11, 180, nullptr);
        f.linha200 = adicionar(d, 191, 10, nullptr);
        f.tecla200 = tecla();
        if (tb->rowCount() < 200)
            std::printf("  (only %d lines)\n", tb->rowCount());
        // Closes the editor, without which editarDocumento below would not return.
        d->reject();
    });
    ecra.editarDocumento(QStringLiteral("CP"));
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, as that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenciarBench();

    LojaBench vazia(QStringLiteral("vazia"));
    LojaBench cheia(QStringLiteral("cheia"));
    if (!vazia.ok || !cheia.ok || !artigos(vazia.db) || !artigos(cheia.db) || !historico(cheia.db)) {
        std::printf("set-up failed\n");
        return 1;
    }
    const Figuras a = medir(vazia.db);
    const Figuras b = medir(cheia.db);
    // This ratio compares the two shops. The next two compare 200 lines with 10 inside the shop
    // with history, so a ratio near 1 means the cost doesn't grow with the document. The goals are
    // printed text and don't affect the exit code.
    std::printf("purchases page from its tile: %.2f ms with history, %.2f ms without (ratio %.2f; goal <= 100 ms, flat)\n",
                b.pagina, a.pagina, b.pagina / a.pagina);
    std::printf("adding a line: %.2f ms at 10 lines, %.2f ms at 200 (ratio %.2f; goal <= 20 ms, flat)\n", b.linha10,
                b.linha200, b.linha200 / b.linha10);
    std::printf("keystroke in a cost field: %.3f ms at 10 lines, %.3f ms at 200 (ratio %.2f; goal <= 5 ms, flat)\n",
                b.tecla10, b.tecla200, b.tecla200 / b.tecla10);
    std::printf("picker keystroke over 20,000 articles: %.2f ms\n", b.pesquisa);
    return 0;
}
