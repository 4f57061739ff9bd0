#include "stock/StockTextos.h"

#include <cmath>

QString juntarObs(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QStringLiteral(" \u00B7 ") + b;
}

double arredondarQtdStock(double qtd)
{
    const double r = std::round(qtd * 1000.0) / 1000.0;
    return r == 0.0 ? 0.0 : r;  // no negative zero
}
