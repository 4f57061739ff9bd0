/*
 * Checks the figures of the reports tab on screen, as ticket text and as an HTML page, and then
 * where a print ends up: receipt printer, screen, print dialog or an error. Documents are written
 * straight into the tables with chosen amounts, so each expected total can be worked out by hand.
 * The clock is fixed for the whole run because the default period and the printed time depend on
 * it. Data must be in place before the tab is opened, since opening it does the read that the
 * views share. A replaceable hook stands in for the print dialog and writes a PDF whose existence
 * shows which way was taken.
 */
#include "TestSupport.h"
#include "TaxasTeste.h"
#include "UiTeste.h"
#include "../devices/ImpressoraFalsa.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

// The reports tab and its print: the four views from one read, the
// 40-column ticket and the HTML page, and where the print goes.
class TstGestaoRelatorios : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void vistas();
    void trocarVistaNaoLe();
    void periodoInvertido();
    void centrar_data();
    void centrar();
    void textoResumido();
    void textoCasosLimite();
    void textoPorDia();
    void lojaSemNome();
    void html();
    void destino_data();
    void destino();
    void leituraFalhadaNaoImprime_data();
    void leituraFalhadaNaoImprime();
    void textoPreDaAt_data();
    void textoPreDaAt();

private:
    // Declared before the widget that points to it, so it is destroyed after it.
    std::unique_ptr<BdTeste> m_bd;
    std::unique_ptr<GestaoWidget> m_g;
    // One folder for the whole run. The tests give their PDFs different names, so a file left by
    // one cannot pass for the output of another.
    QTemporaryDir m_pasta;
    // Writes one document with its payment and optional lines, given as "code|name|quantity|value"
    // and separated by semicolons. It returns false on an SQL error, so callers wrap it in
    // QVERIFY.
    bool doc(const QString &dia, double total, double taxa, double base, double iva, int operador = 1,
             const QString &linhas = QString());
    void abrir();
    void vista(const char *botao) { m_g->findChild<QPushButton *>(botao)->click(); }
    QTableWidget *tabela() { return m_g->findChild<QTableWidget *>("tabelaRelatorio"); }
    QStringList linhaTabela(int i);
};

namespace {

// Noon in the middle of a month, so the default period has a first day and a last day that differ
// and the printed time is known.
QDateTime relogio()
{
    return QDateTime(QDate(2026, 5, 15), QTime(12, 0));
}

// The ticket is 40 characters wide; these are its two full-width rules.
const QString kIgual(40, QLatin1Char('='));
const QString kTraco(40, QLatin1Char('-'));

QString espacos(int n)
{
    return QString(n, QLatin1Char(' '));
}

// The system print dialog's stand-in: a PDF file.
void imprimirParaPdf(const QString &caminho, QString *titulo = nullptr)
{
    // The path is copied into the hook, but titulo is only a pointer: the string must live until
    // printing is over. Returning true stands for a user who accepted the dialog.
    EscolhaImpressora::definir([caminho, titulo](QPrinter &p, QWidget *, const QString &t) {
        if (titulo)
            *titulo = t;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(caminho);
        return true;
    });
}

} // namespace

void TstGestaoRelatorios::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    // Set before any widget is made, because the tab takes its period from this clock.
    Relogio::definir(&relogio);
}

void TstGestaoRelatorios::cleanupTestCase()
{
    // Takes the fixed clock and the print hook away again, as both are set through static
    // functions and not held by the test object.
    Relogio::definir(nullptr);
    EscolhaImpressora::definir({});
}

void TstGestaoRelatorios::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // The name is stored before carregar runs; a change made afterwards needs another carregar, as
    // lojaSemNome shows.
    QVERIFY(m_bd->db().configSet("loja_nome", "Café Central"));
    AppFiscal::carregar(&m_bd->db());
    // An operator whose name is longer than the 40 characters of a ticket line, for the cut in
    // textoCasosLimite.
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                       "(30, 'Operadora Com Um Nome Muito Comprido Mesmo Longo', '111222', 1, 1)"));
    // Built but not shown, so checks on child widgets must use isHidden: isVisible is false for
    // all children of a window that is not on screen.
    m_g = std::make_unique<GestaoWidget>(&m_bd->db());
}

void TstGestaoRelatorios::cleanup()
{
    // Widget first, then the database it points to.
    m_g.reset();
    m_bd.reset();
    // The hook may hold a pointer to a local string of the test that just ended, so it must not
    // survive into the next one.
    EscolhaImpressora::definir({});
}

bool TstGestaoRelatorios::doc(const QString &dia, double total, double taxa, double base, double iva, int operador,
                              const QString &linhas)
{
    // Keeps growing over the whole run, so two documents in one test do not share a number in
    // series 'S'.
    static int numero = 0;
    // The placeholders are filled in order, and base and iva go in twice: once as the document's
    // totals and once as the amounts of its only VAT rate.
    if (!m_bd->exec(QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, num_operador, num_form_pag, "
                                   "tot_liquido, tot_iva, tot_valor, suj_taxa1, suj_valor1, suj_iva1, anulado, doc_serie, "
                                   "doc_type) VALUES (1, 1, %1, '%2', '10:00:00', %3, 1, %4, %5, %6, %7, %8, %9, 0, 'S', 'FS')")
                        .arg(++numero)
                        .arg(dia)
                        .arg(operador)
                        .arg(base)
                        .arg(iva)
                        .arg(total)
                        .arg(taxa)
                        .arg(base)
                        .arg(iva)))
        return false;
    // MAX(id) is the document inserted just above, as nothing else is written in between. The
    // whole total goes to a single payment method.
    if (!m_bd->exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES "
                                   "((SELECT MAX(id) FROM docs), 2, '💵 Dinheiro', %1)").arg(total)))
        return false;
    for (const QString &l : linhas.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Empty fields are kept here, unlike the empty records in the outer split: "X9||1|12"
        // still has four fields, with the name blank.
        const QStringList c = l.split(QLatin1Char('|'));
        // The value is the total of the line and is not multiplied by the quantity:
        // "C1|Café|2|1.6" adds 1.60 to the report.
        if (!m_bd->exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, valor, opr) "
                                       "VALUES ((SELECT MAX(id) FROM docs), 1, '%1', '%2', %3, %4, 1)")
                            .arg(c.value(0), c.value(1), c.value(2), c.value(3))))
            return false;
    }
    return true;
}

void TstGestaoRelatorios::abrir()
{
    // This does the read. Tests therefore insert their documents before the call, or change a date
    // afterwards.
    m_g->mostrarRelatorios();
}

QStringList TstGestaoRelatorios::linhaTabela(int i)
{
    QStringList r;
    for (int c = 0; c < tabela()->columnCount(); ++c)
        r << tabela()->item(i, c)->text();
    return r;
}

// Four views over the same two documents, each compared cell by cell; a third document lies before
// the period and must not count anywhere.
void TstGestaoRelatorios::vistas()
{
    // The lines add up to the document: 1.6 + 121.4 = 123.
    QVERIFY(doc("2026-05-14", 123, 23, 100, 23, 1, "C1|Café|2|1.6;B2|Bolo|1.5|121.4"));
    QVERIFY(doc("2026-05-10", 10.6, 6, 10, 0.6, 30, "C1|Café|1|10.6"));
    QVERIFY(doc("2026-04-30", 99, 23, 80.49, 18.51)); // before the period
    abrir();
    // The period: this month up to today.
    QCOMPARE(m_g->findChild<QDateEdit *>("dataRelDe")->date(), QDate(2026, 5, 1));
    QCOMPARE(m_g->findChild<QDateEdit *>("dataRelAte")->date(), QDate(2026, 5, 15));
    // 123 + 10.6 = 133.6 from two documents; the 99 of the month before would show up at once.
    QCOMPARE(m_g->findChild<QLabel *>("lblRelResumo")->text(), "2 docs · Total: " + AppFiscal::fmtMoeda(133.6));
    QCOMPARE(tabela()->rowCount(), 2);
    // Rates come in rising order, 6 before 23, although the document at 23% was inserted first.
    QCOMPARE(linhaTabela(0), (QStringList{"6%", "€10,00", "€0,60", "€10,60"}));
    QCOMPARE(linhaTabela(1), (QStringList{"23%", AppFiscal::fmtMoeda(100), AppFiscal::fmtMoeda(23), AppFiscal::fmtMoeda(123)}));
    vista("btnRelPagamento");
    // Both documents use the same method, so they fall into one row with count 2.
    QCOMPARE(linhaTabela(0), (QStringList{"💵 Dinheiro", "2", AppFiscal::fmtMoeda(133.6)}));
    vista("btnRelArtigos");
    QCOMPARE(tabela()->horizontalHeaderItem(1)->text(), I18n::t("gestao.col_artigo"));
    QCOMPARE(linhaTabela(0), (QStringList{"B2", "Bolo", "1.500", AppFiscal::fmtMoeda(121.4)}));
    // The article sold in both documents is summed: quantity 2 + 1 = 3 and value 1.6 + 10.6 =
    // 12.20. Quantities have three decimals with a point on screen, while the ticket uses a comma.
    QCOMPARE(linhaTabela(1), (QStringList{"C1", "Café", "3.000", AppFiscal::fmtMoeda(12.2)}));
    vista("btnRelOperador");
    QCOMPARE(tabela()->columnCount(), 3);
    QCOMPARE(tabela()->rowCount(), 2);
    // The name cell is left out; only the count and total of the second operator are compared.
    QCOMPARE(linhaTabela(1).mid(1), (QStringList{"1", AppFiscal::fmtMoeda(10.6)}));
    // isHidden tells whether the label itself was hidden, which works although the window is not
    // shown.
    QVERIFY(m_g->findChild<QLabel *>("lblErroRelatorio")->isHidden());
}

void TstGestaoRelatorios::trocarVistaNaoLe()
{
    QVERIFY(doc("2026-05-14", 123, 23, 100, 23));
    abrir();
    // The rows vanish behind the widget's back, so a view that read again would show 0 docs
    // instead of 1.
    QVERIFY(m_bd->exec("DELETE FROM docs"));
    QVERIFY(m_bd->exec("DELETE FROM doc_pagamentos"));
    // The VAT view comes last on purpose: the row counts below are for its single rate.
    for (const char *b : {"btnRelPagamento", "btnRelArtigos", "btnRelOperador", "btnRelIva"}) {
        vista(b);
        QCOMPARE(m_g->findChild<QLabel *>("lblRelResumo")->text(), "1 docs · Total: " + AppFiscal::fmtMoeda(123));
    }
    QCOMPARE(tabela()->rowCount(), 1);
    // The check box only changes the print.
    m_g->findChild<QCheckBox *>("chkRelResumido")->click();
    QCOMPARE(tabela()->rowCount(), 1);
    // A date change reads again.
    m_g->findChild<QDateEdit *>("dataRelDe")->setDate(QDate(2026, 5, 2));
    // The tables are empty by now, so zero here proves that the date change went back to the
    // database.
    QCOMPARE(m_g->findChild<QLabel *>("lblRelResumo")->text(), "0 docs · Total: " + AppFiscal::fmtMoeda(0));
}

void TstGestaoRelatorios::periodoInvertido()
{
    QVERIFY(doc("2026-05-14", 123, 23, 100, 23));
    abrir();
    // The start is five days past the end. That is an empty period and not an error: no rows, a
    // zero total and no message.
    m_g->findChild<QDateEdit *>("dataRelDe")->setDate(QDate(2026, 5, 20));
    QCOMPARE(m_g->findChild<QLabel *>("lblRelResumo")->text(), "0 docs · Total: " + AppFiscal::fmtMoeda(0));
    QCOMPARE(tabela()->rowCount(), 0);
    QVERIFY(m_g->findChild<QLabel *>("lblErroRelatorio")->isHidden());
}

void TstGestaoRelatorios::centrar_data()
{
    QTest::addColumn<int>("tamanho");
    QTest::addColumn<int>("esquerda");
    QTest::addColumn<int>("fica");
    // Half of the free space goes to the left, rounded down: (40 - 11) / 2 = 14.5 gives 14, and
    // (40 - 39) / 2 gives 0.
    QTest::newRow("11") << 11 << 14 << 11;
    QTest::newRow("23") << 23 << 8 << 23;
    QTest::newRow("39") << 39 << 0 << 39;
    QTest::newRow("40") << 40 << 0 << 40;
    // Longer than the line: no margin, and the text is cut at 40.
    QTest::newRow("45") << 45 << 0 << 40;
}

void TstGestaoRelatorios::centrar()
{
    QFETCH(int, tamanho);
    QFETCH(int, esquerda);
    QFETCH(int, fica);
    const QString texto = QString(tamanho, QLatin1Char('x'));
    // The comparison is exact, so the result has no padding on the right.
    QCOMPARE(centrarTexto(texto), espacos(esquerda) + texto.left(fica));
}

void TstGestaoRelatorios::textoResumido()
{
    // The worked figures: three documents worth 875.40, VAT 23 on 100, a rate with nothing.
    QVERIFY(doc("2026-05-14", 123, 23, 100, 23));
    QVERIFY(doc("2026-05-14", 752.4, 6, 709.81, 42.59));
    // Counts as the third document in the total but gets no lines of its own, since its rate has
    // no amounts; the HTML page does keep such a row, as html shows.
    QVERIFY(doc("2026-05-14", 0, 13, 0, 0));
    abrir();
    // Titles are centred and amounts pushed to the right edge: "3 docs   TOTAL: €875,40" has 23
    // characters, so 17 spaces bring it to 40. The total is 752.40 + 123.00. The footer note is
    // too long for one line and wraps, with each piece centred.
    const QStringList esperado{
        espacos(14) + "Café Central",
        kIgual,
        espacos(14) + "MAPA DE IVA",
        kIgual,
        espacos(8) + "01/05/2026 - 15/05/2026",
        kTraco,
        "IVA 6%",
        espacos(3) + "Base €709,81  IVA €42,59  Tot €752,40",
        "IVA 23%",
        espacos(3) + "Base €100,00  IVA €23,00  Tot €123,00",
        kTraco,
        espacos(17) + "3 docs   TOTAL: €875,40",
        kIgual,
        " Relatório interno — dados apenas deste",
        espacos(17) + "posto.",
        espacos(12) + "15/05/2026 12:00",
        "",
        ""};
    const QString texto = m_g->relatorioTexto();
    // The two empty strings at the end of the list come from the two line breaks that close the
    // text.
    QCOMPARE(texto.split('\n'), esperado);
    QVERIFY(texto.endsWith("\n\n"));
    for (const QString &l : esperado)
        QVERIFY(l.size() <= 40);

    // The same figures as payments: the label whole, never cut.
    vista("btnRelPagamento");
    const QStringList pag = m_g->relatorioTexto().split('\n');
    QCOMPARE(pag.mid(2, 1), QStringList{espacos(15) + "PAGAMENTO"});
    QCOMPARE(pag.mid(6, 2), (QStringList{"💵 Dinheiro", espacos(24) + "3 docs   €875,40"}));
}

void TstGestaoRelatorios::textoCasosLimite()
{
    const QString nomeLongo = "Operadora Com Um Nome Muito Comprido Mesmo Longo";
    // Guards the test itself: with a name of 40 or fewer the cut below would prove nothing. The
    // text must match the operator inserted in init.
    QVERIFY(nomeLongo.size() > 40);
    QVERIFY(doc("2026-05-14", 12, 23, 9.76, 2.24, 30, "X9||1|12"));
    abrir();
    vista("btnRelArtigos");
    // A nameless article shows its code.
    QStringList l = m_g->relatorioTexto().split('\n');
    // 18 characters of figures after 22 spaces fill the 40 columns.
    QCOMPARE(l.mid(6, 2), (QStringList{"X9", espacos(22) + "Qtd 1,000   €12,00"}));
    vista("btnRelOperador");
    l = m_g->relatorioTexto().split('\n');
    QCOMPARE(l.value(2), espacos(16) + "OPERADOR");
    // Cut at the width and not wrapped; the figures follow on their own line right below.
    QCOMPARE(l.value(6), nomeLongo.left(40));
    QCOMPARE(l.value(7), espacos(25) + "1 docs   €12,00");
}

void TstGestaoRelatorios::textoPorDia()
{
    // Three days, sales on the middle one only.
    QVERIFY(doc("2026-05-13", 20, 23, 16.26, 3.74));
    abrir();
    // The period becomes three days, from the day before the sale to the day after it.
    m_g->findChild<QDateEdit *>("dataRelDe")->setDate(QDate(2026, 5, 12));
    m_g->findChild<QDateEdit *>("dataRelAte")->setDate(QDate(2026, 5, 14));
    // Unchecked means one block per day, which the print reads from the database itself.
    m_g->findChild<QCheckBox *>("chkRelResumido")->setChecked(false);
    vista("btnRelPagamento");
    const QStringList l = m_g->relatorioTexto().split('\n');
    QCOMPARE(l.mid(5, 7), (QStringList{kTraco, "", "13/05/2026", kTraco, "💵 Dinheiro", espacos(25) + "1 docs   €20,00",
                                       kTraco}));
    QCOMPARE(l.value(12), espacos(18) + "1 docs   TOTAL: €20,00");
    QCOMPARE(l.value(13), kIgual);
    // Reading each day anew: a day gone since the tab read is gone from the print.
    QVERIFY(m_bd->exec("DELETE FROM docs"));
    const QStringList vazio = m_g->relatorioTexto().split('\n');
    // With no day to print, the closing rule follows the heading directly: no blocks and no total
    // line.
    QCOMPARE(vazio.value(5), kTraco);
    QCOMPARE(vazio.value(6), kIgual);
    // An unreadable period is printed as such.
    QVERIFY(m_bd->exec("ALTER TABLE docs RENAME TO docs_guardados"));
    // Renaming the table makes the query itself fail, unlike the empty table above. Only the first
    // 20 characters are compared, so the rest of the message and its line breaks do not matter.
    QCOMPARE(m_g->relatorioTexto().split('\n').value(6).left(20), I18n::t("gestao.erro_leitura").left(20));
    QVERIFY(m_bd->exec("ALTER TABLE docs_guardados RENAME TO docs"));
}

void TstGestaoRelatorios::lojaSemNome()
{
    QVERIFY(m_bd->db().configSet("loja_nome", ""));
    // Run again because init has already loaded the earlier name. The first line then falls back
    // to the brand, centred like a shop name.
    AppFiscal::carregar(&m_bd->db());
    abrir();
    QCOMPARE(m_g->relatorioTexto().split('\n').first(), centrarTexto(AppFiscal::marca()));
}

void TstGestaoRelatorios::html()
{
    // A name made of markup, to be followed from the page source through to the printed text.
    QVERIFY(m_bd->exec("UPDATE utilizadores SET nome = '<img src=x> & <b>' WHERE id = 30"));
    QVERIFY(doc("2026-05-14", 12, 23, 9.76, 2.24, 30));
    QVERIFY(doc("2026-05-14", 0, taxaIva("reduzida"), 0, 0, 30));
    abrir();
    // A rate of the module with nothing on it keeps its row in the page.
    QString h = m_g->relatorioHtml();
    // The rate has no amounts, yet the page lists it with a zero base, where the ticket leaves it
    // out.
    QVERIFY(h.contains("<td>" + txtTaxa(taxaIva("reduzida")) + "%</td><td>" + AppFiscal::fmtMoeda(0) + "</td>"));
    QVERIFY(h.contains("<td>23%</td>"));
    vista("btnRelOperador");
    h = m_g->relatorioHtml();
    // The start is compared literally, so the page's styling and the title of the chosen view are
    // fixed by this test.
    QVERIFY(h.startsWith("<html><body style='font-family: sans-serif; font-size: 12px;'><h2 style='margin-bottom:2px;'>"
                         "Operador</h2>"));
    QVERIFY(h.contains("01/05/2026 — 15/05/2026</div>"));
    for (const char *cabeca : {">Operador</th>", ">Nº docs</th>", ">Total</th>"})
        QVERIFY2(h.contains(QString::fromUtf8(cabeca)), cabeca);
    // The name must be escaped in the source; the next check makes sure that no raw tag got
    // through as well.
    QVERIFY(h.contains("<td>&lt;img src=x&gt; &amp; &lt;b&gt;</td>"));
    QVERIFY(!h.contains("<img"));
    QVERIFY(h.endsWith("</body></html>"));

    // Printed through the print dialog: the name reads as typed on the page.
    const QString pdf = m_pasta.filePath("relatorio.pdf");
    // Starts with a value the print does not pass, so finding it empty afterwards proves that the
    // hook was called and given no title.
    QString titulo = "nenhum";
    imprimirParaPdf(pdf, &titulo);
    Dialogos d;
    m_g->findChild<QPushButton *>("btnRelImprimir")->click();
    QVERIFY(d.caixas.textos.isEmpty());
    QCOMPARE(titulo, QString());
    QVERIFY(QFileInfo(pdf).size() > 0);
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // Only the look inside the PDF needs this tool. All checks above have been made by then, so a
    // machine without it still gets those.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext not installed (poppler-utils)");
    QProcess p;
    // The dash sends the extracted text to standard output, where the test reads it.
    p.start(pdftotext, {pdf, "-"});
    QVERIFY(p.waitForFinished(20000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    // On paper the escaped name is back to what was typed, so it was neither drawn as markup nor
    // escaped twice.
    QVERIFY2(texto.contains("<img src=x> & <b>"), qPrintable(texto));
}

void TstGestaoRelatorios::destino_data()
{
    QTest::addColumn<QString>("impressoras"); // tipo:destino:ativo:por_defeito;...
    QTest::addColumn<QString>("resultado");   // bytes, ecra, pdf, erro
    QTest::newRow("fisica") << "fisica:FALSA:1:1" << "bytes";
    // The default printer is used even when another active one comes before it.
    QTest::newRow("outra antes, nao por defeito") << "ecra::1:0;fisica:FALSA:1:1" << "bytes";
    QTest::newRow("ecra") << "ecra::1:1" << "ecra";
    // A destination of blanks counts as none, so the print goes to the dialog, as it does for an
    // inactive printer or when there is none.
    QTest::newRow("fisica sem destino") << "fisica:  :1:1" << "pdf";
    QTest::newRow("inativa") << "fisica:FALSA:0:1" << "pdf";
    QTest::newRow("nenhuma") << "" << "pdf";
    // A printer that does not answer ends in an error message; the print does not move on to the
    // dialog, as the last checks confirm.
    QTest::newRow("morta") << "fisica:MORTA:1:1" << "erro";
}

void TstGestaoRelatorios::destino()
{
    QFETCH(QString, impressoras);
    QFETCH(QString, resultado);
    // Listens in all rows, so those that must not print to it can show that it received nothing.
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    // A port nobody listens on: the printer is off.
    QString morta;
    {
        // The system picks a free port and the block closes it again, which leaves a destination
        // that is well formed but where a connection fails.
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost));
        morta = QStringLiteral("127.0.0.1:%1").arg(s.serverPort());
    }
    int ordem = 0;
    for (const QString &i : impressoras.split(';', Qt::SkipEmptyParts)) {
        // Split before the markers are replaced: the dead printer's destination contains a colon
        // itself and would otherwise break into extra fields.
        QStringList c = i.split(':');
        c[1].replace("FALSA", falsa.destino()).replace("MORTA", morta);
        // The first argument fills both places marked %1, so the name and the order come from the
        // same counter; the four fields then go in together.
        QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, por_defeito) "
                                          "VALUES ('P%1', '%2', '%3', %1, %4, %5)")
                               .arg(++ordem)
                               .arg(c[0], c[1], c[2], c[3])));
    }
    QVERIFY(doc("2026-05-14", 123, 23, 100, 23));
    abrir();
    // Named after the row, with its spaces replaced, so that a PDF from an earlier row cannot
    // answer for this one.
    const QString pdf = m_pasta.filePath(QStringLiteral("destino_%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    imprimirParaPdf(pdf);
    Dialogos d;
    m_g->findChild<QPushButton *>("btnRelImprimir")->click();
    const QString titulo = I18n::t("gestao.rel_imprimir");
    if (resultado == "bytes") {
        // Sending runs over a connection, so the bytes are awaited before they are read.
        QVERIFY(falsa.esperar(1));
        const QByteArray bytes = falsa.recebidos().first();
        QVERIFY(bytes.contains("3 docs") || bytes.contains("1 docs   TOTAL:"));
        QVERIFY(bytes.contains("MAPA DE IVA"));
        QCOMPARE(d.caixas.textos, QStringList{I18n::t("gestao.rel_imprimir_ok")});
    } else if (resultado == "ecra") {
        QCOMPARE(d.caixas.textos, QStringList{I18n::t("gestao.rel_imprimir_ecra_ok")});
    } else if (resultado == "pdf") {
        QVERIFY(d.caixas.textos.isEmpty());
        QVERIFY(QFileInfo(pdf).size() > 0);
    } else {
        QCOMPARE(d.caixas.textos.size(), 1);
        // The wording of the failure is left open; it only has to say something and must not be
        // the success message.
        QVERIFY(!d.caixas.textos.first().isEmpty());
        QVERIFY(d.caixas.textos.first() != I18n::t("gestao.rel_imprimir_ok"));
    }
    if (!d.caixas.titulos.isEmpty())
        QCOMPARE(d.caixas.titulos.first(), titulo);
    // The PDF exists only when the print dialog was used, so its absence rules out a second,
    // silent print in the other cases.
    if (resultado != "pdf")
        QVERIFY(!QFileInfo::exists(pdf));
    // The reverse check for the printer: screen, dialog and error must send it nothing.
    if (resultado != "bytes")
        QCOMPARE(falsa.recebidos().size(), 0);
}

void TstGestaoRelatorios::leituraFalhadaNaoImprime_data()
{
    QTest::addColumn<bool>("resumido");
    QTest::addColumn<bool>("talao"); // a default receipt printer, else the print dialog
    QTest::newRow("resumido, talão") << true << true;
    QTest::newRow("resumido, diálogo") << true << false;
    QTest::newRow("por dia, talão") << false << true;
    QTest::newRow("por dia, diálogo") << false << false;
}

// A period whose read failed prints nothing anywhere and says why: never
// "0 docs   TOTAL: €0,00" on paper.
void TstGestaoRelatorios::leituraFalhadaNaoImprime()
{
    QFETCH(bool, resumido);
    QFETCH(bool, talao);
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    // With no printer in the table the print would go to the dialog, so this one switch covers
    // both ways out.
    if (talao)
        QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, destino, ativo, por_defeito) VALUES "
                                          "('P', 'fisica', '%1', 1, 1)").arg(falsa.destino())));
    QVERIFY(doc("2026-05-14", 123, 23, 100, 23));
    // Summarised: the tab's own read fails; per day: the tab read, the days do not.
    if (resumido)
        QVERIFY(m_bd->exec("ALTER TABLE docs RENAME TO docs_guardados"));
    // The order around this call decides which read fails. Summarised, the table is already gone
    // and the tab's read fails; per day, it disappears only after the tab has its figures.
    abrir();
    if (!resumido) {
        QCOMPARE(m_g->findChild<QLabel *>("lblRelResumo")->text(), "1 docs · Total: " + AppFiscal::fmtMoeda(123));
        // Unchecking does not read anything, so the failure can only appear when the print asks
        // for the days.
        m_g->findChild<QCheckBox *>("chkRelResumido")->setChecked(false);
        QVERIFY(m_bd->exec("ALTER TABLE docs RENAME TO docs_guardados"));
    } else {
        // The reason and no figures: never "0 docs · Total: €0,00" on screen.
        QVERIFY(!m_g->findChild<QLabel *>("lblErroRelatorio")->isHidden());
        QCOMPARE(m_g->findChild<QLabel *>("lblRelResumo")->text(), QString());
        QCOMPARE(tabela()->rowCount(), 0);
    }
    const QString pdf = m_pasta.filePath(QStringLiteral("falha_%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    imprimirParaPdf(pdf);
    Dialogos d;
    m_g->findChild<QPushButton *>("btnRelImprimir")->click();
    // Exactly one message: the warning, with no success text after it.
    QCOMPARE(d.caixas.textos.size(), 1);
    const QString aviso = d.caixas.textos.first();
    // The reason with the read's own error ("no such table: docs").
    QVERIFY2(aviso.startsWith(I18n::t("gestao.rel_imprimir_nao_lido") + " (") && aviso.contains("docs"), qPrintable(aviso));
    QCOMPARE(d.caixas.titulos.first(), I18n::t("gestao.rel_imprimir"));
    // Waits a short while, since a job would arrive late over the connection and a check made at
    // once could miss it.
    QVERIFY(!falsa.esperar(1, 300));
    QVERIFY(!QFileInfo::exists(pdf));
    QVERIFY(m_bd->exec("ALTER TABLE docs_guardados RENAME TO docs"));
}

void TstGestaoRelatorios::textoPreDaAt_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("bytes");
    QTest::newRow("fisica") << "fisica" << true;
    // A screen printer takes no ticket: the print dialog.
    QTest::newRow("ecra") << "ecra" << false;
}

// Both rows store a printer with a working destination, so only its type decides between ticket
// and dialog.
void TstGestaoRelatorios::textoPreDaAt()
{
    QFETCH(QString, tipo);
    QFETCH(bool, bytes);
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, destino, ativo, por_defeito) VALUES "
                                      "('P', '%1', '%2', 1, 1)").arg(tipo, falsa.destino())));
    const QString pdf = m_pasta.filePath("pre_" + tipo + ".pdf");
    // Stays empty if the hook is not called; the dialog way must fill it with the title passed in.
    QString titulo;
    imprimirParaPdf(pdf, &titulo);
    Dialogos d;
    // Called without opening the reports tab: the text is handed over ready made, so no report has
    // to be read first.
    m_g->imprimirTextoPre("Auditoria", "linha 1\nlinha <2>");
    // Success is silent here, while the report button confirms a ticket with a message.
    QVERIFY(d.caixas.textos.isEmpty());
    if (bytes) {
        QVERIFY(falsa.esperar(1));
        // The angle brackets reach the printer as they are, without HTML escaping.
        QVERIFY(falsa.recebidos().first().contains("linha <2>"));
        QVERIFY(!QFileInfo::exists(pdf));
    } else {
        QCOMPARE(titulo, QStringLiteral("Auditoria"));
        QVERIFY(QFileInfo(pdf).size() > 0);
        QCOMPARE(falsa.recebidos().size(), 0);
    }
}

// Provides main and the QApplication that widgets, printing and the event loop rely on; the moc
// include below belongs to the class declared in this .cpp.
QTEST_MAIN(TstGestaoRelatorios)
#include "tst_gestaorelatorios.moc"
