#pragma once

#include <QtGlobal>

#include <cmath>

// The one rounding of the program's amounts and quantities: halves away from
// zero, applied to the value times the power of ten as the double computes it
// (0.125 gives 0.13 and -0.125 gives -0.13; 1.005 gives 1.00, as 1.005 x 100
// is 100.4999...). Documents, receipts, QR texts, reports and the SAF-T file
// round through these, so that they agree to the cent. What SQL rounds with
// ROUND is SQLite's own rule, and code that must give what an SQL expression
// gives mirrors that expression instead.

// Money rounded to cents.
double arredondarCentimos(double valor);
// Money in whole cents.
qint64 emCentimos(double valor);
// Rounded to casas decimals: quantities take 3, unit costs 4, a whole number
// 0. A value that is not finite comes back as it is.
double arredondarCasas(double valor, int casas);

// The one tolerance of money compared: amounts that differ by half a cent or
// less are the same amount. On amounts in cents (rounded, or sums and
// differences of rounded ones) this compares whole cents, as their difference
// is 0 or at least one cent but for the double's error, far below the half.
constexpr double kToleranciaValor = 0.005;
inline bool mesmoValor(double a, double b)
{
    return std::fabs(a - b) <= kToleranciaValor;
}
// a is more than b: by more than the tolerance.
inline bool valorMaior(double a, double b)
{
    return a - b > kToleranciaValor;
}
