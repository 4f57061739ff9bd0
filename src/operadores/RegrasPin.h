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

// What is wrong with the form of a PIN an operator chooses, as the key of
// its refusal text: "erro.pin_numerico" for any character other than 0 to 9
// (digits of other scripts included), "erro.pin_tamanho" for a length other
// than six (an empty PIN included); empty when formaValida.
QString recusaForma(const QString &pin);

// A PIN a manager or the back office may give: one to six ASCII digits.
bool formaAtribuivel(const QString &pin);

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
