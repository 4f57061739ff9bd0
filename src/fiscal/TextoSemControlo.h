#pragma once

#include <QString>

// Text from data as it may enter a stored document, a printer job or a
// page: control characters (C0, DEL, C1, line breaks and tabs included) and
// the bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069) are dropped.
QString textoSemControlo(const QString &texto);
