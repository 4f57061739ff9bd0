/*
 * Copies a stored customer's tax data, unchanged, into the buyer of a sale.
 */
#include "fiscal/Adquirente.h"

#include "clientes/Cliente.h"

Adquirente adquirenteDe(const Cliente &c)
{
    Adquirente a;
    a.nif = c.contribuinte;
    a.nome = c.nome;
    a.morada = c.morada;
    a.cod_postal = c.cod_postal;
    a.localidade = c.localidade;
    return a;
}
