/*
 * Takes the management screen through a manager's day inside the real main window and checks that
 * nothing visible is cut, scrolls or is too small to tap. ecras() creates its own database per
 * screen size, registers sales, a cancellation and a credit note, and then visits the dashboard,
 * documents, credit note, reports and configuration before entering again as a restricted and as
 * an English-speaking user. The steps build on each other: the window, the management widget and
 * the day's documents are shared to the end. The clock and signing key are set up once for both
 * rows.
 */
#include "FiscalTeste.h"
#include "PercursoGestao.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "ui/MainWindow.h"
#include "ui/gestao/GestaoWidget.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// The management screen inside the real main window at the two common
// touch-screen sizes, in the states a manager meets: nothing may scroll or be
// cut, and every button a finger taps is at least 44 px high (the screen list
// pictures the same states).
class TstCapturasGestao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ecras_data();
    void ecras();

private:
    // Owned here and used by both data rows; created in initTestCase() and deleted in
    // cleanupTestCase().
    ChaveTeste *m_chave = nullptr;
};

namespace {

// Keeps the real date, so documents dated today still count as today's, and fixes only the time at
// 18:30.
QDateTime relogio()
{
    return QDateTime(QDate::currentDate(), QTime(18, 30));
}

struct Ecra {
    QSize tamanho;
    // Borrowed from ecras(), where the window lives on the stack.
    MainWindow *w = nullptr;

    void preparar()
    {
        // processEvents() does not carry out deleteLater() requests made at this level, so they
        // are flushed first. Otherwise findChildren() could still return widgets of a page that
        // has been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // What a finger meets must fit: no scroll bars, no cut label, buttons of 44 px.
    void verificar(const QString &nome)
    {
        preparar();
        // Looks through the whole window, while the button and label checks below stay within the
        // management widget. Tables are exempt because a long list may scroll.
        for (auto *a : w->findChildren<QAbstractScrollArea *>()) {
            if (!a->isVisible() || qobject_cast<QTableWidget *>(a))
                continue;
            QVERIFY2(!a->verticalScrollBar()->isVisible() && !a->horizontalScrollBar()->isVisible(),
                     qPrintable(nome + ": " + a->objectName()));
        }
        auto *g = w->findChild<GestaoWidget *>();
        for (QPushButton *b : g->findChildren<QPushButton *>()) {
            if (!b->isVisible())
                continue;
            QVERIFY2(b->height() >= 44, qPrintable(QStringLiteral("%1: %2 \"%3\" %4 px")
                                                       .arg(nome, b->objectName(), b->text())
                                                       .arg(b->height())));
        }
        for (QLabel *l : g->findChildren<QLabel *>()) {
            // Wrapped labels may use several lines, and in rich text the tags would be measured as
            // if they were printed.
            if (!l->isVisible() || l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText)
                continue;
            const int precisa = l->fontMetrics().horizontalAdvance(l->text());
            // Allows one pixel for rounding: a text needing 120 px passes in 119 and fails in 118.
            QVERIFY2(l->contentsRect().width() + 1 >= precisa,
                     qPrintable(QStringLiteral("%1: \"%2\" cut (%3 < %4)")
                                    .arg(nome, l->text())
                                    .arg(l->contentsRect().width())
                                    .arg(precisa)));
        }
    }

    // A dialog over the window fits the screen.
    void caber(QWidget *d, const QString &nome)
    {
        // Layout changes still waiting in the queue are applied before the dialog's size is read.
        preparar();
        QVERIFY2(d->width() <= tamanho.width() && d->height() <= tamanho.height(), qPrintable(nome));
    }
};

} // namespace

void TstCapturasGestao::initTestCase()
{
    // Without this, closing the last window of a row would ask the application to quit and could
    // end the event loops of later dialogs.
    QApplication::setQuitOnLastWindowClosed(false);
    // Set before a document exists, so sales and screens work from the same clock.
    Relogio::definir(&relogio);
    m_chave = new ChaveTeste;
    QVERIFY(m_chave->valida());
}

void TstCapturasGestao::cleanupTestCase()
{
    // Takes the fixed clock out again, as it is global state.
    Relogio::definir(nullptr);
    delete m_chave;
}

void TstCapturasGestao::ecras_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::newRow("1366") << QSize(1366, 768);
    QTest::newRow("1920") << QSize(1920, 1080);
}

void TstCapturasGestao::ecras()
{
    QFETCH(QSize, tamanho);
    // A new database per row, so the exact document count checked below holds for both sizes.
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t));
    QVERIFY(t.db().configSet("loja_nome", "Café Central — Braga"));
    // Users 10 and 11 are super users, 11 with English as language; 12 is an ordinary user with
    // the role "chefe". The three later enter the same window in the order 10, 12, 11.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user, papel, idioma) VALUES "
                   "(10, 'Marta Gerente', '246810', 1, 1, 1, NULL, NULL), (11, 'Bea', '975311', 1, 1, 1, NULL, 'en'), "
                   "(12, 'Rui Chefe de Sala', '135799', 1, 1, 0, 'chefe', NULL)"));
    // Denies three groups to the role "chefe"; the hidden configuration button is checked further
    // down.
    for (const char *g : {"tabelas", "configuracoes", "compras_stock"})
        QVERIFY(t.exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('chefe', '%1', 0)")
                           .arg(QLatin1String(g))));
    t.db().seriesEmFalta();
    // Has no WHERE clause, so the series present at this point are all made active and given a
    // code, before AppFiscal loads and the first sale is made.
    QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
    AppFiscal::carregar(&t.db());
    I18n::carregarIdioma(&t.db());

    // A day of documents: normal, cancelled, credited (with its credit note), a long customer name.
    const auto vender = [&](double v, const QString &cliente, const QString &metodo) {
        // Two coffees at 0.8 make 1.6 and the second line takes the rest, so the document totals
        // v: for 12.3 the toast costs 10.7. That requires v above 1.6; the smallest used is 4.2.
        ItemComanda a = itemTeste(0, "CAF", 0.8, 2);
        a.designacao = QStringLiteral("Café expresso");
        ItemComanda b = itemTeste(0, "TOS", v - 1.6, 1);
        b.designacao = QStringLiteral("Tosta mista com queijo da serra e presunto");
        Adquirente comprador;
        comprador.nome = cliente;
        const ResultadoVenda r = t.db().registarVendaReal({}, {a, b}, {Parcela{metodo, v, v}}, 10, {}, comprador, "FR");
        // QVERIFY can't be used in a function that returns a value, so this macro returns r when
        // the sale failed.
        VERIFICAR_OU_DEVOLVER(r.ok, r);
        return r;
    };
    vender(12.3, "Restaurante Marisqueira Oceano Atlântico do Largo da Sé, Lda", "cash");
    const ResultadoVenda anulado = vender(8.4, QString(), "mb");
    const ResultadoVenda creditado = vender(23.5, "Ana Sousa", "cash");
    vender(4.2, QString(), "mbway");
    // Marks the document cancelled directly in the table instead of going through a cancellation.
    QVERIFY(t.exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id = %1").arg(anulado.doc_id)));
    // Credits the 23.5 sale. The note is a document of its own and adds a row to the list.
    const ResultadoNotaCredito nc = t.db().emitirNotaCredito(int(creditado.doc_id), "devolucao", QString(), 10);
    QVERIFY2(nc.ok, qPrintable(nc.erro));
    vender(31.75, "João Pereira", "cash");
    // Yesterday, for the comparison line.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, "
                                  "tot_valor) VALUES (1, 1, 900, '%1', '10:00:00', 'Z', 'FS', 61.2)")
                       .arg(Relogio::hoje().addDays(-1).toString("yyyy-MM-dd"))));

    MainWindow w(&t.db());
    Ecra e{tamanho, &w};
    w.resize(tamanho);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *g = entrarNaGestao(w, 10, "Marta Gerente");
    QVERIFY(g->isVisible());
    e.verificar("gestao_dashboard");

    g->findChild<QPushButton *>("btnDocumentos")->click();
    auto *tabela = g->findChild<QTableWidget *>("tabelaDocumentos");
    // Five sales and one credit note. The cancelled sale is still listed, while yesterday's
    // document is not.
    QCOMPARE(tabela->rowCount(), 6);
    tabela->selectRow(1);
    e.verificar("gestao_documentos");

    // The detail of a document with its lines.
    {
        // The handler must exist before the click, which returns only when the dialog has been
        // closed.
        Dialogos d({[&](QDialog *dlg) {
            e.caber(dlg, "gestao_detalhe");
            dlg->reject();
        }});
        tabela->selectRow(tabela->rowCount() - 1);
        g->findChild<QPushButton *>("btnVerDetalhe")->click();
        QCOMPARE(d.dialogos, 1);
    }

    // The credit note: the dialog, its confirmation and its result.
    {
        tabela->selectRow(0);
        // Handlers are matched by object name, so their order here doesn't matter. At run time the
        // reason dialog comes first, then its confirmation, and the result once the note is
        // issued.
        QuandoModal<QDialog> recibo("receiptDialog", [](QDialog *d) { d->reject(); });
        QuandoModal<QMessageBox> resultado("ncResultado", [&](QMessageBox *m) {
            e.caber(m, "gestao_nc_resultado");
            m->accept();
        });
        QuandoModal<QDialog> dialogo("dialogoNotaCredito", [&](QDialog *d) {
            auto *motivo = d->findChild<QComboBox *>("ncMotivo");
            // Selects by the stored key rather than the visible text, which changes with the
            // language.
            motivo->setCurrentIndex(motivo->findData("erro_preco"));
            e.caber(d, "gestao_nc_dialogo");
            // Created inside the outer handler because the confirmation opens during the Ok click
            // below; it has to live until that click returns.
            QuandoModal<QMessageBox> confirmar("ncConfirmar", [&](QMessageBox *m) {
                e.caber(m, "gestao_nc_confirmar");
                // Clicks the real button, since a message box reports which button was pressed;
                // accept() would not yield Yes.
                m->button(QMessageBox::Yes)->click();
            });
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        // Returns only after the whole chain of dialogs is finished, so the counts can be checked
        // straight away.
        g->findChild<QPushButton *>("btnNotaCredito")->click();
        QCOMPARE(dialogo.vistos, 1);
        QCOMPARE(resultado.vistos, 1);
    }

    // The four report views.
    g->findChild<QPushButton *>("btnRelatorios")->click();
    // Pairs a button's object name with the name shown when a check fails.
    const QList<QPair<const char *, QString>> vistas{{"btnRelIva", "gestao_rel_iva"},
                                                     {"btnRelPagamento", "gestao_rel_pagamento"},
                                                     {"btnRelArtigos", "gestao_rel_artigos"},
                                                     {"btnRelOperador", "gestao_rel_operador"}};
    for (const auto &[botao, nome] : vistas) {
        g->findChild<QPushButton *>(botao)->click();
        // An empty report would pass the layout checks without proving anything, so rows are
        // required first. The table is looked up again after each click.
        QVERIFY(g->findChild<QTableWidget *>("tabelaRelatorio")->rowCount() > 0);
        e.verificar(nome);
    }

    // The configuration hub, then a restricted bar.
    g->findChild<QPushButton *>("btnConfiguracoes")->click();
    e.verificar("configuracoes");
    w.findChild<QPushButton *>("sairBotao")->click();
    // The result is ignored and g from the first entry is still used, so the test relies on the
    // same management widget serving the next user.
    entrarNaGestao(w, 12, "Rui Chefe de Sala");
    // isHidden() is true only if the button itself was hidden; a button on a page that isn't shown
    // would not pass.
    QVERIFY(g->findChild<QPushButton *>("btnConfiguracoes")->isHidden());
    e.verificar("gestao_restrita");

    // English.
    w.findChild<QPushButton *>("sairBotao")->click();
    entrarNaGestao(w, 11, "Bea");
    // Returns to the dashboard, because the widget is the one earlier users have already moved
    // through.
    g->findChild<QPushButton *>("btnTitulo")->click();
    e.verificar("gestao_dashboard_en");
    g->findChild<QPushButton *>("btnDocumentos")->click();
    e.verificar("gestao_documentos_en");
    // The language is global, so it is reset here and doesn't carry English beyond this row and
    // its database.
    I18n::carregarIdioma(nullptr);
}

QTEST_MAIN(TstCapturasGestao)
#include "tst_capturasgestao.moc"
