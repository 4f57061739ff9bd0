#include "ui/comanda/ComandaWidget.h"

#include "ui/PaginaIndisponivel.h"

#include <QMessageBox>

// pending: waste records, credit invoices, parked sales, transport documents,
// bills and line cancelling; until then each says so and changes nothing.
namespace {
void indisponivel(QWidget *pai)
{
    QMessageBox::information(pai, QString(), PaginaIndisponivel::textoIndisponivel(), QMessageBox::Ok);
}
} // namespace

void ComandaWidget::registarDesperdicio() { indisponivel(this); }
void ComandaWidget::faturaCredito() { indisponivel(this); }
void ComandaWidget::suspenderVenda() { indisponivel(this); }
void ComandaWidget::emitirGuiaComanda() { indisponivel(this); }
void ComandaWidget::imprimirConsulta() { indisponivel(this); }
void ComandaWidget::anularLinhaOuLimpar() { indisponivel(this); }
