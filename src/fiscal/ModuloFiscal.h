#pragma once

#include <QString>

// The known fiscal modules: "PT", "MZ", "IE", "NL".
// A stored or typed code, trimmed and in capitals; empty is "PT"; an unknown
// code gives an empty text (the setter refuses it).
QString moduloFiscalNormalizado(const QString &valor);

// The generic tax number: the final consumer's, written wherever a buyer gave
// none and read as "no tax number" wherever one is stored. It is also the
// placeholder seeded as a new shop's own, to be replaced by the company's.
inline const QString kNifGenerico = QStringLiteral("999999990");

// A Portuguese tax number: nine digits whose last is the check digit (weights
// 9..2 over the first eight, 11 minus the sum modulo 11; 10 and 11 give 0).
bool nifPortuguesValido(const QString &nif);

// Whether the module's customer tax numbers are digits only: the NIF in
// Portugal, the NUIT in Mozambique. Elsewhere a customer's VAT number carries
// letters ("IE9825613N", "NL001234567B01").
bool nifClienteSoDigitos(const QString &modulo);

// A customer's tax number as it is kept: trimmed; where it may carry letters,
// also without blanks and in capitals ("nl 0012 34567 b01" -> "NL001234567B01").
// Nothing else is dropped.
QString nifClienteNormalizado(const QString &nif, const QString &modulo);
