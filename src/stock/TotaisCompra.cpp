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

double TotaisCompra::custoSemIva(double custoComIva, double taxa)
{
    const double c = arredondarCasas(custoComIva / (taxa / 100.0 + 1.0), kCasasCustoSemIva);
    return std::isfinite(c) ? c : 0.0;
}

double TotaisCompra::totalLinha(double quantidade, double custoUnit)
{
    return centimosOuZero(quantidade * custoUnit);
}

void TotaisCompra::juntarLinha(double totalLinha, double taxa)
{
    m_liquido += totalLinha;
    m_iva += centimosOuZero(totalLinha * taxa / 100.0);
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

double TotaisCompra::total() const
{
    return centimosOuZero(m_liquido + m_iva);
}
