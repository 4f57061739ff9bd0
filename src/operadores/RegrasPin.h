#pragma once

#include <QString>

// Rules for a PIN that an operator chooses for himself.
namespace RegrasPin {

// The length of a PIN an operator chooses, and the most a manager may give
// (the keypads type at most this many digits).
constexpr int kTamanhoPin = 6;

// Only the ASCII digits 0 to 9, the ones the keypads type; not empty.
bool soAlgarismos(const QString &pin);

// Exactly six ASCII digits.
bool formaValida(const QString &pin);

// One repeated digit, or a run of six digits going up or down by one
// (no wrap-around from 9 to 0). Expects a PIN that passed formaValida.
bool fraco(const QString &pin);

// The form in which a PIN is stored in utilizadores.pin_code (and sent to the
// back office): the PIN as given. Login, the own-PIN change and user
// management all store and match through these two.
QString formaGuardada(const QString &pin);
// Whether a typed PIN matches a stored one; an empty stored PIN matches nothing.
bool confere(const QString &guardado, const QString &digitado);

} // namespace RegrasPin
