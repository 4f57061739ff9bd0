// Screens beside long lists, each figure against the same screen with 10
// rows in the same run: the shelf-label screen adding its 500th article (the
// window's thread, from the add to the screen painted), and the
// current-accounts dialog showing a customer with 3,000 open invoices (from
// the customer chosen to the dialog painted). Five times each; medians.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_listasecras
#include "ApoioBench.h"
#include "clientes/ReciboCliente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/etiquetas/EtiquetasWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kVezes = 5;

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// The time of f and of the painting that follows it.
double comPintura(QWidget *janela, const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    janela->repaint();
    QCoreApplication::processEvents();
    return ms(t);
}

// Adding the n-th article to a list of n - 1 (its first n - 1 added before).
double adicionarEtiqueta(DatabaseManager &db, int n)
{
    EtiquetasWidget ecra(&db);
    ecra.resize(1366, 700);
    ecra.show();
    QCoreApplication::processEvents();
    QVariantList antes;
    for (int i = 1; i < n; ++i)
        antes << i;
    ecra.adicionarArtigos(antes);
    QCoreApplication::processEvents();
    return comPintura(&ecra, [&] { ecra.adicionarArtigos({n}); });
}

// Choosing the customer of tax number nif in the current-accounts dialog.
double mostrarContas(DatabaseManager &db, const QString &nif)
{
    double r = -1;
    QTimer quando;
    QObject::connect(&quando, &QTimer::timeout, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        quando.stop();
        auto *lista = d->findChild<QListWidget *>(QStringLiteral("lista"));
        int linha = -1;
        for (int i = 0; lista && i < lista->count(); ++i)
            if (lista->item(i)->text().contains(nif))
                linha = i;
        r = comPintura(d, [&] { lista->setCurrentRow(linha); });
        d->accept();
    });
    quando.start(5);
    dialogoContasClientes(nullptr, &db, 1, QStringLiteral("Bench"));
    return r;
}

// n open invoices of the customer nif.
bool faturas(DatabaseManager &db, const QString &nif, int n, int desde)
{
    return execBench(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, "
                                        "contribuinte, nome_cf, tot_valor, pendente, anulado, num_cf, key_chrs, uid) "
                                        "SELECT 3, 1, %2 + i, '2024-01-01', '10:00:00', 'B', 'FT', '%3', 'Cliente', 10, "
                                        "10, 0, 0, 'x', '%3-' || i FROM n")
                                 .arg(n)
                                 .arg(desde)
                                 .arg(nif));
}

double mediana(const std::function<double()> &f)
{
    std::vector<double> v;
    for (int i = 0; i < kVezes; ++i)
        v.push_back(f());
    return medianaBench(v);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    AppFiscal::carregar(&loja.db);
    if (!execBench(loja.db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                            "INSERT INTO artigos (id, codigo, designacao, preco1, iva, uid) SELECT i, 'E' || i, "
                            "'Artigo de prateleira ' || i, 1.5, 23, 'e' || i FROM n")
        || !execBench(loja.db, "INSERT INTO clientes (contribuinte, nome, limite_credito, ativo) VALUES "
                               "('501111111', 'Cliente dez', 0, 1), ('502222222', 'Cliente tres mil', 0, 1)")
        || !faturas(loja.db, QStringLiteral("501111111"), 10, 0)
        || !faturas(loja.db, QStringLiteral("502222222"), 3000, 100))
        return 1;

    const double etq10 = mediana([&] { return adicionarEtiqueta(loja.db, 10); });
    const double etq500 = mediana([&] { return adicionarEtiqueta(loja.db, 500); });
    std::printf("etiquetas: 500.º artigo %6.1f ms, 10.º %6.1f ms (razão %.1f; objetivo <= 50 ms)\n", etq500, etq10,
                etq500 / etq10);
    const double contas10 = mediana([&] { return mostrarContas(loja.db, QStringLiteral("501111111")); });
    const double contas3000 = mediana([&] { return mostrarContas(loja.db, QStringLiteral("502222222")); });
    const double leitura = mediana([&] {
        QElapsedTimer t;
        t.start();
        bool ok = false;
        loja.db.faturasPendentes(QStringLiteral("502222222"), &ok);
        loja.db.clienteSaldo(QStringLiteral("502222222"), &ok);
        return ms(t);
    });
    std::printf("  (das quais a leitura das 3 000 faturas e do saldo: %.1f ms)\n", leitura);
    std::printf("contas correntes: 3 000 faturas %6.1f ms, 10 faturas %6.1f ms (razão %.1f; objetivo <= 100 ms)\n",
                contas3000, contas10, contas3000 / contas10);
    return 0;
}
