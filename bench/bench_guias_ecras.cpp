// The transport-document screens as the operator waits for them, over a shop
// with 20,000 articles, 20,000 transport documents of 10 lines and 500,000
// sales of 3 lines: the list on its 500 newest documents, the article
// picker's opening and one keystroke, the van screen's refresh with 200 stock
// lines, and a 300-line GT as a 45-page PDF. A screen counts as open once
// shown and painted. The floor, measured in the same run: a dialog holding a
// plain 500-row, 7-column table, opened and painted the same way. The van refresh is also measured on a
// shop without the history (it must stay flat).
// Arguments: sales in the history (500000).
#include "ApoioBench.h"
#include "catalogo/ArtigoGestao.h"
#include "db/DatabaseManager.h"
#include "guias/Guia.h"
#include "ui/guias/DesenharGuiaA4.h"
#include "ui/guias/GuiasDialog.h"
#include "ui/guias/PesquisarArtigos.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kArtigos = 20000;
const int kGuias = 20000;

// Runs abrir, which opens one modal dialog; acao runs on it once shown and
// closes it. The time from the call until the dialog is shown and painted
// once, in ms.
double abertura(const std::function<void()> &abrir, const std::function<void(QDialog *)> &acao = {})
{
    QElapsedTimer t;
    double ms = 0;
    std::function<void()> esperar;
    esperar = [&]() {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(0, esperar);
            return;
        }
        d->grab();
        ms = t.nsecsElapsed() / 1e6;
        if (acao)
            acao(d);
        d->reject();
    };
    QTimer::singleShot(0, esperar);
    t.start();
    abrir();
    return ms;
}

// The articles with stock in warehouse 1, the network's warehouses with the
// van, van sales on: the shop before any history.
bool prepararLoja(DatabaseManager &db)
{
    return execBench(db, "BEGIN")
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO artigos (id, codigo, designacao, preco1, iva, stock, baixa_stock, uid, unidades) "
               "SELECT i, 'A' || i, 'Artigo ' || i, 1, 23, 1000, i % 2, 'uid-' || i, 'un' FROM n")
                              .arg(kArtigos))
        && execBench(db, "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) SELECT id, 1, 1000 FROM artigos")
        && execBench(db, "COMMIT")
        && lojaBench(db, {{6, QStringLiteral("GT")}, {7, QStringLiteral("GA")}, {2, QStringLiteral("FR")}})
        && db.configSet(QStringLiteral("armazens_rede_json"),
                        QStringLiteral(R"([{"id":1,"nome":"Loja","morada":"Rua 1","localidade":"Porto","principal":1,)"
                                       R"("desta_loja":1},{"id":2,"nome":"Armazem 2","morada":"Rua 2","localidade":"Braga",)"
                                       R"("desta_loja":1},{"id":9,"nome":"Carrinha","matricula":"AA-00-BB","desta_loja":1}])"))
        && db.configSet(QStringLiteral("autovenda_ativo"), QStringLiteral("1"))
        && db.configSet(QStringLiteral("autovenda_matricula"), QStringLiteral("AA-00-BB"));
}

// The van's global GT of 200 articles, and 400 sales of 3 of them under it.
bool diaDaCarrinha(DatabaseManager &db)
{
    QVariantList carga;
    for (int i = 1; i <= 200; ++i)
        carga << QVariantMap{{QStringLiteral("artigo_id"), i}, {QStringLiteral("quantidade"), 5}};
    const QVariantMap global = db.autovendaEmitirGuiaGlobalQml(carga, 1, 1);
    if (!global.value(QStringLiteral("ok")).toBool()) {
        std::printf("global GT failed: %s\n", qPrintable(global.value(QStringLiteral("erro")).toString()));
        return false;
    }
    const QString ref = global.value(QStringLiteral("ref")).toString();
    const QString serie = db.serieAtual(db.postoAtual());
    return execBench(db, "BEGIN")
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 400) "
               "INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, d_sys, num_operador, tot_liquido, "
               "tot_iva, tot_valor, recebido, pago, key_bin, key_chrs, doc_serie, doc_type, atcud, uid, gt_global_ref) "
               "SELECT 5000000 + i, 2, 1, 5000000 + i, date('now'), '12:00:00', date('now'), 1, 2.44, 0.56, 3, 3, 3, "
               "randomblob(128), 'abcd', '%1', 'FR', 'BENCHVAN-' || i, 'v' || i, '%2' FROM n")
                              .arg(serie, ref))
        && execBench(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 400), "
                         "l(k) AS (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) "
                         "INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, "
                         "quantidade, preco_unit, iva, valor, artigo_uid, opr) SELECT 5000000 + i, 2, 1, 5000000 + i, "
                         "k, 'A' || ((i * 3 + k) % 200 + 1), 'Artigo', 1, 1, 23, 1, 'uid-' || ((i * 3 + k) % 200 + 1), 1 "
                         "FROM n, l")
        && execBench(db, "COMMIT");
}

// The van screen opened; the time of one refresh with its 200 stock lines
// (the change to the stock tab) until painted, in ms.
double refrescoAutovenda(DatabaseManager &db)
{
    double refrescar = 0;
    abertura([&] { GuiasDialog::abrirAutovenda(nullptr, &db, 1, QStringLiteral("Bench"), {}); },
             [&](QDialog *d) {
                 auto *tabs = d->findChild<QTabWidget *>();
                 QElapsedTimer e;
                 e.start();
                 tabs->setCurrentIndex(1);
                 d->grab();
                 refrescar = e.nsecsElapsed() / 1e6;
             });
    return refrescar;
}

double mediana(int n, const std::function<double()> &f)
{
    std::vector<double> t;
    f();
    for (int i = 0; i < n; ++i)
        t.push_back(f());
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenciarBench();
    const int vendas = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500000;
    QTemporaryDir chaves;
    EVP_PKEY *chave = chaveBench(chaves.filePath(QStringLiteral("chave.pem")));
    if (!chave)
        return 1;

    // The van refresh on a shop without history: what the full shop must match.
    double semHistorico = 0;
    {
        LojaBench vazia(QStringLiteral("loja_vazia"));
        if (!vazia.ok || !prepararLoja(vazia.db) || !diaDaCarrinha(vazia.db)) {
            std::printf("set-up failed\n");
            return 1;
        }
        semHistorico = mediana(5, [&] { return refrescoAutovenda(vazia.db); });
    }

    LojaBench loja;
    DatabaseManager &db = loja.db;
    if (!loja.ok || !prepararLoja(db) || !historicoGuiasBench(db, {vendas, 3, kGuias, kArtigos, 0})
        || !diaDaCarrinha(db)) {
        std::printf("set-up failed\n");
        return 1;
    }
    std::printf("history: %d sales of 3 lines, %d transport documents of 10 lines, %d articles\n", vendas, kGuias,
                kArtigos);

    // The floor: what any 500-row list costs without its data, in the same run.
    const double chao = mediana(9, [] {
        return abertura([] {
            QDialog d;
            d.resize(1000, 640);
            auto *l = new QVBoxLayout(&d);
            auto *tabela = new QTableWidget(500, 7, &d);
            for (int r = 0; r < 500; ++r)
                for (int c = 0; c < 7; ++c)
                    tabela->setItem(r, c, new QTableWidgetItem(QString::number(r * 7 + c)));
            l->addWidget(tabela);
            d.exec();
        });
    });
    const double lista = mediana(5, [&] { return abertura([&] { GuiasDialog::abrirLista(nullptr, &db, 1, {}); }); });
    const double pesquisa = mediana(5, [&] { return abertura([&] { dialogoPesquisarArtigos(nullptr, &db); }); });
    const double catalogo = mediana(5, [&] {
        QElapsedTimer e;
        e.start();
        const qsizetype n = db.artigosParaPesquisa().size();
        return n > 0 ? e.nsecsElapsed() / 1e6 : 0.0;
    });
    double tecla = 0;
    abertura([&] { dialogoPesquisarArtigos(nullptr, &db); },
             [&](QDialog *d) {
                 auto *campo = d->findChild<QLineEdit *>(QStringLiteral("pesquisa"));
                 std::vector<double> t;
                 const QStringList textos{"a", "a1", "a12", "a123", "a12", "a1", "a", "", "artigo 1", "artigo 19"};
                 for (const QString &s : textos) {
                     QElapsedTimer e;
                     e.start();
                     campo->setText(s);
                     t.push_back(e.nsecsElapsed() / 1e6);
                 }
                 std::sort(t.begin(), t.end());
                 tecla = t[t.size() / 2];
             });
    const double refrescar = mediana(5, [&] { return refrescoAutovenda(db); });
    Guia g;
    db.carregarGuia(1, g);
    g.linhas.clear();
    for (int i = 0; i < 300; ++i) {
        GuiaLinha l;
        l.artigo_id = i + 1;
        l.codigo = QStringLiteral("A%1").arg(i + 1);
        l.descricao = QStringLiteral("Artigo de teste com uma descrição comprida %1").arg(i + 1);
        l.quantidade = 1.5;
        g.linhas << l;
    }
    QTemporaryDir pasta;
    int paginas = 0;
    const double pdf = mediana(3, [&] {
        QElapsedTimer e;
        e.start();
        QPdfWriter w(pasta.filePath(QStringLiteral("g.pdf")));
        w.setResolution(1200);
        prepararPaginaA4(w);
        desenharGuiaA4(w, &db, g, {QStringLiteral("Original"), QStringLiteral("Duplicado"), QStringLiteral("Triplicado")});
        return e.nsecsElapsed() / 1e6;
    });
    {
        QFile f(pasta.filePath(QStringLiteral("g.pdf")));
        if (f.open(QIODevice::ReadOnly))
            paginas = int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
    }
    std::printf("floor: a dialog with a plain 500-row table opened and painted %.1f ms\n", chao);
    std::printf("list, 500 newest documents: %.1f ms (%.1f x floor; goal <= 100 ms)\n", lista, lista / chao);
    std::printf("article picker opens: %.1f ms (%.1f x floor; goal <= 150 ms), of which the catalogue read %.1f ms\n",
                pesquisa, pesquisa / chao, catalogo);
    std::printf("article picker keystroke: %.2f ms (%.1f x floor; goal <= 30 ms)\n", tecla, tecla / chao);
    std::printf("van screen refresh, 200 stock lines: %.1f ms (%.1f x floor; goal <= 50 ms); without the history "
                "%.1f ms (%.2f x)\n",
                refrescar, refrescar / chao, semHistorico, refrescar / semHistorico);
    std::printf("300-line GT as a PDF of %d pages: %.0f ms (%.1f x floor; goal <= 1500 ms)\n", paginas, pdf, pdf / chao);
    EVP_PKEY_free(chave);
    return 0;
}
