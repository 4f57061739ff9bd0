#include "ui/gestao/GestaoWidget.h"

#include "ui/PaginaIndisponivel.h"

// The configuration page this build does not have yet: it says so under its header.

QWidget *GestaoWidget::construirZonasMesas()
{
    return paginaIndisponivel(QStringLiteral("gestao.config_tab_zonas_mesas"));
}
