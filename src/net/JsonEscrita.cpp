/*
 * Appends JSON values to the end of a caller's byte array and leaves what is already there
 * untouched. valor looks at the type of a QJsonValue and hands it to the writer for that type,
 * while chave supplies the commas and colons between object members. Braces and brackets are the
 * caller's, as is passing primeira for the first key, so calls must follow the order of the
 * finished text.
 */
#include "net/JsonEscrita.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace JsonEscrita {

namespace {
char hexa(uint v)
{
    return char(v < 10 ? '0' + v : 'a' + v - 10);
}

char *escape(char *o, char16_t u)
{
    *o++ = '\\';
    *o++ = 'u';
    *o++ = hexa((u >> 12) & 0xf);
    *o++ = hexa((u >> 8) & 0xf);
    *o++ = hexa((u >> 4) & 0xf);
    *o++ = hexa(u & 0xf);
    return o;
}
} // namespace

void texto(QByteArray &b, QStringView s)
{
    // Written in place: room for the worst case (6 bytes per code unit and
    // the quotes), cut to what was written.
    const qsizetype inicio = b.size();
    // One code unit gives at most six bytes, as an escape; a surrogate pair gives four for two
    // units. The loop can therefore write through a bare pointer without checking for space.
    b.resize(inicio + 2 + 6 * s.size());
    char *o = b.data() + inicio;
    *o++ = '"';
    const char16_t *p = s.utf16();
    const char16_t *fim = p + s.size();
    while (p != fim) {
        const char16_t u = *p++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *o++ = char(u);
                continue;
            }
            *o++ = '\\';
            // The backslash is already written here. The short escapes add one letter; the default
            // steps back one byte, since escape writes its own backslash.
            switch (u) {
            case '"': *o++ = '"'; break;
            case '\\': *o++ = '\\'; break;
            case '\b': *o++ = 'b'; break;
            case '\f': *o++ = 'f'; break;
            case '\n': *o++ = 'n'; break;
            case '\r': *o++ = 'r'; break;
            case '\t': *o++ = 't'; break;
            default: o = escape(o - 1, u);
            }
        } else if (u < 0x800) {
            *o++ = char(0xc0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *o++ = char(0xe0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3f));
            *o++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xdc00 && p != fim && *p >= 0xdc00 && *p <= 0xdfff) {
            // Joins the pair into one code point and consumes the low half: D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600, written as four bytes.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*p++) - 0xdc00);
            *o++ = char(0xf0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3f));
            *o++ = char(0x80 | ((c >> 6) & 0x3f));
            *o++ = char(0x80 | (c & 0x3f));
        } else {
            // A lone surrogate has no UTF-8 form.
            o = escape(o, u);
        }
    }
    *o++ = '"';
    b.resize(o - b.constData());
}

void numero(QByteArray &b, double v)
{
    // JSON has no infinity or NaN. This test also has to precede the cast to qint64 below, which
    // is undefined for them.
    if (!std::isfinite(v)) {
        b += "null";
        return;
    }
    constexpr double kInteiroExato = 9007199254740992.0; // 2^53
    // Up to 2^53 a whole double converts to qint64 exactly, so 3.0 is written as 3 and 2.5 takes
    // the other branch.
    if (std::trunc(v) == v && std::fabs(v) <= kInteiroExato)
        b += QByteArray::number(qint64(v));
    else
        b += QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

void valor(QByteArray &b, const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        booleano(b, v.toBool());
        break;
    case QJsonValue::Double:
        numero(b, v.toDouble());
        break;
    case QJsonValue::String:
        texto(b, v.toString());
        break;
    case QJsonValue::Array:
        b += QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        break;
    case QJsonValue::Object:
        b += QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        break;
    // Null and undefined both end here, so a value always follows a key already written.
    default:
        b += "null";
    }
}

// The key is copied without escaping, so it must be plain text with no quotes, backslashes or
// control characters.
void chave(QByteArray &b, const char *chave, bool primeira)
{
    if (!primeira)
        b += ',';
    b += '"';
    b += chave;
    b += "\":";
}

} // namespace JsonEscrita
