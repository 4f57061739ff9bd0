#pragma once

#include <QString>

// Rules of the users page that other writers of users apply too.
namespace RegrasUtilizador {

// An e-mail address the page accepts: text, "@", text, ".", text, with no
// blank and one "@" (empty means none and is checked by the caller).
bool emailValido(const QString &email);

} // namespace RegrasUtilizador
