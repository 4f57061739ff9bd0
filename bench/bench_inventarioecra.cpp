// The stock-count page and the settlement dialog, offscreen, on a shop with
// 20,000 articles: opening a count of 10 lines and one of 20,000, counting one
// more article (code look-up, count, row update) in each, scrolling to the end
// of the large count, opening the settlement dialog with 500 open purchases,
// and importing 20,000 lines and closing them through the page (the whole
// click and the longest the GUI thread was held), also on a shop with a
// history of 500,000 documents and 1,000,000 stock movements.
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "ui/stock/ComprasStockAjudas.h"
#include "ui/stock/ComprasStockWidget.h"
#include "ui/stock/ModeloLinhasInventario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

bool artigos(DatabaseManager &db)
{
    return execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 20000) "
                                        "INSERT INTO artigos (codigo, designacao, stock, uid) "
                                        "SELECT 'A' || i, 'Artigo ' || i, 50, 'art-' || i FROM s"))
        && execBench(db, QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) "
                                        "SELECT id, %1, 50 FROM artigos")
                             .arg(db.armazemPrincipalId()));
}

// A count of n lines (articles 1..n), counted over the last hours.
qlonglong contagem(DatabaseManager &db, int n)
{
    const qlonglong id = db.inventarioNovoQml(db.armazemPrincipalId(), 1).value(QStringLiteral("id")).toLongLong();
    if (!execBench(db, QStringLiteral("INSERT INTO inventario_linhas (inventario_id, artigo_id, artigo_uid, codigo, "
                                      "designacao, qtd_contada, contado_em) SELECT %1, id, uid, codigo, designacao, 3, "
                                      "datetime('2026-01-01', '+' || id || ' seconds') FROM artigos WHERE id <= %2")
                           .arg(id)
                           .arg(n)))
        return 0;
    return id;
}

// Runs f on the next modal window whose object name is nome, or (nome empty)
// that inherits classe.
void quandoAberto(const QString &nome, const std::function<void(QWidget *)> &f, const char *classe = "QDialog")
{
    auto *t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, nome, f, classe]() {
        QWidget *d = QApplication::activeModalWidget();
        if (!d || (!nome.isEmpty() && d->objectName() != nome) || (nome.isEmpty() && !d->inherits(classe)))
            return;
        t->stop();
        t->deleteLater();
        f(d);
    });
    t->start(0);
}

void tecla(QWidget *w, int k, const QString &txt = QString())
{
    QKeyEvent p(QEvent::KeyPress, k, Qt::NoModifier, txt);
    QCoreApplication::sendEvent(w, &p);
}

// Types 1 and Enter on the next keypad.
void responderTeclado()
{
    quandoAberto(QString(), [](QWidget *k) {
        tecla(k, Qt::Key_1, QStringLiteral("1"));
        tecla(k, Qt::Key_Return);
    }, "NumericKeypadDialog");
}

constexpr int kContagens = 20; // counts timed on each page, after one warm-up count

struct Pagina {
    double abrir = 0, rolar = 0;
    double primeira = 0;         // the warm-up count
    TemposBench contar, teclado; // one more count; the keypad alone (floor)
    int paginas = 0;
};

Pagina medirPagina(ComprasStockWidget &ecra, qlonglong id, int proximo)
{
    Pagina r;
    QElapsedTimer relogio;
    // opening, five times: from the call until the page shows filled
    double soma = 0;
    for (int i = 0; i < 5; ++i) {
        quandoAberto(QStringLiteral("paginaInventario"), [&](QWidget *d) {
            soma += relogio.nsecsElapsed() / 1e6;
            static_cast<QDialog *>(d)->accept();
        });
        relogio.start();
        ecra.abrirInventario(id);
    }
    r.abrir = soma / 5;
    quandoAberto(QStringLiteral("paginaInventario"), [&](QWidget *d) {
        auto *codigo = d->findChild<QLineEdit *>(QStringLiteral("codigoInventario"));
        int seguinte = proximo;
        auto contarUm = [&]() {
            codigo->setText(QStringLiteral("A%1").arg(seguinte++));
            responderTeclado();
            emit codigo->returnPressed();
        };
        // the page's first count carries its first keypad (built once per page)
        QElapsedTimer k;
        k.start();
        contarUm();
        r.primeira = k.nsecsElapsed() / 1e6;
        r.contar = temposBench(kContagens, contarUm);
        // the floor: the same keypad opened and answered on the page, nothing counted
        r.teclado = temposBench(kContagens, [&]() {
            responderTeclado();
            pedirQuantidade(d, QStringLiteral("Artigo"), true);
        });
        auto *tabela = d->findChild<QTableView *>(QStringLiteral("linhasInventario"));
        auto *modelo = static_cast<ModeloLinhasInventario *>(tabela->model());
        k.start();
        while (modelo->canFetchMore(QModelIndex())) {
            tabela->scrollToBottom();
            QCoreApplication::processEvents();
        }
        r.rolar = k.nsecsElapsed() / 1e6;
        r.paginas = modelo->paginasLidas();
        static_cast<QDialog *>(d)->accept();
    });
    ecra.abrirInventario(id);
    return r;
}

// What a click cost the page: from the click to its end, and the longest the
// GUI thread was held meanwhile (a 1 ms timer's longest gap, and the CPU the
// thread used in it).
struct Clique {
    double total = 0, paragem = 0, cpu = 0;
};

// Imports a file of 20,000 lines into a new count and closes it, through the page.
void importarEFechar(ComprasStockWidget &ecra, DatabaseManager &db, const QString &pasta, int ronda, Clique *importar,
                     Clique *fechar)
{
    const QString caminho = pasta + QStringLiteral("/contagem.csv");
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly))
        return;
    for (int i = 1; i <= 20000; ++i)
        f.write(QStringLiteral("A%1;%2\n").arg(i).arg((i + ronda) % 7).toLatin1());
    f.close();
    const qlonglong id = db.inventarioNovoQml(db.armazemPrincipalId(), 1).value(QStringLiteral("id")).toLongLong();
    quandoAberto(QStringLiteral("paginaInventario"), [&](QWidget *d) {
        quandoAberto(QString(), [](QWidget *m) {
            auto *caixa = static_cast<QMessageBox *>(m);
            caixa->buttons().value(0)->click(); // "add"
        }, "QMessageBox");
        QElapsedTimer k;
        std::unique_ptr<VigiaBench> vigia;
        auto *ficheiro = new QTimer;
        QObject::connect(ficheiro, &QTimer::timeout, [&, ficheiro]() {
            auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!fd)
                return;
            ficheiro->stop();
            ficheiro->deleteLater();
            fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(caminho);
            k.start();
            vigia = std::make_unique<VigiaBench>();
            QMetaObject::invokeMethod(fd, "accept");
        });
        ficheiro->start(0);
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text().startsWith(QStringLiteral("\U0001F4E5")))
                b->click();
        *importar = {k.nsecsElapsed() / 1e6, vigia ? vigia->maiorMs() : -1, vigia ? vigia->maiorCpuMs() : -1};
        quandoAberto(QString(), [](QWidget *m) {
            auto *caixa = static_cast<QMessageBox *>(m);
            for (QAbstractButton *b : caixa->buttons())
                if (caixa->buttonRole(b) == QMessageBox::YesRole) {
                    b->click();
                    return;
                }
        }, "QMessageBox");
        QElapsedTimer c;
        c.start();
        const VigiaBench vigiaFecho;
        d->findChild<QPushButton *>(QStringLiteral("primario"))->click();
        *fechar = {c.nsecsElapsed() / 1e6, vigiaFecho.maiorMs(), vigiaFecho.maiorCpuMs()};
        static_cast<QDialog *>(d)->accept();
    });
    ecra.abrirInventario(id);
}

double liquidacao500(DatabaseManager &db)
{
    if (!execBench(db, QStringLiteral("INSERT INTO fornecedores (nome, uid, prazo) VALUES ('Fornecedor', 'f1', 30)"))
        || !execBench(db, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 500) "
                                         "INSERT INTO compras (uid, posto, numero, data, hora, fornecedor_uid, "
                                         "fornecedor_nome, total_sem_iva, total_iva, total, pagamento, vencimento, pago) "
                                         "SELECT 'c' || i, 1, i, date('now','localtime','-' || (i % 60) || ' days'), "
                                         "'10:00:00', 'f1', 'Fornecedor', 10, 0, 10, 'cc', "
                                         "date('now','localtime','-' || (i % 60 - 30) || ' days'), 0 FROM s")))
        return -1;
    ComprasStockWidget ecra(&db);
    QElapsedTimer k;
    double soma = 0;
    for (int i = 0; i < 5; ++i) {
        quandoAberto(QStringLiteral("dialogoLiquidacao"), [&](QWidget *d) {
            soma += k.nsecsElapsed() / 1e6;
            static_cast<QDialog *>(d)->reject();
        });
        k.start();
        ecra.dialogoLiquidacao(QStringLiteral("f1"), QStringLiteral("Fornecedor"));
    }
    return soma / 5;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenciarBench();

    LojaBench loja;
    if (!loja.ok || !artigos(loja.db)) {
        std::printf("set-up failed\n");
        return 1;
    }
    const qlonglong pequena = contagem(loja.db, 10);
    if (!pequena) {
        std::printf("set-up failed\n");
        return 1;
    }
    ComprasStockWidget ecra(&loja.db);
    ecra.operadorId = 1;
    ecra.resize(1366, 700);
    const Pagina p10 = medirPagina(ecra, pequena, 11);
    if (!execBench(loja.db, QStringLiteral("UPDATE inventarios SET estado = 'anulado' WHERE id = %1").arg(pequena)))
        return 1;
    const qlonglong grande = contagem(loja.db, 19950);
    const Pagina p20k = medirPagina(ecra, grande, 19951);
    std::printf("count page opened: %.2f ms at 10 lines, %.2f ms at 20,000 (ratio %.2f; goal <= 150 ms)\n", p10.abrir,
                p20k.abrir, p20k.abrir / p10.abrir);
    std::printf("counting one more article (code, keypad answered at once, row update), median of %d after one "
                "warm-up count:\n"
                "  %.2f ms at 10 lines (p95 %.2f), %.2f ms at 20,000 (p95 %.2f): ratio %.2f (goal <= 30 ms, flat)\n"
                "  floor, the keypad alone on the page: %.2f ms at 10 lines, %.2f ms at 20,000; count/keypad %.2f "
                "and %.2f\n"
                "  the warm-up count (the page's first keypad, once per page opened): %.2f ms at 10 lines (%.1f x the "
                "median), %.2f ms at 20,000\n",
                kContagens, p10.contar.mediana, p10.contar.p95, p20k.contar.mediana, p20k.contar.p95,
                p20k.contar.mediana / p10.contar.mediana, p10.teclado.mediana, p20k.teclado.mediana,
                p10.contar.mediana / p10.teclado.mediana, p20k.contar.mediana / p20k.teclado.mediana, p10.primeira,
                p10.primeira / p10.contar.mediana, p20k.primeira);
    const int linhas20k = 19950 + 1 + kContagens;
    std::printf("scrolling to the end of 20,000 lines: %.1f ms, %d pages of %d read (%d needed)\n", p20k.rolar,
                p20k.paginas, ModeloLinhasInventario::kPagina,
                (linhas20k + ModeloLinhasInventario::kPagina - 1) / ModeloLinhasInventario::kPagina);
    if (!execBench(loja.db, QStringLiteral("UPDATE inventarios SET estado = 'anulado' WHERE id = %1").arg(grande)))
        return 1;
    std::printf("settlement dialog with 500 open purchases opened: %.1f ms\n", liquidacao500(loja.db));

    // The import and the close on the page, on this shop and again once it has
    // a history of 1,000,000 stock movements and 500,000 documents, on the shop
    // opened again.
    if (!loja.reabrir())
        return 1;
    int ronda = 0;
    const auto importarFechar = [&](const char *loja_) {
        Clique importar, fechar;
        importarEFechar(ecra, loja.db, loja.dir.path(), ++ronda, &importar, &fechar);
        std::printf("%s: import of 20,000 lines %.0f ms (longest GUI stall %.1f ms, CPU %.1f ms); close %.0f ms "
                    "(longest GUI stall %.1f ms, CPU %.1f ms); goal: stalls <= 50 ms\n",
                    loja_, importar.total, importar.paragem, importar.cpu, fechar.total, fechar.paragem, fechar.cpu);
        return execBench(loja.db, QStringLiteral("UPDATE inventarios SET estado = 'anulado' WHERE estado = 'aberto'"));
    };
    if (!importarFechar("no history"))
        return 1;
    HistoricoGuiasBench h;
    h.guias = 1;
    h.movimentos = 1000000;
    if (!historicoGuiasBench(loja.db, h))
        return 1;
    if (!importarFechar("500,000 documents, 1,000,000 movements"))
        return 1;
    return 0;
}
