/*
 * Builds indented XML in a memory buffer, encoded as Windows-1252, and passes it to the output
 * device in blocks. Text goes through codificar, which escapes and converts it, while numbers,
 * Base64 and plain codes take shorter paths that skip that work. A start tag is left without its
 * ">" until the next call shows whether the element has content, and flags record what was written
 * last so that line breaks never fall inside text. Writers reserve space first and then move m_pos
 * by the bytes used.
 */
#include "export/EscritorSaft.h"

#include "db/Arredondamento.h"
#include "export/SaftFormatos.h"

#include <QChar>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// ASCII characters copied to the output unchanged: printable, not escaped.
constexpr auto kSimples = [] {
    std::array<bool, 128> r{};
    // Tab, line feed and carriage return stay false although they are allowed; codificar handles
    // them one at a time.
    for (int c = 0x20; c < 0x7F; ++c)
        r[size_t(c)] = c != '<' && c != '>' && c != '&' && c != '"';
    r[0x7F] = true;
    return r;
}();

} // namespace

void EscritorSaft::abrir(const char *nome)
{
    // terminarInicio tells whether text was written last; a line break there would become part of
    // that text.
    if (!terminarInicio(false))
        indentar(m_base + m_pilha.size());
    m_pilha.append(nome);
    *reservar(1) = '<';
    ++m_pos;
    ascii(nome, qstrlen(nome));
    m_emInicio = m_ultimoFoiInicio = true;
}

void EscritorSaft::fechar()
{
    if (m_pilha.isEmpty())
        return;
    // Nothing followed the start tag, so it is finished as an empty element such as <Tax/>.
    if (m_emInicio) {
        ascii("/>", 2);
        m_ultimoFoiInicio = m_emInicio = false;
        m_pilha.removeLast();
        return;
    }
    // The closing tag gets its own line only after child elements; after text it follows directly.
    if (!terminarInicio(false) && !m_ultimoFoiInicio)
        indentar(m_base + m_pilha.size() - 1);
    m_ultimoFoiInicio = false;
    const char *nome = m_pilha.last();
    const qsizetype n = qstrlen(nome);
    char *p = reservar(n + 3);
    *p++ = '<';
    *p++ = '/';
    std::memcpy(p, nome, n);
    p[n] = '>';
    m_pos += n + 3;
    m_pilha.removeLast();
}

void EscritorSaft::codigoUid(NomeEl nome, QStringView uid)
{
    char b[60];
    int n = 0;
    for (const QChar c : uid) {
        const char16_t u = c.unicode();
        if (u == u'-')
            continue;
        // Characters that need escaping or conversion send the whole uid through texto, with the
        // same rules applied: no hyphens, lower case, at most 60 characters. Otherwise "A1-B2" is
        // written directly as "a1b2".
        if (u >= 0x80 || u < 0x20 || u == u'<' || u == u'>' || u == u'&' || u == u'"') {
            texto(nome, QString(uid.toString()).remove(QLatin1Char('-')).toLower().left(60));
            return;
        }
        if (n == 60)
            break;
        b[n++] = char(u >= u'A' && u <= u'Z' ? u + 32 : u);
    }
    ascii(nome, b, n);
}

void EscritorSaft::base64(NomeEl nome, const QByteArray &b)
{
    static const char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    abrirFolha(nome.p, nome.n);
    const auto *u = reinterpret_cast<const uchar *>(b.constData());
    const qsizetype n = b.size();
    // Four characters for every three bytes begun: 256 bytes need 344.
    char *p = reservar((n + 2) / 3 * 4);
    char *const inicio = p;
    qsizetype i = 0;
    for (; i + 2 < n; i += 3) {
        const quint32 v = quint32(u[i]) << 16 | quint32(u[i + 1]) << 8 | u[i + 2];
        *p++ = alfabeto[v >> 18];
        *p++ = alfabeto[(v >> 12) & 63];
        *p++ = alfabeto[(v >> 6) & 63];
        *p++ = alfabeto[v & 63];
    }
    // One byte left gives two characters and "==", two bytes give three characters and "=".
    if (i < n) {
        const quint32 v = quint32(u[i]) << 16 | (i + 1 < n ? quint32(u[i + 1]) << 8 : 0);
        *p++ = alfabeto[v >> 18];
        *p++ = alfabeto[(v >> 12) & 63];
        *p++ = i + 1 < n ? alfabeto[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
    m_pos += p - inicio;
    fecharFolha(nome.p, nome.n);
}

void EscritorSaft::dinheiro(NomeEl nome, double v)
{
    char b[32];
    const int n = formatarFixo(b, arredondarCasas(v, 2), 2, 2);
    // A negative length means the value is outside what formatarFixo handles, so the general
    // formatter takes over.
    if (n < 0)
        texto(nome, saftDinheiro(v));
    else
        ascii(nome, b, n);
}

void EscritorSaft::decimal(NomeEl nome, double v)
{
    char b[32];
    const int n = formatarFixo(b, arredondarCasas(std::fabs(v), 6), 6, 2);
    if (n < 0)
        texto(nome, saftDecimal(v));
    else
        ascii(nome, b, n);
}

bool EscritorSaft::despejar(bool forcar)
{
    // Small amounts wait in the buffer, so the last part needs a forced call. After a failed write
    // m_ok stays false and nothing more is written, but the buffer is still emptied and does not
    // grow.
    if (!forcar && m_pos < kBloco)
        return m_ok;
    if (m_destino && m_ok && m_pos > 0 && m_destino->write(m_buf.data(), m_pos) != m_pos)
        m_ok = false;
    m_pos = 0;
    return m_ok;
}

bool EscritorSaft::terminarInicio(bool conteudo)
{
    const bool escrito = m_escrito;
    m_escrito = conteudo;
    if (!m_emInicio)
        return escrito;
    *reservar(1) = '>';
    ++m_pos;
    m_emInicio = false;
    return escrito;
}

void EscritorSaft::indentar(qsizetype nivel)
{
    char *p = reservar(1 + 2 * nivel);
    *p = '\n';
    std::memset(p + 1, ' ', 2 * nivel);
    m_pos += 1 + 2 * nivel;
}

void EscritorSaft::codificar(QStringView t)
{
    const char16_t *u = t.utf16();
    const qsizetype n = t.size();
    // Six bytes per UTF-16 unit is the worst case, that of &quot;, so the loop needs no further
    // size checks.
    char *p = reservar(6 * n);
    char *const inicio = p;
    for (qsizetype i = 0; i < n; ++i) {
        // Runs of characters written as they are, one byte each.
        while (i < n && u[i] < 0x80 && kSimples[u[i]]) {
            *p++ = char(u[i]);
            ++i;
        }
        if (i == n)
            break;
        const char16_t c = u[i];
        if (c < 0x80) {
            if (c >= 0x20) {
                switch (c) {
                case u'<':
                    std::memcpy(p, "&lt;", 4);
                    p += 4;
                    break;
                case u'>':
                    std::memcpy(p, "&gt;", 4);
                    p += 4;
                    break;
                case u'&':
                    std::memcpy(p, "&amp;", 5);
                    p += 5;
                    break;
                case u'"':
                    std::memcpy(p, "&quot;", 6);
                    p += 6;
                    break;
                default:
                    *p++ = char(c);
                }
            } else if (c == 0x09 || c == 0x0A || c == 0x0D) {
                *p++ = char(c);
            }
        } else if (c >= 0xA0 && c <= 0xFF) {
            *p++ = char(c);
        } else if (c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c)) {
            continue;
        } else if (QChar::isHighSurrogate(c)) {
            // A complete pair gives two bytes, one for each half; a half on its own is dropped, as
            // are control characters not allowed in XML.
            if (i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
                *p++ = byteWindows1252(c);
                *p++ = byteWindows1252(u[i + 1]);
                ++i;
            }
        } else {
            *p++ = byteWindows1252(c);
        }
    }
    m_pos += p - inicio;
}

int EscritorSaft::formatarInteiro(char *b, qint64 v)
{
    char t[24];
    int n = 0;
    // Negating as unsigned also works for the lowest qint64, whose positive value does not fit in
    // the signed type.
    quint64 a = v < 0 ? 0 - quint64(v) : quint64(v);
    do {
        t[n++] = char('0' + a % 10);
        a /= 10;
    } while (a);
    int k = 0;
    if (v < 0)
        b[k++] = '-';
    while (n)
        b[k++] = t[--n];
    return k;
}

int EscritorSaft::formatarFixo(char *b, double v, int casas, int minimo)
{
    static const double escala[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
    // Written as a negated test so that NaN is refused too. Below 1e8 the scaled value stays under
    // about 1e14, which a double holds exactly as a whole number.
    if (!(std::fabs(v) < 1e8))
        return -1;
    // Works on a whole number of the smallest places: 12.5 with two places becomes 1250, then 12
    // and 50. A value that rounds to zero gets no minus sign.
    const qint64 k = qint64(arredondarCasas(v * escala[casas], 0));
    const quint64 a = quint64(k < 0 ? -k : k);
    const quint64 div = quint64(escala[casas]);
    int n = 0;
    if (k < 0)
        b[n++] = '-';
    n += formatarInteiro(b + n, qint64(a / div));
    b[n++] = '.';
    quint64 f = a % div;
    char d[8];
    for (int i = casas - 1; i >= 0; --i) {
        d[i] = char('0' + f % 10);
        f /= 10;
    }
    // Trailing zeros go, but never below the minimum: with six places and a minimum of two, 1.234
    // gives "1.234" and 1.5 gives "1.50".
    int usar = casas;
    while (usar > minimo && d[usar - 1] == '0')
        --usar;
    std::memcpy(b + n, d, usar);
    return n + usar;
}
