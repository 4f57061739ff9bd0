/*
 * Checks the VAT summary per rate, the fiscal text made from it and the QR image that holds this
 * text. Lines built by linha() go through FiscalManager::resumoIva, whose result feeds
 * textoQrCode, and qrPngDataUrl turns text into a PNG data URL. The first two steps are compared
 * with fixed strings; the image is checked by size and pixels and, where zbarimg is installed, by
 * reading it back. No database is needed.
 */
#include "comanda/ItemComanda.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/QrCodigo.h"
#include "fiscal/ResultadoVenda.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The price includes VAT, so 12.30 at 23 % stands for a base of 10.00 and 2.30 of VAT.
ItemComanda linha(double preco, double qtd, double iva, double pct = 0, double val = 0)
{
    ItemComanda it;
    it.preco_unit = preco;
    it.quantidade = qtd;
    it.iva = iva;
    it.desconto_pct = pct;
    it.desconto_val = val;
    return it;
}

// "taxa:base:iva" per entry, joined by ";".
QString textoResumo(const QList<ResumoIvaTaxa> &r)
{
    // The rate is written in its shortest form, so 23.0 reads "23" and 13.5 stays "13.5", while
    // amounts always have two decimals.
    QStringList p;
    for (const ResumoIvaTaxa &e : r)
        p << QStringLiteral("%1:%2:%3").arg(QString::number(e.taxa), QString::number(e.base, 'f', 2),
                                            QString::number(e.iva, 'f', 2));
    return p.join(QLatin1Char(';'));
}

// Leaves adq_nif and nr_cert unset; the QR text then shows 999999990 in B and 9999 in R.
ResultadoVenda documento(const QString &tipo, const QString &serie, int numero, double total)
{
    ResultadoVenda v;
    v.ok = true;
    v.doc_type = tipo;
    v.doc_serie = serie;
    v.numero = numero;
    v.atcud = QStringLiteral("JFCW3KMB-") + QString::number(numero);
    v.key_chrs = QStringLiteral("aB3x");
    v.total = total;
    v.emit_nif = QStringLiteral("509111222");
    return v;
}

// Gives an empty array when the prefix is absent, which makes the callers' isNull or isEmpty check
// fail.
QByteArray pngDeDataUrl(const QString &url)
{
    const QString prefixo = QStringLiteral("data:image/png;base64,");
    if (!url.startsWith(prefixo))
        return QByteArray();
    return QByteArray::fromBase64(url.mid(prefixo.size()).toLatin1());
}
} // namespace


class TstResumoIva : public QObject {
    Q_OBJECT
private slots:
    void resumo_data();
    void resumo();
    void qrTexto_data();
    void qrTexto();
    void qrImagemTamanho();
    void qrImagemDemasiadoLonga();
    void qrImagemDescodificada_data();
    void qrImagemDescodificada();
};

void TstResumoIva::resumo_data()
{
    QTest::addColumn<QList<ItemComanda>>("linhas");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("vazio") << QList<ItemComanda>{} << "";
    // 0.2439... and 0.0560... per rate before the one rounding.
    QTest::newRow("tres de 0.10 a 23")
        << QList<ItemComanda>{linha(0.10, 1, 23), linha(0.10, 1, 23), linha(0.10, 1, 23)} << "23:0.24:0.06";
    // The two 23 % lines are apart in the input but share an entry: 12.30 + 24.60 x 0.5 = 24.60,
    // which is 20.00 + 4.60. The 13.5 % entry comes first because the output is sorted by rate.
    QTest::newRow("23 e 23.0 juntos, ordem crescente")
        << QList<ItemComanda>{linha(12.30, 1, 23.0), linha(11.35, 1, 13.5), linha(24.60, 0.5, 23)}
        << "13.5:10.00:1.35;23:20.00:4.60";
    // 22.999 and 23.004 both round to the key 23, yet each line is divided by its own rate: 8.1301
    // + 8.1298 = 16.26, leaving 3.74 of the 20.00.
    QTest::newRow("chave arredondada, base pela taxa da linha")
        << QList<ItemComanda>{linha(10.0, 1, 22.999), linha(10.0, 1, 23.004)} << "23:16.26:3.74";
    // The first line stops at 0. If it went to -0.50 it would eat into the base of the second
    // line.
    QTest::newRow("desconto acima do bruto") << QList<ItemComanda>{linha(2.50, 1, 23, 0, 3), linha(1.23, 1, 23)}
                                             << "23:1.00:0.23";
    QTest::newRow("desconto negativo conta 0") << QList<ItemComanda>{linha(1.23, 1, 23, 0, -5)} << "23:1.00:0.23";
    // Half of 12.30 is 6.15, or 5.00 + 1.15. Had the amount been used, the line would be worth 0.
    QTest::newRow("percentagem vence valor") << QList<ItemComanda>{linha(12.30, 1, 23, 50, 12.30)}
                                             << "23:5.00:1.15";
    // A negative line counts as 0, but its rate keeps an entry in the summary.
    QTest::newRow("bruto negativo fica a 0") << QList<ItemComanda>{linha(12.30, -1, 23)} << "23:0.00:0.00";
}

void TstResumoIva::resumo()
{
    QFETCH(QList<ItemComanda>, linhas);
    QFETCH(QString, esperado);
    QCOMPARE(textoResumo(FiscalManager::resumoIva(linhas)), esperado);
}

void TstResumoIva::qrTexto_data()
{
    QTest::addColumn<QList<ItemComanda>>("linhas");
    QTest::addColumn<QVariantMap>("alteracoes");
    QTest::addColumn<QString>("esperado");

    // VAT at 0 % fills I2 alone, and 6 % fills the pair I3 and I4. Pairs for rates that do not
    // occur are left out.
    QTest::newRow("6 e 0 por cento")
        << QList<ItemComanda>{linha(10.60, 1, 6), linha(5.00, 1, 0)}
        << QVariantMap{{"doc_type", "FS"}, {"total", 15.60}, {"adq_nif", "234567890"}}
        << "A:509111222*B:234567890*C:PT*D:FS*E:N*F:20260305*G:FS FS26A1/12*H:JFCW3KMB-12*I1:PT*I2:5.00"
           "*I3:10.00*I4:0.60*N:0.60*O:15.60*Q:aB3x*R:9999";
    // 13.5 % and 9 % share the pair I5 and I6: 10.00 + 10.00 = 20.00 and 1.35 + 0.90 = 2.25. 23 %
    // goes to I7 and I8, and N adds up to 2.25 + 2.30 = 4.55.
    QTest::newRow("taxas irlandesas 13.5, 9 e 23")
        << QList<ItemComanda>{linha(11.35, 1, 13.5), linha(10.90, 1, 9), linha(12.30, 1, 23)}
        << QVariantMap{{"doc_type", "FR"}, {"total", 34.55}, {"nr_cert", 2451}}
        << "A:509111222*B:999999990*C:PT*D:FR*E:N*F:20260305*G:FR FS26A1/12*H:JFCW3KMB-12*I1:PT*I5:20.00"
           "*I6:2.25*I7:10.00*I8:2.30*N:4.55*O:34.55*Q:aB3x*R:2451";
    // Without lines, the fields I2 to I8 disappear, but I1, N and O must remain, with N and O at
    // 0.00.
    QTest::newRow("sem linhas, sem emitente")
        << QList<ItemComanda>{} << QVariantMap{{"doc_type", "FT"}, {"emit_nif", ""}}
        << "A:999999990*B:999999990*C:PT*D:FT*E:N*F:20260305*G:FT FS26A1/12*H:JFCW3KMB-12*I1:PT*N:0.00*O:0.00"
           "*Q:aB3x*R:9999";
    QTest::newRow("total negativo")
        << QList<ItemComanda>{linha(12.30, 1, 23)} << QVariantMap{{"doc_type", "NC"}, {"total", -12.30}}
        << "A:509111222*B:999999990*C:PT*D:NC*E:N*F:20260305*G:NC FS26A1/12*H:JFCW3KMB-12*I1:PT*I7:10.00"
           "*I8:2.30*N:2.30*O:-12.30*Q:aB3x*R:9999";
}

void TstResumoIva::qrTexto()
{
    QFETCH(QList<ItemComanda>, linhas);
    QFETCH(QVariantMap, alteracoes);
    QFETCH(QString, esperado);
    // Goes through a map so that each row changes only the keys it names; converting back with
    // deMapa also tests both conversions.
    QVariantMap m = documento("FS", "FS26A1", 12, 0).paraMapa();
    for (auto i = alteracoes.cbegin(); i != alteracoes.cend(); ++i)
        m.insert(i.key(), i.value());
    const ResultadoVenda v = ResultadoVenda::deMapa(m);
    QCOMPARE(FiscalManager::textoQrCode(v, FiscalManager::resumoIva(linhas), "20260305"), esperado);
}

void TstResumoIva::qrImagemTamanho()
{
    // Version 1 (21 modules) with 4 modules of margin at 4 px: 116 px.
    const QImage img = QImage::fromData(pngDeDataUrl(qrPngDataUrl("ABC", 4, 4)), "PNG");
    QVERIFY(!img.isNull());
    QCOMPARE(img.size(), QSize(116, 116));
    QCOMPARE(img.pixel(0, 0), qRgb(255, 255, 255));
    // The margin covers pixels 0 to 15 (4 modules of 4 px), so 15 is its last pixel and 16 the
    // first of the code itself.
    QCOMPARE(img.pixel(15, 15), qRgb(255, 255, 255)); // quiet zone
    QCOMPARE(img.pixel(16, 16), qRgb(0, 0, 0));       // finder pattern corner
}

void TstResumoIva::qrImagemDemasiadoLonga()
{
    // Lowercase text needs byte mode, where the largest QR code holds 2953 bytes. 8000 characters
    // cannot fit, and the result must be an empty string.
    QCOMPARE(qrPngDataUrl(QString(8000, QLatin1Char('x')), 4, 4), QString());
}

void TstResumoIva::qrImagemDescodificada_data()
{
    QTest::addColumn<QString>("texto");
    const ResultadoVenda v = documento("FS", "FS26A1", 1207, 15.60);
    QTest::newRow("texto fiscal")
        << FiscalManager::textoQrCode(v, FiscalManager::resumoIva({linha(10.60, 1, 6), linha(5.00, 1, 0)}),
                                      "20260305");
    QString longo;
    // Twelve copies come to nearly 1400 characters, which forces a much larger symbol than a
    // single receipt does.
    for (int i = 0; i < 12; ++i)
        longo += FiscalManager::textoQrCode(v, {}, "20260305");
    QTest::newRow("versao alta") << longo;
}

void TstResumoIva::qrImagemDescodificada()
{
    QFETCH(QString, texto);
    // The external reader is optional: without it the test is skipped, not failed.
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    if (zbarimg.isEmpty())
        QSKIP("zbarimg not installed (zbar-tools)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ficheiro = dir.filePath("qr.png");
    {
        // The inner block closes the file, and so writes out its buffer, before zbarimg opens it.
        QFile f(ficheiro);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray png = pngDeDataUrl(qrPngDataUrl(texto, 4, 4));
        QVERIFY(!png.isEmpty());
        QCOMPARE(f.write(png), png.size());
    }
    QProcess p;
    p.start(zbarimg, {"--raw", "-q", ficheiro});
    // Also fails when the program does not start or is still running after 30 seconds.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QString lido = QString::fromUtf8(p.readAllStandardOutput());
    // zbarimg ends its output with a line break that is not part of the code. Only one is removed,
    // so further differences still show.
    if (lido.endsWith(QLatin1Char('\n')))
        lido.chop(1);
    QCOMPARE(lido, texto);
}

// No GUI application is needed, since QImage decodes the PNG without one.
QTEST_GUILESS_MAIN(TstResumoIva)
#include "tst_resumoiva.moc"
