/*
 * Runs the transport-document dialogs and the van-sales screen over a real MainWindow and a seeded
 * test database, and measures what is laid out. initTestCase builds key, database, sample
 * documents and window once; ecras then runs for each window size and opens the dialogs one after
 * another. Because those calls block while a dialog is open, each block first queues handlers in a
 * ModaisPorOrdem; a handler measures its dialog through captar, drives it and closes it. The
 * blocks share one database, so settings changed for one state are put back before the next. main
 * sets up the offscreen screen before the application exists.
 */
#include "../guias/ApoioGuias.h"
#include "EcraOffscreen.h"
#include "FiscalTeste.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/guias/FormGuia.h"
#include "ui/guias/GuiasDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace ApoioGuias;

// The transport-document screens as a user meets them, over the real main
// window at the two common screen sizes: each dialog fits whole, its buttons
// keep a finger's size, and no text of a label or button is cut (the screen
// list pictures the same states).
class TstCapturasGuias : public QObject {
    Q_OBJECT

    ChaveTeste *m_chave = nullptr;
    // Declared before m_janela, which keeps a pointer to this database: members are destroyed in
    // reverse order, so the window goes first.
    std::unique_ptr<BdTeste> m_bd;
    std::unique_ptr<MainWindow> m_janela;
    // Window size of the current data row. ecras sets it before any dialog opens, since captar
    // measures against it.
    QSize m_tamanho;

    DatabaseManager &db() { return m_bd->db(); }
    // Checks the dialog.
    void captar(QWidget *d, const QString &nome);
    // Builds a queued handler that measures the dialog and then ends it. Without a second step it
    // rejects the dialog, so the blocking call can return; a second step replaces that reject and
    // has to close the dialog itself.
    std::function<void(QDialog *)> captarE(const QString &nome, std::function<void(QDialog *)> depois = {})
    {
        return [this, nome, depois](QDialog *d) {
            captar(d, nome);
            if (depois)
                depois(d);
            else
                d->reject();
        };
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ecras_data();
    void ecras();
};

// Seeds once for both data rows, so whatever a row issues or changes in the database is still
// there for the next one.
void TstCapturasGuias::initTestCase()
{
    m_chave = new ChaveTeste;
    QVERIFY(m_chave->valida());
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(prepararLoja(*m_bd));
    QVERIFY(db().configSet("autovenda_ativo", "1"));
    QVERIFY(db().configSet("autovenda_matricula", "AA-00-BB"));
    // Articles 1 and 2 get 100 units each in warehouse 1, well above the 24 and 12.5 loaded in the
    // global document below.
    QVERIFY(m_bd->exec("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (1, 1, 100), (2, 1, 100)"));
    QVERIFY(m_bd->exec("UPDATE artigos SET designacao = 'Caixa de pão de centeio com sementes de girassol e linhaça, 12 un.' "
                       "WHERE id = 1"));
    I18n::carregarIdioma(nullptr);
    // The list's four states: communicated, error, not communicated, cancelled.
    NovaGuia p = pedidoCliente();
    p.dest_nome = QStringLiteral("Restaurante Marisqueira Oceano Atlântico, Unipessoal Lda");
    p.descarga.localidade = QStringLiteral("Vila Nova de Gaia (Canidelo)");
    QList<qint64> ids;
    // Documents 0, 1 and 3 carry the long recipient name and place, to strain the column widths;
    // document 2 uses the plain request, and document 1 is a GA instead of the request's own type.
    for (int i = 0; i < 4; ++i) {
        NovaGuia q = i == 2 ? pedido() : p;
        if (i == 1)
            q.tipo = QStringLiteral("GA");
        const ResultadoEmissaoGuia r = db().emitirGuia(q, 1);
        QVERIFY2(r.ok, qPrintable(r.erro));
        ids << r.id;
    }
    // The communicated and error states are written straight into the table, so no real exchange
    // is needed to get them. Document 2 is left as issued, which gives the not communicated state.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE guias SET at_estado = 'comunicada', at_codigo = 'ATC-0000012345' WHERE id = %1").arg(ids.at(0))));
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE guias SET at_estado = 'erro', at_msg = 'Recusada: NIF inválido' WHERE id = %1").arg(ids.at(1))));
    QString erro;
    // Cancelling goes through the database's own call rather than an UPDATE, so the row is what a
    // real cancellation leaves.
    QVERIFY(db().anularGuia(ids.at(3), QStringLiteral("Engano no destinatário"), 1, erro));
    const QVariantMap g = db().autovendaEmitirGuiaGlobalQml({QVariantMap{{"artigo_id", 1}, {"quantidade", 24}},
                                                             QVariantMap{{"artigo_id", 2}, {"quantidade", 12.5}}},
                                                            1, 1);
    QVERIFY2(g.value("ok").toBool(), qPrintable(g.value("erro").toString()));
    // The window comes last, once the settings and documents it may read are in place.
    m_janela = std::make_unique<MainWindow>(&db());
}

// Takes things down against the order of initTestCase: the window before the database it points
// to, and the key last, after AppFiscal has been loaded with null.
void TstCapturasGuias::cleanupTestCase()
{
    m_janela.reset();
    m_bd.reset();
    AppFiscal::carregar(nullptr);
    delete m_chave;
}

// Measures one dialog against m_tamanho. A failed QVERIFY returns from this function only, so the
// calling handler still goes on to close its dialog and the run does not hang on an open modal.
void TstCapturasGuias::captar(QWidget *d, const QString &nome)
{
    // Lets pending show and layout events run first, so that the sizes read below are the settled
    // ones.
    QCoreApplication::processEvents();
    const QPixmap dlg = d->grab();
    QVERIFY2(dlg.width() <= m_tamanho.width() && dlg.height() <= m_tamanho.height(),
             qPrintable(QStringLiteral("%1: %2x%3").arg(nome).arg(dlg.width()).arg(dlg.height())));
    const auto botoes = d->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : botoes) {
        // isVisibleTo asks whether the button would show inside the dialog, so buttons on tab
        // pages that are not current are passed over. They are measured when their tab is
        // selected.
        if (!b->isVisibleTo(d) || qobject_cast<QCheckBox *>(b) || b->objectName() == QLatin1String("qt_calendar_prevmonth"))
            continue;
        // Compares the exact class name, so tool buttons and subclasses of QPushButton are left
        // out of the size rule.
        if (b->metaObject()->className() != QByteArray("QPushButton"))
            continue;
        QVERIFY2(b->height() >= 44 && b->width() >= 44,
                 qPrintable(QStringLiteral("%1: \"%2\" %3x%4").arg(nome, b->text()).arg(b->width()).arg(b->height())));
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width(),
                 qPrintable(QStringLiteral("%1: \"%2\" cut").arg(nome, b->text())));
        // The button's corner is mapped into the dialog's coordinates, because its own position is
        // relative to its direct parent.
        const QRect r(b->mapTo(d, QPoint(0, 0)), b->size());
        QVERIFY2(d->rect().contains(r), qPrintable(QStringLiteral("%1: \"%2\" off the dialog").arg(nome, b->text())));
    }
    const auto rotulos = d->findChildren<QLabel *>();
    for (QLabel *l : rotulos) {
        // Wrapped labels may run over several lines, and picture labels have no text to measure,
        // so a one-line width says nothing about either.
        if (!l->isVisibleTo(d) || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        // One pixel of slack: a label 200 wide passes with text of 201 and fails with 202. The
        // label named resumo is exempt.
        QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width() + 1 || l->objectName() == QLatin1String("resumo"),
                 qPrintable(QStringLiteral("%1: label \"%2\" cut").arg(nome, l->text())));
    }
}

void TstCapturasGuias::ecras_data()
{
    // One run of ecras per size. The screen set in main must hold the larger of them.
    QTest::addColumn<QSize>("tamanho");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void TstCapturasGuias::ecras()
{
    QFETCH(QSize, tamanho);
    m_tamanho = tamanho;
    m_janela->resize(tamanho);
    m_janela->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_janela.get()));

    // The list, with a row chosen; then the cancel boxes of that row.
    {
        ModaisPorOrdem m;
        // Clicking the cancel button opens the next two boxes while this handler is still running,
        // so the list is rejected only after both are done. The confirmation is rejected, which
        // leaves the document for the second data row.
        m.acoes << [&](QDialog *d) {
            auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblGuias"));
            tbl->setCurrentCell(1, 0);
            captar(d, QStringLiteral("lista"));
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->property("acao").toString() == QLatin1String("anular"))
                    b->click();
            d->reject();
        } << [&](QDialog *d) {
            qobject_cast<QInputDialog *>(d)->setTextValue(QStringLiteral("Mercadoria devolvida"));
            captar(d, QStringLiteral("anular_motivo"));
            d->accept();
        } << captarE(QStringLiteral("anular_confirmar"));
        GuiasDialog::abrirLista(m_janela.get(), &db(), 1, {});
        QVERIFY(m.inesperados.isEmpty());
    }
    // The form: GT with the global tick (van sales on), collapsed, GA, no warehouses.
    {
        ModaisPorOrdem m;
        m.acoes << [&](QDialog *d) {
            captar(d, QStringLiteral("form_gt_global"));
            // Several buttons may share the name compacto, so the translated caption picks the one
            // that collapses the form.
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->objectName() == QLatin1String("compacto") && b->text() == I18n::t("guia.recolher"))
                    b->click();
            captar(d, QStringLiteral("form_recolhido"));
            d->reject();
        };
        GuiaLinha l = linha(1, 24);
        l.codigo = QStringLiteral("CX");
        l.descricao = QStringLiteral("Caixa de pão de centeio com sementes de girassol e linhaça, 12 un.");
        l.baixa_stock = true;
        GuiaLinha s = linha(3, 1.5);
        s.codigo = QStringLiteral("SV");
        s.descricao = QStringLiteral("Serviço de entrega");
        // The form was rejected, so novaGuia must return false.
        QVERIFY(!GuiasDialog::novaGuia(m_janela.get(), &db(), 1, QStringLiteral("GT"), {l, s}, nullptr, {}));
    }
    {
        ModaisPorOrdem m;
        m.acoes << captarE(QStringLiteral("form_ga"));
        GuiaLinha tv = linha(3, 1);
        tv.codigo = QStringLiteral("EQ-TV");
        tv.descricao = QStringLiteral("Televisor da sala (empréstimo para evento)");
        tv.num_inventario = QStringLiteral("INV-0042");
        tv.num_serie = QStringLiteral("SN-8842-XK");
        QVERIFY(!GuiasDialog::novaGuia(m_janela.get(), &db(), 1, QStringLiteral("GA"), {tv}, nullptr,
                                       {{"nome", "Restaurante Marisqueira Oceano Atlântico, Unipessoal Lda"},
                                        {"nif", "123456789"}}));
    }
    {
        // The warehouse network is kept aside and written back at the end, since the van blocks
        // and the next data row need it.
        const QString rede = db().configStr("armazens_rede_json");
        QVERIFY(db().configSet("armazens_rede_json", "[]"));
        QVERIFY(db().configSet("autovenda_ativo", "0"));
        ModaisPorOrdem m;
        m.acoes << [&](QDialog *d) {
            captar(d, QStringLiteral("form_sem_armazens"));
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->property("acao").toString() == QLatin1String("adicionar"))
                    b->click();
            d->reject();
        } << captarE(QStringLiteral("pesquisa_artigos"));
        QVERIFY(!GuiasDialog::novaGuia(m_janela.get(), &db(), 1, QStringLiteral("GT"), {}, nullptr, {}));
        QVERIFY(db().configSet("armazens_rede_json", rede));
        QVERIFY(db().configSet("autovenda_ativo", "1"));
    }
    // The outcome box and the print choice after an issue.
    {
        ModaisPorOrdem m;
        // Four modals in a row: the form, a question answered yes, the outcome box and the print
        // choice.
        m.acoes << [](QDialog *d) {
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->property("acao").toString() == QLatin1String("emitir"))
                    b->click();
        } << [](QDialog *d) {
            // The yes button is found by its role, so the test does not depend on the caption's
            // language.
            auto *q = qobject_cast<QMessageBox *>(d);
            for (QAbstractButton *b : q->buttons())
                if (q->buttonRole(b) == QMessageBox::YesRole)
                    b->click();
        } << captarE(QStringLiteral("desfecho"), [](QDialog *d) { d->accept(); })
          << captarE(QStringLiteral("escolha_impressao"));
        NovaGuia c = pedidoCliente();
        // True although the print choice was rejected: the result tells that the document was
        // issued, not that it was printed.
        QVERIFY(GuiasDialog::novaGuia(m_janela.get(), &db(), 1, QStringLiteral("GT"), {linha(3, 2)}, nullptr,
                                      {{"nome", c.dest_nome}, {"nif", c.dest_nif}, {"morada", c.dest_morada},
                                       {"cp", c.dest_cp}, {"localidade", c.dest_localidade}}));
        QVERIFY(m.inesperados.isEmpty());
    }
    // The van screen: its three tabs, then without its warehouse.
    {
        ModaisPorOrdem m;
        m.acoes << [&](QDialog *d) {
            // Each tab is made current before it is measured, because captar passes over hidden
            // pages.
            auto *tabs = d->findChild<QTabWidget *>();
            captar(d, QStringLiteral("autovenda_carga"));
            tabs->setCurrentIndex(1);
            captar(d, QStringLiteral("autovenda_stock"));
            tabs->setCurrentIndex(2);
            captar(d, QStringLiteral("autovenda_fecho"));
            d->reject();
        };
        GuiasDialog::abrirAutovenda(m_janela.get(), &db(), 1, QStringLiteral("Ana"), {});
    }
    {
        // A plate other than the seeded one brings up the state without a warehouse; the seeded
        // plate is restored for the next data row.
        QVERIFY(db().configSet("autovenda_matricula", "ZZ-99-ZZ"));
        ModaisPorOrdem m;
        m.acoes << captarE(QStringLiteral("autovenda_sem_armazem"));
        GuiasDialog::abrirAutovenda(m_janela.get(), &db(), 1, QStringLiteral("Ana"),
                                    [](const GuiasDialog::Concluido &c) { c(true, {}); });
        QVERIFY(db().configSet("autovenda_matricula", "AA-00-BB"));
    }
}

// A screen that holds both pictured window sizes: dialogs are fitted to the
// screen, and must not be fitted to a smaller default one.
int main(int argc, char **argv)
{
    // Declared before the application, so the directory outlives it. The variable must be set and
    // the screen prepared before QApplication loads its platform plugin, which is why main is
    // written out. A size already given in the environment wins.
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("TARVELO_ECRA"))
        qputenv("TARVELO_ECRA", "1920x1080");
    usarEcraOffscreen(dir);
    QApplication app(argc, argv);
    TstCapturasGuias t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_capturasguias.moc"
