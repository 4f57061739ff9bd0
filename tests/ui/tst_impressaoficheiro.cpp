// Every screen that prints through the system print dialog, printing to a
// file: the PDF is written owner-only and whole, and a link planted at the
// chosen name is refused with its target left untouched.
#include "../pagamento/ApoioRecibo.h"
#include "Sanitizers.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/Relogio.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "ui/caixa/CaixaReciboDialog.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/comanda/ComandaWidget.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/pagamento/ReceiptDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Checks two things about printing to a file: escritores() the protection of the file and of a
// link's target, copias() the order and look of repeated pages. Both put their own function in
// place of the print dialog through EscolhaImpressora::definir(), and cleanup() takes it out
// again. The database is created once and shared by the rows.
class TstImpressaoFicheiro : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void escritores_data();
    void escritores();
    void copias_data();
    void copias();

private:
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

// A cash sale of 1.0 paid exactly, matching the single 1.0 line that the receipt tests pass along
// with it.
ResultadoVenda venda()
{
    ResultadoVenda v;
    v.ok = true;
    v.doc_type = QStringLiteral("FR");
    v.doc_serie = QStringLiteral("FR26A1");
    v.numero = 3;
    v.total = 1.0;
    v.adq_nif = QStringLiteral("999999990");
    v.pagamentos = {Parcela{QStringLiteral("cash"), 1.0, 1.0}};
    return v;
}

// Presses the print button of the preview dialog named nome, then closes it.
std::unique_ptr<QuandoModal<QDialog>> imprimirNaPrevisao(const QString &nome)
{
    // The caller must hold the returned object until the dialog has been shown and closed;
    // dropping it at once would leave nobody to press the button, and the modal call would wait.
    // Hence the named variable previsao at each use.
    return std::make_unique<QuandoModal<QDialog>>(nome, [](QDialog *d) {
        d->findChild<QPushButton *>(QStringLiteral("btnImprimir"))->click();
        d->reject();
    });
}

// Runs one of the writers that print through the print dialog.
void escrever(DatabaseManager &db, const QString &escritor)
{
    if (escritor == "recibo") {
        ReceiptDialog dlg(&db, "Mesa 1", "Ana", {linhaRecibo(1, "Bica", 1.0)}, venda());
        dlg.imprimir();
    } else if (escritor == "talão de cliente") {
        const auto previsao = imprimirNaPrevisao("dialogoTalaoTexto");
        dialogoTalaoTexto(nullptr, &db, "Clientes", "RECIBO RG 1/1\nCliente: Ana\n", QString(), QString());
    } else if (escritor == "relatório") {
        GestaoWidget g(&db);
        g.mostrarRelatorios();
        g.findChild<QPushButton *>(QStringLiteral("btnRelImprimir"))->click();
    } else {
        QStringList linhas;
        // 150 lines are enough to pass one page, which copias() checks, because the order of
        // collated copies can only be seen with several pages.
        for (int i = 1; i <= 150; ++i)
            linhas << QStringLiteral("linha %1 da auditoria").arg(i);
        GestaoWidget g(&db);
        g.imprimirTextoPre("Auditoria", linhas.join('\n'));
    }
}

// The text of each page of a PDF, and the picture of each page (PNG bytes).
struct PaginasPdf {
    // Both lists follow page order, so the same index means the same page; copias() checks that
    // they have equal length before relying on it.
    QStringList textos;
    QList<QByteArray> imagens;
};

// Reads the PDF back with the poppler tools: the text through standard output, the pictures
// through PNG files written to pasta. If a tool doesn't start or finish within 30 seconds, the
// lists filled so far are returned, and the size checks in copias() then fail.
PaginasPdf lerPdf(const QString &pdf, const QString &pasta)
{
    PaginasPdf r;
    QProcess texto;
    texto.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!texto.waitForFinished(30000))
        return r;
    r.textos = QString::fromUtf8(texto.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so the split leaves an empty piece at the end:
    // "a\fb\f" gives "a", "b" and "". That piece is removed to leave one entry per page.
    if (!r.textos.isEmpty() && r.textos.last().isEmpty())
        r.textos.removeLast();
    const QString prefixo = QDir(pasta).filePath(QFileInfo(pdf).baseName());
    QProcess imagem;
    // A resolution of 30 dpi keeps the pictures small, yet a moved or missing block still changes
    // their bytes.
    imagem.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), pdf, prefixo});
    if (!imagem.waitForFinished(30000))
        return r;
    // Name order is page order because pdftoppm pads the page numbers with zeros to the same
    // width. The base name in the filter keeps "uma" and "varias" apart, as both are read in the
    // same folder.
    const QStringList pngs = QDir(pasta).entryList({QFileInfo(pdf).baseName() + QStringLiteral("-*.png")}, QDir::Files,
                                                   QDir::Name);
    for (const QString &png : pngs) {
        QFile f(QDir(pasta).filePath(png));
        if (f.open(QIODevice::ReadOnly))
            r.imagens << f.readAll();
    }
    return r;
}

} // namespace

void TstImpressaoFicheiro::initTestCase()
{
    // LeakSanitizer's own tracer crashes at this program's exit, after its
    // cases: the sanitizer build runs it without leak checking.
    if (semVerificacaoDeFugas())
        qInfo("AddressSanitizer without leak checking here (ASAN_OPTIONS=detect_leaks=0): "
              "LeakSanitizer's tracer crashes at this program's exit");
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    AppFiscal::carregar(&m_bd->db());
    // No printer: every screen goes to the system print dialog.
    QVERIFY(m_bd->exec("DELETE FROM impressoras"));
}

void TstImpressaoFicheiro::cleanup()
{
    // The functions set by the tests hold references to their local variables, so none may stay
    // registered once a test has ended.
    EscolhaImpressora::definir({});
}

void TstImpressaoFicheiro::escritores_data()
{
    QTest::addColumn<QString>("escritor");
    QTest::addColumn<bool>("ligacao");
    // Each writer is tried twice, once with the name free and once with a link already there.
    for (const char *e : {"recibo", "talão de caixa", "talão de cliente", "desperdício", "auditoria"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, nome livre").arg(QString::fromUtf8(e)))) << QString::fromUtf8(e) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, ligação no nome").arg(QString::fromUtf8(e)))) << QString::fromUtf8(e)
                                                                                                 << true;
    }
}

void TstImpressaoFicheiro::escritores()
{
    QFETCH(QString, escritor);
    QFETCH(bool, ligacao);
    DatabaseManager &db = m_bd->db();
    QTemporaryDir dir;
    // The file the planted link points to. It is also created when there is no link, so the folder
    // listing below is the same in both rows.
    const QString vitima = dir.filePath("vitima.txt");
    {
        QFile f(vitima);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("não tocar");
    }
    const QString pdf = dir.filePath("saida.pdf");
    if (ligacao)
        QVERIFY(QFile::link(vitima, pdf));
    int escolhas = 0;
    // Answers in place of the print dialog: it selects PDF output to the chosen name and returns
    // true, as if the user had accepted. The counter shows that the writer asked exactly once.
    EscolhaImpressora::definir([&](QPrinter &p, QWidget *, const QString &) {
        ++escolhas;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });

    CaixasVistas vistas;
    {
        // Answers each message box that appears and keeps its text in vistas. It lives in an inner
        // block so that it stops before the checks, and it must exist before the printing call,
        // which a box would block.
        QuandoModal<QMessageBox> caixas(responderCaixa(&vistas), QuandoModal<QMessageBox>::Sempre);
        if (escritor == "recibo") {
            ReceiptDialog dlg(&db, "Mesa 1", "Ana", {linhaRecibo(1, "Bica", 1.0)}, venda());
            dlg.imprimir();
        } else if (escritor == "talão de caixa") {
            CaixaReciboDialog d(4, "Sangria", "Ana", "01/01/2025 10:00:00", 12.5, "", 0);
            d.db = &db;
            d.imprimir();
        } else if (escritor == "talão de cliente") {
            const auto previsao = imprimirNaPrevisao("dialogoTalaoTexto");
            dialogoTalaoTexto(nullptr, &db, "Clientes", "RECIBO RG 1/1\nCliente: Ana\n", QString(), QString());
        } else if (escritor == "desperdício") {
            ComandaWidget c(&db);
            ResultadoQuebra r;
            r.ok = true;
            r.numero = 1;
            const auto previsao = imprimirNaPrevisao("previsaoDesperdicio");
            c.imprimirTalaoDesperdicio(r);
        } else {
            GestaoWidget g(&db);
            g.imprimirTextoPre("Auditoria", "AUDITORIA AT\nlinha");
        }
    }

    QCOMPARE(escolhas, 1);
    QFile v(vitima);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("não tocar"));
    // Hidden and System are included so that a leftover dot file or broken link would be listed as
    // well.
    const QStringList nomes = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(nomes, (QStringList{"saida.pdf", "vitima.txt"})); // no temporary file left
    // The link must still be a link, neither replaced by a new file nor followed, and the user
    // must get exactly one box, naming the path that was refused.
    if (ligacao) {
        QVERIFY(QFileInfo(pdf).isSymLink());
        QCOMPARE(vistas.textos, QStringList{I18n::t("ficheiro.erro_destino", {{"caminho", QDir::toNativeSeparators(pdf)}})});
    } else {
        QVERIFY2(vistas.textos.isEmpty(), qPrintable(vistas.textos.join('|')));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The signature alone would also fit a file cut off after its header, so a minimum size is
        // asked too.
        QVERIFY(f.read(5) == "%PDF-");
        QVERIFY(f.size() > 1000);
#ifndef Q_OS_WIN
        // Qt may report the current user's own rights in the User flags next to the Owner ones, so
        // those are masked out. What is left must be exactly owner read and write, mode 0600; any
        // group or other bit fails the comparison.
        QCOMPARE(QFile::permissions(pdf) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    }
}

void TstImpressaoFicheiro::copias_data()
{
    QTest::addColumn<QString>("escritor");
    QTest::addColumn<int>("copias");
    QTest::addColumn<bool>("agrupar");
    QTest::newRow("relatório, 2 cópias") << "relatório" << 2 << true;
    QTest::newRow("talão de cliente, 3 cópias") << "talão de cliente" << 3 << true;
    QTest::newRow("recibo, 2 cópias") << "recibo" << 2 << true;
    QTest::newRow("texto de várias páginas, 2 cópias agrupadas") << "auditoria" << 2 << true;
    QTest::newRow("texto de várias páginas, 2 cópias por página") << "auditoria" << 2 << false;
}

// Copies asked in the print dialog reach a file as they reach a printer:
// the pages repeated, each copy drawn as the single one is.
void TstImpressaoFicheiro::copias()
{
    QFETCH(QString, escritor);
    QFETCH(int, copias);
    QFETCH(bool, agrupar);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftotext and pdftoppm not installed (poppler-utils)");
    // The two prints read the same "now".
    struct RelogioFixo {
        // Fixing the clock in a constructor and releasing it in the destructor puts it back even
        // when a failed check or a skip leaves the function early.
        RelogioFixo() { Relogio::definir([] { return QDateTime(QDate(2026, 5, 15), QTime(12, 0)); }); }
        ~RelogioFixo() { Relogio::definir(nullptr); }
    } relogio;
    QTemporaryDir dir;
    // Prints with n copies to the given name and reads the result back. The message boxes are
    // answered but not compared here: a print that fails shows up as missing pages.
    const auto imprimir = [&](const QString &nome, int n) {
        const QString pdf = dir.filePath(nome);
        // pdf and n are captured by value because the function stays registered after this lambda
        // has returned, until the next definir().
        EscolhaImpressora::definir([&, pdf, n](QPrinter &p, QWidget *, const QString &) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            p.setCopyCount(n);
            p.setCollateCopies(agrupar);
            return true;
        });
        CaixasVistas vistas;
        {
            QuandoModal<QMessageBox> caixas(responderCaixa(&vistas), QuandoModal<QMessageBox>::Sempre);
            escrever(m_bd->db(), escritor);
        }
        return lerPdf(pdf, dir.path());
    };
    const PaginasPdf uma = imprimir(QStringLiteral("uma.pdf"), 1);
    QVERIFY(!uma.textos.isEmpty());
    QCOMPARE(uma.imagens.size(), uma.textos.size());
    // With a single page, collated and uncollated copies would come out the same, and the last two
    // rows would prove nothing.
    if (escritor == "auditoria")
        QVERIFY(uma.textos.size() > 1);

    const PaginasPdf varias = imprimir(QStringLiteral("varias.pdf"), copias);
    PaginasPdf esperado;
    // Builds the expected order from the single copy. For pages 1 and 2 in two copies, collated
    // gives 1, 2, 1, 2 (the outer loop repeats the document) and uncollated gives 1, 1, 2, 2 (the
    // inner loop repeats the page).
    for (int a = 0; a < (agrupar ? copias : 1); ++a)
        for (int i = 0; i < uma.textos.size(); ++i)
            for (int b = 0; b < (agrupar ? 1 : copias); ++b) {
                esperado.textos << uma.textos.at(i);
                esperado.imagens << uma.imagens.at(i);
            }
    QCOMPARE(varias.textos, esperado.textos);
    QCOMPARE(varias.imagens.size(), esperado.imagens.size());
    for (int i = 0; i < esperado.imagens.size(); ++i)
        QVERIFY2(varias.imagens.at(i) == esperado.imagens.at(i), qPrintable(QStringLiteral("page %1 drawn otherwise").arg(i + 1)));
}

QTEST_MAIN(TstImpressaoFicheiro)
#include "tst_impressaoficheiro.moc"
