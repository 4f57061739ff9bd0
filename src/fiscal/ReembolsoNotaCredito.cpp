/*
 * Shares a credit note's refund among payment methods, or gives it in a single part where there
 * are no amounts to share by.
 */
#include "fiscal/ReembolsoNotaCredito.h"

#include "db/Arredondamento.h"
#include "pagamento/MetodoPagamento.h"

QList<ParteReembolso> partesReembolso(bool faturaCredito, double devolvido, const QList<ParteReembolso> &pagos,
                                      int numFormPag)
{
    if (!valorMaior(devolvido, 0.0))
        return {};
    const int numerario = metodoNumerario().codigoGuardado;
    if (faturaCredito)
        return {ParteReembolso{numerario, devolvido}};
    double soma = 0.0;
    for (const ParteReembolso &p : pagos)
        soma += p.valor;
    // Keeps the division by soma below from meeting zero; the negated test also catches NaN.
    if (pagos.isEmpty() || !(soma > 0.0))
        return {ParteReembolso{metodoPagamentoGuardado(numFormPag) ? numFormPag : numerario, devolvido}};
    QList<ParteReembolso> partes;
    double acumulado = 0.0;
    for (int i = 0; i < pagos.size(); ++i) {
        double v;
        if (i + 1 < pagos.size()) {
            v = arredondarCentimos(pagos.at(i).valor / soma * devolvido);
            acumulado += v;
        } else {
            // The last part absorbs the rounding: 10.00 over three equal payments gives 3.33, 3.33
            // and 3.34. A single payment comes straight here and takes it all.
            v = arredondarCentimos(devolvido - acumulado);
        }
        partes << ParteReembolso{pagos.at(i).codigo, v};
    }
    return partes;
}
