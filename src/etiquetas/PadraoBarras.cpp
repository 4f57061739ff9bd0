/*
 * Encodes an article code as a string of bar and space modules that the label painter turns into
 * rectangles. padraoEan tries EAN-13, then EAN-8, and falls back to Code 128 set B when the length
 * or the check digit does not fit. The EAN patterns come from a single digit table: the right-hand
 * codes are derived from the left-hand ones, and the G codes from the right-hand ones.
 */
#include "etiquetas/PadraoBarras.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// EAN digit L-codes (GS1 General Specifications, ISO/IEC 15420).
const char *const CODIGO_L[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                  "0110001", "0101111", "0111011", "0110111", "0001011"};
// EAN-13 parity of the 2nd to 7th digit, by the 1st digit.
const char *const PARIDADE[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                  "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
// Code 128 element widths by symbol value (ISO/IEC 15417); 106 is the stop.
const char *const C128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// The argument indexes a table of ten, so it must be 0..9.
QString codigoL(int d) { return QString::fromLatin1(CODIGO_L[d]); }

// Right-hand code: the left-hand one with bars and spaces swapped, so 0 goes from 0001101 to
// 1110010.
QString codigoR(int d)
{
    QString r = codigoL(d);
    for (QChar &c : r)
        c = c == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    return r;
}

// The right-hand code read backwards: 0 goes from 1110010 to 0100111.
QString codigoG(int d)
{
    QString r = codigoR(d);
    std::reverse(r.begin(), r.end());
    return r;
}

// Assumes an ASCII digit at i; padraoEan checks that with its patterns first.
int digito(const QString &s, int i) { return s.at(i).unicode() - '0'; }

} // namespace

// Works from the right, so the same loop serves 7 and 12 digits. For "123456789012" the weighted
// sum is 92 and the result 8. For "1234567" the sum is 60, where the outer % 10 turns 10 into 0.
int digitoControloEan(const QString &digitos)
{
    int soma = 0;
    int peso = 3;
    for (int i = digitos.size() - 1; i >= 0; --i) {
        soma += digito(digitos, i) * peso;
        peso = peso == 3 ? 1 : 3;
    }
    return (10 - soma % 10) % 10;
}

PadraoBarras padraoEan(const QString &codigo)
{
    static const QRegularExpression ean13(QStringLiteral("^\\d{12,13}$"));
    static const QRegularExpression ean8(QStringLiteral("^\\d{8}$"));
    const QString t = codigo.trimmed();
    if (t.isEmpty())
        return {};

    if (ean13.match(t).hasMatch()) {
        QString d = t;
        // Twelve digits are taken as lacking the check digit; it is added, so the test below
        // passes for them.
        if (d.size() == 12)
            d += QString::number(digitoControloEan(d));
        if (digitoControloEan(d.left(12)) == digito(d, 12)) {
            // The first digit has no bars of its own: it is carried by the choice of L or G codes
            // for the next six. A first digit of 1 gives LLGLGG. The whole pattern is 3 + 42 + 5 +
            // 42 + 3 = 95 modules.
            const QString paridade = QString::fromLatin1(PARIDADE[digito(d, 0)]);
            QString m = QStringLiteral("101");
            for (int i = 1; i <= 6; ++i)
                m += paridade.at(i - 1) == QLatin1Char('L') ? codigoL(digito(d, i)) : codigoG(digito(d, i));
            m += QStringLiteral("01010");
            for (int i = 7; i <= 12; ++i)
                m += codigoR(digito(d, i));
            m += QStringLiteral("101");
            return {QStringLiteral("EAN13"), m, d};
        }
    }

    // Eight digits with a wrong check digit, like thirteen such digits, go on to Code 128, which
    // carries them as they stand.
    if (ean8.match(t).hasMatch() && digitoControloEan(t.left(7)) == digito(t, 7)) {
        QString m = QStringLiteral("101");
        for (int i = 0; i < 4; ++i)
            m += codigoL(digito(t, i));
        m += QStringLiteral("01010");
        for (int i = 4; i < 8; ++i)
            m += codigoR(digito(t, i));
        m += QStringLiteral("101");
        return {QStringLiteral("EAN8"), m, t};
    }

    // Code 128 set B carries U+0020..U+007E only; anything else would be
    // dropped silently and the bars would name another article.
    for (const QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return {};
    // 104 is the start symbol of set B and also opens the checksum. Each character adds its value
    // times its position, from 1: "A1" gives 104 + 33 * 1 + 17 * 2 = 171, and 171 % 103 = 68.
    QList<int> valores{104};
    int soma = 104;
    for (int i = 0; i < t.size(); ++i) {
        const int v = t.at(i).unicode() - 32;
        valores.append(v);
        soma += v * (i + 1);
    }
    valores.append(soma % 103);
    valores.append(106);
    QString m;
    // Start, check and character symbols take 11 modules each and the stop symbol 13, so "A1"
    // needs 57.
    m.reserve(11 * (t.size() + 2) + 13);
    for (int v : std::as_const(valores)) {
        const char *larguras = C128[v];
        // Widths alternate bar and space, starting with a bar: "212222" becomes 11011001100.
        for (int e = 0; larguras[e]; ++e)
            m += QString(larguras[e] - '0', e % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0'));
    }
    return {QStringLiteral("C128"), m, t};
}
