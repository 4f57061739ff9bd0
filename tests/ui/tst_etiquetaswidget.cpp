/*
 * Drives the shelf-label screen through its named child widgets, on a database rebuilt for every
 * test and data row. A test fills the print list, picks a template and an output in two combos,
 * calls imprimir() and checks what came out: message boxes, files, bytes at a fake printer, rows
 * in etiquetas_impressas. Modal windows hold up the calling code, so the QuandoModal handler that
 * answers one is created before the call that opens it. The file and printer choosers are replaced
 * by lambdas through static setters, which outlast a test unless they are put back.
 */
#include "../devices/ImpressoraFalsa.h"
#include "../etiquetas/LojaEtiquetas.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "ui/MainWindow.h"
#include "ui/etiquetas/EtiquetasWidget.h"
#include "ui/etiquetas/ModeloListaEtiquetas.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The shelf-label screen: its output rule, the print list, the ways of
// adding articles and the outputs, on a real shop file.
class TstEtiquetasWidget : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test and each of its
    // data rows. A slot ending in _data only supplies the rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void regraDeSaida_data();
    void regraDeSaida();
    void leituraRepetida();
    void copiasSemReconstruir();
    void toquesNaLista_data();
    void toquesNaLista();
    void avisoSemConteudo();
    void pesquisa();
    void familias();
    void termicaTspl();
    void destinoEmBranco();
    void pdfPeloEscolhedor();
    void pdfCanceladoGuardaOAnterior();
    void impressoraInstalada();
    void preVisualizacaoFechada();
    void artigosApagados();
    void capturas_data();
    void capturas();

private:
    // The lookup goes by class and object name together, so renaming a widget or changing its
    // class in the screen breaks the tests that ask for it here.
    template <class T>
    T *filho(const char *nome)
    {
        T *w = m_ecra->findChild<T *>(QLatin1String(nome));
        VERIFICAR_OU_DEVOLVER(w, nullptr);
        return w;
    }
    void escolher(const char *combo, const QVariant &dado, int papel = Qt::UserRole);
    void ler(const QString &codigo);
    QTableView *tabela() { return filho<QTableView>("tabela"); }
    int linhas() { return tabela()->model()->rowCount(); }
    // The text a cell of the print list shows.
    QString celula(int linha, int coluna) { return tabela()->model()->index(linha, coluna).data().toString(); }
    // Read back from the text on show, not from the model's own figures. A cell that holds no
    // number gives 0.
    int copias(int linha) { return celula(linha, ModeloListaEtiquetas::ColCopias).toInt(); }
    // A tap in a cell, at fracao of its width.
    void tocar(int linha, int coluna, double fracao = 0.5);
    QString titulo();

    // One directory serves the whole run, so files of earlier tests are still there. Each test
    // therefore uses file names of its own.
    QTemporaryDir m_dir;
    // Declared before the screen that works on it: members are destroyed in reverse order, so the
    // screen goes first here too.
    std::unique_ptr<BdTeste> m_bd;
    std::unique_ptr<EtiquetasWidget> m_ecra;
    // Article ids, set afresh by init(). The wine has 750 ml and sits in the sub-family, the milk
    // has 1 L and sits in the parent family, the bread has neither content nor family.
    int m_vinho = 0, m_leite = 0, m_pao = 0;
};

void TstEtiquetasWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Stands in for opening a finished PDF and just reports success. It is set once for the run
    // and cleanup() leaves it alone, so a test that swaps it has to put it back.
    EscolhaFicheiro::definirAbrir([](const QString &) { return true; });
}

void TstEtiquetasWidget::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // Comes before the inserts below, which use fixed family ids and article codes.
    QVERIFY(limparLojaEtiquetas(*m_bd));
    BdTeste &b = *m_bd;
    // Vinhos is a child of Bebidas. With the wine in the child and the milk in the parent,
    // choosing Bebidas has to reach both levels.
    QVERIFY(b.exec("INSERT INTO familias (id, nome, familia_pai) VALUES (1, 'Bebidas', NULL), (2, 'Vinhos', 1)"));
    m_vinho = novoArtigo(b, "V1", "Vinho tinto Douro reserva", 7.49, "conteudo_qtd, conteudo_un, familia",
                         "750, 'ml', 2");
    m_leite = novoArtigo(b, "L1", "Leite meio gordo", 0.79, "conteudo_qtd, conteudo_un, familia", "1, 'L', 1");
    // No content and no family: the article that sets off the missing-content warning and that a
    // choice by family must leave out.
    m_pao = novoArtigo(b, "P1", "Pão de forma", 1.35);
    // The barcode points at the wine, so a scan of it lands on the same row as adding V1 by other
    // means.
    QVERIFY(novoBarcode(b, "V1", "5601234567894"));
    m_ecra = std::make_unique<EtiquetasWidget>(&b.db());
    // A fixed size gives the table a known width for the tests that tap at a fraction of a cell.
    m_ecra->resize(1366, 700);
}

// Qt Test also calls this after a failed test. The screen is destroyed before the database whose
// pointer it was given.
void TstEtiquetasWidget::cleanup()
{
    m_ecra.reset();
    m_bd.reset();
    // The lambdas set by the tests capture locals by reference or the test object. They are
    // dropped here because those locals are gone once the test has returned.
    EscolhaImpressora::definir({});
    EscolhaFicheiro::definirEscolherGravar({});
}

// Entries are found by their data, not by their text or position, so translations and reordering
// do not matter. The function returns void because QVERIFY needs that, and a failure in it leaves
// only this helper: the calling test runs on to its next line.
void TstEtiquetasWidget::escolher(const char *combo, const QVariant &dado, int papel)
{
    QComboBox *c = filho<QComboBox>(combo);
    QVERIFY(c);
    const int i = c->findData(dado, papel);
    // findData() gives -1 when no entry carries the value; setting that index would silently clear
    // the choice.
    QVERIFY(i >= 0);
    c->setCurrentIndex(i);
}

// Acts like a scanner that types the code and ends with Return. setText() replaces what was in the
// field, so two readings never run together.
void TstEtiquetasWidget::ler(const QString &codigo)
{
    QLineEdit *e = filho<QLineEdit>("editCodigo");
    e->setText(codigo);
    QTest::keyClick(e, Qt::Key_Return);
}

void TstEtiquetasWidget::tocar(int linha, int coluna, double fracao)
{
    QTableView *t = tabela();
    // visualRect() answers in viewport coordinates, which is why the click goes to the viewport
    // and not to the table. For a cell starting at x = 1000 and 120 wide, fracao 0.1 clicks at
    // 1012 and 0.9 at 1108.
    const QRect r = t->visualRect(t->model()->index(linha, coluna));
    QVERIFY(r.isValid());
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, QPoint(r.left() + int(r.width() * fracao), r.center().y()));
}

// Several labels share the object name "tit" and the second one found carries the counts. The
// order follows the widget tree, so another label of that name placed earlier in the screen would
// shift it. Without such a label the answer is an empty string.
QString TstEtiquetasWidget::titulo()
{
    return m_ecra->findChild<QLabel *>("tit") ? m_ecra->findChildren<QLabel *>("tit").at(1)->text() : QString();
}

// Templates 1, 3 and 4 are sheets, 5 to 7 are rolls. For a sheet maxInicio is the number of
// positions on it, such as 24 for 3×8; a roll has just 1 and hides the start field.
void TstEtiquetasWidget::regraDeSaida_data()
{
    QTest::addColumn<int>("modelo");
    QTest::addColumn<QString>("saida");
    QTest::addColumn<QString>("saidaFinal");
    QTest::addColumn<bool>("termicasAtivas");
    QTest::addColumn<bool>("destino");
    QTest::addColumn<bool>("inicio");
    QTest::addColumn<int>("maxInicio");
    QTest::addColumn<bool>("barcode");

    QTest::newRow("A4 ecrã") << 3 << "ecra" << "ecra" << false << false << true << 24 << true;
    QTest::newRow("A4 pdf") << 1 << "pdf" << "pdf" << false << false << true << 12 << true;
    // The one row where the choice does not stand: zpl is asked for on a sheet and the combo must
    // end on "ecra".
    QTest::newRow("A4 zpl volta ao ecrã") << 3 << "zpl" << "ecra" << false << false << true << 24 << true;
    QTest::newRow("A4 sem barcode") << 4 << "impressora" << "impressora" << false << false << true << 40 << false;
    QTest::newRow("rolo zpl") << 5 << "zpl" << "zpl" << true << true << false << 1 << true;
    QTest::newRow("rolo tspl") << 6 << "tspl" << "tspl" << true << true << false << 1 << true;
    QTest::newRow("rolo pdf") << 7 << "pdf" << "pdf" << true << false << false << 1 << false;
}

void TstEtiquetasWidget::regraDeSaida()
{
    QFETCH(int, modelo);
    QFETCH(QString, saida);
    // isVisible() is false for every child of a window that was not shown, so the visibility
    // columns need this.
    m_ecra->show();
    // Cleared before the template is chosen, so a tick at the end can only come from the choice of
    // template.
    filho<QCheckBox>("chkBarcode")->setChecked(false);
    // The template goes first because it decides which outputs are enabled.
    escolher("comboModelo", modelo);
    escolher("comboSaida", modelo >= 5 ? saida : QStringLiteral("ecra"));
    if (modelo < 5) {
        // A thermal choice on a sheet falls back to the preview.
        QComboBox *c = filho<QComboBox>("comboSaida");
        c->setCurrentIndex(c->findData(saida));
    }
    QComboBox *c = filho<QComboBox>("comboSaida");
    QTEST(c->currentData().toString(), "saidaFinal");
    // The enabled state of a single entry lives in the combo's item model. The cast works as long
    // as the combo keeps a QStandardItemModel, which is the default.
    auto *m = qobject_cast<QStandardItemModel *>(c->model());
    QTEST(bool(m->item(c->findData("zpl"))->flags() & Qt::ItemIsEnabled), "termicasAtivas");
    // The container is checked, not the field, because the whole line with its caption has to come
    // and go.
    QTEST(filho<QLineEdit>("editDestino")->parentWidget()->isVisible(), "destino");
    QTEST(filho<QSpinBox>("spinInicio")->parentWidget()->isVisible(), "inicio");
    QTEST(filho<QSpinBox>("spinInicio")->maximum(), "maxInicio");
    QTEST(filho<QCheckBox>("chkBarcode")->isChecked(), "barcode");
}

void TstEtiquetasWidget::leituraRepetida()
{
    // Each reading of a listed article adds one copy to its row, so three readings give one row
    // with 3 copies. The blanks around the code must be trimmed for it to match.
    for (int i = 0; i < 3; ++i)
        ler("  5601234567894 ");
    QCOMPARE(linhas(), 1);
    QCOMPARE(copias(0), 3);
    QVERIFY(filho<QLineEdit>("editCodigo")->text().isEmpty());
    QVERIFY(titulo().contains("1 artigos, 3 etiquetas"));
    // Later additions leave the scanned article at 3 copies.
    m_ecra->pesquisar("Vinho");
    QListWidget *r = filho<QListWidget>("listaResultados");
    m_ecra->adicionarResultado(r->item(0));
    // Family 1 brings the wine and the milk. The wine is already listed and keeps its copies, so
    // only the milk adds a row, which makes two.
    m_ecra->adicionarArtigos(m_bd->db().etiquetasIdsFamiliasQml({1}));
    {
        // The braces end this handler before the next one is made, so each answers its own box and
        // has its own count.
        QuandoModal<QMessageBox> info([](QMessageBox *m) { m->accept(); });
        m_ecra->adicionarPrecoAlterado();
        QCOMPARE(info.vistos, 1);
    }
    QCOMPARE(copias(0), 3);
    QCOMPARE(linhas(), 2);

    {
        QuandoModal<QMessageBox> nao([](QMessageBox *m) {
            QVERIFY(m->text().contains("XPTO"));
            m->accept();
        });
        // An unknown code is named in a box and adds no row.
        ler("XPTO");
        QCOMPARE(nao.vistos, 1);
    }
    QCOMPARE(linhas(), 2);
}

void TstEtiquetasWidget::copiasSemReconstruir()
{
    m_ecra->show();
    m_ecra->adicionarArtigos({m_vinho, m_leite});
    // A change of copies touches its cell only: the rows are not made again.
    QSignalSpy refeitas(tabela()->model(), &QAbstractItemModel::modelReset);
    // Takes the article id, not the row. The milk was added second, so its cell is in row 1; the
    // title then counts 1 + 12 = 13 labels.
    m_ecra->alterarCopias(m_leite, 12);
    QCOMPARE(copias(1), 12);
    QCOMPARE(refeitas.count(), 0);
    QVERIFY2(titulo().contains("2 artigos, 13 etiquetas"), qPrintable(titulo()));
    tocar(0, ModeloListaEtiquetas::ColRemover);
    // Polled, because the row may only go once the event loop has run.
    QTRY_COMPARE(linhas(), 1);
    QCOMPARE(refeitas.count(), 0);
    QVERIFY(titulo().contains("1 artigos, 12 etiquetas"));
    // Adding another leaves the rows there as they are.
    m_ecra->adicionarArtigos({m_vinho, m_pao});
    // The wine had been removed, so it comes in as a new row along with the bread. The milk is now
    // row 0 and must still have its 12 copies.
    QCOMPARE(refeitas.count(), 0);
    QCOMPARE(linhas(), 3);
    QCOMPARE(copias(0), 12);
}

// The test starts each row from 4 copies: a tap at 0.1 gives 3, one at 0.9 gives 5, and the middle
// opens the keypad. A typed 2500 is cut to 999.
void TstEtiquetasWidget::toquesNaLista_data()
{
    QTest::addColumn<double>("onde"); // of the copies cell's width
    QTest::addColumn<QString>("teclado"); // typed on the keypad, when it opens
    QTest::addColumn<int>("copias");
    QTest::newRow("menos") << 0.1 << QString() << 3;
    QTest::newRow("mais") << 0.9 << QString() << 5;
    QTest::newRow("número: teclado") << 0.5 << "12" << 12;
    QTest::newRow("teclado acima do máximo") << 0.5 << "2500" << 999;
}

// A finger on the copies of a row: "−" and "+" change them by one, the
// number opens the keypad; never below 1 nor above 999.
void TstEtiquetasWidget::toquesNaLista()
{
    QFETCH(double, onde);
    QFETCH(QString, teclado);
    QFETCH(int, copias);
    m_ecra->show();
    // The cells have their final places only after the window is laid out; a tap before that could
    // miss its target.
    QVERIFY(QTest::qWaitForWindowExposed(m_ecra.get()));
    m_ecra->adicionarArtigos({m_vinho, m_leite});
    m_ecra->alterarCopias(m_vinho, 4);
    // In place for every row, also those where no keypad should open. The count of windows seen is
    // compared with 0 there.
    QuandoModal<NumericKeypadDialog> tecladoAberto([&](NumericKeypadDialog *d) {
        QTest::keyClicks(d, teclado);
        d->accept();
    });
    tocar(0, ModeloListaEtiquetas::ColCopias, onde);
    // The fetched column hides the method of the same name, hence this->.
    QTRY_COMPARE(this->copias(0), copias);
    QCOMPARE(tecladoAberto.vistos, teclado.isEmpty() ? 0 : 1);
    // The milk's single copy is added to the wine's: 3 copies give "4 etiquetas".
    QVERIFY2(titulo().contains(QStringLiteral("2 artigos, %1 etiquetas").arg(copias + 1)), qPrintable(titulo()));
    // One copy cannot go lower.
    tocar(1, ModeloListaEtiquetas::ColCopias, 0.1);
    // The pair of taps proves the lower limit: "−" leaves 1 and "+" makes 2. Had "−" gone down to
    // 0, the result would be 1.
    tocar(1, ModeloListaEtiquetas::ColCopias, 0.9);
    QTRY_COMPARE(this->copias(1), 2);
}

void TstEtiquetasWidget::avisoSemConteudo()
{
    m_ecra->show();
    m_ecra->adicionarArtigos({m_vinho, m_pao});
    // The price per litre comes from price and content: 7.49 for 750 ml is 7.49 / 0.75 = 9.987,
    // shown as 9,99.
    QCOMPARE(celula(0, 3), QString("€9,99/L"));
    QCOMPARE(celula(1, 3), QString("—"));
    QCOMPARE(tabela()->model()->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor("#fbbf24"));
    QLabel *aviso = filho<QLabel>("lblAviso");
    QVERIFY(aviso->isVisible());
    QVERIFY(aviso->text().startsWith("⚠️ 1 artigo(s) sem conteúdo líquido"));
    QCOMPARE(celula(0, 1), QString("Vinho tinto Douro reserva  ·  750 ml"));
    m_ecra->removerArtigo(m_pao);
    // The bread was the only row without content, so the warning has nothing left to count and
    // must go.
    QTRY_VERIFY(!aviso->isVisible());
}

void TstEtiquetasWidget::pesquisa()
{
    m_ecra->show();
    QListWidget *r = filho<QListWidget>("listaResultados");
    // A single letter is too short to search and opens no list.
    m_ecra->pesquisar("L");
    QVERIFY(!r->isVisible());
    m_ecra->pesquisar("Leite");
    QVERIFY(r->isVisible());
    QCOMPARE(r->count(), 1); // one hit: no "add all"
    // The entries end or begin with the full-width plus sign, U+FF0B. It is swapped for a plain
    // one so the expected texts can be typed; the string is passed by value because replace()
    // changes it in place.
    const auto semLargo = [](QString t) { return t.replace(QChar(0xFF0B), QLatin1Char('+')); };
    QCOMPARE(semLargo(r->item(0)->text()), QString("L1 — Leite meio gordo    €0,79 +"));
    m_ecra->pesquisar("zzz");
    QCOMPARE(r->count(), 1);
    // The single entry only says that nothing was found, so it carries no flags and cannot be
    // picked.
    QCOMPARE(r->item(0)->flags(), Qt::NoItemFlags);
    // "or" occurs in "gordo" and in "forma" but not in the wine's name. Two hits and the entry
    // that adds them all make three.
    m_ecra->pesquisar("or");
    QCOMPARE(r->count(), 3);
    QCOMPARE(semLargo(r->item(2)->text()), QString("+ Adicionar todos os resultados"));
    m_ecra->adicionarResultado(r->item(2));
    QCOMPARE(linhas(), 2);
    QVERIFY(!r->isVisible());
    QVERIFY(filho<QLineEdit>("editPesquisa")->text().isEmpty());
    // Typing goes through the 250 ms pause.
    QTest::keyClicks(filho<QLineEdit>("editPesquisa"), "Vinho");
    // Still hidden straight after typing, unlike after pesquisar(), which searches at once.
    QVERIFY(!r->isVisible());
    QTRY_VERIFY(r->isVisible());
}

void TstEtiquetasWidget::familias()
{
    QuandoModal<QDialog> dlg("dialogoFamilias", [](QDialog *d) {
        QListWidget *l = d->findChild<QListWidget *>();
        QCOMPARE(l->count(), 2);
        QCOMPARE(l->item(1)->text(), QString("    ↳ Vinhos"));
        // Only the parent is ticked. The wine belongs to Vinhos, so it gets onto the list only if
        // the sub-families are followed.
        l->item(0)->setCheckState(Qt::Checked);
        d->accept();
    });
    m_ecra->adicionarPorFamilia();
    QCOMPARE(dlg.vistos, 1);
    QCOMPARE(linhas(), 2); // Bebidas and its sub-family
}

void TstEtiquetasWidget::termicaTspl()
{
    ImpressoraFalsa impressora;
    QVERIFY(impressora.iniciar());
    m_ecra->adicionarArtigos({m_vinho, m_leite});
    m_ecra->alterarCopias(m_vinho, 3);
    m_ecra->alterarCopias(m_leite, 2);
    // The roll is chosen before the language, since a thermal output does not hold on a sheet
    // template.
    escolher("comboModelo", 5);
    escolher("comboSaida", "tspl");
    escolher("comboDpi", 300);
    // The blanks are there on purpose: the printer must still be reached, and the setting checked
    // below is stored without them.
    filho<QLineEdit>("editDestino")->setText("  " + impressora.destino() + " ");
    {
        QuandoModal<QMessageBox> ok([](QMessageBox *m) {
            QCOMPARE(m->text(), QString("5 etiqueta(s) enviada(s) para a impressora."));
            m->accept();
        });
        m_ecra->imprimir();
        QCOMPARE(ok.vistos, 1);
    }
    QVERIFY(impressora.esperar(1));
    // One print command per article, with the copies as its second number: 3 and 2 copies give
    // five labels but only two commands.
    QCOMPARE(impressora.recebidos().first().count("PRINT 1,"), 2);
    QCOMPARE(m_bd->db().configStr("etiquetas_lingua"), QString("tspl"));
    QCOMPARE(m_bd->db().configStr("etiquetas_dpi"), QString("300"));
    QCOMPARE(m_bd->db().configStr("etiquetas_destino"), impressora.destino());
    // The two printed articles no longer appear. With true as argument the bread, which was not
    // printed, is still listed.
    QVERIFY(m_bd->db().etiquetasIdsPrecoAlteradoQml(true) == QVariantList({m_pao}));
}

void TstEtiquetasWidget::destinoEmBranco()
{
    m_ecra->adicionarArtigos({m_vinho});
    escolher("comboModelo", 5);
    escolher("comboSaida", "zpl");
    filho<QLineEdit>("editDestino")->setText("   ");
    QuandoModal<QMessageBox> aviso([](QMessageBox *m) {
        QCOMPARE(m->text(), QString("Indique a impressora de etiquetas (IP, COM, BT:… ou nome)."));
        m->accept();
    });
    m_ecra->imprimir();
    QCOMPARE(aviso.vistos, 1);
    // The refusal comes before the settings are stored, so the language is still empty.
    QCOMPARE(m_bd->db().configStr("etiquetas_lingua"), QString());
}

void TstEtiquetasWidget::pdfPeloEscolhedor()
{
    m_ecra->adicionarArtigos({m_vinho, m_leite});
    escolher("comboModelo", 3);
    escolher("comboSaida", "pdf");
    filho<QSpinBox>("spinInicio")->setValue(5);
    // An empty path means that the user cancelled: nothing is written or recorded.
    EscolhaFicheiro::definirEscolherGravar([](QWidget *, const QString &, const QString &, const QString &) {
        return QString();
    });
    m_ecra->imprimir();
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM etiquetas_impressas").toInt(), 0);

    const QString caminho = m_dir.filePath("lista.pdf");
    EscolhaFicheiro::definirEscolherGravar([&](QWidget *, const QString &titulo, const QString &proposto,
                                                  const QString &filtro) {
        // QCOMPARE and QVERIFY leave with a plain return, which does not compile in a lambda that
        // returns a QString. The inner lambda returns nothing and gives them a place to run.
        [&]() {
            QCOMPARE(titulo, QString("Guardar etiquetas em PDF"));
            QVERIFY(proposto.endsWith("/Etiquetas.pdf"));
            QCOMPARE(filtro, QString("PDF (*.pdf)"));
        }();
        return caminho;
    });
    QString aberto;
    EscolhaFicheiro::definirAbrir([&aberto](const QString &c) {
        aberto = c;
        return true;
    });
    m_ecra->imprimir();
    QCOMPARE(aberto, caminho);
    QVERIFY(QFile::exists(caminho));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM etiquetas_impressas").toInt(), 2);
    // Start 5 on a 3×8 sheet: the first label is in row 1, column 1.
    const QString caixas = QString::fromUtf8(correr("pdftotext", {"-bbox", caminho, "-"}));
    // pdftotext gives one box per word, in points from the top left of the page. The two captures
    // are the left and top edges of "Vinho", the first word of the first label.
    const QRegularExpression primeira("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>Vinho</word>");
    const auto m = primeira.match(caixas);
    QVERIFY2(m.hasMatch(), qPrintable(caixas.left(400)));
    // Position 5 in rows of three is the second column of the second row. At 72 points to 25.4 mm,
    // the column from 70 to 140 mm runs from 198.4 to 396.9 points, and the row from 37.5 to 74.5
    // mm from 106.3 to 211.2.
    QVERIFY(m.captured(1).toDouble() > 70 / 25.4 * 72 && m.captured(1).toDouble() < 140 / 25.4 * 72);
    QVERIFY(m.captured(2).toDouble() > 37.5 / 25.4 * 72 && m.captured(2).toDouble() < 74.5 / 25.4 * 72);
    // The opener captured a local of this test and cleanup() does not replace it, so the plain one
    // goes back here.
    EscolhaFicheiro::definirAbrir([](const QString &) { return true; });

    QuandoModal<QMessageBox> zero([](QMessageBox *m) {
        QCOMPARE(m->text(), QString("0 artigo(s) adicionado(s) à lista."));
        m->accept();
    });
    // No price has changed since the printing. The bread, never printed and not on the list, is
    // not counted either.
    m_ecra->adicionarPrecoAlterado();
    QCOMPARE(zero.vistos, 1);
}

// Thousands of labels are painted off the GUI thread; Cancel in the progress
// dialog leaves the older file as it was, records nothing and says so.
void TstEtiquetasWidget::pdfCanceladoGuardaOAnterior()
{
    // Three articles at 999 copies make 2997 labels, enough work for Cancel to arrive while pages
    // are still being painted.
    m_ecra->adicionarArtigos({m_vinho, m_leite, m_pao});
    for (const int id : {m_vinho, m_leite, m_pao})
        m_ecra->alterarCopias(id, 999);
    escolher("comboSaida", "pdf");
    const QString caminho = m_dir.filePath("anterior.pdf");
    {
        // The block closes the file, so its contents are on disk before the print starts.
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ANTERIOR");
    }
    EscolhaFicheiro::definirEscolherGravar([&](QWidget *, const QString &, const QString &, const QString &) {
        return caminho;
    });
    int paginas = 0;
    QuandoModal<QDialog> progresso("dialogoProgresso", [&](QDialog *d) {
        auto *barra = d->findChild<QProgressBar *>("progressoBarra");
        // Cancelled once the pages are under way (past the three articles read).
        QTRY_VERIFY(barra->maximum() > 3 && barra->value() > 0);
        // Kept for the check after imprimir(), when the dialog can no longer be asked.
        paginas = barra->maximum();
        d->findChild<QPushButton *>("progressoCancelar")->click();
    });
    CaixasVistas vistas;
    QuandoModal<QMessageBox> aviso(responderCaixa(&vistas));
    m_ecra->imprimir();
    QCOMPARE(progresso.vistos, 1);
    QVERIFY(paginas > 3);
    QCOMPARE(vistas.textos, QStringList{I18n::t("progresso.cancelado_ficheiro")});
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("ANTERIOR"));
    // The dot pattern with QDir::Hidden also finds a hidden working file, so this proves that no
    // partial output stays beside the old file.
    QCOMPARE(QDir(m_dir.path()).entryList({"anterior*", ".anterior*"}, QDir::Files | QDir::Hidden),
             QStringList{"anterior.pdf"});
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM etiquetas_impressas").toInt(), 0);
}

void TstEtiquetasWidget::impressoraInstalada()
{
    const QString caminho = m_dir.filePath("impressora.pdf");
    // Takes the place of the printer dialog and turns the printer into a PDF file that can be
    // measured. A wrong title returns false, which counts as a cancel, and the file check then
    // fails.
    EscolhaImpressora::definir([&](QPrinter &p, QWidget *, const QString &titulo) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(caminho);
        return titulo == QLatin1String("Imprimir etiquetas");
    });
    m_ecra->adicionarArtigos({m_pao});
    escolher("comboModelo", 5);
    escolher("comboSaida", "impressora");
    m_ecra->imprimir();
    QVERIFY(QFile::exists(caminho));
    // 164 by 113 points is about 58 by 40 mm: the page must have the size of the roll's label, not
    // that of a sheet.
    QVERIFY(QString::fromUtf8(correr("pdfinfo", {caminho})).contains(QRegularExpression("Page size:\\s+164(\\.\\d+)? x 113")));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM etiquetas_impressas").toInt(), 1);
}

void TstEtiquetasWidget::preVisualizacaoFechada()
{
    m_ecra->adicionarArtigos({m_pao});
    escolher("comboSaida", "ecra");
    QuandoModal<QPrintPreviewDialog> fechar([](QPrintPreviewDialog *d) {
        QVERIFY(d->windowTitle().startsWith("Ecrã (pré-visualizar) — Prateleira"));
        // Closed without printing, so nothing may be recorded as printed.
        d->reject();
    });
    m_ecra->imprimir();
    QCOMPARE(fechar.vistos, 1);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM etiquetas_impressas").toInt(), 0);
}

void TstEtiquetasWidget::artigosApagados()
{
    m_ecra->adicionarArtigos({m_pao});
    // The rows stay on the list while their articles are gone from the database, so each output
    // finds nothing to print.
    QVERIFY(m_bd->exec("DELETE FROM artigos"));
    escolher("comboModelo", 5);
    const QList<QPair<QString, QString>> casos = {{"zpl", "A lista está vazia — adicione artigos."},
                                                  {"pdf", "Sem etiquetas para imprimir."},
                                                  {"impressora", "Sem etiquetas para imprimir."}};
    EscolhaFicheiro::definirEscolherGravar(
        [this](QWidget *, const QString &, const QString &, const QString &) { return m_dir.filePath("vazio.pdf"); });
    EscolhaImpressora::definir([this](QPrinter &p, QWidget *, const QString &) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(m_dir.filePath("vazio2.pdf"));
        return true;
    });
    // Filled in so that the zpl case gets past the check for a blank destination. The expected
    // text is about the empty list, not about a failed connection.
    filho<QLineEdit>("editDestino")->setText("127.0.0.1:9");
    for (const auto &[saida, texto] : casos) {
        escolher("comboSaida", saida);
        // A structured binding cannot be captured directly before C++20, so its value is copied
        // under the same name.
        QuandoModal<QMessageBox> aviso([texto = texto](QMessageBox *m) {
            QCOMPARE(m->text(), texto);
            m->accept();
        });
        m_ecra->imprimir();
        QCOMPARE(aviso.vistos, 1);
    }
    QVERIFY(!QFile::exists(m_dir.filePath("vazio.pdf")));
}

void TstEtiquetasWidget::capturas_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::newRow("1366") << QSize(1366, 768);
    QTest::newRow("1920") << QSize(1920, 1080);
}

void TstEtiquetasWidget::capturas()
{
    QFETCH(QSize, tamanho);
    // The screen made by init() is not needed: this test builds its own inside a main window.
    m_ecra.reset();
    MainWindow janela(&m_bd->db());
    auto *pilha = janela.findChild<QStackedWidget *>();
    QVERIFY(pilha);
    auto *ecra = new EtiquetasWidget(&m_bd->db());
    // The stack becomes the parent and owns the screen from here, so it is not deleted by hand.
    pilha->addWidget(ecra);
    pilha->setCurrentWidget(ecra);
    janela.resize(tamanho);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    // A very long name puts pressure on the widths. It is stored before the articles are added, so
    // the list shows it.
    QVERIFY(m_bd->exec("UPDATE artigos SET designacao = 'Azeite virgem extra biológico da Quinta do Vale "
                       "Escuro, garrafa de vidro' WHERE codigo = 'L1'"));
    ecra->adicionarArtigos({m_vinho, m_leite, m_pao});
    ecra->pesquisar("de");
    const auto verificar = [&] {
        // Lets pending layout work finish, since the sizes measured below would otherwise be old
        // ones.
        QApplication::processEvents();
        // Nothing of the screen lies outside the window.
        for (QPushButton *w : ecra->findChildren<QPushButton *>()) {
            // Hidden buttons may keep a stale position and cannot be tapped, so they do not count.
            if (!w->isVisible())
                continue;
            const QRect r(w->mapTo(&janela, QPoint(0, 0)), w->size());
            QVERIFY2(QRect(QPoint(0, 0), tamanho).contains(r), qPrintable(w->text()));
            QVERIFY2(w->height() >= 30, qPrintable(w->text() + QString::number(w->height()) + " " + QString::number(w->parentWidget()->height())));
        }
    };
    verificar();
    auto *modelo = ecra->findChild<QComboBox *>("comboModelo");
    // Moves to a roll with a thermal output, which brings up the destination line, and closes the
    // result list: a second arrangement of the screen to measure.
    modelo->setCurrentIndex(modelo->findData(5));
    auto *saida = ecra->findChild<QComboBox *>("comboSaida");
    saida->setCurrentIndex(saida->findData("zpl"));
    ecra->findChild<QListWidget *>("listaResultados")->hide();
    verificar();

    // Dialogs and boxes over the window fit the screen.
    const auto sobre = [&](QWidget *d, const QString &nome) {
        QApplication::processEvents();
        QVERIFY2(d->width() <= tamanho.width() && d->height() <= tamanho.height(), qPrintable(nome));
    };
    {
        QuandoModal<QDialog> dlg("dialogoFamilias", [&](QDialog *d) {
            sobre(d, "familias");
            d->reject();
        });
        ecra->adicionarPorFamilia();
        QCOMPARE(dlg.vistos, 1);
    }
    ecra->findChild<QLineEdit *>("editDestino")->setText("  ");
    {
        QuandoModal<QMessageBox> recusa([&](QMessageBox *m) {
            sobre(m, "recusa");
            m->accept();
        });
        ecra->imprimir();
        QCOMPARE(recusa.vistos, 1);
    }
    ImpressoraFalsa impressora;
    QVERIFY(impressora.iniciar());
    ecra->findChild<QLineEdit *>("editDestino")->setText(impressora.destino());
    {
        QuandoModal<QMessageBox> resultado([&](QMessageBox *m) {
            sobre(m, "resultado");
            m->accept();
        });
        ecra->imprimir();
        QCOMPARE(resultado.vistos, 1);
    }
    modelo->setCurrentIndex(modelo->findData(1));
    saida->setCurrentIndex(saida->findData("ecra"));
    {
        QuandoModal<QPrintPreviewDialog> previa([&](QPrintPreviewDialog *d) {
            // Gives the preview time to build its pages and settle its size before it is measured.
            QTest::qWait(200);
            sobre(d, "previsualizacao");
            d->reject();
        });
        ecra->imprimir();
        QCOMPARE(previa.vistos, 1);
    }
}

// Supplies main() with a QApplication. The .moc include that follows is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstEtiquetasWidget)
#include "tst_etiquetaswidget.moc"
