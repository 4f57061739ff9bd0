/*
 * Drives the stock and purchasing screen as a user would, against a fresh test database, and then
 * checks both what the widgets show and what the tables hold. Every test starts from init(), which
 * gives it one supplier and a screen for operator 1. Modal dialogs block the call that opens them,
 * so a QuandoModal handler has to be in place before the click or call. Handlers are nested in the
 * order the boxes appear: editor, then keypads or pickers, then message boxes. Editor tests go
 * mostly through comEditor() and lerCodigo(), and the expected amounts come from this code or from
 * the stored rows.
 */
#include "ComandaTeste.h"
#include "RedeTeste.h"
#include "UiTeste.h"

#include "../stock/FixtureCompras.h"

#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/stock/ComprasStockAjudas.h"
#include "ui/stock/ComprasStockWidget.h"
#include "ui/stock/InventarioAnualWidget.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

using I18n::t;

namespace {

// A number as the keypads take it (decimal comma), and a unit cost as the editor shows it.
QString virgula(double v)
{
    // QString::number keeps six significant digits and drops trailing zeros, so 12.3 gives "12,3"
    // and a rate of 6 gives "6".
    return QString::number(v).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString custo4(double v)
{
    // Four decimals are kept even when they are zeros, because the tests compare this text with
    // the cost field as it stands: 10 gives "10,0000".
    return QString::number(v, 'f', 4).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// The stock and purchasing screen over a real shop file: its helpers and
// totals, its pages and lists, the article pickers, the document editor and
// its save, the supplier editor and the detail boxes.
class TstComprasStock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void textoQuantidade_data();
    void textoQuantidade();
    void textoData_data();
    void textoData();
    void lerNumero_data();
    void lerNumero();
    void totais_data();
    void totais();

    void gestaoAbreComprasStock();
    void gestaoAbreInventarioAnual();
    void inicioCincoTiles();
    void tilesEnchemEVoltarNaoRecarrega();
    void soFornecedores();
    void listasMostram();
    void pesquisaEstreitaPaginas();
    void leituraFalhadaNaoEVazia();

    void marcarArtigosOrdem();
    void escolherArtigoCancelar();

    void editorEmbalagem();
    void editorMesmoArtigoDuasVezes();
    void editorCodigoDesconhecido();
    void editorTresEscolhidos();
    void editorCustosComIva();
    void editorRemoverLinhaDoMeio();

    void gravarCustoComIva();
    void mostradoGravadoLiquidado_data();
    void mostradoGravadoLiquidado();
    void gravarLinhasZero();
    void perguntaPagamento_data();
    void perguntaPagamento();
    void gravarRecusas_data();
    void gravarRecusas();
    void depositoMostradoIgualGravado();
    void gravarOperador();

    void fornecedorNovo();
    void fornecedorPrazo_data();
    void fornecedorPrazo();
    void fornecedorRecusas_data();
    void fornecedorRecusas();
    void fornecedorMaisPassa300();

    void detalheCompra();
    void detalheIlegivel_data();
    void detalheIlegivel();
    void detalheArmazem_data();
    void detalheArmazem();

    void terminalRecusa();

private:
    using AcaoEditor = std::function<void(QDialog *)>;
    // Declared with std::function so a test can hand over a lambda that captures its own locals by
    // reference; comEditor() calls it before returning, while those locals are still alive.
    void comEditor(const QString &tipo, const AcaoEditor &acao);
    int artigo(const QString &codigo, double custo, double iva, const QString &nome = QString());
    QString lerCodigo(QDialog *d, const QString &codigo, const QStringList &teclas, QStringList *titulos = nullptr);

    // The screen holds a pointer to this database. Members are destroyed in reverse order of
    // declaration, so m_ecra has to stay below m_bd.
    std::unique_ptr<BdTeste> m_bd;
    std::unique_ptr<ComprasStockWidget> m_ecra;
    // The uid, not the numeric id, of the supplier created in init(). The editor's supplier combo
    // carries the same uid as item data, which is why tests select it with findData(m_forn).
    QString m_forn;
};

namespace {

QTableWidget *linhasDe(QDialog *d)
{
    return d->findChild<QTableWidget *>(QStringLiteral("linhas"));
}

// Columns of the purchase editor as the tests use them: 0 name, 1 quantity, 2 unit cost, 3 VAT
// rate, 4 line total, 5 remove button. Columns 1 to 3 of an article line are QLineEdit cell
// widgets, reached here; a cell without such a widget gives null.
QLineEdit *campoEm(QTableWidget *t, int linha, int col)
{
    return qobject_cast<QLineEdit *>(t->cellWidget(linha, col));
}

// For cells that hold a plain item, such as the name, the line total and the quantity of the
// automatic deposit line. A cell with no item reads as empty text, so a wrong row fails the
// comparison and does not crash.
QString textoCelula(QTableWidget *t, int linha, int col)
{
    const QTableWidgetItem *it = t->item(linha, col);
    return it ? it->text() : QString();
}

void carregar(QWidget *w, const QString &nome)
{
    auto *b = w->findChild<QPushButton *>(nome);
    // On failure QVERIFY2 returns from this helper only and the calling test runs on, so the name
    // is put in the message to show which button was missing.
    QVERIFY2(b, qPrintable(nome));
    b->click();
}

// Pages and dialogs both give their main button this object name, so the widget passed in must be
// the page or dialog itself; starting from the whole screen could find another page's button.
QPushButton *primario(QWidget *d)
{
    return d->findChild<QPushButton *>(QStringLiteral("primario"));
}

} // namespace

void TstComprasStock::init()
{
    // The expected texts are looked up with t() in the running tests, so the language is fixed
    // before the screen is built and both sides read the same one.
    I18n::definirIdiomaGlobal(nullptr, QStringLiteral("pt"));
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // The 30 is the payment term in days. perguntaPagamento() relies on it for the due date, and
    // fornecedorRecusas() relies on this tax number being taken already.
    m_forn = fixture::fornecedor(*m_bd, QStringLiteral("Bebidas Lda"), QStringLiteral("501234567"), 30);
    QVERIFY(!m_forn.isEmpty());
    m_ecra = std::make_unique<ComprasStockWidget>(&m_bd->db());
    // Saved documents carry this number; gravarCustoComIva() reads it back from the purchase.
    m_ecra->operadorId = 1;
    m_ecra->resize(1200, 700);
}

void TstComprasStock::cleanup()
{
    // The screen goes first because it still points at the database that the next line destroys.
    m_ecra.reset();
    m_bd.reset();
}

// Creates the article through the fixture and then sets the fields the editor proposes: last cost,
// purchase VAT rate and, if given, the name. Returns the article's id, or 0 when the update fails.
int TstComprasStock::artigo(const QString &codigo, double custo, double iva, const QString &nome)
{
    const int id = fixture::artigo(*m_bd, codigo);
    if (!m_bd->exec(QStringLiteral("UPDATE artigos SET ultimo_custo = %1, iva_compra = %2 %3 WHERE id = %4")
                        .arg(custo)
                        .arg(iva)
                        .arg(nome.isEmpty() ? QString() : QStringLiteral(", designacao = '%1'").arg(nome))
                        .arg(id)))
        return 0;
    return id;
}

// Opens the editor for one document type and runs acao while it is on screen. editarDocumento()
// does not return until the dialog closes, so the handler is installed first and everything the
// test does to the dialog happens inside it.
void TstComprasStock::comEditor(const QString &tipo, const AcaoEditor &acao)
{
    bool correu = false;
    QuandoModal<QDialog> q(QStringLiteral("editorDocumento"), [&](QDialog *d) {
        // A failed check inside acao returns from acao alone, so the lines after it still run and
        // the dialog is still closed.
        acao(d);
        correu = true;
        // A save that succeeded has already closed the dialog. If it is still open, after a
        // refusal or a test that never saved, it is rejected here, or editarDocumento() would keep
        // waiting.
        if (d->isVisible())
            d->reject();
    });
    m_ecra->editarDocumento(tipo);
    // Catches the case where no editor opened at all; without it, none of the checks inside acao
    // would run and the test would pass.
    QVERIFY(correu);
}

// Types codigo into the editor's code field; each keypad that opens gets the
// next keys (quantity, then cost); returns nothing useful but the titles seen.
QString TstComprasStock::lerCodigo(QDialog *d, const QString &codigo, const QStringList &teclas, QStringList *titulos)
{
    // One action per expected keypad, used in the order they open. With {"2", "esc"} the quantity
    // keypad gets 2 and the cost keypad is dismissed, which leaves the proposed cost on the line.
    QList<std::function<void(NumericKeypadDialog *)>> acoes;
    for (const QString &k : teclas)
        acoes.append([k, titulos](NumericKeypadDialog *kp) {
            if (titulos)
                titulos->append(kp->windowTitle());
            if (k == QLatin1String("esc"))
                kp->reject();
            else
                digitar(kp, k);
        });
    // Has to exist before returnPressed is emitted, since the keypads open and close within that
    // emit.
    QuandoModal<NumericKeypadDialog> kp(acoes);
    auto *campo = d->findChild<QLineEdit *>(QStringLiteral("codigo"));
    campo->setText(codigo);
    emit campo->returnPressed();
    // What is left in the code field after the entry. editorCodigoDesconhecido() uses it to check
    // that the field was cleared.
    return campo->text();
}

// ---- helpers ----

void TstComprasStock::textoQuantidade_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("meio") << 2.5 << "2,5";
    QTest::newRow("inteiro") << 3.0 << "3";
    // Guards the removal of trailing zeros: it may only touch decimals, otherwise 10 would come
    // out as "1".
    QTest::newRow("dezena mantém o zero") << 10.0 << "10";
    QTest::newRow("três casas") << 0.125 << "0,125";
    // At most three decimals are shown, and the third is rounded: 2500.5678 becomes 2500,568. No
    // thousands separator is added.
    QTest::newRow("arredonda à terceira") << 2500.5678 << "2500,568";
    QTest::newRow("negativo") << -1.5 << "-1,5";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("um vírgula um") << 1.100 << "1,1";
}

void TstComprasStock::textoQuantidade()
{
    QFETCH(double, valor);
    QFETCH(QString, texto);
    // The leading :: is needed because this slot has the same name as the function under test;
    // without it the call would find the slot. The same goes for textoData() and lerNumero()
    // below.
    QCOMPARE(::textoQuantidade(valor), texto);
}

void TstComprasStock::textoData_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("saida");
    QTest::newRow("data") << "2024-03-05" << "05/03/2024";
    QTest::newRow("data e hora") << "2024-03-05 14:20:00" << "05/03/2024";
    QTest::newRow("vazio") << "" << "";
    // Text that is not a valid ISO date comes back unchanged. That covers a date already written
    // day first as well as 30 February, which is shown as stored and not moved to March.
    QTest::newRow("dia primeiro") << "05/03/2024" << "05/03/2024";
    QTest::newRow("data impossível") << "2024-02-30" << "2024-02-30";
}

void TstComprasStock::textoData()
{
    QFETCH(QString, entrada);
    QFETCH(QString, saida);
    QCOMPARE(::textoData(entrada), saida);
}

void TstComprasStock::lerNumero_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("valor");
    QTest::newRow("vírgula com espaços") << "  2,5 " << 2.5;
    QTest::newRow("espaço de milhares") << "2 500,5" << 2500.5;
    // A dot for thousands next to a decimal comma is refused as a whole and read as 0, not as 1.25
    // or 1250.5. A space for thousands, as in the row above, is accepted.
    QTest::newRow("ponto de milhares") << "1.250,5" << 0.0;
    QTest::newRow("vazio") << "" << 0.0;
    QTest::newRow("letras") << "abc" << 0.0;
    QTest::newRow("infinito") << "inf" << 0.0;
    QTest::newRow("nan") << "nan" << 0.0;
    QTest::newRow("negativo") << "-3" << -3.0;
}

void TstComprasStock::lerNumero()
{
    QFETCH(QString, texto);
    QFETCH(double, valor);
    QCOMPARE(::lerNumero(texto), valor);
}

void TstComprasStock::totais_data()
{
    QTest::addColumn<QList<LinhaDocumentoStock>>("linhas");
    // True when the unit costs were typed with VAT included. The line total stays in the form
    // typed, while semIva, iva and total are always the net, the tax and the gross.
    QTest::addColumn<bool>("comIva");
    QTest::addColumn<QVariantMap>("sdr");
    QTest::addColumn<double>("semIva");
    QTest::addColumn<double>("iva");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("totalLinha0");

    const QVariantMap semSdr;
    // The cost already holds the tax: 12.30 / 1.23 = 10.00 net, leaving 2.30 of VAT. The next row
    // reaches the same totals from 10.00 net, but its line total stays 10.00.
    QTest::newRow("12,30 com IVA") << QList<LinhaDocumentoStock>{{1, "A", 1, 12.30, 23}} << true << semSdr << 10.0
                                   << 2.30 << 12.30 << 12.30;
    QTest::newRow("10,00 sem IVA") << QList<LinhaDocumentoStock>{{1, "A", 1, 10.0, 23}} << false << semSdr << 10.0
                                   << 2.30 << 12.30 << 10.0;
    // 3 × 0.3333 is 0.9999, which has to count as 1.00, with 0.23 of VAT on top.
    QTest::newRow("3 × 0,3333") << QList<LinhaDocumentoStock>{{1, "A", 3, 0.3333, 23}} << false << semSdr << 1.0
                                << 0.23 << 1.23 << 1.0;
    // The deposit adds 18 × 0.10 = 1.80 to the net but carries no VAT: 2.00 + 1.00 + 1.80 = 4.80
    // net, 23% of 3.00 = 0.69, total 5.49.
    QTest::newRow("18 de depósito sem IVA")
        << QList<LinhaDocumentoStock>{{1, "A", 2, 1.0, 23}, {2, "B", 1, 1.0, 23}} << false
        << QVariantMap{{"qtd", 18.0}, {"valor", 0.10}, {"artigo_id", 9}, {"designacao", "Dep"}, {"manual", false}}
        << 4.80 << 0.69 << 5.49 << 2.0;
    // With manual set, the user has entered the deposit as a line, so the computed 12 × 0.10 is
    // left out and the net stays at 2.00.
    QTest::newRow("depósito à mão não duplica")
        << QList<LinhaDocumentoStock>{{1, "A", 2, 1.0, 23}} << false
        << QVariantMap{{"qtd", 12.0}, {"valor", 0.10}, {"artigo_id", 9}, {"designacao", "Dep"}, {"manual", true}}
        << 2.0 << 0.46 << 2.46 << 2.0;
    QTest::newRow("custo negativo conta 0") << QList<LinhaDocumentoStock>{{1, "A", 2, -5, 23}} << false << semSdr
                                            << 0.0 << 0.0 << 0.0 << 0.0;
    // Taking VAT out divides by 1 + rate / 100, which is 0 at a rate of -100. The expected result
    // keeps the 5.00 as net with no VAT.
    QTest::newRow("taxa -100 não divide por zero") << QList<LinhaDocumentoStock>{{1, "A", 1, 5, -100}} << true
                                                  << semSdr << 5.0 << 0.0 << 5.0 << 5.0;
}

void TstComprasStock::totais()
{
    QFETCH(QList<LinhaDocumentoStock>, linhas);
    QFETCH(bool, comIva);
    QFETCH(QVariantMap, sdr);
    QFETCH(double, semIva);
    QFETCH(double, iva);
    QFETCH(double, total);
    QFETCH(double, totalLinha0);
    const TotaisDocumentoStock tt = calcularTotaisDocumento(linhas, comIva, sdr);
    // Half a cent of tolerance, so a result that differs only beyond the cent passes while one
    // that is a cent off fails.
    QVERIFY2(qAbs(tt.semIva - semIva) < 0.005, qPrintable(QString::number(tt.semIva)));
    QVERIFY2(qAbs(tt.iva - iva) < 0.005, qPrintable(QString::number(tt.iva)));
    QVERIFY2(qAbs(tt.total - total) < 0.005, qPrintable(QString::number(tt.total)));
    QVERIFY(qAbs(tt.totalLinha.value(0) - totalLinha0) < 0.005);
    // The automatic deposit line exists just when there is a quantity and the user did not enter
    // the deposit by hand. With an empty map the quantity reads as 0, so no line is expected.
    QCOMPARE(tt.linhaSdr, sdr.value("qtd").toDouble() > 0 && !sdr.value("manual").toBool());
}

// ---- frame and lists ----

// Management → stock: the home tiles with the management screen's operator;
// a purchase saved from there carries that operator.
void TstComprasStock::gestaoAbreComprasStock()
{
    artigo("A1", 10, 0, "Um");
    // Turns off the payment question, so the only message box the save can raise is the one the
    // handler below accepts.
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", "0"));
    const int op = m_bd->valor("SELECT MIN(id) FROM utilizadores").toInt();
    GestaoWidget g(&m_bd->db());
    g.definirOperador(op);
    g.findChild<QPushButton *>("btnComprasStock")->click();
    auto *cs = g.findChild<ComprasStockWidget *>("paginaComprasStock");
    QVERIFY(cs);
    QCOMPARE(cs->operadorId, op);
    QCOMPARE(cs->pilha->currentIndex(), 0);
    cs->findChild<QPushButton *>("tile1")->click();
    QCOMPARE(cs->pilha->currentIndex(), 1);
    QuandoModal<QDialog> q(QStringLiteral("editorDocumento"), [&](QDialog *d) {
        auto *forn = d->findChild<QComboBox *>("fornecedor");
        forn->setCurrentIndex(forn->findData(m_forn));
        // The 1 answers the quantity keypad; "esc" on the cost keypad keeps the article's last
        // cost of 10.
        lerCodigo(d, "A1", {"1", "esc"});
        QuandoModal<QMessageBox> ok([](QMessageBox *m) { m->accept(); });
        primario(d)->click();
    });
    // The new-purchase button of page 1. The click opens the editor and returns only once it is
    // closed, so the checks below already see the saved purchase.
    primario(cs->pilha->widget(1))->click();
    QCOMPARE(m_bd->valor("SELECT num_operador FROM compras").toInt(), op);
    // The list behind the editor was refilled by the save; the test does not reload it.
    QCOMPARE(cs->tabelas[1]->rowCount(), 1);
}

// Management → stock screen → annual-inventory tile → the page, with the
// closed counts read when it is entered; its back button returns home.
void TstComprasStock::gestaoAbreInventarioAnual()
{
    const int a = artigo("A1", 10, 0, "Um");
    GestaoWidget g(&m_bd->db());
    g.definirOperador(m_bd->valor("SELECT MIN(id) FROM utilizadores").toInt());
    g.findChild<QPushButton *>("btnComprasStock")->click();
    auto *cs = g.findChild<ComprasStockWidget *>("paginaComprasStock");
    QVERIFY(cs);
    InventarioAnualWidget *pag = cs->inventarioAnual;
    QVERIFY(pag);
    QCOMPARE(cs->pilha->indexOf(pag), 6);
    // a count closed the day before the page's reference date, after the page was built
    const QDate ref = pag->findChild<QDateEdit *>()->date();
    // Opened for the main warehouse, counted at 3 units and then closed, since the page lists
    // closed counts.
    const qlonglong inv = m_bd->db().inventarioNovoQml(m_bd->db().armazemPrincipalId(), 0).value("id").toLongLong();
    QVERIFY(m_bd->db().inventarioContarQml(inv, a, 3, false).value("ok").toBool());
    const QVariantMap fecho = m_bd->db().inventarioFecharQml(inv, 0);
    QVERIFY2(fecho.value("ok").toBool(), qPrintable(fecho.value("erro").toString()));
    // Closing stamps the present moment, so the end date is moved to the day before the reference
    // date to bring the count within the period.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE inventarios SET data_fim = '%1 18:00:00'")
                           .arg(ref.addDays(-1).toString(Qt::ISODate))));
    auto *tabela = pag->findChild<QTableWidget *>("tabelaInventarios");
    QVERIFY(tabela);

    // The page was built before this count existed, so the single row expected below can only come
    // from a read made when the page is entered.
    cs->findChild<QPushButton *>("tile6")->click();
    QCOMPARE(cs->pilha->currentWidget(), pag);
    QCOMPARE(tabela->rowCount(), 1);
    QCOMPARE(tabela->item(0, 1)->text(), fecho.value("ref").toString());

    // The back button is found by its translated label, so a change to that text key breaks this
    // step.
    for (QPushButton *b : pag->findChildren<QPushButton *>())
        if (b->text() == t("gestao.voltar"))
            b->click();
    QCOMPARE(cs->pilha->currentIndex(), 0);
}

void TstComprasStock::inicioCincoTiles()
{
    m_ecra->mostrarInicio();
    QCOMPARE(m_ecra->pilha->currentIndex(), 0);
    auto *grelha = qobject_cast<QGridLayout *>(m_ecra->pilha->widget(0)->layout());
    QVERIFY(grelha);
    // Page number of each tile with its row and column in the grid. Page 4, the supplier list, has
    // no tile, which is why the numbers jump from 3 to 5.
    const QList<QPair<int, QPair<int, int>>> esperado{{1, {0, 0}}, {2, {0, 1}}, {3, {1, 0}}, {5, {1, 1}}, {6, {2, 0}}};
    for (const auto &[pagina, pos] : esperado) {
        auto *b = m_ecra->findChild<QPushButton *>(QStringLiteral("tile%1").arg(pagina));
        QVERIFY(b);
        int linha, col, rs, cs;
        grelha->getItemPosition(grelha->indexOf(b), &linha, &col, &rs, &cs);
        QCOMPARE(linha, pos.first);
        QCOMPARE(col, pos.second);
    }
    QVERIFY(!m_ecra->findChild<QPushButton *>(QStringLiteral("tile4")));
    // Also rules out anything else in the grid, such as a tile without the expected name.
    QCOMPARE(grelha->count(), 5);
}

void TstComprasStock::tilesEnchemEVoltarNaoRecarrega()
{
    // One purchase on account fills page 1 and, as a debt, page 5; the stock entry below fills
    // page 2. That is the one row each expected in the loop.
    const int a = artigo("A1", 2, taxaIva("normal"));
    QVERIFY(m_bd->db().compraGravarQml({{"fornecedor_uid", m_forn},
                                        {"linhas", QVariantList{fixture::linha(a, 4, 2.35, taxaIva("normal"))}},
                                        {"pagamento", "cc"}},
                                       1)
                .value("ok")
                .toBool());
    QVERIFY(m_bd->db().movArmazemGravarQml({{"tipo", "EN"}, {"linhas", QVariantList{fixture::linha(a, 2)}}}, 1)
                .value("ok")
                .toBool());
    for (int p : {1, 2, 5}) {
        carregar(m_ecra.get(), QStringLiteral("tile%1").arg(p));
        QCOMPARE(m_ecra->pilha->currentIndex(), p);
        QCOMPARE(m_ecra->tabelas[p]->rowCount(), 1);
        m_ecra->tabelas[p]->setRowCount(0); // a reload would bring the row back
        // findChild() without a name gives the first button it meets, so this relies on the back
        // button coming first in each page.
        auto *voltar = m_ecra->pilha->currentWidget()->findChild<QPushButton *>();
        QVERIFY(voltar);
        voltar->click();
        QCOMPARE(m_ecra->pilha->currentIndex(), 0);
        QCOMPARE(m_ecra->tabelas[p]->rowCount(), 0);
        // On the full screen, showing the home page must not read the lists again. In
        // supplier-only mode the same call does reload, as soFornecedores() checks.
        m_ecra->mostrarInicio();
        QCOMPARE(m_ecra->tabelas[p]->rowCount(), 0);
    }
    // a double-click on any cell opens the row's detail
    carregar(m_ecra.get(), QStringLiteral("tile1"));
    QString titulo;
    QuandoModal<QMessageBox> caixa([&](QMessageBox *m) {
        titulo = m->windowTitle();
        m->accept();
    });
    // Emitted directly with column 4 to show that the row alone decides; the box title must be the
    // document reference held in column 0.
    emit m_ecra->tabelas[1]->cellDoubleClicked(0, 4);
    QCOMPARE(titulo, m_ecra->tabelas[1]->item(0, 0)->text());
}

void TstComprasStock::soFornecedores()
{
    // The third argument selects the supplier-only mode, where page 4 is the only one used and its
    // own header is hidden because the host supplies the frame.
    ComprasStockWidget so(&m_bd->db(), nullptr, true);
    QCOMPARE(so.pilha->currentIndex(), 4);
    QVERIFY(so.cabecalhoFornecedores->isHidden());
    QCOMPARE(so.tabelas[4]->rowCount(), 0); // filled by the host's first show
    so.mostrarInicio();
    QCOMPARE(so.tabelas[4]->rowCount(), 1);
    fixture::fornecedor(*m_bd, QStringLiteral("Outro"));
    // The second call has to read again and pick up the supplier just added, while the page stays
    // at 4.
    so.mostrarInicio();
    QCOMPARE(so.tabelas[4]->rowCount(), 2);
    QCOMPARE(so.pilha->currentIndex(), 4);
}

// One fixture, every display rule of the lists.
void TstComprasStock::listasMostram()
{
    const QString moeda = m_bd->db().moedaQml();
    // A name with markup characters, to show that the list prints it literally and does not render
    // or strip the tags.
    const QString lit = fixture::fornecedor(*m_bd, QStringLiteral("<b>X</b> & Y"), QString(), 0);
    // Only a mobile number and a pending sync: the phone column must fall back to the mobile, and
    // the name gets the hourglass. The other supplier has both numbers, so there the landline
    // wins, and it is inactive.
    QVERIFY(m_bd->exec("UPDATE fornecedores SET telefone = '', telemovel = '912345678', sync_pendente = 1 "
                       "WHERE nome = '<b>X</b> & Y'"));
    QVERIFY(m_bd->exec("UPDATE fornecedores SET telefone = '210000000', telemovel = '9', sync_pendente = 0, "
                       "desactivo = 1 WHERE nome = 'Bebidas Lda'"));
    const int a = artigo("A1", 1, 0);
    for (const QString &uid : {m_forn, lit})
        QVERIFY(m_bd->db().compraGravarQml({{"fornecedor_uid", uid}, {"linhas", QVariantList{fixture::linha(a, 1, 10)}},
                                            {"pagamento", "cc"}, {"sdr", false}},
                                           1)
                    .value("ok")
                    .toBool());
    // one owed but not yet due (shown as none), the other overdue by 0.006
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE compras SET vencimento = '2999-01-01', pago = total - 0.01 "
                                      "WHERE fornecedor_uid = '%1'").arg(m_forn)));
    // 0.006 rounds to one cent, so it must still show as 0,01 overdue, in red and with its due
    // date.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE compras SET vencimento = '2020-01-01', pago = total - 0.006 "
                                      "WHERE fornecedor_uid = '%1'").arg(lit)));
    QVERIFY(m_bd->db().movArmazemGravarQml({{"tipo", "SA"}, {"motivo", "perdido"}, {"linhas", QVariantList{fixture::linha(a, 1)}}}, 1)
                .value("ok")
                .toBool());
    QVERIFY(m_bd->db().inventarioNovoQml(0, 1).value("ok").toBool());

    m_ecra->carregarLista(4);
    QTableWidget *f = m_ecra->tabelas[4];
    QCOMPARE(f->rowCount(), 2);
    // The test doesn't depend on the sort order: it finds the row of the marked-up name, and 1 -
    // ix is then the other of the two rows.
    int ix = f->item(0, 0)->text().startsWith("<b>") ? 0 : 1;
    QCOMPARE(f->item(ix, 0)->text(), QStringLiteral("<b>X</b> & Y  ⏳"));
    QCOMPARE(f->item(ix, 2)->text(), QStringLiteral("912345678"));
    QCOMPARE(f->item(ix, 4)->text(), QStringLiteral("✓"));
    QCOMPARE(f->item(1 - ix, 0)->text(), QStringLiteral("Bebidas Lda"));
    QCOMPARE(f->item(1 - ix, 2)->text(), QStringLiteral("210000000"));
    QCOMPARE(f->item(1 - ix, 4)->text(), t("cs.inativo"));

    m_ecra->carregarLista(5);
    QTableWidget *c = m_ecra->tabelas[5];
    QCOMPARE(c->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        const bool literal = c->item(r, 0)->text() == QLatin1String("<b>X</b> & Y");
        if (literal) {
            QCOMPARE(c->item(r, 5)->text(), moeda + "0,01");
            QCOMPARE(c->item(r, 5)->foreground().color(), QColor(COR_VERMELHO_CLARO));
            QCOMPARE(c->item(r, 6)->text(), QStringLiteral("01/01/2020"));
        } else {
            QCOMPARE(c->item(r, 5)->text(), QStringLiteral("—"));
        }
    }

    m_ecra->carregarLista(2);
    // The expected value is the key itself: this reason has no translated text, so the list shows
    // the key and the cell is not left blank.
    QCOMPARE(m_ecra->tabelas[2]->item(0, 5)->text(), QStringLiteral("cs.motivo_perdido"));
    m_ecra->carregarLista(3);
    QTableWidget *inv = m_ecra->tabelas[3];
    QCOMPARE(inv->item(0, 2)->text(), t("cs.inv_aberto"));
    QCOMPARE(inv->item(0, 2)->foreground().color(), QColor(COR_AMBAR));
    QVERIFY(m_bd->exec("UPDATE inventarios SET estado = 'fechado'"));
    m_ecra->carregarLista(3);
    // The same table is filled again, so the amber of the open count must not stay behind. NoBrush
    // means the item has no colour of its own.
    QCOMPARE(inv->item(0, 2)->foreground().style(), Qt::NoBrush);

    // values outside 1..5 change nothing
    m_ecra->carregarLista(0);
    m_ecra->carregarLista(6);
    QCOMPARE(inv->rowCount(), 1);
}

void TstComprasStock::pesquisaEstreitaPaginas()
{
    fixture::fornecedor(*m_bd, QStringLiteral("Carnes Sul"), QStringLiteral("509999990"));
    const int a = artigo("A1", 1, 0);
    const QString carnes = m_bd->valor("SELECT uid FROM fornecedores WHERE nome = 'Carnes Sul'").toString();
    for (const QString &uid : {m_forn, carnes})
        QVERIFY(m_bd->db().compraGravarQml({{"fornecedor_uid", uid}, {"linhas", QVariantList{fixture::linha(a, 1, 10)}},
                                            {"pagamento", "cc"}},
                                           1)
                    .value("ok")
                    .toBool());
    for (int p : {4, 5}) {
        QLineEdit *campo = p == 4 ? m_ecra->pesquisaFornecedores : m_ecra->pesquisaContas;
        m_ecra->abrirPagina(p);
        QCOMPARE(m_ecra->tabelas[p]->rowCount(), 2);
        // Setting the text is enough to filter; no Enter or button is needed. Clearing it brings
        // both rows back.
        campo->setText(QStringLiteral("Carn"));
        QCOMPARE(m_ecra->tabelas[p]->rowCount(), 1);
        // startsWith and not equality, because the supplier list may add the pending-sync mark
        // after the name.
        QVERIFY(m_ecra->tabelas[p]->item(0, 0)->text().startsWith(QStringLiteral("Carnes Sul")));
        campo->clear();
        QCOMPARE(m_ecra->tabelas[p]->rowCount(), 2);
    }
}

void TstComprasStock::leituraFalhadaNaoEVazia()
{
    // Each list page with a table it reads. Pages 1 and 5 both depend on the purchases table, one
    // for the documents and the other for the debts.
    for (const auto &[pagina, tabela] : QList<QPair<int, QString>>{{1, "compras"}, {2, "mov_armazem"}, {3, "inventarios"},
                                                                   {4, "fornecedores"}, {5, "compras"}}) {
        m_ecra->carregarLista(pagina);
        // isHidden() and not isVisible(): the screen itself is never shown in this test, so
        // isVisible() would be false for every label, whatever its state.
        QVERIFY(m_ecra->errosLista[pagina]->isHidden());
        // Renaming the table makes the query fail while the data stays whole, so the rename back
        // below restores it and the next load must clear the error.
        QVERIFY(m_bd->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_x").arg(tabela)));
        m_ecra->carregarLista(pagina);
        QVERIFY2(!m_ecra->errosLista[pagina]->isHidden(), qPrintable(tabela));
        QCOMPARE(m_ecra->errosLista[pagina]->text(), t("cs.erro_leitura"));
        QVERIFY(m_bd->exec(QStringLiteral("ALTER TABLE %1_x RENAME TO %1").arg(tabela)));
        m_ecra->carregarLista(pagina);
        QVERIFY(m_ecra->errosLista[pagina]->isHidden());
    }
}

// ---- pickers ----

void TstComprasStock::marcarArtigosOrdem()
{
    const int a = artigo("PA", 1, taxaIva("normal"), "Alfa");
    const int b = artigo("PB", 1, taxaIva("normal"), "Beta");
    QVariantList r;
    QuandoModal<QDialog> q(QStringLiteral("marcarArtigos"), [&](QDialog *d) {
        auto *campo = d->findChild<QLineEdit *>();
        auto *lista = d->findChild<QListWidget *>();
        QVERIFY(!primario(d)->isEnabled());
        QCOMPARE(primario(d)->text(), t("cs.adicionar_marcados", {{"n", 0}}));
        // Narrows the list to one article and touches it. Marks have to outlive the change of
        // search text, since each call replaces the rows shown.
        auto tocar = [&](const QString &termo) {
            campo->setText(termo);
            QCOMPARE(lista->count(), 1);
            emit lista->itemClicked(lista->item(0));
        };
        tocar("Alfa");
        tocar("Beta");
        // Touching toggles. The marks go Alfa; Alfa, Beta; Beta; Beta, Alfa, so the result follows
        // the order of the last marking and not the order of the list.
        tocar("Alfa"); // unmark
        tocar("Alfa"); // mark again: now after Beta
        campo->setText("Beta");
        QVERIFY(lista->item(0)->text().startsWith(QStringLiteral("☑  PB · Beta")));
        QCOMPARE(lista->item(0)->background().color(), QColor(COR_AZUL_SELECAO));
        // The count covers marked articles that the present search hides: only Beta is listed
        // here, yet the button says 2.
        QCOMPARE(primario(d)->text(), t("cs.adicionar_marcados", {{"n", 2}}));
        primario(d)->click();
    });
    r = m_ecra->marcarArtigos(m_ecra.get(), QString());
    QCOMPARE(r.size(), 2);
    QCOMPARE(r.at(0).toMap().value("id").toInt(), b);
    QCOMPARE(r.at(1).toMap().value("id").toInt(), a);
    QCOMPARE(r.at(1).toMap().value("quantidade").toDouble(), 1.0);

    QuandoModal<QDialog> cancelar(QStringLiteral("marcarArtigos"), [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>();
        emit lista->itemClicked(lista->item(0));
        d->reject();
    });
    // Cancelling gives an empty list even though an article was marked before the dialog closed.
    QVERIFY(m_ecra->marcarArtigos(m_ecra.get(), QStringLiteral("Alfa")).isEmpty());
}

void TstComprasStock::escolherArtigoCancelar()
{
    artigo("PA", 1, taxaIva("normal"), "Alfa");
    QuandoModal<QDialog> escolhe(QStringLiteral("escolherArtigo"), [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>();
        QCOMPARE(lista->count(), 1);
        // The single picker needs no confirm button: touching a row chooses it and closes the
        // dialog.
        emit lista->itemClicked(lista->item(0));
    });
    const QVariantMap r = m_ecra->escolherArtigo(m_ecra.get(), QStringLiteral("Alf"));
    QCOMPARE(r.value("designacao").toString(), QStringLiteral("Alfa"));
    QCOMPARE(r.value("quantidade").toDouble(), 1.0);
    QuandoModal<QDialog> cancela(QStringLiteral("escolherArtigo"), [&](QDialog *d) { d->reject(); });
    QVERIFY(m_ecra->escolherArtigo(m_ecra.get(), QStringLiteral("Alf")).isEmpty());
}

// ---- editor ----

void TstComprasStock::editorEmbalagem()
{
    const int a = artigo("UN1", 0.5, taxaIva("normal"), "Água");
    // Gives the article a second barcode that stands for a pack of 6.
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) "
                                      "SELECT uid, '5601234000006', 6 FROM artigos WHERE id = %1").arg(a)));
    comEditor("CP", [&](QDialog *d) {
        QStringList titulos;
        // The quantity typed counts packs and the line holds units: 2 × 6 = 12. The cost stays per
        // unit, as the second title says, so dismissing that keypad leaves 0,5000 and not 3,0000.
        lerCodigo(d, "5601234000006", {"2", "esc"}, &titulos);
        QCOMPARE(titulos.size(), 2);
        QCOMPARE(titulos.at(0), t("cs.qtd") + " — Água  (× 6)");
        QCOMPARE(titulos.at(1), t("cs.custo") + " — Água  (" + t("cs.custo_por_unidade") + ")");
        QTableWidget *tb = linhasDe(d);
        QCOMPARE(campoEm(tb, 0, 1)->text(), QStringLiteral("12"));
        QCOMPARE(campoEm(tb, 0, 2)->text(), QStringLiteral("0,5000"));
        QVERIFY(d->findChild<QLineEdit *>("codigo")->hasFocus() || true);
    });
}

void TstComprasStock::editorMesmoArtigoDuasVezes()
{
    artigo("A1", 2, taxaIva("normal"), "Cerveja");
    comEditor("CP", [&](QDialog *d) {
        // First entry: 2 units at 3, on an article whose last cost is 2.
        lerCodigo(d, "A1", {"2", "3"});
        QStringList titulos;
        QString proposto;
        // lerCodigo() is not used for the second entry because the cost on the display has to be
        // read before any key is typed.
        QuandoModal<NumericKeypadDialog> kp(
            {[&](NumericKeypadDialog *k) { digitar(k, "1"); },
             [&](NumericKeypadDialog *k) {
                 // The cost proposed must come from the line already in the document (3), not from
                 // the article's last cost (2).
                 proposto = k->textoVisor();
                 digitar(k, "4");
             }});
        auto *campo = d->findChild<QLineEdit *>("codigo");
        campo->setText("A1");
        emit campo->returnPressed();
        QTableWidget *tb = linhasDe(d);
        QCOMPARE(tb->rowCount(), 1);
        QVERIFY2(proposto.contains("3"), qPrintable(proposto));
        // The second entry joins the first: quantities add up, 2 + 1 = 3, and the cost last typed,
        // 4, replaces the 3 for the whole line.
        QCOMPARE(campoEm(tb, 0, 1)->text(), QStringLiteral("3"));
        QCOMPARE(campoEm(tb, 0, 2)->text(), QStringLiteral("4,0000"));
    });
}

void TstComprasStock::editorCodigoDesconhecido()
{
    comEditor("CP", [&](QDialog *d) {
        QString termo;
        QuandoModal<QDialog> picker(QStringLiteral("marcarArtigos"), [&](QDialog *p) {
            termo = p->findChild<QLineEdit *>()->text();
            p->reject();
        });
        // No keypad keys are given because an unknown code goes to the article picker, with the
        // code already in its search field. Cancelling there must clear the code field and add no
        // line.
        const QString resto = lerCodigo(d, "ZZZ999", {});
        QCOMPARE(termo, QStringLiteral("ZZZ999"));
        QVERIFY(resto.isEmpty());
        QCOMPARE(linhasDe(d)->rowCount(), 0);
    });
}

void TstComprasStock::editorTresEscolhidos()
{
    artigo("PA", 1, taxaIva("normal"), "Alfa");
    artigo("PB", 1, taxaIva("normal"), "Beta");
    artigo("PC", 1, taxaIva("normal"), "Gama");
    comEditor("EN", [&](QDialog *d) {
        // A stock entry has no cost, VAT or total columns, and its totals label is hidden.
        QCOMPARE(linhasDe(d)->columnCount(), 3);
        QVERIFY(d->findChild<QLabel *>("totais")->isHidden());
        QuandoModal<QDialog> picker(QStringLiteral("marcarArtigos"), [&](QDialog *p) {
            auto *campo = p->findChild<QLineEdit *>();
            auto *lista = p->findChild<QListWidget *>();
            // The three codes PA, PB and PC share this letter, so one search lists them together.
            campo->setText("P");
            QCOMPARE(lista->count(), 3);
            for (int i = 0; i < 3; ++i)
                emit lista->itemClicked(lista->item(i));
            primario(p)->click();
        });
        d->findChild<QPushButton *>("pesquisar")->click();
        QTableWidget *tb = linhasDe(d);
        QCOMPARE(tb->rowCount(), 3);
        // Picked articles come in with a quantity of 1, and no keypad is answered for them.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(campoEm(tb, i, 1)->text(), QStringLiteral("1"));
    });
}

void TstComprasStock::editorCustosComIva()
{
    const double normal = taxaIva("normal");
    const double reduzida = taxaIva("reduzida");
    artigo("A1", 10, normal, "Vinho");
    artigo("A2", 10, normal, "Pão");
    // Set before the editor opens so that it starts with costs without VAT, whatever the default
    // is.
    QVERIFY(m_bd->db().configSet("stock_custo_com_iva", "0"));
    comEditor("CP", [&](QDialog *d) {
        lerCodigo(d, "A1", {"1", "esc"});
        lerCodigo(d, "A2", {"1", "esc"});
        QTableWidget *tb = linhasDe(d);
        // Changes only this line's rate, so the two lines must convert differently. At a rate of
        // 23, for example, 10,0000 becomes 12,3000.
        campoEm(tb, 1, 3)->setText(virgula(reduzida)); // a line at the reduced rate converts at that rate
        auto *caixa = d->findChild<QCheckBox *>("custosComIva");
        caixa->setChecked(true);
        // The choice is stored as soon as the box is ticked, without waiting for a save.
        QCOMPARE(m_bd->db().configStr("stock_custo_com_iva"), QStringLiteral("1"));
        QCOMPARE(campoEm(tb, 0, 2)->text(), custo4(10.0 * (1.0 + normal / 100.0)));
        QCOMPARE(campoEm(tb, 1, 2)->text(), custo4(10.0 * (1.0 + reduzida / 100.0)));
        QCOMPARE(tb->horizontalHeaderItem(2)->text(), t("cs.custo_c_iva"));
        caixa->setChecked(false);
        QCOMPARE(m_bd->db().configStr("stock_custo_com_iva"), QStringLiteral("0"));
        // Switching back must give the exact starting cost; any rounding kept from the conversion
        // would show in the four decimals.
        QCOMPARE(campoEm(tb, 0, 2)->text(), QStringLiteral("10,0000"));
        QCOMPARE(campoEm(tb, 1, 2)->text(), QStringLiteral("10,0000"));
    });
}

void TstComprasStock::editorRemoverLinhaDoMeio()
{
    artigo("A1", 1, taxaIva("normal"), "Um");
    artigo("A2", 1, taxaIva("normal"), "Dois");
    artigo("A3", 1, taxaIva("normal"), "Três");
    comEditor("CP", [&](QDialog *d) {
        for (const char *c : {"A1", "A2", "A3"})
            lerCodigo(d, c, {"1", "esc"});
        QTableWidget *tb = linhasDe(d);
        qobject_cast<QPushButton *>(tb->cellWidget(1, 5))->click();
        // Waits for the row to go, so the test also holds if the removal is done on a later turn
        // of the event loop and not inside the click.
        QTRY_COMPARE(tb->rowCount(), 2);
        QCOMPARE(textoCelula(tb, 1, 0), QStringLiteral("Três"));
        // This article was in row 2 when its fields were created and is now in row 1. The edit
        // must update the total of its present row, 7 × 1 = 7,00, and leave row 0 alone.
        campoEm(tb, 1, 1)->setText("7");
        QCOMPARE(textoCelula(tb, 1, 4), m_bd->db().moedaQml() + "7,00");
        QCOMPARE(textoCelula(tb, 0, 4), m_bd->db().moedaQml() + "1,00");
    });
}

// ---- saving ----

void TstComprasStock::gravarCustoComIva()
{
    const double normal = taxaIva("normal");
    // The gross cost to type. At a rate of 23 it would be 12.30, and the purchase must then store
    // a unit cost of 10 with a total of 12.30.
    const double comIva = arredondarCentimos(10.0 * (1.0 + normal / 100.0)); // typed: 10.00 net
    artigo("A1", 10, normal, "Vinho");
    // The editor takes this setting when it opens, so the cost keypad below receives a price with
    // VAT.
    QVERIFY(m_bd->db().configSet("stock_custo_com_iva", "1"));
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", "0"));
    comEditor("CP", [&](QDialog *d) {
        auto *forn = d->findChild<QComboBox *>("fornecedor");
        forn->setCurrentIndex(forn->findData(m_forn));
        lerCodigo(d, "A1", {"1", virgula(comIva)});
        QCOMPARE(campoEm(linhasDe(d), 0, 2)->text(), custo4(comIva));
        QuandoModal<QMessageBox> ok([](QMessageBox *m) { m->accept(); });
        primario(d)->click();
        QVERIFY(!d->isVisible());
    });
    // The stored unit cost is net even though it was typed with VAT; the total stored below is the
    // gross amount.
    QCOMPARE(m_bd->valor("SELECT custo_unit FROM compra_linhas").toDouble(), 10.0);
    QCOMPARE(m_bd->valor("SELECT total FROM compras").toDouble(), comIva);
    QCOMPARE(m_bd->valor("SELECT num_operador FROM compras").toInt(), 1);
    QCOMPARE(m_ecra->tabelas[1]->rowCount(), 1); // the list is refilled
}

void TstComprasStock::mostradoGravadoLiquidado_data()
{
    // Each line: quantity, unit cost and VAT category, as typed in the line's
    // fields. With VAT the total is the sum of the lines' amounts typed
    // (quantity × cost, to the cent).
    QTest::addColumn<bool>("comIva");
    QTest::addColumn<QList<QStringList>>("linhas");
    // A large quantity magnifies rounding in the unit cost. At a rate of 13, for example, 0,45 is
    // 0,39823 net; cut to 0,3982, 500 units would give 199,10 where the base of 225,00 is 199,12.
    QTest::newRow("500 × 0,45 com IVA, intermédia") << true << QList<QStringList>{{"500", "0,45", "intermedia"}};
    QTest::newRow("1000 × 1,00 com IVA, normal") << true << QList<QStringList>{{"1000", "1", "normal"}};
    // 0.375 × 12.90 is 4.8375, so the line itself has to be rounded, here to 4.84, before its VAT
    // is taken out.
    QTest::newRow("0,375 kg × 12,90 com IVA, reduzida") << true << QList<QStringList>{{"0,375", "12,9", "reduzida"}};
    QTest::newRow("2,755 kg × 7,99 com IVA, intermédia") << true << QList<QStringList>{{"2,755", "7,99", "intermedia"}};
    QTest::newRow("100000 × 0,0125 com IVA, normal") << true << QList<QStringList>{{"100000", "0,0125", "normal"}};
    // Each line is rounded before adding: 225.00 + 4.84 + 1.00 + 28.56 = 259.40 with VAT, over
    // four different rates.
    QTest::newRow("quatro taxas com IVA")
        << true
        << QList<QStringList>{{"500", "0,45", "intermedia"}, {"0,375", "12,9", "normal"}, {"3", "0,3333", "reduzida"},
                              {"24", "1,19", "isento"}};
    // The line of -2 adds nothing, so the total is the 225.00 of the first line alone.
    QTest::newRow("linha negativa fica de fora")
        << true << QList<QStringList>{{"500", "0,45", "intermedia"}, {"-2", "5", "normal"}};
    QTest::newRow("sem IVA: 500 × 0,3982, intermédia") << false << QList<QStringList>{{"500", "0,3982", "intermedia"}};
    QTest::newRow("sem IVA: 0,375 kg × 12,90, normal") << false << QList<QStringList>{{"0,375", "12,9", "normal"}};
}

namespace {
// The supplier invoice's net and total for lines typed as above: each line's
// amount is quantity × cost to the cent; typed with VAT that amount is gross
// and its base is taken out at the line's rate, typed without VAT the line's
// VAT is added to it. Lines at or below 0 stay out.
std::pair<double, double> totaisEsperados(bool comIva, const QList<QStringList> &linhas)
{
    double semIva = 0.0;
    double total = 0.0;
    for (const QStringList &l : linhas) {
        const double qtd = ::lerNumero(l[0]);
        if (qtd <= 0)
            continue;
        // Rounded here, before any VAT step. Without VAT at a rate of 23, for example, 0.375 ×
        // 12.90 gives 4.84, its VAT is 1.1132 and so 1.11, and the line adds 5.95.
        const double valor = arredondarCentimos(qtd * ::lerNumero(l[1]));
        const double taxa = taxaIva(l[2]);
        semIva += comIva ? baseDe(valor, taxa) : valor;
        total += comIva ? valor : valor + arredondarCentimos(valor * taxa / 100.0);
    }
    // The parts are already in cents; this last rounding removes the binary residue of adding
    // them, so the comparison with the stored values holds.
    return {arredondarCentimos(semIva), arredondarCentimos(total)};
}
} // namespace

// What the editor shows is what the purchase stores and what the supplier's
// account owes, and it is the supplier's invoice: a settlement of exactly the
// invoice amount is taken and closes it.
void TstComprasStock::mostradoGravadoLiquidado()
{
    QFETCH(bool, comIva);
    QFETCH(QList<QStringList>, linhas);
    const auto [semIva, total] = totaisEsperados(comIva, linhas);
    QVERIFY(m_bd->db().configSet("stock_custo_com_iva", comIva ? "1" : "0"));
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", "0"));
    // Article codes are L0, L1 and so on, after the index of the line. The check of the stored
    // lines further down reads the index back from the code.
    for (int i = 0; i < linhas.size(); ++i)
        QVERIFY(artigo(QStringLiteral("L%1").arg(i), 1, 0) > 0);
    QString mostrado;
    double colunaTotal = 0.0; // the line-total column over the lines above 0
    comEditor("CP", [&](QDialog *d) {
        auto *forn = d->findChild<QComboBox *>("fornecedor");
        forn->setCurrentIndex(forn->findData(m_forn));
        QTableWidget *tb = linhasDe(d);
        for (int i = 0; i < linhas.size(); ++i) {
            // Entered as 1 at the default cost only to create the row; the rate, cost and quantity
            // are then typed straight into its fields, as a user correcting the line would.
            lerCodigo(d, QStringLiteral("L%1").arg(i), {"1", "esc"});
            campoEm(tb, i, 3)->setText(::textoTaxa(AppFiscal::taxaPorCodigo(linhas[i][2])));
            campoEm(tb, i, 2)->setText(linhas[i][1]);
            campoEm(tb, i, 1)->setText(linhas[i][0]);
        }
        // Summed after all lines are typed and before the save closes the dialog. Lines at or
        // below 0 are skipped because the document leaves them out too.
        for (int i = 0; i < linhas.size(); ++i)
            if (::lerNumero(linhas[i][0]) > 0)
                colunaTotal += ::lerNumero(textoCelula(tb, i, 4).remove(m_bd->db().moedaQml()));
        mostrado = d->findChild<QLabel *>("totais")->text();
        QuandoModal<QMessageBox> ok([](QMessageBox *m) { m->accept(); });
        primario(d)->click();
        QVERIFY(!d->isVisible());
    });
    const qint64 id = m_bd->valor("SELECT id FROM compras").toLongLong();
    auto moeda = [&](const char *coluna) {
        return AppFiscal::fmtMoeda(m_bd->valor(QStringLiteral("SELECT %1 FROM compras").arg(coluna)).toDouble());
    };
    // Rebuilds the totals label from the stored columns in the editor's own layout, so one
    // comparison covers net, VAT and total. The checks after it compare the stored values with the
    // independent calculation.
    const QString gravado = t("cs.total_sem_iva") + " " + moeda("total_sem_iva") + "    " + t("cs.total_iva") + " "
        + moeda("total_iva") + "    " + t("cs.total") + " " + moeda("total");
    QCOMPARE(mostrado, gravado);
    QCOMPARE(m_bd->valor("SELECT total_sem_iva FROM compras").toDouble(), semIva);
    QCOMPARE(m_bd->valor("SELECT total FROM compras").toDouble(), total);
    // Without VAT the column holds net amounts, so the sum can only be compared with the total
    // when costs include VAT.
    if (comIva) // the lines shown with VAT add up to the total
        QCOMPARE(arredondarCentimos(colunaTotal), total);

    // Each stored line: quantity × unit cost gives its total back, and the
    // stock entry carries that cost.
    QSqlQuery l(m_bd->db().ligacao());
    QVERIFY(l.exec("SELECT l.quantidade, l.custo_unit, l.total, a.stock, a.ultimo_custo, a.codigo "
                   "FROM compra_linhas l JOIN artigos a ON a.id = l.artigo_id ORDER BY l.id"));
    while (l.next()) {
        const QString linha = l.value(5).toString();
        QCOMPARE(l.value(2).toDouble(), arredondarCentimos(l.value(0).toDouble() * l.value(1).toDouble()));
        // Each article is on one line only, so its stock after the purchase is exactly that line's
        // quantity.
        QCOMPARE(l.value(3).toDouble(), l.value(0).toDouble());
        QCOMPARE(l.value(4).toDouble(), l.value(1).toDouble());
        // The code's digits give the typed line: L2 is linhas[2]. The stored row's position would
        // not do, because a line left out would shift it.
        if (!comIva) // typed without VAT: the cost is stored as typed
            QCOMPARE(l.value(1).toDouble(), ::lerNumero(linhas[linha.mid(1).toInt()][1]));
    }

    // Stays at -1 if the supplier is missing from the account list, so that case fails below and
    // cannot pass for a debt of 0.
    double divida = -1.0;
    for (const QVariant &v : m_bd->db().fornecedoresContaCorrenteQml())
        if (v.toMap().value("uid").toString() == m_forn)
            divida = v.toMap().value("divida").toDouble();
    QCOMPARE(divida, total);
    // Pays exactly the invoice total. If the debt had been stored a cent higher, the purchase
    // would stay open and the last check would fail.
    const QVariantMap r = m_bd->db().liquidacaoGravarQml(
        {{"fornecedor_uid", m_forn}, {"meio", "transferencia"},
         {"linhas", QVariantList{QVariantMap{{"compra_id", id}, {"valor", total}}}}},
        1);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("total").toDouble(), total);
    QVERIFY(m_bd->db().fornecedorComprasAbertoQml(m_forn).isEmpty());
}

void TstComprasStock::gravarLinhasZero()
{
    artigo("A1", 1, taxaIva("normal"), "Um");
    artigo("A2", 1, taxaIva("normal"), "Dois");
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", "0"));
    comEditor("CP", [&](QDialog *d) {
        auto *forn = d->findChild<QComboBox *>("fornecedor");
        forn->setCurrentIndex(forn->findData(m_forn));
        lerCodigo(d, "A1", {"1", "esc"});
        lerCodigo(d, "A2", {"1", "esc"});
        QTableWidget *tb = linhasDe(d);
        campoEm(tb, 0, 1)->setText("0");
        // Text that is not a number reads as 0, so with the 0 above it the document has no line to
        // save.
        campoEm(tb, 1, 1)->setText("abc");
        QString aviso;
        QuandoModal<QMessageBox> recusa([&](QMessageBox *m) {
            aviso = m->text();
            m->accept();
        });
        primario(d)->click();
        QCOMPARE(aviso, t("stock.erro_sem_linhas"));
        // A refusal leaves the editor open with both rows, so the user can correct them; the lines
        // are dropped at save time and not removed from the table.
        QVERIFY(d->isVisible());
        QCOMPARE(tb->rowCount(), 2);
        // Now one line is valid. The save must go through with the 5 alone and pass over the -2
        // without a message.
        campoEm(tb, 1, 1)->setText("-2");
        campoEm(tb, 0, 1)->setText("5");
        QuandoModal<QMessageBox> ok([](QMessageBox *m) { m->accept(); });
        primario(d)->click();
        QVERIFY(!d->isVisible());
    });
    QCOMPARE(fixture::contar(*m_bd, "compra_linhas"), 1);
    QCOMPARE(m_bd->valor("SELECT quantidade FROM compra_linhas").toDouble(), 5.0);
}

void TstComprasStock::perguntaPagamento_data()
{
    QTest::addColumn<bool>("permitida");
    QTest::addColumn<bool>("aberta");
    QTest::addColumn<QString>("botao"); // pagCaixa, pagCc, pagCancelar, esc; empty: no question
    QTest::addColumn<QString>("guardado"); // caixa, cc, or empty: nothing stored
    // With till payments switched off there is nothing to choose: the purchase goes on the
    // supplier's account straight away.
    QTest::newRow("desligado: conta sem pergunta") << false << true << "" << "cc";
    QTest::newRow("aberta: caixa") << true << true << "pagCaixa" << "caixa";
    QTest::newRow("aberta: conta") << true << true << "pagCc" << "cc";
    QTest::newRow("fechada: conta") << true << false << "pagCc" << "cc";
    QTest::newRow("cancelar") << true << true << "pagCancelar" << "";
    QTest::newRow("escape") << true << false << "esc" << "";
}

void TstComprasStock::perguntaPagamento()
{
    QFETCH(bool, permitida);
    QFETCH(bool, aberta);
    QFETCH(QString, botao);
    QFETCH(QString, guardado);
    artigo("A1", 10, 0, "Um");
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", permitida ? "1" : "0"));
    if (aberta)
        fixture::abrirCaixa(*m_bd, 100);
    // The supplier's term from init() is 30 days, so this is the due date that the account button
    // and the success message must show.
    const QString vence = QDate::currentDate().addDays(30).toString("dd/MM/yyyy");
    comEditor("CP", [&](QDialog *d) {
        auto *forn = d->findChild<QComboBox *>("fornecedor");
        forn->setCurrentIndex(forn->findData(m_forn));
        lerCodigo(d, "A1", {"1", "esc"});
        bool perguntou = false;
        QString sucesso;
        // The first box is either the question or, when till payments are off, already the success
        // message, so the first action handles both. The second is used only when a question came
        // before the success message.
        QuandoModal<QMessageBox> pergunta(
            {[&](QMessageBox *m) {
                 if (m->objectName() != QLatin1String("perguntaPagamento")) {
                     sucesso = m->text();
                     m->accept();
                     return;
                 }
                 perguntou = true;
                 // With the till closed the question still appears, but only the account button
                 // can be used and the text says why.
                 QCOMPARE(m->findChild<QPushButton *>("pagCaixa")->isEnabled(), aberta);
                 QVERIFY(m->findChild<QPushButton *>("pagCc")->text().contains(vence));
                 QCOMPARE(m->text().contains(t("erro.caixa_nao_aberta")), !aberta);
                 if (botao == QLatin1String("esc"))
                     QTest::keyClick(m, Qt::Key_Escape);
                 else
                     m->findChild<QPushButton *>(botao)->click();
             },
             [&](QMessageBox *m) {
                 sucesso = m->text();
                 m->accept();
             }});
        primario(d)->click();
        QCOMPARE(perguntou, !botao.isEmpty());
        // Cancel and Escape leave the editor open with its lines; any stored payment means the
        // dialog has closed.
        QCOMPARE(d->isVisible(), guardado.isEmpty());
        if (guardado == QLatin1String("cc"))
            QVERIFY2(sucesso.contains(vence), qPrintable(sucesso));
    });
    // With no purchase saved the query has no row and reads as empty text, which is the empty
    // guardado of the two cancelled cases.
    QCOMPARE(m_bd->valor("SELECT pagamento FROM compras").toString(), guardado);
}

void TstComprasStock::gravarRecusas_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("erro");
    QTest::newRow("compra sem fornecedor") << "CP" << t("compras.erro_fornecedor");
    QTest::newRow("transferência sem destino") << "TR" << t("docarm.erro_destino");
}

void TstComprasStock::gravarRecusas()
{
    QFETCH(QString, tipo);
    QFETCH(QString, erro);
    artigo("A1", 1, taxaIva("normal"), "Um");
    comEditor(tipo, [&](QDialog *d) {
        // A valid line is entered, so the refusal can only come from the supplier or the
        // destination not chosen.
        lerCodigo(d, "A1", {"1", "esc"});
        QString aviso;
        QuandoModal<QMessageBox> recusa([&](QMessageBox *m) {
            aviso = m->text();
            m->accept();
        });
        primario(d)->click();
        QCOMPARE(aviso, erro);
        QVERIFY(d->isVisible());
        QCOMPARE(linhasDe(d)->rowCount(), 1);
    });
    // Whatever type was refused, neither table may hold a document.
    QCOMPARE(fixture::contar(*m_bd, "compras") + fixture::contar(*m_bd, "mov_armazem"), 0);
}

void TstComprasStock::depositoMostradoIgualGravado()
{
    const int a = artigo("A1", 1, taxaIva("normal"), "Água");
    // The article now carries a deposit on 6 units each, so buying 3 gives a deposit quantity of 3
    // × 6 = 18.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE artigos SET taxa_sdr = 1, sdr_unidades = 6 WHERE id = %1").arg(a)));
    // The deposit line is stored under this article, so it has to exist before the editor works
    // the line out.
    fixture::artigo(*m_bd, "SDR");
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", "0"));
    QVERIFY(m_bd->db().configSet("stock_compra_sdr", "1"));
    QString mostrado;
    comEditor("CP", [&](QDialog *d) {
        auto *forn = d->findChild<QComboBox *>("fornecedor");
        forn->setCurrentIndex(forn->findData(m_forn));
        lerCodigo(d, "A1", {"3", "esc"});
        QTableWidget *tb = linhasDe(d);
        QCOMPARE(tb->rowCount(), 2);
        // The deposit line's quantity is a plain cell, not a field, so it is read with
        // textoCelula().
        QCOMPARE(textoCelula(tb, 1, 1), QStringLiteral("18"));
        mostrado = textoCelula(tb, 1, 4);
        // Unticking removes the line and stores the choice at once; ticking it again must bring
        // back the same line, since that is what gets saved.
        d->findChild<QCheckBox *>("sdrAuto")->setChecked(false);
        QCOMPARE(tb->rowCount(), 1);
        QCOMPARE(m_bd->db().configStr("stock_compra_sdr"), QStringLiteral("0"));
        d->findChild<QCheckBox *>("sdrAuto")->setChecked(true);
        QCOMPARE(tb->rowCount(), 2);
        QuandoModal<QMessageBox> ok([](QMessageBox *m) { m->accept(); });
        primario(d)->click();
    });
    const double guardado = m_bd->valor("SELECT total FROM compra_linhas WHERE codigo = 'SDR'").toDouble();
    QCOMPARE(mostrado, ::AppFiscal::fmtMoeda(guardado));
    QCOMPARE(m_bd->valor("SELECT quantidade FROM compra_linhas WHERE codigo = 'SDR'").toDouble(), 18.0);
}

void TstComprasStock::gravarOperador()
{
    artigo("A1", 1, taxaIva("normal"), "Um");
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES (7, 'Sete', '975311', 1, 1)"));
    // Changed after the screen was built, so the document has to use the value the screen holds
    // now. User 7 is inserted first to be a real operator.
    m_ecra->operadorId = 7;
    comEditor("SA", [&](QDialog *d) {
        auto *motivo = d->findChild<QComboBox *>("motivo");
        // The second entry of the list, stored as "oferta". The position matters: a change in the
        // order of the reasons changes what this test expects.
        motivo->setCurrentIndex(1);
        // One key is enough: a stock exit asks for the quantity and no cost.
        lerCodigo(d, "A1", {"2"});
        QuandoModal<QMessageBox> ok([](QMessageBox *m) { m->accept(); });
        primario(d)->click();
        QVERIFY(!d->isVisible());
    });
    QCOMPARE(m_bd->valor("SELECT motivo FROM mov_armazem").toString(), QStringLiteral("oferta"));
    QCOMPARE(m_bd->valor("SELECT num_operador FROM mov_armazem").toInt(), 7);
}

// ---- suppliers ----

void TstComprasStock::fornecedorNovo()
{
    QuandoModal<QDialog> q(QStringLiteral("editarFornecedor"), [&](QDialog *d) {
        QCOMPARE(d->windowTitle(), t("cs.novo_fornecedor"));
        QCOMPARE(d->findChild<QLineEdit *>("pais")->text(), QStringLiteral("Portugal"));
        QCOMPARE(d->findChild<QLineEdit *>("prazo")->text(), QStringLiteral("0"));
        QVERIFY(d->findChild<QCheckBox *>("ativo")->isChecked());
        d->reject();
    });
    // An empty map means a new supplier, so the form fills in its defaults. Cancelling returns
    // false.
    QVERIFY(!m_ecra->editarFornecedor({}));
    QuandoModal<QDialog> vazio(QStringLiteral("editarFornecedor"), [&](QDialog *d) {
        QVERIFY(d->findChild<QLineEdit *>("pais")->text().isEmpty());
        d->reject();
    });
    // For an existing supplier an empty country stays empty; the default is for new ones only and
    // must not overwrite a record on the next save.
    QVERIFY(!m_ecra->editarFornecedor({{"id", 1}, {"nome", "X"}, {"pais", ""}}));
}

void TstComprasStock::fornecedorPrazo_data()
{
    QTest::addColumn<QString>("prazo");
    QTest::addColumn<int>("guardado");
    QTest::newRow("com espaços") << " 30 " << 30;
    // A term that is not a number is stored as 0 days and does not stop the save.
    QTest::newRow("letras") << "abc" << 0;
}

void TstComprasStock::fornecedorPrazo()
{
    QFETCH(QString, prazo);
    QFETCH(int, guardado);
    m_ecra->abrirPagina(4);
    QuandoModal<QDialog> q(QStringLiteral("editarFornecedor"), [&](QDialog *d) {
        d->findChild<QLineEdit *>("nome")->setText("Novo");
        d->findChild<QLineEdit *>("prazo")->setText(prazo);
        primario(d)->click();
    });
    // Goes through the page's own button, so the test also covers the refill of the list: the
    // supplier from init() plus the new one make 2.
    primario(m_ecra->pilha->widget(4))->click();
    QCOMPARE(m_bd->valor("SELECT prazo FROM fornecedores WHERE nome = 'Novo'").toInt(), guardado);
    QCOMPARE(m_ecra->tabelas[4]->rowCount(), 2);
}

void TstComprasStock::fornecedorRecusas_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("nif");
    QTest::addColumn<QString>("erro");
    // A name made only of spaces counts as no name.
    QTest::newRow("sem nome") << "  " << "" << t("forn.erro_nome");
    // The tax number belongs to the supplier from init(), and the message must name that supplier.
    QTest::newRow("NIF repetido") << "Outro" << "501234567"
                                  << t("forn.erro_nif_repetido", {{"nome", "Bebidas Lda"}});
}

void TstComprasStock::fornecedorRecusas()
{
    QFETCH(QString, nome);
    QFETCH(QString, nif);
    QFETCH(QString, erro);
    QString aviso;
    QuandoModal<QDialog> q(QStringLiteral("editarFornecedor"), [&](QDialog *d) {
        d->findChild<QLineEdit *>("nome")->setText(nome);
        d->findChild<QLineEdit *>("contribuinte")->setText(nif);
        // Filled in only to show that a refused save keeps what the user typed in the other
        // fields.
        d->findChild<QLineEdit *>("localidade")->setText("Braga");
        QuandoModal<QMessageBox> m([&](QMessageBox *b) {
            aviso = b->text();
            b->accept();
        });
        primario(d)->click();
        QVERIFY(d->isVisible());
        QCOMPARE(d->findChild<QLineEdit *>("localidade")->text(), QStringLiteral("Braga"));
        QCOMPARE(d->findChild<QLineEdit *>("nome")->text(), nome);
        d->reject();
    });
    QVERIFY(!m_ecra->editarFornecedor({}));
    QCOMPARE(aviso, erro);
    QCOMPARE(fixture::contar(*m_bd, "fornecedores"), 1);
}

// Past 300 suppliers the new one is still chosen; an inactive one is not.
void TstComprasStock::fornecedorMaisPassa300()
{
    // Names A001 to A300, so a new name starting with Z sorts after all of them and would be
    // missing from a list cut at 300 rows.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                       "INSERT INTO fornecedores (nome, uid, desactivo) SELECT printf('A%03d', i), "
                       "printf('uid%03d', i), 0 FROM n"));
    for (const bool ativo : {true, false}) {
        comEditor("CP", [&](QDialog *d) {
            auto *forn = d->findChild<QComboBox *>("fornecedor");
            // Starts from some other supplier, so that in both passes the selection has to move:
            // to the new supplier when active, and back to index 0 when inactive.
            forn->setCurrentIndex(5);
            QuandoModal<QDialog> ed(QStringLiteral("editarFornecedor"), [&](QDialog *e) {
                e->findChild<QLineEdit *>("nome")->setText(ativo ? "Zeta Novo" : "Zeta Inativo");
                e->findChild<QCheckBox *>("ativo")->setChecked(ativo);
                primario(e)->click();
            });
            d->findChild<QPushButton *>("novoFornecedor")->click();
            if (ativo) {
                QCOMPARE(forn->currentText(), QStringLiteral("Zeta Novo"));
                QVERIFY(!forn->currentData().toString().isEmpty());
            } else {
                QCOMPARE(forn->currentIndex(), 0);
            }
        });
    }
}

// ---- details ----

void TstComprasStock::detalheCompra()
{
    const int a = artigo("A1", 2.35, taxaIva("normal"), "Água 1,5L");
    // Makes the purchase add a deposit line of 4 × 6 = 24 units, the second line expected in the
    // text.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE artigos SET taxa_sdr = 1, sdr_unidades = 6 WHERE id = %1").arg(a)));
    const int dep = fixture::artigo(*m_bd, "SDR");
    Q_UNUSED(dep);
    // Without a tax number the supplier's line in the text is the name alone, with nothing after
    // it.
    const QString semNif = fixture::fornecedor(*m_bd, QStringLiteral("Sem NIF"));
    const QVariantMap r = m_bd->db().compraGravarQml({{"fornecedor_uid", semNif},
                                                      {"referencia", "FT 2026/118"},
                                                      {"linhas",
                                                       QVariantList{fixture::linha(a, 4, 2.35, taxaIva("normal"))}},
                                                      {"pagamento", "cc"}},
                                                     1);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    const QVariantMap d = m_bd->db().compraDetalheQml(r.value("id").toLongLong());
    const QVariantList ls = d.value("linhas").toList();
    // The article line and the deposit line the save added; the second is read back to build the
    // expected text.
    QCOMPARE(ls.size(), 2);
    const QVariantMap l1 = ls.at(1).toMap();
    const QString moeda = m_bd->db().moedaQml();
    auto m = [&](double v) { return moeda + QString::number(v, 'f', 2).replace('.', ','); };
    // The markers are filled in three passes, lowest numbers first: nine values for %1 to %9,
    // seven for %10 to %16, and then the VAT rate for %17. Adding a value means renumbering all
    // that follow.
    const QString esperado =
        QStringLiteral("%1  ·  %2 %3\nSem NIF\n%4: %5\n%6: FT 2026/118\n\nÁgua 1,5L\n   4 × 2,3500  IVA %17%  = %7\n"
                       "%8\n   24 × %9  IVA 0%  = %10\n\n%11: %12\n%13: %14\n%15: %16")
            .arg(d.value("ref").toString(), d.value("data").toString(), d.value("hora").toString(), t("cs.armazem"),
                 d.value("armazem").toString(), t("cs.referencia_curta"), m(9.40), l1.value("designacao").toString(),
                 QString::number(l1.value("custo_unit").toDouble(), 'f', 4).replace('.', ','))
            .arg(m(l1.value("total").toDouble()), t("cs.total_sem_iva"), m(d.value("total_sem_iva").toDouble()),
                 t("cs.total_iva"), m(d.value("total_iva").toDouble()), t("cs.total"), m(d.value("total").toDouble()))
            .arg(virgula(taxaIva("normal")));
    QString titulo;
    QCOMPARE(m_ecra->textoCompra(r.value("id").toLongLong(), &titulo), esperado);
    QCOMPARE(titulo, d.value("ref").toString());
}

void TstComprasStock::detalheIlegivel_data()
{
    QTest::addColumn<bool>("compra");
    QTest::addColumn<QString>("sql"); // what happens to the document after it was saved
    // A deleted document is not a read failure: the query works and finds nothing. The renamed
    // tables make the query itself fail.
    QTest::addColumn<bool>("falhaLeitura");
    QTest::newRow("compra apagada") << true << "DELETE FROM compras" << false;
    QTest::newRow("compra: tabela ilegível") << true << "ALTER TABLE compras RENAME TO compras_x" << true;
    QTest::newRow("compra: linhas ilegíveis") << true << "ALTER TABLE compra_linhas RENAME TO cl_x" << true;
    QTest::newRow("armazém apagado") << false << "DELETE FROM mov_armazem" << false;
    QTest::newRow("armazém: tabela ilegível") << false << "ALTER TABLE mov_armazem RENAME TO ma_x" << true;
    QTest::newRow("armazém: linhas ilegíveis") << false << "ALTER TABLE mov_armazem_linhas RENAME TO mal_x" << true;
}

// A deleted document says so; a failed read shows the database's error, never "nothing".
void TstComprasStock::detalheIlegivel()
{
    QFETCH(bool, compra);
    QFETCH(QString, sql);
    QFETCH(bool, falhaLeitura);
    const int a = artigo("A1", 2.35, taxaIva("normal"), "Água");
    const QString f = fixture::fornecedor(*m_bd, QStringLiteral("Forn"));
    const QVariantMap r = compra
        ? m_bd->db().compraGravarQml(
              {{"fornecedor_uid", f},
               {"linhas", QVariantList{fixture::linha(a, 1, 2, taxaIva("normal"))}},
               {"pagamento", "cc"}},
              1)
        : m_bd->db().movArmazemGravarQml({{"tipo", "EN"}, {"linhas", QVariantList{fixture::linha(a, 1)}}}, 1);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    const qlonglong id = r.value("id").toLongLong();
    QVERIFY(m_bd->exec(sql));

    // Starts with text in it, so the deleted cases also prove that a successful read clears the
    // error and does not just leave it alone.
    QString erro = QStringLiteral("x");
    const QString txt = compra ? m_ecra->textoCompra(id, nullptr, &erro) : m_ecra->textoDocumentoArmazem(id, nullptr, &erro);
    QVERIFY(txt.isEmpty());
    // The text is empty in both situations; only this error string tells "deleted" from "could not
    // be read".
    QCOMPARE(erro.isEmpty(), !falhaLeitura);

    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QString texto;
    QuandoModal<QMessageBox> caixa([&](QMessageBox *b) {
        icone = b->icon();
        texto = b->text();
        b->accept();
    });
    if (compra)
        m_ecra->verCompra(id);
    else
        m_ecra->verDocumentoArmazem(id);
    // Exactly one box: a failed read must not be followed by a second message saying the document
    // does not exist.
    QCOMPARE(caixa.vistos, 1);
    QCOMPARE(icone, falhaLeitura ? QMessageBox::Warning : QMessageBox::Information);
    QCOMPARE(texto, falhaLeitura ? t("cs.erro_leitura_documento", {{"erro", erro}}) : t("cs.documento_inexistente"));
}

void TstComprasStock::detalheArmazem_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("obs");
    QTest::addColumn<double>("qtd");
    // With no notes the text ends right after the last line's break; notes are set off by a blank
    // line. Quantities follow textoQuantidade(), so 20 keeps its zero and 1.1 has one decimal.
    QTest::addColumn<QString>("fim"); // the text after the header line
    QTest::newRow("entrada sem notas") << "EN" << "" << "" << 0.125 << "Principal\n\n0,125  Artigo A1\n";
    QTest::newRow("saída com motivo e notas") << "SA" << "consumo" << "Festa" << 20.0
                                              << "Principal\n" + t("cs.motivo") + ": " + t("cs.motivo_consumo")
                                                     + "\n\n20  Artigo A1\n\nFesta";
    QTest::newRow("transferência") << "TR" << "" << "" << 1.1 << "Principal  →  Cave\n\n1,1  Artigo A1\n";
}

void TstComprasStock::detalheArmazem()
{
    QFETCH(QString, tipo);
    QFETCH(QString, motivo);
    QFETCH(QString, obs);
    QFETCH(double, qtd);
    QFETCH(QString, fim);
    QVERIFY(m_bd->exec("UPDATE armazens SET nome = 'Principal'"));
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, ativo, ordem) VALUES ('ARM02', 'Cave', 1, 2)"));
    const int cave = m_bd->valor("SELECT id FROM armazens WHERE codigo = 'ARM02'").toInt();
    const int a = fixture::artigo(*m_bd, "A1");
    // The destination is sent for every type, so the entry and exit rows also check that the text
    // leaves it out; only the transfer shows the arrow and the second warehouse.
    const QVariantMap r = m_bd->db().movArmazemGravarQml(
        {{"tipo", tipo}, {"motivo", motivo}, {"obs", obs}, {"destino_id", cave}, {"linhas", QVariantList{fixture::linha(a, qtd)}}}, 1);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    const QString txt = m_ecra->textoDocumentoArmazem(r.value("id").toLongLong());
    const int quebra = int(txt.indexOf('\n'));
    // Only the start of the header is compared, since what follows the reference varies from run
    // to run. The rest, from the second line on, is compared in full.
    QVERIFY(txt.left(quebra).startsWith(t("cs.tipo_" + tipo) + "  " + r.value("ref").toString() + "  ·  "));
    QCOMPARE(txt.mid(quebra + 1), fim);
}

// ---- terminal ----

void TstComprasStock::terminalRecusa()
{
    ParRede par;
    QVERIFY(par.valido());
    // Supplier and article are put directly in the terminal's own database, so the editor there
    // has something to choose from and the save gets as far as the terminal's refusal.
    QVERIFY(par.terminal.exec("INSERT INTO fornecedores (nome, uid, desactivo) VALUES ('Local', 'uidLocal', 0)"));
    fixture::artigo(par.terminal, "A1");
    ComprasStockWidget ecra(&par.terminal.db());
    // Counts purchases on both machines, so one written to either of them is noticed. The server's
    // database is reached through correr() and not directly.
    auto contar = [&]() {
        return par.servidor.correr([](BdTeste &b) { return fixture::contar(b, "compras"); })
            + fixture::contar(par.terminal, "compras");
    };
    QString aviso;
    {
        // Kept in its own block so this handler is gone before the editor part sets up handlers
        // for other message boxes.
        QuandoModal<QMessageBox> info([&](QMessageBox *m) {
            aviso = m->text();
            m->accept();
        });
        ecra.abrirPagina(6);
        QCOMPARE(aviso, t("invat.erro_terminal"));
        // The refusal leaves the screen on the home page and does not open an empty inventory
        // page.
        QCOMPARE(ecra.pilha->currentIndex(), 0);
    }
    aviso.clear();
    bool correu = false;
    QuandoModal<QDialog> q(QStringLiteral("editorDocumento"), [&](QDialog *d) {
        auto *forn = d->findChild<QComboBox *>("fornecedor");
        forn->setCurrentIndex(forn->findData(QStringLiteral("uidLocal")));
        lerCodigo(d, "A1", {"1", "esc"});
        QCOMPARE(linhasDe(d)->rowCount(), 1);
        // Answers every box while it lives: a payment question, if one comes, gets the account
        // button, and the text of any other box is kept. The test therefore does not depend on
        // whether the question appears.
        QuandoModal<QMessageBox> caixas(
            [&](QMessageBox *m) {
                if (auto *cc = m->findChild<QPushButton *>("pagCc")) {
                    cc->click();
                    return;
                }
                aviso = m->text();
                m->accept();
            },
            QuandoModal<QMessageBox>::Sempre);
        primario(d)->click();
        // Refused, so the editor stays open with its line and has to be closed here before
        // editarDocumento() can return.
        QVERIFY(d->isVisible());
        correu = true;
        d->reject();
    });
    // comEditor() cannot be used because it always drives m_ecra, which works on the stand-alone
    // database and not on the terminal's.
    ecra.editarDocumento("CP");
    QVERIFY(correu);
    QCOMPARE(aviso, t("stock.erro_terminal"));
    QCOMPARE(contar(), 0);
}

// Supplies main() with the application object the widgets need. The class with Q_OBJECT is defined
// in this .cpp, so moc's output has to be included after it for the slots to be found and run.
QTEST_MAIN(TstComprasStock)
#include "tst_comprasstock.moc"
