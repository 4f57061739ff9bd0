#pragma once

#include <QString>

// The known fiscal modules: "PT", "MZ", "IE", "NL".
// A stored or typed code, trimmed and in capitals; empty is "PT"; an unknown
// code gives an empty text (the setter refuses it).
QString moduloFiscalNormalizado(const QString &valor);

// The tax number seeded into a new shop, to be replaced by the company's own.
inline constexpr const char *kNifProvisorio = "999999990";

// A Portuguese tax number: nine digits whose last is the check digit (weights
// 9..2 over the first eight, 11 minus the sum modulo 11; 10 and 11 give 0).
bool nifPortuguesValido(const QString &nif);
