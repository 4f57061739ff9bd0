/*
 * Creates the peripherals settings page on the widget's database and keeps a pointer to it.
 */
#include "ui/gestao/GestaoWidget.h"

#include "ui/gestao/PaginaConfigPerifericos.h"

QWidget *GestaoWidget::construirPerifericos()
{
    paginaPerifericos = new PaginaConfigPerifericos(m_db);
    return paginaPerifericos;
}
