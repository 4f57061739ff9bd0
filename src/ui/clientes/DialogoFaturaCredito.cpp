/*
 * Lets the operator pick a customer, then decides whether a sale may be invoiced on that
 * customer's account. The flow is a chain of gates: choice, balance read, credit limit,
 * confirmation. A gate that fails returns false, so true means the operator confirmed with a known
 * balance and a limit that is not exceeded.
 */
#include "ui/clientes/DialogosClientes.h"

#include "clientes/Cliente.h"
#include "clientes/RegrasContaCorrente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/i18n/I18nPerguntas.h"

// The chosen customer is written through cliente, which the later steps dereference together with
// db. An escolher passed in must therefore return true only when both are usable and *cliente is
// filled; the default dialog returns false if either pointer is null.
bool clienteFaturaCredito(QWidget *pai, DatabaseManager *db, double total, int operador_id, Cliente *cliente,
                          const EscolhaCliente &escolher)
{
    const bool escolhido =
        escolher ? escolher(pai, db, cliente, operador_id) : dialogoEscolherCliente(pai, db, cliente, operador_id);
    if (!escolhido)
        return false;
    const QString titulo = I18n::t(QStringLiteral("comanda.doc_ft"));
    // A balance that cannot be read is not a debt of 0: no invoice on it.
    bool saldoLido = false;
    const double saldo = db->clienteSaldo(cliente->contribuinte, &saldoLido);
    if (!saldoLido) {
        I18n::avisar(pai, titulo,
                     I18n::t(QStringLiteral("clientes.saldo_por_ler"), {{QStringLiteral("erro"), db->ultimoErro()}}));
        return false;
    }
    const CreditoFatura c = creditoFatura(cliente->limite_credito, saldo, total);
    if (c.excedido) {
        I18n::avisar(pai, titulo,
                     I18n::t(QStringLiteral("erro.ft_limite_credito"),
                             {{QStringLiteral("limite"), AppFiscal::fmtMoeda(c.limite)},
                              {QStringLiteral("saldo"), AppFiscal::fmtMoeda(c.saldo)},
                              {QStringLiteral("total"), AppFiscal::fmtMoeda(c.total)}}));
        return false;
    }
    // A limit not above 0 means no ceiling, so the prompt shows a phrase instead of an amount.
    const QString textoLimite =
        c.limite > 0.0 ? AppFiscal::fmtMoeda(c.limite) : I18n::t(QStringLiteral("clientes.sem_limite"));
    return I18n::confirmarOkCancelar(pai, titulo,
                                     I18n::t(QStringLiteral("comanda.ft_confirmar"),
                                             {{QStringLiteral("total"), AppFiscal::fmtMoeda(c.total)},
                                              {QStringLiteral("cliente"), cliente->nome},
                                              {QStringLiteral("nif"), cliente->contribuinte},
                                              {QStringLiteral("divida"), AppFiscal::fmtMoeda(c.divida)},
                                              {QStringLiteral("limite"), textoLimite}}),
                                     false);
}
