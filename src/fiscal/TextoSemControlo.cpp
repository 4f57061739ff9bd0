/*
 * Removes control and bidirectional formatting characters from a text, and builds a new text only
 * when there is something to remove.
 */
#include "fiscal/TextoSemControlo.h"

namespace {

bool largar(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString textoSemControlo(const QString &texto)
{
    // Goes by UTF-16 unit; surrogates lie outside the dropped ranges, so pairs stay whole.
    const char16_t *u = reinterpret_cast<const char16_t *>(texto.constData());
    const qsizetype n = texto.size();
    qsizetype i = 0;
    while (i < n && !largar(u[i]))
        ++i;
    if (i == n)
        return texto;
    QString r;
    r.reserve(n);
    r.append(QStringView(u, i));
    for (; i < n; ++i)
        if (!largar(u[i]))
            r.append(QChar(u[i]));
    return r;
}
