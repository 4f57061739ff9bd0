#include "ui/gestao/GestaoWidget.h"

#include "ui/PaginaIndisponivel.h"

// Configuration pages this build does not have yet: each says so under its header.

QWidget *GestaoWidget::construirPerifericos()
{
    return paginaIndisponivel(QStringLiteral("gestao.config_tab_perifericos"));
}

QWidget *GestaoWidget::construirZonasMesas()
{
    return paginaIndisponivel(QStringLiteral("gestao.config_tab_zonas_mesas"));
}

QWidget *GestaoWidget::construirUtilitarios()
{
    return paginaIndisponivel(QStringLiteral("gestao.config_tab_utilitarios"));
}

QWidget *GestaoWidget::construirConfigInterface()
{
    return paginaIndisponivel(QStringLiteral("gestao.config_tab_interface"));
}

QWidget *GestaoWidget::construirConfigComprasStock()
{
    return paginaIndisponivel(QStringLiteral("cs.titulo"));
}
