#include "export/TaxaLinhaSaft.h"

#include <cmath>
#include <limits>

namespace {

// ROUND(x) of SQLite: halves away from zero through a 64-bit integer; beyond
// 2^52 a double has no fraction and stays as it is.
double arredondar(double r)
{
    if (r < -4503599627370496.0 || r > 4503599627370496.0)
        return r;
    return double(qint64(r + (r < 0 ? -0.5 : 0.5)));
}

// CAST(x AS INTEGER) of a double: truncated, held to the 64-bit range.
qint64 inteiroDe(double r)
{
    constexpr qint64 minimo = std::numeric_limits<qint64>::min(), maximo = std::numeric_limits<qint64>::max();
    if (r <= double(minimo))
        return minimo;
    if (r >= double(maximo))
        return maximo;
    return qint64(r);
}

} // namespace

bool saftTaxaCentesimas(const NumeroSaft &iva, qint64 &taxa)
{
    // Whole numbers this far from zero would overflow on the way; SQL takes them.
    constexpr qint64 kLimite = qint64(1) << 50;
    // COALESCE(iva, 0) * 100: whole numbers multiply as integers.
    double t = 0.0;
    switch (iva.tipo) {
    case NumeroSaft::Nulo:
        break;
    case NumeroSaft::Inteiro:
        if (iva.inteiro > kLimite || iva.inteiro < -kLimite)
            return false;
        t = double(iva.inteiro * 100);
        break;
    case NumeroSaft::Real:
        t = iva.real * 100.0;
        break;
    default:
        return false;
    }
    if (!std::isfinite(t))
        return false;
    taxa = inteiroDe(arredondar(t));
    return true;
}
