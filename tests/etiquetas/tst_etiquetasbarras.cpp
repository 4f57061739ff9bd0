/*
 * Checks barcodes at two levels. First the module strings from padraoEan() are compared with known
 * lengths and guard patterns; then labels are written to a PDF, rendered with pdftoppm and read
 * back with zbarimg, which shows that the painted bars can really be decoded. The second level
 * needs both tools installed and is skipped without them.
 */
#include "LojaEtiquetas.h"

#include "etiquetas/PadraoBarras.h"
#include "etiquetas/PintorEtiqueta.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Barcode patterns, and the bars of the painted designs read back by a
// barcode reader from a 300 dpi render of the PDF.
class TstEtiquetasBarras : public QObject {
    Q_OBJECT
private slots:
    void padrao_data();
    void padrao();
    void guardas();
    void lidoNoPdf_data();
    void lidoNoPdf();
};

void TstEtiquetasBarras::padrao_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("modulos");

    // Twelve digits get their check digit added: the weighted sum is 89, so 1 completes it to 90.
    // The 95 modules are 3 + 42 + 5 + 42 + 3.
    QTest::newRow("12 dígitos") << "400638133393" << "EAN13" << "4006381333931" << 95;
    QTest::newRow("13 dígitos certos") << "4006381333931" << "EAN13" << "4006381333931" << 95;
    // A wrong check digit is not corrected; the text is coded as Code 128 instead. That takes 11
    // modules each for start, characters and check plus 13 for stop: 15 * 11 + 13 = 178.
    QTest::newRow("13 dígitos errados") << "4006381333932" << "C128" << "4006381333932" << 178;
    QTest::newRow("EAN-8") << "96385074" << "EAN8" << "96385074" << 67;
    QTest::newRow("EAN-8 errado") << "96385075" << "C128" << "96385075" << 123;
    QTest::newRow("14 dígitos") << "14006381333938" << "C128" << "14006381333938" << 189;
    QTest::newRow("uma letra") << "A" << "C128" << "A" << 46;
    QTest::newRow("espaços à volta") << "  96385074\t" << "EAN8" << "96385074" << 67;
    QTest::newRow("espaço no meio") << "AB 1" << "C128" << "AB 1" << 79;
    QTest::newRow("vazio") << "   " << "" << "" << 0;
    QTest::newRow("acento: sem código") << "Café-1" << "" << "" << 0;
    // Only ASCII digits count, so these give no pattern at all.
    QTest::newRow("dígitos árabes") << "٤٠٠٦٣٨١٣٣٣٩٣" << "" << "" << 0;
}

void TstEtiquetasBarras::padrao()
{
    QFETCH(QString, codigo);
    const PadraoBarras p = padraoEan(codigo);
    QTEST(p.tipo, "tipo");
    QTEST(p.texto, "texto");
    QTEST(int(p.modulos.size()), "modulos");
}

// The middle guard comes after the start guard and the left half: 3 + 42 = 45 for EAN-13 and 3 +
// 28 = 31 for EAN-8. For "A" the Code 128 check value is (104 + 33) mod 103 = 34.
void TstEtiquetasBarras::guardas()
{
    const PadraoBarras e13 = padraoEan("400638133393");
    QVERIFY(e13.modulos.startsWith("101") && e13.modulos.endsWith("101"));
    QCOMPARE(e13.modulos.mid(45, 5), QString("01010"));
    const PadraoBarras e8 = padraoEan("96385074");
    QCOMPARE(e8.modulos.mid(31, 5), QString("01010"));
    // Start B (211214), "A" = 33 (111323), check 34 (131123), stop.
    QCOMPARE(padraoEan("A").modulos, QString("11010010000" "10100011000" "10001011000" "1100011101011"));
}

void TstEtiquetasBarras::lidoNoPdf_data()
{
    QTest::addColumn<int>("modelo");
    QTest::newRow("prateleira 100x45") << 1;
    QTest::newRow("prateleira 99,1x38,1") << 2;
    QTest::newRow("compacta 70x37") << 3;
    QTest::newRow("rolo compacta 58x40") << 5;
    QTest::newRow("rolo prateleira 100x50") << 6;
}

void TstEtiquetasBarras::lidoNoPdf()
{
    if (QStandardPaths::findExecutable("zbarimg").isEmpty() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("zbarimg or pdftoppm missing");
    QFETCH(int, modelo);
    // The rows number the templates from 1, the list from 0.
    const ModeloEtiqueta m = modelosEtiquetaEmbutidos().at(modelo - 1);
    QList<DadosEtiqueta> dados;
    const QStringList codigos = {"4006381333931", "96385074", "ABC-1"};
    for (int i = 0; i < codigos.size(); ++i) {
        DadosEtiqueta d;
        d.id = i + 1;
        d.designacao = QStringLiteral("Descrição comprida de um artigo de mercearia número %1").arg(i + 1);
        d.preco = 1234.5;
        d.tem_pu = true;
        d.pu = 2.65;
        d.pu_ref = "kg";
        d.iva = 23;
        // The third article has no EAN, so its own code must be the one turned into bars.
        if (i < 2)
            d.ean = codigos.at(i);
        d.codigo = i < 2 ? QStringLiteral("REF-%1").arg(i) : codigos.at(i);
        dados << d;
    }
    OpcoesEtiqueta o;
    o.moeda = QStringLiteral("€");
    o.loja = modelo == 1 ? QStringLiteral("Mercearia Central") : QString();
    QTemporaryDir dir;
    QString erro;
    QVERIFY(gravarPdfEtiquetas(dir.filePath("e.pdf"), dados, m, o, 0, &erro));
    int codigo = 0;
    correr("pdftoppm", {"-r", "300", "-png", dir.filePath("e.pdf"), dir.filePath("p")}, &codigo);
    QCOMPARE(codigo, 0);
    QStringList lidos;
    const QStringList imagens = QDir(dir.path()).entryList({"p*.png"}, QDir::Files, QDir::Name);
    QVERIFY(!imagens.isEmpty());
    for (const QString &img : imagens) {
        const QString saida = QString::fromUtf8(correr("zbarimg", {"-q", dir.filePath(img)}));
        lidos << saida.split('\n', Qt::SkipEmptyParts);
    }
    // Sorted, so the order in which labels are found does not matter.
    lidos.sort();
    QCOMPARE(lidos, QStringList({"CODE-128:ABC-1", "EAN-13:4006381333931", "EAN-8:96385074"}));
}

// Painting text needs a GUI application, hence not the guiless main.
QTEST_MAIN(TstEtiquetasBarras)
#include "tst_etiquetasbarras.moc"
