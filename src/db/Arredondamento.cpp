/*
 * Each function scales by a power of ten before it rounds.
 */
#include "db/Arredondamento.h"

#include <cmath>

double arredondarCentimos(double valor)
{
    return std::round(valor * 100.0) / 100.0;
}

qint64 emCentimos(double valor)
{
    return qint64(std::llround(valor * 100.0));
}

double arredondarCasas(double valor, int casas)
{
    static const double potencias[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // Outside the table pow serves: casas -2 rounds to hundreds.
    const double f = casas >= 0 && casas <= 8 ? potencias[casas] : std::pow(10.0, casas);
    return std::round(valor * f) / f;
}
