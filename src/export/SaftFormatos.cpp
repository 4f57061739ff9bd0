/*
 * Shapes stored values into the text, money, date and byte forms the tax files need. The functions
 * keep no state between calls except a lookup table and a pattern, each built on first use. Postal
 * code and region both start from saftSoDigitos, and saftTexto tries textoLimpo before its slower
 * rewrite. On the way out saftXmlSeguro filters a field first, and codificarWindows1252 later
 * turns the assembled text into bytes, asking byteWindows1252 about units that do not map
 * directly.
 */
#include "export/SaftFormatos.h"

#include "db/Arredondamento.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

const QString SAFT_DESCONHECIDO = QStringLiteral("Desconhecido");
const QString DECLARACAO_WINDOWS1252 = QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>");

namespace {

bool ehDigito(QChar c)
{
    // Decimal digits of other scripts count too, so callers that do arithmetic on the result
    // cannot assume '0' to '9'.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    return u > 0x7F && c.category() == QChar::Number_DecimalDigit;
}

bool ehEspaco(char16_t u)
{
    // U+0085 is a control character by category, so the separator test below would miss it.
    if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == 0x85 || u == 0xA0)
        return true;
    const QChar::Category c = QChar(u).category();
    return c == QChar::Separator_Space || c == QChar::Separator_Line || c == QChar::Separator_Paragraph;
}

// Unicode characters of bytes 0x80-0x9F (0: the byte has none).
const char16_t kAltos1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const QHash<char16_t, char> &tabelaAlta()
{
    // The reverse of kAltos1252, built on the first call. Zero entries are skipped, or U+0000
    // would gain a byte from the unassigned range.
    static const QHash<char16_t, char> t = [] {
        QHash<char16_t, char> h;
        for (int i = 0; i < 32; ++i)
            if (kAltos1252[i])
                h.insert(kAltos1252[i], char(0x80 + i));
        return h;
    }();
    return t;
}

} // namespace

// True when saftTexto would keep the text as it is: printable ASCII or
// Latin-1 letters, single spaces between words.
static bool textoLimpo(const QString &texto)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(texto.constData());
    const qsizetype n = texto.size();
    // Empty text is refused so that saftTexto goes on to its filler step. Refusing a leading space
    // also keeps u[i - 1] below within the text when i is 0.
    if (n == 0 || u[0] == u' ' || u[n - 1] == u' ')
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c > 0x20 && c < 0x7F)
            continue;
        if (c == u' ' && u[i - 1] != u' ')
            continue;
        // U+00A0 is left out because ehEspaco treats it as white space, which saftTexto has to
        // turn into a plain space.
        if (c > 0xA0 && c <= 0xFF)
            continue;
        return false;
    }
    return true;
}

QString saftTexto(const QString &texto, uint maximo, bool obrigatorio)
{
    if (textoLimpo(texto))
        return uint(texto.size()) > maximo ? texto.left(int(maximo)) : texto;
    QString limpo;
    limpo.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if ((u > 0x1F && u != 0x7F) || u == 0x09 || u == 0x0A || u == 0x0D)
            limpo.append(c);
    }
    QString r;
    r.reserve(limpo.size());
    // A run of white space is only remembered, and written as one space when another character
    // follows. Leading and trailing runs therefore vanish: " a \t b " gives "a b".
    bool espaco = false;
    for (const QChar c : limpo) {
        if (ehEspaco(c.unicode())) {
            espaco = true;
            continue;
        }
        if (espaco && !r.isEmpty())
            r.append(QLatin1Char(' '));
        espaco = false;
        r.append(c);
    }
    // The filler goes in before the cut, so it obeys maximo as well.
    if (r.isEmpty() && obrigatorio)
        r = SAFT_DESCONHECIDO;
    if (uint(r.size()) > maximo)
        r.truncate(int(maximo));
    return r;
}

QString saftSoDigitos(const QString &texto)
{
    QString r;
    for (const QChar c : texto)
        if (ehDigito(c))
            r.append(c);
    return r;
}

QString saftCodigoPostal(const QString &texto)
{
    const QString d = saftSoDigitos(texto);
    if (d.size() != 7)
        return QString();
    return d.left(4) + QLatin1Char('-') + d.mid(4);
}

QString saftRegiaoFiscal(const QString &texto)
{
    const QString d = saftSoDigitos(texto);
    if (d.size() < 4)
        return QStringLiteral("PT");
    // The first four digits decide: "9500-321" gives 9500, hence PT-AC. A digit of another script
    // resets n to 0, which falls through to PT.
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const char16_t u = d.at(i).unicode();
        if (u < u'0' || u > u'9') {
            n = 0;
            break;
        }
        n = n * 10 + (u - u'0');
    }
    if (n >= 9000 && n <= 9499)
        return QStringLiteral("PT-MA");
    if (n >= 9500 && n <= 9999)
        return QStringLiteral("PT-AC");
    return QStringLiteral("PT");
}

bool saftNifValido(const QString &texto)
{
    if (texto.size() != 9)
        return false;
    int d[9];
    for (int i = 0; i < 9; ++i) {
        const QChar c = texto.at(i);
        if (!ehDigito(c))
            return false;
        d[i] = c.digitValue();
        if (d[i] < 0)
            return false;
    }
    // Since the list holds ASCII digits, this also rejects a first digit from another script that
    // passed the loop.
    if (!QStringLiteral("12356789").contains(texto.at(0)))
        return false;
    // Weights run from 9 down to 2 over the first eight digits. For 123456789 the sum is 156, the
    // remainder 2 and the check digit 11 - 2 = 9, which matches.
    int s = 0;
    for (int i = 0; i < 8; ++i)
        s += (9 - i) * d[i];
    const int r = s % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both stand for 0.
    const int controlo = (r == 0 || r == 1) ? 0 : 11 - r;
    return controlo == d[8];
}

QString saftDataHora(const QString &data, const QString &hora)
{
    // "HH:mm" or "HH:mm:ss", digits only.
    const QString h = hora.trimmed();
    // Reads positions i and i + 1 without a bounds check. The size tests in valida must stay ahead
    // of the calls.
    const auto digitos = [&](int i) {
        return h.at(i) >= QLatin1Char('0') && h.at(i) <= QLatin1Char('9') && h.at(i + 1) >= QLatin1Char('0')
               && h.at(i + 1) <= QLatin1Char('9');
    };
    const bool valida = (h.size() == 5 || (h.size() == 8 && h.at(5) == QLatin1Char(':') && digitos(6)))
                        && digitos(0) && h.at(2) == QLatin1Char(':') && digitos(3);
    QString r;
    r.reserve(19);
    // Keeps the date part when the text also carries a time. A time of any other shape, such as
    // "9:30", becomes midnight below.
    r.append(QStringView(data).left(10));
    r.append(QLatin1Char('T'));
    if (!valida)
        r.append(QLatin1String("00:00:00"));
    else if (h.size() == 5)
        r.append(h).append(QLatin1String(":00"));
    else
        r.append(h);
    return r;
}

QVariant saftValorColuna(const QSqlQuery &q, const QString &coluna)
{
    // Looked up by name on each call; q must stand on a row for the value to be read.
    const int i = q.record().indexOf(coluna);
    return i < 0 ? QVariant() : q.value(i);
}

void saftAvisar(QStringList &avisos, const QString &texto)
{
    if (!avisos.contains(texto))
        avisos.append(texto);
}

QString saftDinheiro(double valor)
{
    double v = arredondarCasas(valor, 2);
    // Minus zero compares equal to 0.0, so this assignment replaces it with positive zero.
    if (v == 0.0)
        v = 0.0; // no "-0.00"
    return QString::number(v, 'f', 2);
}

QString saftDecimal(double valor)
{
    QString t = QString::number(arredondarCasas(std::fabs(valor), 6), 'f', 6);
    // Six decimals are always printed for a finite value, so the point stops the loop before the
    // whole part: "100.000000" becomes "100.", then "100.00" below. "12.500000" ends as "12.50".
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    const int p = t.indexOf(QLatin1Char('.'));
    if (p < 0)
        return t + QStringLiteral(".00");
    const int n = int(t.size()) - p - 1;
    if (n < 2)
        t += QString(2 - n, QLatin1Char('0'));
    return t;
}

QString saftXmlSeguro(const QString &texto)
{
    const auto proibido = [](char16_t u) {
        return (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF || QChar::isSurrogate(u);
    };
    qsizetype i = 0;
    // Text with nothing to drop is returned without building a new string. Any surrogate stops
    // this scan, even a paired one, and the second loop sorts out which to keep.
    while (i < texto.size() && !proibido(texto.at(i).unicode()))
        ++i;
    if (i == texto.size())
        return texto;
    QString r = texto.left(i);
    for (; i < texto.size(); ++i) {
        const char16_t u = texto.at(i).unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        if (QChar::isHighSurrogate(u)) {
            // A complete pair is copied whole and its second half skipped; a high half alone is
            // dropped.
            if (i + 1 < texto.size() && QChar::isLowSurrogate(texto.at(i + 1).unicode())) {
                r.append(texto.at(i));
                r.append(texto.at(i + 1));
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(u))
            continue;
        r.append(texto.at(i));
    }
    return r;
}

QString substituirDeclaracaoWindows1252(const QString &texto)
{
    // Anchored at the start, so text that does not begin with a declaration comes back unchanged.
    static const QRegularExpression padrao(QStringLiteral("^<\\?xml[^?]*\\?>"));
    QString r = texto;
    r.replace(padrao, DECLARACAO_WINDOWS1252);
    return r;
}

char byteWindows1252(char16_t u)
{
    if (u <= 0x7F || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    const auto &t = tabelaAlta();
    const auto it = t.constFind(u);
    if (it != t.constEnd())
        return it.value();
    if (QChar::isSurrogate(u))
        return '?';
    // Canonical decomposition puts the base letter first: U+0101 becomes "a" plus a macron and
    // yields 'a'. U+0142 has no decomposition and ends as '?'.
    const QString d = QString(QChar(u)).normalized(QString::NormalizationForm_D);
    if (!d.isEmpty()) {
        const char16_t v = d.at(0).unicode();
        if (v != 0 && (v <= 0x7F || (v >= 0xA0 && v <= 0xFF)))
            return char(v);
    }
    return '?';
}

QByteArray codificarWindows1252(const QString &texto)
{
    // One byte per unit fixes the size in advance, and the loop fills every position left
    // uninitialized here.
    QByteArray r(texto.size(), Qt::Uninitialized);
    char *saida = r.data();
    const char16_t *u = reinterpret_cast<const char16_t *>(texto.constData());
    for (qsizetype i = 0, n = texto.size(); i < n; ++i) {
        const char16_t c = u[i];
        saida[i] = (c <= 0x7F || (c >= 0xA0 && c <= 0xFF)) ? char(c) : byteWindows1252(c);
    }
    return r;
}

QString decodificarWindows1252(const QByteArray &bytes, bool *ok)
{
    QString r(bytes.size(), Qt::Uninitialized);
    char16_t *saida = reinterpret_cast<char16_t *>(r.data());
    bool valido = true;
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        char16_t u = b;
        if (b >= 0x80 && b <= 0x9F) {
            u = kAltos1252[b - 0x80];
            // Decoding goes on after a bad byte, so the result keeps one unit per input byte.
            if (!u) {
                valido = false;
                u = 0xFFFD;
            }
        }
        saida[i] = u;
    }
    if (ok)
        *ok = valido;
    return r;
}
