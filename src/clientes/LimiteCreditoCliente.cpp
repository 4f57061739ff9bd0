/*
 * Decides which credit limit a customer save may store, and records the change once the old and
 * new limits are known.
 */
#include "clientes/LimiteCreditoCliente.h"

#include "clientes/Cliente.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"

double limiteCreditoAGravar(DatabaseManager &db, int operadorId, double pedido, const Cliente *existente)
{
    if (db.operadorPodePermissao(operadorId, QStringLiteral("misc_limite_credito")))
        return pedido < 0 ? 0.0 : arredondarCentimos(pedido);
    // Without the permission the requested value is ignored, not refused, so the rest of the save
    // can go on.
    return existente ? existente->limite_credito : 0.0;
}

void auditarLimiteCredito(DatabaseManager &db, int operadorId, int clienteId, const QString &nome,
                          const QString &nif, double antes, double depois)
{
    // 100.00 and 100.004 are the same in cents and leave no row.
    if (emCentimos(antes) == emCentimos(depois))
        return;
    db.auditoriaGravarQml(QStringLiteral("cliente_limite_credito"), operadorId, QStringLiteral("clientes"), clienteId,
                          QString::number(antes, 'f', 2), QString::number(depois, 'f', 2),
                          QStringLiteral("Limite de crédito de %1 (%2)").arg(nome, nif));
}
