/*
 * Looks up VAT rates in the application's own category tables and splits gross amounts into base
 * and VAT.
 */
#include "TaxasTeste.h"

#include "db/Arredondamento.h"
#include "fiscal/AppFiscal.h"

#include <QtGlobal>

double taxaIva(const QString &categoria, const QString &modulo)
{
    for (const CategoriaIva &c : AppFiscal::categoriasIvaDoModulo(modulo)) {
        if (c.codigo == categoria)
            return c.taxa;
    }
    qFatal("taxaIva: the module %s has no category %s", qPrintable(modulo), qPrintable(categoria));
}

double baseDe(double bruto, double taxa)
{
    return arredondarCasas(bruto * 100.0 / (100.0 + taxa), 2);
}

double ivaDe(double bruto, double taxa)
{
    // Taken as the remainder, so 10.00 at 23 gives 8.13 and 1.87.
    return arredondarCentimos(bruto - baseDe(bruto, taxa));
}

QString txtTaxa(double taxa)
{
    return QString::number(taxa);
}
