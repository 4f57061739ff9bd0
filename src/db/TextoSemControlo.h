#pragma once

#include <QString>

// Text from data as it may enter the database, a stored document, a printer
// job or a page: control characters (C0, DEL, C1, line breaks and tabs
// included) and the bidirectional embeddings, overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) are dropped. Every writer of a name or a
// free text goes through one of these two.
QString textoSemControlo(const QString &texto);

// The same for a field of several lines (notes, observations): tab and line
// feed stay; a carriage return goes, so "\r\n" becomes "\n".
QString textoSemControloLinhas(const QString &texto);
