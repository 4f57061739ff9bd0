#include "comanda/ItemComanda.h"

#include "fiscal/FiscalManager.h"

double ItemComanda::valorDesconto() const
{
    const double bruto = preco_unit * quantidade;
    double d = desconto_pct > 0.0 ? bruto * desconto_pct / 100.0 : desconto_val;
    if (d < 0.0)
        d = 0.0;
    if (d > bruto)
        d = bruto;
    return FiscalManager::arredondarCentimos(d);
}

double ItemComanda::totalLiquido() const
{
    return preco_unit * quantidade - valorDesconto();
}
