#pragma once

#include <QList>

// One part of a credit note's refund: the stored method code it is paid back
// in (metodo_cod, any value a payment row of the credited document holds) and
// the amount, positive, in cents.
struct ParteReembolso {
    int codigo = 0;
    double valor = 0.0;
};

// How a credit note pays back devolvido (positive, in cents; half a cent or less
// pays nothing back and gives no part).
// - A credit invoice (faturaCredito) pays it back in cash, in one part.
// - Otherwise in the methods of the credited document's payment rows (pagos,
//   in their order), in proportion to their amounts, each rounded to cents and
//   the last taking what is left, so that the parts add up to devolvido.
// - Without payment rows (or when their amounts add up to 0 or less), in the
//   document's single method numFormPag, or in cash when that code is outside
//   the method table (5 = several methods, 0 = on credit, ...).
QList<ParteReembolso> partesReembolso(bool faturaCredito, double devolvido, const QList<ParteReembolso> &pagos,
                                      int numFormPag);
