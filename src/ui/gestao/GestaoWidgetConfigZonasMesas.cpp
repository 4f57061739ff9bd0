/*
 * Builds the zones and tables page over the widget's database and synchronisation objects.
 */
#include "ui/gestao/GestaoWidget.h"

#include "ui/gestao/PaginaZonasMesas.h"

QWidget *GestaoWidget::construirZonasMesas()
{
    paginaZonasMesas = new PaginaZonasMesas(m_db);
    paginaZonasMesas->definirWebSync(m_webSync);
    return paginaZonasMesas;
}
