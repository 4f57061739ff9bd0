#pragma once

#include "clientes/ReciboCliente.h"

#include <QList>

// Rules of a customer's current account, shared by the sale registration,
// the screens that issue a credit invoice and the current-accounts dialog.

// A credit invoice of total for a customer who owes saldo, against the
// customer's limit (0 or less: none): the invoice total rounded to cents, the
// new debt (saldo + that total), and whether it passes the limit.
struct CreditoFatura {
    double total = 0.0;
    double saldo = 0.0;
    double divida = 0.0;
    double limite = 0.0;
    bool excedido = false;
};
CreditoFatura creditoFatura(double limite, double saldo, double total);

// Whether a new debt passes the credit limit: only a limit above 0 counts,
// and the debt passes it by a cent or more.
bool limiteCreditoExcedido(double limite, double divida);

// A receipt of valor over the ticked invoices, in their order (oldest
// first): each settled in full while the amount lasts, the last one reached
// in part. Amounts in cents; what is left below half a cent is not allocated.
QList<AlocacaoRecibo> alocarRecibo(const QList<FaturaPendente> &marcadas, double valor);
