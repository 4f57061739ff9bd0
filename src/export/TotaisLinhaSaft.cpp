#include "export/TotaisLinhaSaft.h"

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

bool saftTaxaEMilionesimos(const NumeroSaft &iva, const NumeroSaft &valor, const NumeroSaft &comIva, qint64 &taxa,
                           qint64 &milionesimos)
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
    const double taxaArredondada = arredondar(t);
    taxa = inteiroDe(taxaArredondada);

    // com_iva IS NULL OR com_iva = 1
    bool incluiIva = false;
    switch (comIva.tipo) {
    case NumeroSaft::Nulo:
        incluiIva = true;
        break;
    case NumeroSaft::Inteiro:
        incluiIva = comIva.inteiro == 1;
        break;
    case NumeroSaft::Real:
        incluiIva = comIva.real == 1.0;
        break;
    default:
        return false;
    }

    // ABS(valor): null stays null, and so does the whole expression.
    double a = 0.0;
    switch (valor.tipo) {
    case NumeroSaft::Nulo:
        milionesimos = 0;
        return true;
    case NumeroSaft::Inteiro:
        if (valor.inteiro > kLimite || valor.inteiro < -kLimite)
            return false;
        a = double(valor.inteiro < 0 ? -valor.inteiro : valor.inteiro);
        break;
    case NumeroSaft::Real:
        a = std::fabs(valor.real);
        break;
    default:
        return false;
    }
    const double divisor = incluiIva ? 1.0 + (taxaArredondada / 100.0) / 100.0 : 1.0;
    if (divisor == 0.0) {
        // SQL divides by zero into null.
        milionesimos = 0;
        return true;
    }
    const double m = a / divisor * 1000000.0;
    if (!std::isfinite(m))
        return false;
    milionesimos = inteiroDe(arredondar(m));
    return true;
}
