/*
 * Small helpers for stock notes and quantities.
 */
#include "stock/StockTextos.h"

#include "db/Arredondamento.h"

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
    const double r = arredondarCasas(qtd, 3);
    // -0.0004 rounds to -0.0, which equals 0.0 and so leaves as plain 0.
    return r == 0.0 ? 0.0 : r;  // no negative zero
}
