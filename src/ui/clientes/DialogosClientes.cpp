#include "ui/clientes/DialogosClientes.h"

#include "i18n/I18n.h"
#include "ui/PaginaIndisponivel.h"

#include <QMessageBox>

// Customer dialogs are not built yet: say so and choose nothing.
bool dialogoEscolherCliente(QWidget *pai, DatabaseManager *, Cliente *, int)
{
    QMessageBox::information(pai, I18n::t(QStringLiteral("comanda.btn_clientes")),
                             PaginaIndisponivel::textoIndisponivel());
    return false;
}

void dialogoContasClientes(QWidget *pai, DatabaseManager *, int, const QString &)
{
    QMessageBox::information(pai, I18n::t(QStringLiteral("comanda.btn_clientes")),
                             PaginaIndisponivel::textoIndisponivel());
}
