/*
 * Exercises the annual inventory page: the year and date it proposes, the choice of closed counts,
 * the options it hands on, the preview, the export and its look inside the main window. init()
 * sets the clock to 10 January 2027 and creates a new database, then a test inserts articles and
 * counts and builds the page. Widgets are found by object name, by button text or by type and
 * position, so adding a combo box or radio button to the page can shift the indexes used here.
 * Dialogs block the click that opens them, so the objects that answer them are created first.
 */
#include "FiscalTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"
#include "ui/MainWindow.h"
#include "ui/stock/InventarioAnualWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The clock function registered in initTestCase() reads this variable on each call, so a test
// changes "today" by assigning to it, before it builds the page.
QDateTime g_agora(QDate(2027, 1, 10), QTime(10, 0));
QDateTime agora()
{
    return g_agora;
}

QString t(const char *chave, const QVariantMap &vars = {})
{
    return I18n::t(QString::fromLatin1(chave), vars);
}

// Gives the i-th descendant of type T, or nullptr past the end. On this page the combo boxes are 0
// for the version, 1 for the cost and 2 for the file format; the radio buttons are 0 for the
// catalogue and 1 for the counts.
template <class T>
T *filho(QWidget *w, int i = 0)
{
    return w->findChildren<T *>().value(i);
}

// Matches the text anywhere in the label, not just at its start, and returns the first button
// found. Text that also occurs in another button's label could pick the wrong one.
QPushButton *botao(QWidget *w, const QString &inicio)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text().contains(inicio))
            return b;
    return nullptr;
}

} // namespace

class TstInventarioAnualPagina : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void proposta_data();
    void proposta();
    void anoEData();
    void opcoesPorOmissao();
    void marcasPorId();
    void versao();
    void preVisualizar();
    void exportar_data();
    void exportar();
    void semExistencias();
    void cancelarNaoGrava();
    void ecras_data();
    void ecras();

private:
    int artigo(const QString &codigo, double stock, const QString &extra = QString());
    qint64 contagem(int artigo, const QString &dataFim);
    DatabaseManager &db() { return m_bd->db(); }
    std::unique_ptr<BdTeste> m_bd;
};

void TstInventarioAnualPagina::initTestCase()
{
    Relogio::definir(&agora);
}

void TstInventarioAnualPagina::init()
{
    // proposta() moves the clock, so it is set back before each test.
    g_agora = QDateTime(QDate(2027, 1, 10), QTime(10, 0));
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // The tax number becomes part of the file name proposed in semExistencias().
    QVERIFY(db().configSet("loja_nif", "999999990"));
}

void TstInventarioAnualPagina::cleanup()
{
    m_bd.reset();
}

// Inserts an article that takes part in stock control (baixa_stock = 1) and returns its id, or 0
// on failure. extra is a list of SQL assignments such as "custo_medio = 2", applied in a second
// statement.
int TstInventarioAnualPagina::artigo(const QString &codigo, double stock, const QString &extra)
{
    VERIFICAR_OU_DEVOLVER(m_bd->exec(QStringLiteral("INSERT INTO artigos (codigo, designacao, stock, uid, baixa_stock) "
                                                    "VALUES ('%1', 'Artigo %1', %2, '%3', 1)")
                                         .arg(codigo)
                                         .arg(stock)
                                         .arg(db_novoUid())),
                          0);
    // Nothing else inserts in between, so the highest id is that of the article just added.
    const int id = m_bd->valor("SELECT MAX(id) FROM artigos").toInt();
    // extra is put in before the id, and the second arg() looks for the lowest marker left in the
    // whole text. extra must therefore hold no "%1"-style marker of its own; ecras() fills its
    // markers in before the call.
    if (!extra.isEmpty())
        VERIFICAR_OU_DEVOLVER(m_bd->exec(QStringLiteral("UPDATE artigos SET %1 WHERE id = %2").arg(extra).arg(id)), 0);
    return id;
}

// Opens, counts and closes an inventory of the main warehouse through the database's own methods
// and returns its id, or 0 if a step fails. Only the closing date is then overwritten by SQL,
// because the closing call takes no date and the tests need dates close to a year's end.
qint64 TstInventarioAnualPagina::contagem(int art, const QString &dataFim)
{
    const qint64 id = db().inventarioNovoQml(db().armazemPrincipalId(), 0).value("id").toLongLong();
    VERIFICAR_OU_DEVOLVER(db().inventarioContarQml(id, art, 1, false).value("ok").toBool(), 0);
    VERIFICAR_OU_DEVOLVER(db().inventarioFecharQml(id, 0).value("ok").toBool(), 0);
    VERIFICAR_OU_DEVOLVER(m_bd->exec(QStringLiteral("UPDATE inventarios SET data_fim = '%1' WHERE id = %2")
                                         .arg(dataFim)
                                         .arg(id)),
                          0);
    return id;
}

void TstInventarioAnualPagina::proposta_data()
{
    QTest::addColumn<QDate>("hoje");
    QTest::addColumn<int>("ano");
    // Early in the year the page proposes the year that has ended; by 1 July it proposes the
    // current one.
    QTest::newRow("15 de março") << QDate(2026, 3, 15) << 2025;
    QTest::newRow("1 de julho") << QDate(2026, 7, 1) << 2026;
}

void TstInventarioAnualPagina::proposta()
{
    QFETCH(QDate, hoje);
    QFETCH(int, ano);
    g_agora = QDateTime(hoje, QTime(9, 0));
    InventarioAnualWidget p(&db());
    QCOMPARE(filho<QSpinBox>(&p)->value(), ano);
    QCOMPARE(filho<QDateEdit>(&p)->date(), QDate(ano, 12, 31));
    QCOMPARE(filho<QDateEdit>(&p)->text(), QStringLiteral("31/12/%1").arg(ano));
    // Built without a reload: the counts table is empty until the page is entered.
    QCOMPARE(filho<QTableWidget>(&p)->rowCount(), 0);
}

void TstInventarioAnualPagina::anoEData()
{
    InventarioAnualWidget p(&db());
    p.carregarInventariosFechados();
    auto *tab = p.findChild<QTableWidget *>("tabelaInventarios");
    // With no closed counts the table still has one row: a message in column 1 spanning five
    // columns. Column 0 holds no item, so there is nothing to tick and the options carry an empty
    // list.
    QCOMPARE(tab->rowCount(), 1);
    QCOMPARE(tab->item(0, 1)->text(), t("invat.sem_inventarios"));
    QCOMPARE(tab->columnSpan(0, 1), 5);
    QVERIFY(!tab->item(0, 0));
    QCOMPARE(p.opcoesInventarioAnual().value("inventarios").toList(), QVariantList());

    const qint64 em2024 = contagem(artigo("A1", 1), "2024-12-30 10:00:00");

    // Changing the year sets the date to 31 December of that year and reads the counts again,
    // which brings in the one created after the page. It arrives ticked as a suggestion, and the
    // span of the message row is undone.
    filho<QSpinBox>(&p)->setValue(2024);
    QCOMPARE(filho<QDateEdit>(&p)->date(), QDate(2024, 12, 31));
    QCOMPARE(tab->rowCount(), 1);
    QCOMPARE(tab->item(0, 0)->data(Qt::UserRole).toLongLong(), em2024);
    QCOMPARE(tab->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(tab->item(0, 2)->text(), QStringLiteral("30/12/2024 10:00"));
    QCOMPARE(tab->columnSpan(0, 1), 1);

    // The dependence goes one way: a date set by hand leaves the year as it was, here 2024 with a
    // reference date in 2025.
    filho<QDateEdit>(&p)->setDate(QDate(2025, 6, 30));
    const QVariantMap o = p.opcoesInventarioAnual();
    QCOMPARE(o.value("ano").toInt(), 2024);
    QCOMPARE(o.value("data_ref").toString(), QStringLiteral("2025-06-30"));
}

void TstInventarioAnualPagina::opcoesPorOmissao()
{
    const int art = artigo("A1", 1);
    const qint64 sugerido = contagem(art, "2026-12-30 10:00:00");
    InventarioAnualWidget p(&db());
    p.carregarInventariosFechados();
    // The whole map is compared, so a new option has to be added here as well. In January 2027 the
    // year proposed is 2026. The suggested count is included even though the source is the
    // catalogue.
    const QVariantMap esperado{{"ano", 2026},         {"data_ref", "2026-12-31"},
                               {"fonte", "catalogo"}, {"inventarios", QVariantList{sugerido}},
                               {"completar", true},   {"recuar", true},
                               {"sem_controlo", false}, {"versao", "1_02"},
                               {"custo", "medio"},    {"formato", "xml"}};
    QCOMPARE(p.opcoesInventarioAnual(), esperado);
}

void TstInventarioAnualPagina::marcasPorId()
{
    const int art = artigo("A1", 1);
    const qint64 velho = contagem(art, "2026-12-10 10:00:00");
    const qint64 novo = contagem(art, "2026-12-30 10:00:00");
    InventarioAnualWidget p(&db());
    // isVisible() is false for any child of a window not shown, so the page must be shown before
    // visibility is checked.
    p.show();
    auto *tab = p.findChild<QTableWidget *>("tabelaInventarios");
    p.carregarInventariosFechados();
    // Of the two counts, the one closed on 30 December, nearer to the reference date of 31
    // December, is suggested.
    QCOMPARE(p.opcoesInventarioAnual().value("inventarios").toList(), QVariantList{novo});
    QVERIFY(!tab->isVisible());
    filho<QRadioButton>(&p, 1)->setChecked(true);
    QVERIFY(tab->isVisible());

    // The operator's choice survives a reload, and the catalogue source keeps it.
    tab->item(0, 0)->setCheckState(Qt::Unchecked);
    // Row 0 is the later count and row 1 the earlier one. Ticking row 1 alone must give velho,
    // both after the table is rebuilt and after the source changes.
    tab->item(1, 0)->setCheckState(Qt::Checked);
    // Setting the date serves to force a reload; the ticks have to be restored by the id of the
    // count.
    filho<QDateEdit>(&p)->setDate(QDate(2026, 12, 29));
    QCOMPARE(p.opcoesInventarioAnual().value("inventarios").toList(), QVariantList{velho});
    filho<QRadioButton>(&p, 0)->setChecked(true);
    QVERIFY(!tab->isVisible());
    QCOMPARE(p.opcoesInventarioAnual().value("inventarios").toList(), QVariantList{velho});

    // Nothing ticked: the suggestions again.
    tab->item(1, 0)->setCheckState(Qt::Unchecked);
    // An empty choice is not kept as a choice: the next reload ticks the suggestion again, so novo
    // comes back.
    filho<QDateEdit>(&p)->setDate(QDate(2026, 12, 31));
    QCOMPARE(p.opcoesInventarioAnual().value("inventarios").toList(), QVariantList{novo});
}

void TstInventarioAnualPagina::versao()
{
    InventarioAnualWidget p(&db());
    p.show();
    auto *versao = filho<QComboBox>(&p, 0);
    auto *custo = filho<QComboBox>(&p, 1);
    QLabel *aviso = nullptr;
    // The warning is looked up by its text, which it must therefore already hold while hidden.
    for (QLabel *l : p.findChildren<QLabel *>())
        if (l->text() == t("invat.aviso_201"))
            aviso = l;
    QVERIFY(aviso);
    QVERIFY(!custo->isEnabled());
    QVERIFY(!aviso->isVisible());
    versao->setCurrentIndex(1);
    QVERIFY(custo->isEnabled());
    QVERIFY(aviso->isVisible());
    custo->setCurrentIndex(1);
    versao->setCurrentIndex(0);
    QVERIFY(!custo->isEnabled());
    QVERIFY(!aviso->isVisible());
    // Going back to the first version disables the cost box but doesn't reset it, so the options
    // still carry the cost last chosen.
    QCOMPARE(p.opcoesInventarioAnual().value("custo").toString(), QStringLiteral("ultimo"));
}

void TstInventarioAnualPagina::preVisualizar()
{
    // An inactive article with stock must still be listed, with a mark after its name.
    artigo("A1", 2, "designacao = 'Água', desactivo = 1");
    const int comEan = artigo("B1", 1.5, "custo_medio = 2");
    // Only B1 gets a barcode, so the two rows show both forms of column 3: the code, or a dash
    // when there is none.
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) SELECT uid, "
                                      "'5601234567890', 1 FROM artigos WHERE id = %1").arg(comEan)));
    InventarioAnualWidget p(&db());
    p.show();
    auto *resumo = p.findChild<QLabel *>("resumoInventario");
    auto *avisos = p.findChild<QLabel *>("avisosInventario");
    auto *tab = p.findChild<QTableWidget *>("tabelaPreVisualizacao");
    QVERIFY(!tab->isVisible());
    botao(&p, t("invat.pre_visualizar"))->click();
    QVERIFY(tab->isVisible());
    QVERIFY(avisos->isVisible());
    QVERIFY(avisos->text().startsWith("⚠ "));
    QVERIFY(avisos->text().endsWith("⚠ " + t("invat.aviso_so_posto")));
    QVERIFY2(resumo->text().startsWith(t("invat.resumo", {{"data", "31/12/2026"}, {"n", 2}}) + "  (M: 2)\n"),
             qPrintable(resumo->text()));
    QCOMPARE(tab->rowCount(), 2);
    // Columns 6 and 7 belong to the second version of the file and stay hidden for the first.
    QVERIFY(tab->isColumnHidden(6));
    QVERIFY(tab->isColumnHidden(7));
    // The row is found by its article code, so the test doesn't depend on how the names are
    // sorted. With two rows, the other one is 1 - agua.
    const int agua = tab->item(0, 1)->text() == "A1" ? 0 : 1;
    const int b1 = 1 - agua;
    QCOMPARE(tab->item(agua, 2)->text(), "Água  (" + t("invat.inativo") + ")");
    QCOMPARE(tab->item(agua, 3)->text(), QStringLiteral("—"));
    QCOMPARE(tab->item(b1, 3)->text(), QStringLiteral("5601234567890"));
    QCOMPARE(tab->item(b1, 4)->text(), QStringLiteral("1,5"));

    filho<QComboBox>(&p, 0)->setCurrentIndex(1);
    botao(&p, t("invat.pre_visualizar"))->click();
    QVERIFY(!tab->isColumnHidden(6));
    // The value is stock times average cost: 1.5 × 2 = 3.00. The total in the summary is the same,
    // as A1 adds nothing to it.
    QCOMPARE(tab->item(b1, 6)->text(), QStringLiteral("€3,00"));
    QVERIFY(resumo->text().contains("  —  " + t("invat.col_valor") + ": €3,00"));

    // Refused: the reason in the summary, the rest hidden.
    filho<QRadioButton>(&p, 1)->setChecked(true);
    // The database has no closed counts, so choosing them as the source leaves nothing to
    // calculate from. The results of the earlier preview must not stay on the screen.
    botao(&p, t("invat.pre_visualizar"))->click();
    QCOMPARE(resumo->text(), "❌ " + t("invat.erro_sem_inv"));
    QVERIFY(!tab->isVisible());
    QVERIFY(!avisos->isVisible());
}

void TstInventarioAnualPagina::exportar_data()
{
    QTest::addColumn<QString>("acao"); // "gravar", "cancelar", "pasta"
    QTest::newRow("grava os dados") << "gravar";
    QTest::newRow("cancelado") << "cancelar";
    QTest::newRow("caminho impossível") << "pasta";
}

void TstInventarioAnualPagina::exportar()
{
    QFETCH(QString, acao);
    artigo("A1", 2);
    InventarioAnualWidget p(&db());
    p.show();
    filho<QComboBox>(&p, 2)->setCurrentIndex(1);
    QTemporaryDir pasta;
    const QString destino = pasta.filePath("inv.csv");
    if (acao == "pasta") // a link left at the name: refused, nothing written through it
        QVERIFY(QFile::link(pasta.filePath("nada/alvo.csv"), destino));
    QString filtro;
    // Fills in the file dialog when it opens and gathers the message boxes in d.caixas. The filter
    // is read first, to check that the CSV format chosen on the page reached the dialog.
    Dialogos d({[&](QDialog *dlg) {
        auto *f = qobject_cast<QFileDialog *>(dlg);
        QVERIFY(f);
        filtro = f->selectedNameFilter();
        if (acao == "cancelar") {
            f->reject();
            return;
        }
        // "fileNameEdit" is the name field inside Qt's own file dialog, so this works with that
        // dialog and not with the system's.
        f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(destino);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(f, "accept");
    }});
    botao(&p, t("invat.exportar"))->click();
    QCOMPARE(d.dialogos, 1);
    QCOMPARE(filtro, QStringLiteral("CSV (*.csv)"));
    if (acao == "cancelar") {
        QCOMPARE(d.caixas.textos.size(), 0);
        QVERIFY(QDir(pasta.path()).isEmpty());
        return;
    }
    if (acao == "pasta") {
        QCOMPARE(d.caixas.textos.size(), 1);
        QVERIFY(!QFile::exists(pasta.filePath("nada/alvo.csv")));
        // The System flag is needed for a link with a missing target to be listed; the link itself
        // must be all there is in the folder.
        QCOMPARE(QDir(pasta.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"inv.csv"});
        return;
    }
    // Generates the file again from the same options, with the clock and data unchanged, and
    // compares it byte for byte with what was saved.
    const QVariantMap esperado = db().inventarioAnualGerarFicheiro(p.opcoesInventarioAnual());
    QFile f(destino);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(d.caixas.textos.join('|')));
    QCOMPARE(f.readAll(), esperado.value("dados").toByteArray());
    QCOMPARE(d.caixas.textos.size(), 1);
    QVERIFY(d.caixas.textos.first().startsWith(
        t("invat.ok", {{"caminho", QDir::toNativeSeparators(destino)}, {"n", 1}}) + "\n\n" + t("invat.avisos") + "\n• "));
    // An export also leaves the calculated lines on the screen, though the preview button was not
    // pressed.
    QVERIFY(p.findChild<QTableWidget *>("tabelaPreVisualizacao")->isVisible());
}

void TstInventarioAnualPagina::semExistencias()
{
    InventarioAnualWidget p(&db());
    p.show();
    // The declaration without stock is XML whatever the format box says: with CSV chosen, the name
    // proposed below still ends in .xml.
    filho<QComboBox>(&p, 2)->setCurrentIndex(1); // CSV chosen
    QTemporaryDir pasta;
    {
        // Declined: nothing at all.
        Dialogos d;
        // Answers the question with the "no" button, found by its role; no file dialog may follow.
        d.botoes << botaoComPapel(QMessageBox::NoRole);
        p.findChild<QPushButton *>("semExistencias")->click();
        QCOMPARE(d.caixas.textos, QStringList{t("invat.sem_existencias_conf")});
        QCOMPARE(d.dialogos, 0);
    }
    QString nomeProposto;
    Dialogos d({[&](QDialog *dlg) {
        auto *f = qobject_cast<QFileDialog *>(dlg);
        QVERIFY(f);
        // The name proposed joins the shop's tax number from init() and the reference date, 31
        // December 2026, as 20261231.
        nomeProposto = f->selectedFiles().value(0);
        f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pasta.filePath("vazio.xml"));
        QMetaObject::invokeMethod(f, "accept");
    }});
    d.botoes << botaoComPapel(QMessageBox::YesRole);
    p.findChild<QPushButton *>("semExistencias")->click();
    QVERIFY(nomeProposto.endsWith("Inventario_999999990_20261231.xml"));
    QFile f(pasta.filePath("vazio.xml"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>"));
    QVERIFY(xml.contains("<NoStock>true</NoStock>"));
    // Unlike a normal export, the declaration calculates no lines, so the preview table stays
    // hidden.
    QVERIFY(!p.findChild<QTableWidget *>("tabelaPreVisualizacao")->isVisible());
}

// Cancel in the progress dialog of a long calculation: nothing is offered
// for saving, nothing is written, and the owner is told.
void TstInventarioAnualPagina::cancelarNaoGrava()
{
    // The progress dialog shows only when the calculation takes long enough, hence the 60000
    // articles. On a machine that finishes sooner, the check on cancelou fails with a message that
    // says so.
    QVERIFY(gerarArtigosTeste(*m_bd, 60000));
    InventarioAnualWidget p(&db());
    p.show();
    bool cancelou = false;
    // Must exist before the click, since exporting returns only once the calculation has ended or
    // been cancelled.
    QuandoModal<QDialog> progresso("dialogoProgresso", [&](QDialog *dlg) {
        cancelou = true;
        dlg->findChild<QPushButton *>("progressoCancelar")->click();
    });
    Dialogos d;
    botao(&p, t("invat.exportar"))->click();
    QVERIFY2(cancelou, "the calculation ended before its progress dialog showed");
    QCOMPARE(d.dialogos, 0); // no file dialog
    QCOMPARE(d.caixas.textos, QStringList{t("progresso.cancelado_ficheiro")});
    // The preview says so too, without lines.
    QuandoModal<QDialog> outra("dialogoProgresso", [&](QDialog *dlg) {
        dlg->findChild<QPushButton *>("progressoCancelar")->click();
    });
    botao(&p, t("invat.pre_visualizar"))->click();
    QCOMPARE(p.findChild<QLabel *>("resumoInventario")->text(), "❌ " + t("progresso.cancelado"));
    QVERIFY(!p.findChild<QTableWidget *>("tabelaPreVisualizacao")->isVisible());
}

// The page inside the real main window, in the states an owner meets.
void TstInventarioAnualPagina::ecras_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<QString>("estado");
    // Five states at two window sizes, ten rows in all; the smaller size is where buttons are most
    // likely to be cut.
    for (const QSize &s : {QSize(1366, 768), QSize(1920, 1080)}) {
        QTest::addRow("catalogo %d", s.width()) << s << "catalogo";
        QTest::addRow("contagens %d", s.width()) << s << "contagens";
        QTest::addRow("pre-visualizacao %d", s.width()) << s << "pre_visualizacao";
        QTest::addRow("sem existencias %d", s.width()) << s << "sem_existencias";
        QTest::addRow("resultado %d", s.width()) << s << "resultado";
    }
}

void TstInventarioAnualPagina::ecras()
{
    QFETCH(QSize, tamanho);
    QFETCH(QString, estado);
    // Fourteen articles with long names fill the table. Their stock runs from 1 to 4.25 in steps
    // of 0.25 and their cost from 0.5 to 13.5, so whole and fractional figures both appear.
    for (int i = 0; i < 14; ++i)
        artigo(QStringLiteral("C%1").arg(i), 1 + i * 0.25,
               QStringLiteral("designacao = 'Artigo de nome bastante comprido número %1', custo_medio = %2")
                   .arg(i)
                   .arg(0.5 + i));
    QVERIFY(m_bd->exec("UPDATE artigos SET baixa_stock = 0 WHERE codigo = 'C3'"));
    const int art = m_bd->valor("SELECT MIN(id) FROM artigos").toInt();
    contagem(art, "2026-12-30 18:00:00");
    contagem(art, "2026-12-02 09:30:00");

    MainWindow janela(&db());
    janela.resize(tamanho);
    auto *pilha = janela.findChild<QStackedWidget *>("pilha");
    QVERIFY(pilha);
    auto *p = new InventarioAnualWidget(&db());
    // The stack takes ownership of the page, so the main window deletes it and the test must not.
    pilha->addWidget(p);
    pilha->setCurrentWidget(p);
    janela.show();
    // Sizes are settled only once the window is on screen, and the height and width checks below
    // depend on them.
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    p->carregarInventariosFechados();
    if (!estado.startsWith("catalogo"))
        filho<QRadioButton>(p, 1)->setChecked(true);
    if (estado.startsWith("pre_visualizacao") || estado.startsWith("resultado")) {
        // The second version shows the two extra value columns, which makes the table as wide as
        // it gets.
        filho<QComboBox>(p, 0)->setCurrentIndex(1);
        botao(p, t("invat.pre_visualizar"))->click();
        QCoreApplication::processEvents();
        if (estado.startsWith("pre_visualizacao"))
            filho<QScrollArea>(p)->ensureWidgetVisible(p->findChild<QTableWidget *>("tabelaPreVisualizacao"), 0, 0);
    }
    QCoreApplication::processEvents();
    // Everything the owner taps is tall enough and drawn whole.
    for (QPushButton *b : p->findChildren<QPushButton *>())
        if (b->isVisible())
            QVERIFY2(b->height() >= 44, qPrintable(b->text()));
    for (QWidget *w : p->findChildren<QWidget *>()) {
        // Widgets whose direct parent is a table are skipped; of the rest, only buttons are
        // measured, the width of their text against their own.
        if (!w->isVisible() || qobject_cast<QTableWidget *>(w->parentWidget()))
            continue;
        if (auto *b = qobject_cast<QPushButton *>(w))
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width(), qPrintable(b->text()));
    }
    if (estado.startsWith("sem_existencias") || estado.startsWith("resultado")) {
        // The question (no stock) or the result box over the window.
        QTemporaryDir pasta;
        int caixas = 0;
        // One object answers whatever opens, as a file dialog and message boxes can follow one
        // another. The file dialog gets a path in the temporary folder, and caixas counts the
        // message boxes alone.
        QuandoModal<QDialog> responder(
            [&](QDialog *dlg) {
                if (auto *f = qobject_cast<QFileDialog *>(dlg)) {
                    f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pasta.filePath("inv.xml"));
                    QMetaObject::invokeMethod(f, "accept");
                    return;
                }
                auto *m = qobject_cast<QMessageBox *>(dlg);
                QVERIFY(m);
                ++caixas;
                // botaoComPapel() returns a function, which is called at once with the box. The
                // question has a "yes" button; a box without one, such as a result, is closed with
                // its first button.
                QAbstractButton *sim = botaoComPapel(QMessageBox::YesRole)(m);
                (sim ? sim : m->buttons().value(0))->click();
            },
            QuandoModal<QDialog>::Sempre);
        if (estado.startsWith("sem_existencias"))
            p->findChild<QPushButton *>("semExistencias")->click();
        else
            botao(p, t("invat.exportar"))->click();
        QVERIFY(caixas >= 1);
    }
}

QTEST_MAIN(TstInventarioAnualPagina)
#include "tst_inventarioanualpagina.moc"
