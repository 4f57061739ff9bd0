/*
 * Hands this widget's table, operator, items and production routes to enviarComandaMesa and
 * returns its result.
 */
#include "ui/comanda/ComandaWidget.h"

#include "ui/producao/DespachoProducao.h"

bool ComandaWidget::enviarComandaSeccao()
{
    return enviarComandaMesa(this, m_db, mesa_id, mesa_nome, operador_id, operador_nome, itens, rotasProducao);
}
