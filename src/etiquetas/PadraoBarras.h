#pragma once

#include <QString>

// A barcode as narrow modules ("1" bar, "0" space; no quiet zones) and the
// human-readable text. All three empty: no barcode.
struct PadraoBarras {
    PadraoBarras() = default;
    // By field, in order; a field added later keeps its default.
    PadraoBarras(const QString &tipo, const QString &modulos, const QString &texto)
        : tipo(tipo), modulos(modulos), texto(texto)
    {
    }

    QString tipo; // "EAN13", "EAN8" or "C128"
    QString modulos;
    QString texto;
};

// EAN-13 for 12 or 13 digits with a right check digit, EAN-8 for 8 such
// digits, otherwise Code 128 set B. A code holding any character outside
// U+0020..U+007E gives no barcode rather than an altered one.
PadraoBarras padraoEan(const QString &codigo);
// Check digit of EAN data digits (weights 3, 1, ... from the right).
int digitoControloEan(const QString &digitos);
