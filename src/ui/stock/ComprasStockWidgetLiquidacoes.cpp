// Supplier settlements and stock-count screens of the purchasing screen. Until
// they are built each entry says so and changes nothing.
#include "ui/stock/ComprasStockWidget.h"

#include "i18n/I18n.h"
#include "ui/PaginaIndisponivel.h"

#include <QMessageBox>

namespace {

void indisponivel(QWidget *pai, const QString &chaveTitulo)
{
    QMessageBox box(QMessageBox::Information, I18n::t(chaveTitulo), PaginaIndisponivel::textoIndisponivel(),
                    QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void ComprasStockWidget::dialogoLiquidacao(const QString &, const QString &)
{
    indisponivel(this, QStringLiteral("cs.liq_titulo"));
}

void ComprasStockWidget::historicoLiquidacoes()
{
    indisponivel(this, QStringLiteral("cs.liq_historico"));
}

void ComprasStockWidget::novoInventario()
{
    indisponivel(this, QStringLiteral("cs.novo_inventario"));
}

void ComprasStockWidget::abrirInventario(qlonglong)
{
    indisponivel(this, QStringLiteral("cs.inventarios"));
}
