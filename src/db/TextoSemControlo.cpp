/*
 * Strips control characters and bidirectional marks in one pass. Both public functions run the
 * same loop and differ only in whether tab and line feed survive.
 */
#include "db/TextoSemControlo.h"

namespace {

bool largar(char16_t c, bool linhas)
{
    if (linhas && (c == u'\t' || c == u'\n'))
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString limpar(const QString &texto, bool linhas)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(texto.constData());
    const qsizetype n = texto.size();
    qsizetype i = 0;
    while (i < n && !largar(u[i], linhas))
        ++i;
    // Text with nothing to drop goes back as the same implicitly shared QString, without a new
    // buffer.
    if (i == n)
        return texto;
    QString r;
    r.reserve(n);
    r.append(QStringView(u, i));
    for (; i < n; ++i)
        if (!largar(u[i], linhas))
            r.append(QChar(u[i]));
    return r;
}

} // namespace

QString textoSemControlo(const QString &texto)
{
    return limpar(texto, false);
}

QString textoSemControloLinhas(const QString &texto)
{
    return limpar(texto, true);
}
