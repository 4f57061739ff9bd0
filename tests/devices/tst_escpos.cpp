/*
 * Checks how PrinterManager turns ticket text into printer bytes. normalizarTexto first reduces
 * the text to characters that fit in Latin-1, and bytesTalao and bytesTalaoComQr then wrap the
 * result in ESC/POS commands. Whole tickets are compared as hex, so a changed, missing or
 * reordered byte shows up. Two further tests look at the length field of the QR data and at
 * control characters inside the text.
 */
#include "devices/PrinterManager.h"

#include <QtTest>

// Ticket bytes: text clean-up and the ESC/POS frames, as hex fixtures.
class TstEscPos : public QObject {
    Q_OBJECT
private slots:
    void normalizar_data();
    void normalizar();
    void bytes_data();
    void bytes();
    void qrComprimento_data();
    void qrComprimento();
    void semInjecaoDeComandos_data();
    void semInjecaoDeComandos();
};

void TstEscPos::normalizar_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("euro") << QStringLiteral("Total: 5,00 €") << QStringLiteral("Total: 5,00 EUR");
    QTest::newRow("seta") << QStringLiteral("Bife → mal passado") << QStringLiteral("Bife -> mal passado");
    // The multiplication sign stays because it exists in Latin-1, but é loses its accent although
    // Latin-1 has it too: fitting in Latin-1 does not spare an accented letter.
    QTest::newRow("travessao e vezes") << QStringLiteral("Café — 2×") << QStringLiteral("Cafe - 2\u00D7");
    QTest::newRow("acentos") << QStringLiteral("Peça à moda / Ação") << QStringLiteral("Peca a moda / Acao");
    QTest::newRow("tipografia") << QStringLiteral("\u2018a\u2019 \u201Cb\u201D \u2022 c\u2013d\u2212e\u2026")
                                << QStringLiteral("'a' \"b\" * c-d-e...");
    QTest::newRow("espaco duro") << QStringLiteral("1\u00A0kg") << QStringLiteral("1 kg");
    // None of these has a canonical decomposition. º and ª have a compatibility one, which would
    // turn them into plain letters, so this row fails if that form is used.
    QTest::newRow("latin1 sem decomposicao")
        << QStringLiteral("2\u00BA 1\u00AA 5\u00B0 \u00A3 \u00DF \u00AB\u00BB") << QStringLiteral("2\u00BA 1\u00AA 5\u00B0 \u00A3 \u00DF \u00AB\u00BB");
    // Characters with no replacement vanish without a "?". The emoji is two UTF-16 units, and both
    // must go.
    QTest::newRow("fora de latin1 desaparece") << QStringLiteral("ok\u2713 \u03A9\u0416\U0001F600!")
                                               << QStringLiteral("ok !");
    // These letters are outside Latin-1, but they decompose into a base letter and a mark, so the
    // letter is kept.
    QTest::newRow("decompoe para latin1") << QStringLiteral("\u0103\u015F") << QStringLiteral("as");
    QTest::newRow("linhas ficam") << QStringLiteral("a\nb\n") << QStringLiteral("a\nb\n");
}

void TstEscPos::normalizar()
{
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QCOMPARE(PrinterManager::normalizarTexto(texto), esperado);
}

void TstEscPos::bytes_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("comQr");
    QTest::addColumn<QString>("qr");
    QTest::addColumn<QByteArray>("hex");

    // Three line feeds move the text past the cutter before GS V 0 cuts the paper.
    const QByteArray fim = "0a0a0a1d5600";
    QTest::newRow("vazio") << QString() << false << QString() << QByteArray("1b40") + fim;
    // An empty QR text prints no symbol, and the alignment commands around it are left out as
    // well.
    QTest::newRow("vazio, qr vazio igual ao simples") << QString() << true << QString() << QByteArray("1b40") + fim;
    QTest::newRow("texto latin1")
        << QStringLiteral("Café — 2×\nTotal: 5,00 €") << false << QString()
        << QByteArray("1b40") + QByteArray("Cafe - 2\xD7\nTotal: 5,00 EUR").toHex() + fim;
    QTest::newRow("com qr")
        << QStringLiteral("A") << true << QStringLiteral("Q")
        << QByteArray("1b40" "41" "0a" "1b6101"
                      "1d286b0400314132" "00"
                      "1d286b03003143" "06"
                      "1d286b03003145" "31"
                      "1d286b0400315030" "51"
                      "1d286b03003151" "30"
                      "1b6100" "0a0a0a" "1d5600");
    // The ticket text loses its accents but the QR content keeps them as UTF-8. The length counts
    // bytes: "Ação" is 6 bytes, plus 3 for the function bytes 31 50 30, gives 09. Counting its 4
    // characters would give 07 and cut the data short.
    QTest::newRow("qr em utf8, texto sem acentos")
        << QStringLiteral("Ação") << true << QStringLiteral("Ação")
        << QByteArray("1b40" "4163616f" "0a" "1b6101"
                      "1d286b0400314132" "00"
                      "1d286b03003143" "06"
                      "1d286b03003145" "31"
                      "1d286b0900315030" "41c3a7c3a36f"
                      "1d286b03003151" "30"
                      "1b6100" "0a0a0a" "1d5600");
    // Only an empty QR text is skipped. A single space is data and is printed, so the content must
    // not be trimmed.
    QTest::newRow("qr de brancos e impresso")
        << QString() << true << QStringLiteral(" ")
        << QByteArray("1b40" "0a" "1b6101"
                      "1d286b0400314132" "00"
                      "1d286b03003143" "06"
                      "1d286b03003145" "31"
                      "1d286b0400315030" "20"
                      "1d286b03003151" "30"
                      "1b6100" "0a0a0a" "1d5600");
}

void TstEscPos::bytes()
{
    QFETCH(QString, texto);
    QFETCH(bool, comQr);
    QFETCH(QString, qr);
    QFETCH(QByteArray, hex);
    const QByteArray obtido = comQr ? PrinterManager::bytesTalaoComQr(texto, qr) : PrinterManager::bytesTalao(texto);
    QCOMPARE(obtido.toHex(), hex);
    // Holds for any row without QR text, whichever function the row itself used.
    if (qr.isEmpty())
        QCOMPARE(PrinterManager::bytesTalaoComQr(texto, qr), PrinterManager::bytesTalao(texto));
}

void TstEscPos::qrComprimento_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("pLpH");
    QTest::newRow("1") << 1 << QByteArray("0400");
    QTest::newRow("252") << 252 << QByteArray("ff00");
    // The length is n + 3, low byte first. 252 gives 255, or ff 00, the last value that fits in
    // one byte; 253 gives 256, or 00 01. 7089 gives 7092, which is 0x1BB4 and so b4 1b.
    QTest::newRow("253") << 253 << QByteArray("0001");
    QTest::newRow("300") << 300 << QByteArray("2f01");
    QTest::newRow("7089") << 7089 << QByteArray("b41b");
}

void TstEscPos::qrComprimento()
{
    QFETCH(int, n);
    QFETCH(QByteArray, pLpH);
    const QByteArray b = PrinterManager::bytesTalaoComQr(QStringLiteral("x"), QString(n, QLatin1Char('q')));
    const QByteArray guardar = QByteArray::fromHex("1d286b") + QByteArray::fromHex(pLpH) + QByteArray::fromHex("315030");
    // The search includes the expected length bytes, so a wrong length is reported as not found
    // (-1).
    const qsizetype i = b.indexOf(guardar);
    QVERIFY(i > 0);
    QCOMPARE(b.mid(i + guardar.size(), n), QByteArray(n, 'q'));
    // The print command must start right after the n data bytes, which shows that the announced
    // length and the data really sent agree.
    QCOMPARE(b.mid(i + guardar.size() + n, 8).toHex(), QByteArray("1d286b0300315130"));
}

void TstEscPos::semInjecaoDeComandos_data()
{
    // Article names, comments and store texts laid into a ticket line.
    QTest::addColumn<QString>("dado");
    QTest::addColumn<QString>("limpo");
    // The literal is split because E is a hex digit and would join the escape \x1B. Just the
    // control bytes are removed; the E stays as ordinary text.
    QTest::newRow("ESC E negrito") << QString::fromLatin1("Bife\x1B" "E\x01") << QStringLiteral("BifeE");
    // The explicit length of 7 keeps the NUL at the end, where the text would otherwise stop.
    QTest::newRow("corte GS V") << QString::fromLatin1("Sopa\x1DV\x00", 7) << QStringLiteral("SopaV");
    // The byte FA is ú in Latin-1, a letter and not a control byte, so it remains as "u".
    QTest::newRow("gaveta ESC p") << QString::fromLatin1("Nota\x1Bp\x00\x19\xFA", 9) << QStringLiteral("Notapu");
    QTest::newRow("reinicio e DLE") << QString::fromLatin1("A\x1B@B\x10\x14\x01\x00\x01", 9) << QStringLiteral("A@B");
    QTest::newRow("CR, FF, CAN, DEL") << QString::fromLatin1("x\r\x0C\x18\x7Fy") << QStringLiteral("xy");
    QTest::newRow("controlos C1") << QStringLiteral("a\u0085b\u009Bc") << QStringLiteral("abc");
    // A tab becomes a space instead of disappearing, which keeps the words apart.
    QTest::newRow("tab vira espaco") << QStringLiteral("Mesa\t5") << QStringLiteral("Mesa 5");
    QTest::newRow("nome de loja normal") << QStringLiteral("Tasca do Zé, Lda.") << QStringLiteral("Tasca do Ze, Lda.");
}

void TstEscPos::semInjecaoDeComandos()
{
    QFETCH(QString, dado);
    QFETCH(QString, limpo);
    // The data is placed right before each newline of the ticket, and those newlines must survive
    // while the control characters next to them go.
    const QString texto = QStringLiteral("1x ") + dado + QStringLiteral("\nObs: ") + dado + QLatin1Char('\n');
    QCOMPARE(PrinterManager::normalizarTexto(texto),
             QStringLiteral("1x ") + limpo + QStringLiteral("\nObs: ") + limpo + QLatin1Char('\n'));

    // The only control bytes of the ticket are the frame's own.
    const QByteArray b = PrinterManager::bytesTalaoComQr(texto, QStringLiteral("A:1*B:2"));
    const QByteArray corpo = PrinterManager::normalizarTexto(texto).toLatin1();
    // The body must sit unchanged between the reset and the centring command. The loop then allows
    // a line feed, 20 to 7E and A0 to FF; the uchar casts matter because a signed char is negative
    // from 80 up.
    QVERIFY(b.startsWith(QByteArray::fromHex("1b40") + corpo + '\n' + QByteArray::fromHex("1b6101")));
    for (const char c : corpo)
        QVERIFY2(uchar(c) == 0x0A || (uchar(c) >= 0x20 && uchar(c) != 0x7F && !(uchar(c) >= 0x80 && uchar(c) <= 0x9F)),
                 qPrintable(QStringLiteral("byte %1").arg(uchar(c), 2, 16)));
}

QTEST_GUILESS_MAIN(TstEscPos)
#include "tst_escpos.moc"
