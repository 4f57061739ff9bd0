/*
 * Computes an order line's discount and net total, and cleans the texts of lines.
 */
#include "comanda/ItemComanda.h"

#include "db/Arredondamento.h"
#include "db/TextoSemControlo.h"

#include <cmath>
#include <cstdint>

double ItemComanda::valorDesconto() const
{
    const double bruto = preco_unit * quantidade;
    // 3 at 2.50 with 15 percent: 1.125 off 7.50, rounded to 1.13, leaves 6.37 net.
    double d = desconto_pct > 0.0 ? bruto * desconto_pct / 100.0 : desconto_val;
    if (d < 0.0)
        d = 0.0;
    if (d > bruto)
        d = bruto;
    return arredondarCentimos(d);
}

double ItemComanda::totalLiquido() const
{
    return preco_unit * quantidade - valorDesconto();
}

QList<ItemComanda> itensSemControlo(const QList<ItemComanda> &itens)
{
    // Works on a copy, so the caller's lines stay as they were.
    QList<ItemComanda> r = itens;
    for (ItemComanda &it : r) {
        it.codigo = textoSemControlo(it.codigo);
        it.designacao = textoSemControlo(it.designacao);
        for (QString &c : it.comentarios)
            c = textoSemControlo(c);
    }
    return r;
}
