#pragma once

#include <QString>

class DatabaseManager;
struct Cliente;

// The credit limit a customer save stores: pedido (0 when negative, rounded
// to cents) when operadorId may set limits (the group "misc_limite_credito";
// no operator named, 0, counts as allowed), else the stored one of
// existente, or 0 for a new customer. A check that cannot be made keeps the
// stored limit.
double limiteCreditoAGravar(DatabaseManager &db, int operadorId, double pedido, const Cliente *existente);

// The audit row "cliente_limite_credito" of a save that changed the limit
// (antes to depois, compared in cents), with who changed it; none when it
// stayed. Written on the save's connection, inside its transaction.
void auditarLimiteCredito(DatabaseManager &db, int operadorId, int clienteId, const QString &nome,
                          const QString &nif, double antes, double depois);
