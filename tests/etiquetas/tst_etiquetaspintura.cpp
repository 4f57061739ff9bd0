/*
 * Checks label output at four depths: the page positions computed by paginarEtiquetas, the shapes
 * and texts painted into a recording paint device, finished PDFs as read back by pdfinfo and
 * pdftotext, and the calls on the database object that return a PDF path or preview images. Each
 * test gets its own database and a frozen clock, so timestamped file names can be predicted. All
 * tests share one temporary home folder, so a test that alters it has to put it back. Positions
 * are written in millimetres and multiplied by the recorder's units per millimetre before
 * comparison.
 */
#include "GravadorPintura.h"
#include "LojaEtiquetas.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "etiquetas/PintorEtiqueta.h"
#include "i18n/I18n.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Labels laid out, painted, written as PDF and rendered as preview pages.
class TstEtiquetasPintura : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void paginacao_data();
    void paginacao();
    void geometriaCartao100x45();
    void textoNaCaixa_data();
    void textoNaCaixa();
    void desenhos();
    void pdfA4ERolo();
    void pdfNaoDeixaFicheiroParcial();
    void paginaSeguinteRecusada();
    void pdfInvocavelEPastaDeRecurso();
    void preVisualizacao();

private:
    // Lives as long as the test object, so files written by one test are still there for the next.
    QTemporaryDir m_casa;
    // Created in init and released in cleanup, so no test sees another's articles or print
    // records.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

QDateTime s_agora;
// A plain function that reads s_agora on every call, so a test can move time forward by assigning
// to the variable without installing the clock again.
QDateTime relogioTeste() { return s_agora; }

DadosEtiqueta etiqueta(int id, int copias = 1)
{
    DadosEtiqueta d;
    d.id = id;
    d.codigo = QStringLiteral("C%1").arg(id);
    d.designacao = QStringLiteral("Artigo %1").arg(id);
    d.preco = 1.99;
    d.copias = copias;
    return d;
}

// Ids run from 1 to n and appear in the texts, so the last label of 13 can be searched for as
// "Artigo 13".
QList<DadosEtiqueta> etiquetas(int n, int copias = 1)
{
    QList<DadosEtiqueta> l;
    for (int i = 1; i <= n; ++i)
        l.append(etiqueta(i, copias));
    return l;
}

// Refuses to turn to its second page.
class PdfSemSegundaPagina : public QPdfWriter {
public:
    using QPdfWriter::QPdfWriter;
    // Simulates a device that fails on a page change. The first page needs no newPage call, so a
    // one-page job still succeeds on this writer.
    bool newPage() override { return false; }
};

// The tolerance is in the unit of the operands: device units for painted shapes, millimetres for
// page positions.
bool perto(double a, double b, double tol = 1.0) { return std::abs(a - b) <= tol; }

} // namespace

void TstEtiquetasPintura::initTestCase()
{
    QVERIFY(m_casa.isValid());
    // The home and XDG folders are redirected before any test runs, so Downloads, data and cache
    // files land in the temporary folder and not in the real user's home.
    qputenv("HOME", m_casa.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_casa.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_casa.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (m_casa.path() + "/cache").toUtf8());
}

void TstEtiquetasPintura::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(limparLojaEtiquetas(*m_bd));
    // Fixed to the second because the PDF name is built from it: this value gives 20260302_093015.
    s_agora = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15));
    Relogio::definir(relogioTeste);
}

void TstEtiquetasPintura::cleanup()
{
    // Runs after failed tests too, so the test clock never stays installed beyond its test.
    Relogio::definir(nullptr);
    m_bd.reset();
}

void TstEtiquetasPintura::paginacao_data()
{
    // Counted from 1, while the built-in list is indexed from 0; the tests subtract 1.
    QTest::addColumn<int>("modelo");
    QTest::addColumn<int>("registos");
    QTest::addColumn<int>("copias");
    // Zero-based slot, counted along the rows. On the 3×8 sheet, slot 5 is column 5 % 3 = 2 and
    // row 5 / 3 = 1, so x = 2 × 70 = 140 and y = 0.5 + 37 = 37.5.
    QTest::addColumn<int>("inicio");
    QTest::addColumn<int>("paginas");
    // An empty list skips the position check, and the row then tests the page count alone.
    QTest::addColumn<QList<QPointF>>("primeiras"); // first page's positions, mm

    // 3×8 sheet of 70×37 labels, top margin 0.5.
    QTest::newRow("3x8 a partir da 5") << 3 << 4 << 1 << 5 << 1
                                       << QList<QPointF>{{140, 37.5}, {0, 74.5}, {70, 74.5}, {140, 74.5}};
    // A start beyond the sheet is held at the last slot and does not wrap: slot 23 is column 2,
    // row 7, so y = 0.5 + 7 × 37 = 259.5. Only one label fits there and the second opens a new
    // page.
    QTest::newRow("3x8 inicio 30") << 3 << 2 << 1 << 30 << 2 << QList<QPointF>{{140, 259.5}};
    // A negative start counts as slot 0.
    QTest::newRow("inicio negativo") << 3 << 2 << 1 << -4 << 1 << QList<QPointF>{{0, 0.5}, {70, 0.5}};
    QTest::newRow("2x6 com 13") << 1 << 13 << 1 << 0 << 2 << QList<QPointF>{};
    // Copies of one record take consecutive slots: two across, then the third on the next row, 45
    // mm lower.
    QTest::newRow("3 cópias lado a lado") << 1 << 1 << 3 << 0 << 1 << QList<QPointF>{{5, 13.5}, {105, 13.5}, {5, 58.5}};
    // A roll holds one label per page, so 3 records × 2 copies give 6 pages, each starting at the
    // origin whatever the start slot.
    QTest::newRow("rolo ignora inicio") << 5 << 3 << 2 << 7 << 6 << QList<QPointF>{{0, 0}};
}

void TstEtiquetasPintura::paginacao()
{
    QFETCH(int, modelo);
    QFETCH(int, registos);
    QFETCH(int, copias);
    QFETCH(int, inicio);
    QFETCH(QList<QPointF>, primeiras);
    const ModeloEtiqueta m = modelosEtiquetaEmbutidos().at(modelo - 1);
    const QList<PaginaEtiquetas> p = paginarEtiquetas(etiquetas(registos, copias), m, inicio);
    QTEST(int(p.size()), "paginas");
    // The separate counter must agree with the real pagination for the same input.
    QTEST(contarPaginasEtiquetas(etiquetas(registos, copias), m, inicio), "paginas");
    if (!primeiras.isEmpty()) {
        QCOMPARE(p.first().size(), primeiras.size());
        for (int i = 0; i < primeiras.size(); ++i) {
            QVERIFY2(perto(p.first().at(i).x, primeiras.at(i).x(), 1e-6), qPrintable(QString::number(p.first().at(i).x)));
            QVERIFY2(perto(p.first().at(i).y, primeiras.at(i).y(), 1e-6), qPrintable(QString::number(p.first().at(i).y)));
        }
    }
    // Wrapped in QByteArray so that the tag's characters are compared and not two pointers. The
    // start slot applies to the first page only; page 2 begins again at the left column.
    if (QByteArray(QTest::currentDataTag()) == "3x8 inicio 30") {
        QCOMPARE(p.at(1).size(), 1);
        QCOMPARE(p.at(1).first().x, 0.0);
    }
    // No labels means no pages, not one blank page.
    QVERIFY(paginarEtiquetas({}, m, 0).isEmpty());
}

void TstEtiquetasPintura::geometriaCartao100x45()
{
    const ModeloEtiqueta m = modelosEtiquetaEmbutidos().at(0);
    OpcoesEtiqueta o;
    o.moeda = QStringLiteral("€");
    const double u = GravadorPintura::u();
    // The label sits at the first slot of the sheet, not at the origin, so a drawing that forgot
    // to add the label's offset would fail.
    const double x = 5, y = 13.5;
    const auto mm = [u](double v) { return v * u; };

    // The unit price changes the layout: without it the price is centred on the whole label, with
    // it the label splits into two columns.
    for (bool comPu : {false, true}) {
        DadosEtiqueta d = etiqueta(1);
        d.ean = QStringLiteral("4006381333931");
        d.tem_pu = comPu;
        d.pu = 2.65;
        d.pu_ref = QStringLiteral("L");
        GravadorPintura g;
        QPainter p(&g);
        const PintorEtiqueta pintor{&p, u};
        pintor.desenharEtiquetas({EtiquetaColocada{x, y, d}}, m, o);
        p.end();

        // Cut guide first, then the EAN-13's 30 bars.
        QVERIFY(!g.retangulos.first().cheio);
        QVERIFY(perto(g.retangulos.first().r.left(), mm(x)) && perto(g.retangulos.first().r.width(), mm(100)));
        QList<QRectF> barras;
        for (const auto &r : std::as_const(g.retangulos))
            if (r.cheio)
                barras << r.r;
        // An EAN-13 has 6 guard bars and 12 drawn digits of 2 bars each: 6 + 24 = 30. Outlined
        // rectangles are left out, or the cut guide would be counted as a bar.
        QCOMPARE(barras.size(), 30);
        QVERIFY2(perto(barras.first().left(), mm(x + 39.41)), qPrintable(QString::number(barras.first().left() / u - x)));
        QVERIFY(perto(barras.first().width(), mm(0.5)));
        QVERIFY(perto(barras.first().top(), mm(y + 33.03)));
        QVERIFY(perto(barras.first().height(), mm(6.57)));
        // The symbol is 95 modules wide, and at 0.5 mm each that is 47.5 mm from the first bar's
        // left edge to the last bar's right edge.
        QVERIFY(perto(barras.last().right(), mm(x + 39.41 + 47.5)));

        // Rules: the horizontal one, and the vertical one with a unit price.
        QCOMPARE(g.linhas.size(), comPu ? 2 : 1);
        QVERIFY(perto(g.linhas.at(0).y1(), mm(y + 15.48)) && perto(g.linhas.at(0).x1(), mm(x + 3))
                && perto(g.linhas.at(0).x2(), mm(x + 97)));
        if (comPu) {
            // The divider stands at 3 + 58.28 = 61.28 mm, the right edge of the price column, and
            // hangs from the horizontal rule.
            const QLineF v = g.linhas.at(1);
            QVERIFY(perto(v.x1(), mm(x + 61.28)) && perto(v.x2(), mm(x + 61.28)));
            QVERIFY(perto(v.y1(), mm(y + 15.48)) && perto(v.y2(), mm(y + 31.86)));
        }

        // Gives back a default Texto when nothing matches exactly; its empty text is how absence
        // is tested below.
        const auto texto = [&g](const QString &t) {
            for (const auto &e : std::as_const(g.textos))
                if (e.texto == t)
                    return e;
            return GravadorPintura::Texto{};
        };
        QVERIFY(perto(texto("Artigo 1").base.x(), mm(x + 3)));
        QVERIFY(perto(texto("Ref: C1").base.x(), mm(x + 3)));
        const auto preco = texto("1,99 €");
        // With a unit price the centre is 3 + 29.14 = 32.14 mm from the label's left edge; without
        // one it is 50, half of the 100 mm label.
        const double centroPreco = comPu ? x + 3 + 58.28 / 2 : x + 50;
        QVERIFY2(perto(preco.base.x() + preco.largura / 2, mm(centroPreco), 2), qPrintable(QString::number(preco.base.x() / u)));
        QVERIFY(preco.base.y() > mm(y + 19.77) && preco.base.y() < mm(y + 19.77 + 10.53));
        if (comPu) {
            const auto pu = texto("2,65 €/L");
            // The right column starts at 62.28 and is 34.72 wide, so it ends at 97 like the
            // horizontal rule, and its centre is 79.64.
            QVERIFY(perto(pu.base.x() + pu.largura / 2, mm(x + 62.28 + 34.72 / 2), 2));
            QVERIFY(pu.base.y() > mm(y + 23.67) && pu.base.y() < mm(y + 23.67 + 6.24));
        } else {
            QVERIFY(texto("Preço por Unidade de Medida").texto.isEmpty());
        }
        QCOMPARE(texto("4006381333931").pontos, 6.0);
    }
}

void TstEtiquetasPintura::textoNaCaixa_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("largura");
    QTest::addColumn<double>("altura");
    QTest::addColumn<int>("maxLinhas");
    QTest::addColumn<double>("tamMax");
    QTest::addColumn<double>("tamMin");
    QTest::addColumn<double>("tamEsperado"); // -1: above the minimum
    QTest::addColumn<int>("linhas");

    QTest::newRow("cabe ao máximo") << "Leite" << 60.0 << 12.0 << 2 << 13.0 << 5.0 << 13.0 << 1;
    // A single word too wide for the box is cut at full size; the font is not shrunk to save it.
    QTest::newRow("palavra longa cortada") << "Supercalifragilisticoexpialidoso" << 10.0 << 5.0 << 2 << 12.0 << 6.0
                                          << 12.0 << 1;
    // When even the minimum size overflows, the text stays at 5 points and is limited to the
    // allowed two lines.
    QTest::newRow("nada cabe") << "um dois três quatro cinco seis sete oito nove dez onze doze treze catorze quinze"
                               << 20.0 << 2.0 << 2 << 13.0 << 5.0 << 5.0 << 2;
    // The minimum wins over a smaller maximum: 4 against 6 gives 6.
    QTest::newRow("máximo abaixo do mínimo") << "Pão" << 30.0 << 10.0 << 1 << 4.0 << 6.0 << 6.0 << 1;
    // The exact size depends on the font's metrics, so -1 asks only for a size strictly between 5
    // and 30.
    QTest::newRow("duas palavras numa linha") << "Queijo flamengo" << 25.0 << 10.0 << 1 << 30.0 << 5.0 << -1.0 << 1;
    QTest::newRow("vazio") << "   " << 20.0 << 10.0 << 1 << 9.0 << 5.0 << 9.0 << 1;
}

void TstEtiquetasPintura::textoNaCaixa()
{
    QFETCH(QString, texto);
    QFETCH(double, largura);
    QFETCH(double, altura);
    QFETCH(int, maxLinhas);
    QFETCH(double, tamMax);
    QFETCH(double, tamMin);
    QFETCH(double, tamEsperado);
    QFETCH(int, linhas);
    GravadorPintura g;
    QPainter p(&g);
    const PintorEtiqueta pintor{&p, GravadorPintura::u()};
    pintor.textoNaCaixa(10, 10, largura, altura, texto, tamMax, true, Qt::AlignLeft, maxLinhas, tamMin);
    QCOMPARE(p.font().family(), QString("Arial"));
    // Read before end(), because the painter's font is no longer available once it is inactive.
    const double tamanho = p.font().pointSizeF();
    p.end();
    if (tamEsperado > 0)
        QCOMPARE(tamanho, tamEsperado);
    else
        QVERIFY(tamanho > tamMin && tamanho < tamMax);
    // Blank text still sets the font but draws nothing visible, so the line count of that row is
    // not checked.
    if (texto.trimmed().isEmpty()) {
        QVERIFY(g.textos.isEmpty() || g.textos.first().texto.isEmpty());
        return;
    }
    QCOMPARE(int(g.textos.size()), linhas);
    for (const auto &t : std::as_const(g.textos)) {
        QVERIFY2(t.largura <= largura * GravadorPintura::u() + 0.01, qPrintable(t.texto));
        QVERIFY(t.base.x() >= 10 * GravadorPintura::u() - 0.5);
        QVERIFY(t.negrito);
    }
    // The cut word must be a strict prefix of the original, which also rules out an added
    // ellipsis.
    if (QByteArray(QTest::currentDataTag()) == "palavra longa cortada")
        QVERIFY(texto.startsWith(g.textos.first().texto) && g.textos.first().texto.size() < texto.size());
}

void TstEtiquetasPintura::desenhos()
{
    OpcoesEtiqueta o;
    o.moeda = QStringLiteral("€");
    // Captures the options by reference, so changes to them between calls affect the next drawing.
    // The recorder is returned through a pointer because paint devices cannot be copied.
    const auto pintar = [&o](int modelo, const DadosEtiqueta &d) {
        auto g = std::make_unique<GravadorPintura>();
        QPainter p(g.get());
        const PintorEtiqueta pintor{&p, GravadorPintura::u()};
        pintor.desenharEtiquetas({EtiquetaColocada{0, 0, d}}, modelosEtiquetaEmbutidos().at(modelo - 1), o);
        p.end();
        return g;
    };
    const auto tem = [](const GravadorPintura &g, const QString &t) {
        for (const auto &e : g.textos)
            if (e.texto.startsWith(t))
                return true;
        return false;
    };
    DadosEtiqueta d = etiqueta(7);
    d.codigo = QStringLiteral("ABC-1");
    // "compacta": barcode of the code; with barcodes off, the reference line.
    auto g = pintar(3, d);
    QVERIFY(tem(*g, "ABC-1") && !tem(*g, "Ref:"));
    o.barcode = false;
    g = pintar(3, d);
    QVERIFY(tem(*g, "Ref: ABC-1"));
    // Neither bars nor a cut guide may be recorded for this model once barcodes are off.
    QVERIFY(g->retangulos.isEmpty());
    // "preco": never a barcode.
    o.barcode = true;
    g = pintar(4, d);
    QVERIFY(g->retangulos.isEmpty() && !tem(*g, "Ref:") && tem(*g, "IVA incl."));
    // "prateleira" with a store name: narrower barcode, name at the right.
    o.loja = QStringLiteral("Mercearia");
    g = pintar(1, d);
    QVERIFY(tem(*g, "Mercearia"));
    // A code that is not plain ASCII gives no barcode rather than another one.
    d.codigo = QStringLiteral("Café-1");
    g = pintar(3, d);
    int cheios = 0;
    // Only filled rectangles are bars, so each true adds one and outlines add nothing.
    for (const auto &r : std::as_const(g->retangulos))
        cheios += r.cheio;
    QCOMPARE(cheios, 0);
}

void TstEtiquetasPintura::pdfA4ERolo()
{
    QTemporaryDir dir;
    OpcoesEtiqueta o;
    o.moeda = QStringLiteral("€");
    QString erro;
    const QString a4 = dir.filePath("a4.pdf");
    // 13 labels on sheets of 12 slots need the two pages checked below.
    QVERIFY(gravarPdfEtiquetas(a4, etiquetas(13), modelosEtiquetaEmbutidos().at(0), o, 0, &erro));
    QString info = QString::fromUtf8(correr("pdfinfo", {a4}));
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression("Title:\\s+Etiquetas\\n")));
    QVERIFY(info.contains(QRegularExpression("Creator:\\s+TarveloPOS\\n")));
    QVERIFY(info.contains(QRegularExpression("Pages:\\s+2\\n")));
    QVERIFY(QString::fromUtf8(correr("pdftotext", {a4, "-"})).contains("Artigo 13"));

    const ModeloEtiqueta rolo = modelosEtiquetaEmbutidos().at(4);
    QCOMPARE(layoutPaginaEtiqueta(rolo).pageSize().name(), QString("Etiqueta 58x40"));
    QCOMPARE(layoutPaginaEtiqueta(rolo).orientation(), QPageLayout::Landscape);
    const QString r = dir.filePath("rolo.pdf");
    QVERIFY(gravarPdfEtiquetas(r, etiquetas(2, 2), rolo, o, 0, &erro));
    info = QString::fromUtf8(correr("pdfinfo", {r}));
    // 58 mm wide, 40 mm high.
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+164(\\.\\d+)? x 113(\\.\\d+)? pts")), qPrintable(info));
    // 2 records × 2 copies, one label per page.
    QVERIFY(info.contains(QRegularExpression("Pages:\\s+4\\n")));
}

void TstEtiquetasPintura::pdfNaoDeixaFicheiroParcial()
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath("etiquetas.pdf");
    QFile antigo(caminho);
    QVERIFY(antigo.open(QIODevice::WriteOnly));
    antigo.write("antigo");
    antigo.close();
    QString erro;
    // An empty list has to be refused before the target is touched, so the older file keeps its
    // content.
    QVERIFY(!gravarPdfEtiquetas(caminho, {}, modelosEtiquetaEmbutidos().at(0), OpcoesEtiqueta(), 0, &erro));
    QCOMPARE(erro, QString("Sem etiquetas para imprimir."));
    QVERIFY(antigo.open(QIODevice::ReadOnly));
    QCOMPARE(antigo.readAll(), QByteArray("antigo"));
    antigo.close();
    // A folder that cannot be made (a file stands in its place): the text says so.
    QVERIFY(!gravarPdfEtiquetas(dir.filePath("etiquetas.pdf/x.pdf"), etiquetas(1), modelosEtiquetaEmbutidos().at(0),
                                OpcoesEtiqueta(), 0, &erro));
    // The message names the folder that could not be made, not the PDF inside it.
    QCOMPARE(erro, I18n::t("ficheiro.erro_pasta", {{"pasta", dir.filePath("etiquetas.pdf")}}));
    // Neither failure may leave a second file beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"etiquetas.pdf"}));
}

void TstEtiquetasPintura::paginaSeguinteRecusada()
{
    QTemporaryDir dir;
    PdfSemSegundaPagina pdf(dir.filePath("x.pdf"));
    pdf.setPageLayout(layoutPaginaEtiqueta(modelosEtiquetaEmbutidos().at(4)));
    QString erro;
    // Two roll labels need one page change, which this writer refuses; the failure must reach the
    // caller with its own message.
    QVERIFY(!pintarEtiquetas(&pdf, etiquetas(2), modelosEtiquetaEmbutidos().at(4), OpcoesEtiqueta(), 0, &erro));
    QCOMPARE(erro, QString("Não foi possível passar à página seguinte."));
    erro.clear();
    QVERIFY(pintarEtiquetas(&pdf, etiquetas(1), modelosEtiquetaEmbutidos().at(4), OpcoesEtiqueta(), 0, &erro));
}

void TstEtiquetasPintura::pdfInvocavelEPastaDeRecurso()
{
    BdTeste &b = *m_bd;
    const int a = novoArtigo(b, "A1", "Arroz agulha", 1.29);
    const QVariantList lista = listaEtiquetas({{a, 3}});
    QVariantMap r = b.db().etiquetasPdfQml(lista, 3, true, false, 0, true);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("caminho").toString(), m_casa.filePath("Downloads/Etiquetas_20260302_093015.pdf"));
    // n counts the copies, 3, while the print record gains one row for the article.
    QCOMPARE(r.value("n").toInt(), 3);
    QCOMPARE(b.valor("SELECT COUNT(*) FROM etiquetas_impressas").toInt(), 1);

    // Downloads cannot be a folder: the app data folder takes the file.
    QVERIFY(QDir(m_casa.filePath("Downloads")).removeRecursively());
    // An ordinary file under the name Downloads makes creating that folder impossible, even for a
    // user with full rights.
    QFile bloqueio(m_casa.filePath("Downloads"));
    QVERIFY(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    r = b.db().etiquetasPdfQml(lista, 3, true, false, 0, false);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QVERIFY(r.value("caminho").toString().startsWith(m_casa.filePath("data/")));
    QVERIFY(QFile::exists(r.value("caminho").toString()));
    // The home folder is shared, so the blocking file must go or later tests would find Downloads
    // unusable.
    QVERIFY(bloqueio.remove());

    // No article has id 999 in this database, so the list ends up empty and gives the same message
    // as one with no items.
    r = b.db().etiquetasPdfQml(listaEtiquetas({{999, 1}}), 3, true, false, 0, true);
    QCOMPARE(r.value("erro").toString(), QString("A lista está vazia — adicione artigos."));
}

void TstEtiquetasPintura::preVisualizacao()
{
    BdTeste &b = *m_bd;
    const int a = novoArtigo(b, "A1", "Arroz agulha", 1.29);
    QVariantMap r = b.db().etiquetasPreVisualizarQml(listaEtiquetas({{a, 45}}), 5, true, false, 0);
    QVERIFY(r.value("ok").toBool());
    // Images stop at 20 pages while the total still reports all 45, one for each roll label.
    QCOMPARE(r.value("paginas").toStringList().size(), 20);
    QCOMPARE(r.value("total").toInt(), 45);
    QVERIFY(r.value("rolo").toBool());
    const QImage primeira(QUrl(r.value("paginas").toStringList().first()).toLocalFile());
    QCOMPARE(primeira.size(), QSize(685, 472)); // 58 × 40 mm at 300 dpi

    // Image names carry the clock's milliseconds, so moving time forward gives the second preview
    // a different name from the first.
    s_agora = s_agora.addMSecs(1500);
    r = b.db().etiquetasPreVisualizarQml(listaEtiquetas({{a, 2}}), 1, true, false, 0);
    QCOMPARE(r.value("total").toInt(), 1);
    const QStringList urls = r.value("paginas").toStringList();
    QCOMPARE(urls.size(), 1);
    const QFileInfo f(QUrl(urls.first()).toLocalFile());
    // The new image must be alone in its folder, with none of the earlier preview's pages left
    // beside it.
    QCOMPARE(QDir(f.absolutePath()).entryList(QDir::Files), QStringList({f.fileName()}));
    QCOMPARE(f.fileName(), QStringLiteral("p1_%1.png").arg(s_agora.toMSecsSinceEpoch()));
    // An A4 sheet is rendered at about 110 dpi, coarser than the roll: 210 / 25.4 × 110 = 909 and
    // 297 / 25.4 × 110 = 1286.
    QCOMPARE(QImage(f.filePath()).size(), QSize(909, 1286));
    QCOMPARE(b.db().etiquetasPreVisualizarQml({}, 1, true, false, 0).value("erro").toString(),
             QString("A lista está vazia — adicione artigos."));
}

// The class is declared in this source file, so the generated moc code has to be included after
// it; the include name follows the source file's name.
QTEST_MAIN(TstEtiquetasPintura)
#include "tst_etiquetaspintura.moc"
