#pragma once

#include <QString>

// Global identity of a synchronised row: a version-4 UUID without braces.
QString db_novoUid();

// Whether uid is in that form: 36 characters, lower-case hexadecimal digits
// in groups of 8-4-4-4-12, version 4 and the RFC 4122 variant.
bool db_uidValido(const QString &uid);

// A uid in that form for a text that is not one: the same text always gives
// the same uid, so a repeat of what it names is still recognised.
QString db_uidDeTexto(const QString &texto);
