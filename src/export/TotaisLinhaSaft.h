#pragma once

#include <QtGlobal>

// A line's net amount in millionths, as the line builder rounds it (rate to 2
// decimals, taken out when the amount includes VAT), in SQL over doc_linhas l.
#define SAFT_MILIONESIMOS(comIva)                                                                                      \
    "CAST(ROUND(ABS(l.valor) / (CASE WHEN " comIva " THEN 1.0 + (ROUND(COALESCE(l.iva, 0) * 100) / 100.0) / 100.0 "   \
    "ELSE 1.0 END) * 1000000) AS INTEGER)"
// The line's rate in hundredths, in SQL.
#define SAFT_TAXA_CENTESIMAS "CAST(ROUND(COALESCE(l.iva, 0) * 100) AS INTEGER)"

// A stored value as SQLite holds it: its storage class and number.
struct NumeroSaft {
    enum Tipo { Nulo, Inteiro, Real, Outro }; // Outro: text or bytes
    Tipo tipo = Nulo;
    qint64 inteiro = 0;
    double real = 0.0;
};

// What SAFT_TAXA_CENTESIMAS and SAFT_MILIONESIMOS give for a line (a null
// result as 0), computed as SQLite does; comIva is the line's com_iva, taken
// as "com_iva IS NULL OR com_iva = 1". False when a value is text or bytes or
// a step leaves the exact range: SQL must compute it then.
bool saftTaxaEMilionesimos(const NumeroSaft &iva, const NumeroSaft &valor, const NumeroSaft &comIva, qint64 &taxa,
                           qint64 &milionesimos);
