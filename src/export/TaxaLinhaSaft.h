#pragma once

#include <QtGlobal>

// The line's rate in hundredths, in SQL over doc_linhas l.
#define SAFT_TAXA_CENTESIMAS "CAST(ROUND(COALESCE(l.iva, 0) * 100) AS INTEGER)"

// A stored value as SQLite holds it: its storage class and number.
struct NumeroSaft {
    enum Tipo { Nulo, Inteiro, Real, Outro }; // Outro: text or bytes
    Tipo tipo = Nulo;
    qint64 inteiro = 0;
    double real = 0.0;
};

// What SAFT_TAXA_CENTESIMAS gives for a line's stored iva, computed as SQLite
// does. False when the value is text or bytes or a step leaves the exact
// range: SQL must compute it then.
bool saftTaxaCentesimas(const NumeroSaft &iva, qint64 &taxa);
