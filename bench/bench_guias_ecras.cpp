// The transport-document screens as the operator waits for them, over a shop
// with 20,000 articles, 20,000 transport documents of 10 lines and 500,000
// sales: the list on its 500 newest documents, the article picker's opening
// and one keystroke, the van screen's refresh with 200 stock lines, and a
// 300-line GT as a 45-page PDF. Each figure also as a ratio to the floor: an
// empty dialog opened and closed in the same run.
// Arguments: sales in the history (500000).
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "guias/Guia.h"
#include "ui/guias/DesenharGuiaA4.h"
#include "ui/guias/GuiasDialog.h"
#include "ui/guias/PesquisarArtigos.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPdfWriter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kArtigos = 20000;
const int kGuias = 20000;

// Runs abrir, which opens one modal dialog; acao runs on it once shown and
// closes it. The time from the call until the dialog is shown, in ms.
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

bool gerar(DatabaseManager &db, int vendas)
{
    const QString serie = db.serieAtual(db.postoAtual());
    const QString hoje = QDate::currentDate().toString(Qt::ISODate);
    return execBench(db, "BEGIN")
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO artigos (id, codigo, designacao, preco1, iva, stock, baixa_stock, uid, unidades) "
               "SELECT i, 'A' || i, 'Artigo ' || i, 1, 23, 1000, i % 2, 'uid-' || i, 'un' FROM n")
                              .arg(kArtigos))
        && execBench(db, "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) SELECT id, 1, 1000 FROM artigos")
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, d_sys, num_operador, tot_liquido, "
               "tot_iva, tot_valor, recebido, pago, key_bin, key_chrs, doc_serie, doc_type, atcud, uid) "
               "SELECT i, 2, 1, i, date('%3', '-' || ((%1 - i) * 730 / %1 + 1) || ' days'), '12:00:00', "
               "date('%3', '-' || ((%1 - i) * 730 / %1 + 1) || ' days'), 1, 8.13, 1.87, 10, 10, 10, "
               "randomblob(128), 'abcd', '%2', 'FR', 'BENCHFRCODE-' || i, 'd' || i FROM n")
                              .arg(vendas)
                              .arg(serie, hoje))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO guias (id, uid, posto, tipo_doc, doc_type, doc_serie, numero, atcud, key_bin, key_chrs, "
               "d_doc, h_doc, dest_nome, carga_armazem_id, carga_localidade, descarga_armazem_id, "
               "descarga_localidade, inicio_transporte, at_estado) "
               "SELECT i + 1000, 'g' || i, 1, 6, 'GT', 'B', i, 'BENCHGT-' || i, randomblob(128), 'abcd', "
               "date('%2', '-' || ((%1 - i) * 730 / %1 + 1) || ' days'), '08:00:00', 'Loja', 1, 'Porto', "
               "2, 'Braga', date('%2', '-' || ((%1 - i) * 730 / %1 + 1) || ' days') || ' 08:10:00', "
               "'nao_comunicada' FROM n")
                              .arg(kGuias)
                              .arg(hoje))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1), "
               "l(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM l WHERE k < 10) "
               "INSERT INTO guia_linhas (guia_id, linha, artigo_id, artigo_uid, codigo, descricao, quantidade) "
               "SELECT i + 1000, k, (i * 10 + k) % %2 + 1, 'uid-' || ((i * 10 + k) % %2 + 1), "
               "'A' || ((i * 10 + k) % %2 + 1), 'Artigo', 2 FROM n, l")
                              .arg(kGuias)
                              .arg(kArtigos))
        && execBench(db, "COMMIT") && execBench(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenciarBench();
    const int vendas = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500000;
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    EVP_PKEY *chave = chaveBench(loja.dir.filePath(QStringLiteral("chave.pem")));
    if (!chave || !lojaBench(db, {{6, QStringLiteral("GT")}, {7, QStringLiteral("GA")}, {2, QStringLiteral("FR")}})
        || !db.configSet(QStringLiteral("armazens_rede_json"),
                         QStringLiteral(R"([{"id":1,"nome":"Loja","morada":"Rua 1","localidade":"Porto","principal":1,)"
                                        R"("desta_loja":1},{"id":2,"nome":"Armazem 2","morada":"Rua 2","localidade":"Braga",)"
                                        R"("desta_loja":1},{"id":9,"nome":"Carrinha","matricula":"AA-00-BB","desta_loja":1}])"))
        || !db.configSet(QStringLiteral("autovenda_ativo"), QStringLiteral("1"))
        || !db.configSet(QStringLiteral("autovenda_matricula"), QStringLiteral("AA-00-BB")) || !gerar(db, vendas)) {
        std::printf("set-up failed\n");
        return 1;
    }
    QVariantList carga;
    for (int i = 1; i <= 200; ++i)
        carga << QVariantMap{{QStringLiteral("artigo_id"), i}, {QStringLiteral("quantidade"), 5}};
    const QVariantMap global = db.autovendaEmitirGuiaGlobalQml(carga, 1, 1);
    if (!global.value(QStringLiteral("ok")).toBool()) {
        std::printf("global GT failed: %s\n", qPrintable(global.value(QStringLiteral("erro")).toString()));
        return 1;
    }
    std::printf("history: %d sales, %d transport documents of 10 lines, %d articles\n", vendas, kGuias, kArtigos);

    auto mediana = [](int n, const std::function<double()> &f) {
        std::vector<double> t;
        f();
        for (int i = 0; i < n; ++i)
            t.push_back(f());
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    const double chao = mediana(9, [] {
        return abertura([] {
            QDialog d;
            d.resize(640, 480);
            d.exec();
        });
    });
    const double lista = mediana(5, [&] { return abertura([&] { GuiasDialog::abrirLista(nullptr, &db, 1, {}); }); });
    const double pesquisa = mediana(5, [&] { return abertura([&] { dialogoPesquisarArtigos(nullptr, &db); }); });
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
    double refrescar = 0;
    const double autovenda = mediana(3, [&] {
        return abertura([&] { GuiasDialog::abrirAutovenda(nullptr, &db, 1, QStringLiteral("Bench"), {}); },
                        [&](QDialog *d) {
                            auto *tabs = d->findChild<QTabWidget *>();
                            QElapsedTimer e;
                            e.start();
                            tabs->setCurrentIndex(1);
                            refrescar = e.nsecsElapsed() / 1e6;
                        });
    });
    Guia g;
    db.carregarGuia(1001, g);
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
    const double pdf = mediana(3, [&] {
        QElapsedTimer e;
        e.start();
        QPdfWriter w(pasta.filePath(QStringLiteral("g.pdf")));
        w.setResolution(1200);
        prepararPaginaA4(w);
        desenharGuiaA4(w, &db, g, {QStringLiteral("Original"), QStringLiteral("Duplicado"), QStringLiteral("Triplicado")});
        return e.nsecsElapsed() / 1e6;
    });
    std::printf("floor: empty dialog opened %.1f ms\n", chao);
    std::printf("list, 500 newest documents: %.1f ms (%.1f x floor; goal <= 100 ms)\n", lista, lista / chao);
    std::printf("article picker opens: %.1f ms (%.1f x floor; goal <= 150 ms)\n", pesquisa, pesquisa / chao);
    std::printf("article picker keystroke: %.2f ms (goal <= 30 ms)\n", tecla);
    std::printf("van screen opens: %.1f ms; refresh with 200 stock lines: %.1f ms (%.1f x floor; goal <= 50 ms)\n",
                autovenda, refrescar, refrescar / chao);
    std::printf("300-line GT as a 45-page PDF: %.0f ms (%.1f x floor; goal <= 1500 ms)\n", pdf, pdf / chao);
    EVP_PKEY_free(chave);
    return 0;
}
