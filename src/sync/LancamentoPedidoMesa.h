#pragma once

#include "producao/PedidoProducao.h"
#include "sync/PedidoMesa.h"

#include <QList>
#include <QString>
#include <QStringList>

class DatabaseManager;

// Whether this station can take the order: the cash drawer of station 1 open,
// its table active here, lines, and every line's article known by uid (the
// first missing one is named). Reads only.
bool validarPedidoMesa(DatabaseManager *db, const PedidoMesa &pedido, QString &erro);

// Puts an order on its table's first open account (a new one when there is
// none), its lines and code written in one transaction, then hands the whole
// account to the production dispatch. True when the lines are on the account
// (or the code was already launched: nothing written, the "pedmesa.ja_lancado"
// notice); false with erro when nothing was written. avisos tells each
// ticket's outcome once: printed on its printer or taken by its monitor, or
// its failure; then the new lines without a section. avisos and the two
// lists are only appended to; without the lists the screen tickets become
// notices.
bool lancarPedidoMesa(DatabaseManager *db, const PedidoMesa &pedido, int operadorId, const QString &operadorNome,
                      QString &erro, QStringList &avisos, QList<PedidoProducao> *pedidosEcra,
                      QList<PedidoProducao> *anulacoesEcra);
