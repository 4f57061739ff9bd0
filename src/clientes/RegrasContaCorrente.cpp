/*
 * Works out the debt a new credit invoice leads to and spreads a receipt over open invoices,
 * comparing amounts in cents.
 */
#include "clientes/RegrasContaCorrente.h"

#include "db/Arredondamento.h"

#include <algorithm>

CreditoFatura creditoFatura(double limite, double saldo, double total)
{
    CreditoFatura c;
    c.total = arredondarCentimos(total);
    c.saldo = saldo;
    c.divida = c.saldo + c.total;
    c.limite = limite;
    c.excedido = limiteCreditoExcedido(limite, c.divida);
    return c;
}

bool limiteCreditoExcedido(double limite, double divida)
{
    return limite > 0.0 && emCentimos(divida) > emCentimos(limite);
}

QList<AlocacaoRecibo> alocarRecibo(const QList<FaturaPendente> &marcadas, double valor)
{
    QList<AlocacaoRecibo> r;
    double restante = valor;
    // With 30.00 and 50.00 pending, a receipt of 45.00 gives 30.00 and 15.00.
    for (const FaturaPendente &f : marcadas) {
        if (!valorMaior(restante, 0.0))
            break;
        const double aplicado = std::min(f.pendente, restante);
        r.append({f.doc_id, arredondarCentimos(aplicado)});
        // Rounding each time keeps binary remainders from adding up into a false allocation.
        restante = arredondarCentimos(restante - aplicado);
    }
    return r;
}
