/*
 * Creates the settings page, gives it the database and keeps a pointer.
 */
#include "ui/gestao/GestaoWidget.h"

#include "ui/gestao/PaginaConfigComprasStock.h"

QWidget *GestaoWidget::construirConfigComprasStock()
{
    paginaConfigComprasStock = new PaginaConfigComprasStock(m_db);
    return paginaConfigComprasStock;
}
