/*
 * Computes purchase lines in cents and adds them into two running sums, net and VAT, from which
 * the document totals are rounded when asked for.
 */
#include "stock/TotaisCompra.h"

#include "db/Arredondamento.h"

#include <cmath>

namespace {

// Rounded to cents; a value that is not finite counts as 0.
double centimosOuZero(double valor)
{
    return std::isfinite(valor) ? arredondarCentimos(valor) : 0.0;
}

} // namespace

TotaisCompra::Linha TotaisCompra::linhaSemIva(double quantidade, double custoUnit, double taxa)
{
    Linha l;
    l.custoUnit = custoUnit;
    l.semIva = totalLinha(quantidade, custoUnit);
    l.iva = centimosOuZero(l.semIva * taxa / 100.0);
    l.comIva = centimosOuZero(l.semIva + l.iva);
    return l;
}

// Works back from the gross: 3 units at 1.00 with 23% give 3.00 gross, 2.44 net, 0.56 VAT and a
// unit cost of 0.81333333. VAT is the difference, not net × rate, so net and VAT add up to the
// gross typed.
TotaisCompra::Linha TotaisCompra::linhaComIva(double quantidade, double custoComIva, double taxa)
{
    Linha l;
    l.comIva = centimosOuZero(quantidade * custoComIva);
    l.semIva = centimosOuZero(l.comIva / (taxa / 100.0 + 1.0));
    l.iva = centimosOuZero(l.comIva - l.semIva);
    if (quantidade > 0.0) {
        const double c = arredondarCasas(l.semIva / quantidade, kCasasCustoSemIva);
        l.custoUnit = std::isfinite(c) ? c : 0.0;
    }
    return l;
}

double TotaisCompra::totalLinha(double quantidade, double custoUnit)
{
    return centimosOuZero(quantidade * custoUnit);
}

void TotaisCompra::juntarLinha(const Linha &linha)
{
    m_liquido += linha.semIva;
    m_iva += linha.iva;
}

void TotaisCompra::juntarSemIva(double valor)
{
    m_liquido += valor;
}

double TotaisCompra::semIva() const
{
    return centimosOuZero(m_liquido);
}

double TotaisCompra::iva() const
{
    return centimosOuZero(m_iva);
}

// Rounds the sum of the running amounts, which removes the binary drift of adding many cents.
double TotaisCompra::total() const
{
    return centimosOuZero(m_liquido + m_iva);
}
