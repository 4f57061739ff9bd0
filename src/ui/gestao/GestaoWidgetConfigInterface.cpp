/*
 * Creates the interface settings page on the widget's database and keeps a pointer to it.
 */
#include "ui/gestao/GestaoWidget.h"

#include "ui/gestao/PaginaConfigInterface.h"

QWidget *GestaoWidget::construirConfigInterface()
{
    paginaInterface = new PaginaConfigInterface(m_db);
    return paginaInterface;
}
