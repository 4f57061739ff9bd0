#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QTableWidget;
class QWidget;

// Shared look of the device pages and their dialogs (dark theme, touch sizes).
QString estiloDialogoGestao();
QString estiloBotaoGestao();
QString estiloPaginaDispositivos();

// A modal form dialog: a frameless scroll area holding a form (row spacing 12,
// margins 20, 20, 20, 16) above a save / cancel button box. The caller adds
// the rows to form and runs the dialog.
struct FormularioDispositivo {
    QDialog *dialogo = nullptr;
    QFormLayout *form = nullptr;
    QDialogButtonBox *botoes = nullptr;
};
FormularioDispositivo criarFormularioDispositivo(QWidget *pai, const QString &titulo);
// Sizes the dialog to its rows (at least 420 px wide), within the screen.
void ajustarFormularioDispositivo(const FormularioDispositivo &f);

// A read-only list table with whole-row single selection and touch-sized rows.
void configurarTabelaDispositivos(QTableWidget *tabela);
