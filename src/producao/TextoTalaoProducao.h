#pragma once

#include "producao/PedidoProducao.h"

#include <QString>

// A production quantity as printed and shown: whole numbers without decimals,
// any other with two ("0.50").
QString textoQtdProducao(double qtd);

// The 32-column plain-text production ticket of one section (no printer
// commands; the data texts lose their control characters).
QString textoTalaoProducao(const PedidoProducao &pedido, bool anulacao, const QString &mesa_nome,
                           const QString &operador_nome);
