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
