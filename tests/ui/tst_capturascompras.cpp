/*
 * Opens the stock and purchasing screen inside the main window and checks the sizes of its tiles,
 * list rows and editor controls. ecras() first writes suppliers, articles, purchases, a stock
 * document and an inventory, so that the lists have rows, then walks through the start page, the
 * list pages and the modal editors. Each data row has its own database and window. The editors
 * block until closed, so a QuandoModal handler is set up before each is opened, and its vistos
 * count proves that it ran.
 */
#include "ComandaTeste.h"
#include "UiTeste.h"

#include "../stock/FixtureCompras.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/stock/ComprasStockWidget.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

// The stock and purchasing screen inside the real main window at both touch
// sizes, in the states staff meet: the sizes its lists, tiles and editor rows
// keep (the screen list pictures the same states).
class TstCapturasCompras : public QObject {
    Q_OBJECT
private slots:
    void ecras_data();
    void ecras();
};

namespace {

// The main window with the screen in its page stack.
struct Janela {
    // addWidget() hands the screen to the page stack, so it is destroyed with w and ecra is only a
    // borrowed pointer. The window is resized before it is shown, so its first layout is already
    // at the tested size.
    explicit Janela(DatabaseManager *db, QSize tamanho) : w(db)
    {
        ecra = new ComprasStockWidget(db);
        ecra->operadorId = 1;
        auto *pilha = w.findChild<QStackedWidget *>(QStringLiteral("pilha"));
        pilha->addWidget(ecra);
        pilha->setCurrentWidget(ecra);
        w.resize(tamanho);
        w.show();
    }
    MainWindow w;
    ComprasStockWidget *ecra = nullptr;
};

// Passes on an empty table, so the caller checks first that there are rows.
void verificarTabelaLista(QTableWidget *t)
{
    for (int r = 0; r < t->rowCount(); ++r)
        QCOMPARE(t->rowHeight(r), 38);
}

} // namespace

void TstCapturasCompras::ecras_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::newRow("1366") << QSize(1366, 768);
    QTest::newRow("1920") << QSize(1920, 1080);
}

void TstCapturasCompras::ecras()
{
    QFETCH(QSize, tamanho);
    // The language is global and the label widths depend on it, so it is fixed before a widget is
    // built.
    I18n::definirIdiomaGlobal(nullptr, QStringLiteral("pt"));
    BdTeste bd;
    QVERIFY(bd.valido());
    const QString longo = QStringLiteral("Distribuidora de Bebidas e Produtos Alimentares do Norte, Lda — Armazém 2");
    const QString forn = fixture::fornecedor(bd, longo, QStringLiteral("501234567"), 30);
    // This name contains characters that Qt can read as markup or as a shortcut key, and the
    // supplier has no tax number.
    const QString outro = fixture::fornecedor(bd, QStringLiteral("<b>X</b> & Y"), QString(), 0);
    QVERIFY(bd.exec("UPDATE fornecedores SET telemovel = '912345678', sync_pendente = 1, localidade = 'Vila Nova de Gaia'"));
    const int a = fixture::artigo(bd, "5601234", 10, 1.2);
    const double reduzida = taxaIva(QStringLiteral("reduzida"));
    // arg() fills the lowest-numbered marker first, so the article id goes to %1 at the end of the
    // statement and the tax rate to %2 in the middle.
    QVERIFY(bd.exec(QStringLiteral("UPDATE artigos SET designacao = 'Água Mineral Natural sem Gás 1,5 L (pack 6)', "
                                   "iva_compra = %2, ultimo_custo = 0.35, taxa_sdr = 1, sdr_unidades = 1 WHERE id = %1")
                        .arg(a)
                        .arg(reduzida)));
    // The deposit article. Article a has taxa_sdr = 1, so entering a in the editor later produces
    // a second row.
    fixture::artigo(bd, "SDR");
    // No drawer session is opened in this test, so even with this setting on the drawer payment
    // button must be disabled.
    QVERIFY(bd.db().configSet("compras_pag_caixa", "1"));
    // The first purchase goes to the long-named supplier and the next two to the other, with the
    // same reference in all three.
    for (int i = 0; i < 3; ++i)
        QVERIFY(bd.db().compraGravarQml({{"fornecedor_uid", i ? outro : forn}, {"referencia", "FT 2026/118"},
                                         {"linhas", QVariantList{fixture::linha(a, 24, 0.35, reduzida)}},
                                         {"pagamento", "cc"}},
                                        1)
                    .value("ok")
                    .toBool());
    // A fixed date in the past, so purchase 1 is overdue whenever the test runs.
    QVERIFY(bd.exec("UPDATE compras SET vencimento = '2020-01-01' WHERE id = 1"));
    QVERIFY(bd.db().movArmazemGravarQml({{"tipo", "SA"}, {"motivo", "oferta"}, {"obs", "Festa"},
                                         {"linhas", QVariantList{fixture::linha(a, 2)}}},
                                        1)
                .value("ok")
                .toBool());
    QVERIFY(bd.db().inventarioNovoQml(0, 1).value("ok").toBool());

    Janela j(&bd.db(), tamanho);
    // Sizes are only dependable once the window has been exposed and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&j.w));
    ComprasStockWidget *e = j.ecra;
    e->mostrarInicio();
    QCoreApplication::processEvents();
    for (int p : {1, 2, 3, 5, 6}) {
        auto *tile = e->findChild<QPushButton *>(QStringLiteral("tile%1").arg(p));
        QVERIFY2(tile->height() >= 110, qPrintable(QStringLiteral("%1x%2 ecra %3x%4 visivel %5").arg(tile->width()).arg(tile->height()).arg(e->width()).arg(e->height()).arg(e->isVisible())));
        // A single-line label must be as wide as its text asks. A wrapped one must be tall enough
        // for its current width: if the text needs 54 px there, a height of 36 fails.
        for (QLabel *l : tile->findChildren<QLabel *>())
            QVERIFY2(!l->wordWrap() ? l->width() >= l->sizeHint().width() : l->height() >= l->heightForWidth(l->width()),
                     qPrintable(l->text()));
    }

    // The page number is also the index into tabelas. The events are processed before measuring so
    // that the newly opened page has been laid out.
    for (int p = 1; p <= 5; ++p) {
        e->abrirPagina(p);
        QCoreApplication::processEvents();
        QVERIFY(e->tabelas[p]->rowCount() > 0);
        verificarTabelaLista(e->tabelas[p]);
    }

    // the purchase editor: deposit row, then its header folded
    QuandoModal<QDialog> editor(QStringLiteral("editorDocumento"), [&](QDialog *d) {
        // 728 px at both sizes: the limit comes from the smaller screen, not from the row's.
        QVERIFY(d->height() <= 768 - 40);
        auto *fc = d->findChild<QComboBox *>("fornecedor");
        fc->setCurrentIndex(fc->findData(forn));
        // Answers for the keypads raised by entering the code, used in order: the first gets 4,
        // the second is cancelled. They must be ready before returnPressed is emitted.
        QuandoModal<NumericKeypadDialog> kp({[](NumericKeypadDialog *k) { digitar(k, "4"); },
                                             [](NumericKeypadDialog *k) { k->reject(); }});
        auto *codigo = d->findChild<QLineEdit *>("codigo");
        codigo->setText("5601234");
        // setText() does not emit this signal, so the Enter key has to be imitated.
        emit codigo->returnPressed();
        auto *tb = d->findChild<QTableWidget *>("linhas");
        // One code gives two rows, the article and its deposit.
        QCOMPARE(tb->rowCount(), 2);
        auto *x = qobject_cast<QPushButton *>(tb->cellWidget(0, 5));
        QVERIFY(x->width() >= 34 && x->width() <= 36); // 34 px inside its 1 px border
        QVERIFY(tb->rowHeight(0) >= 38);
        // Folds the header; the events that follow let the layout settle before the payment step.
        d->findChild<QPushButton *>("botaoCabecalho")->click();
        QCoreApplication::processEvents();
        // the payment question with the drawer closed
        QuandoModal<QMessageBox> pergunta([&](QMessageBox *m) {
            QVERIFY(!m->findChild<QPushButton *>("pagCaixa")->isEnabled());
            m->reject();
        });
        // Blocks until the payment question is answered. That question is cancelled, so the editor
        // is then closed explicitly to let editarDocumento() return.
        d->findChild<QPushButton *>("primario")->click();
        QCOMPARE(pergunta.vistos, 1);
        d->reject();
    });
    e->editarDocumento("CP");
    QCOMPARE(editor.vistos, 1);

    QuandoModal<QDialog> transf(QStringLiteral("editorDocumento"), [&](QDialog *d) { d->reject(); });
    e->editarDocumento("TR");
    QCOMPARE(transf.vistos, 1);

    QuandoModal<QDialog> picker(QStringLiteral("marcarArtigos"), [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>();
        QVERIFY(lista->count() > 0);
        // Emitted by hand because no real mouse click takes place.
        emit lista->itemClicked(lista->item(0));
        d->reject();
    });
    e->marcarArtigos(e, QStringLiteral("a"));
    QCOMPARE(picker.vistos, 1);

    QuandoModal<QDialog> fornEd(QStringLiteral("editarFornecedor"), [&](QDialog *d) { d->reject(); });
    // The supplier list keeps a row's full record as a map in its first cell, and the editor is
    // opened from that.
    e->editarFornecedor(e->tabelas[4]->item(0, 0)->data(Qt::UserRole).toMap());
    QCOMPARE(fornEd.vistos, 1);

    // Sempre keeps the handler active for both detail boxes, which is why one handler ends with a
    // count of 2.
    QuandoModal<QMessageBox> det([&](QMessageBox *m) { m->accept(); }, QuandoModal<QMessageBox>::Sempre);
    e->verCompra(1);
    e->verDocumentoArmazem(1);
    QCOMPARE(det.vistos, 2);
}

QTEST_MAIN(TstCapturasCompras)
#include "tst_capturascompras.moc"
