#pragma once

#include <QString>

// Text from data as it may enter a printer job: control characters (C0, DEL,
// C1, line breaks and tabs included) are dropped.
QString textoSemControlo(const QString &texto);
