#pragma once

#include <QHeaderView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QHBoxLayout;
class QTableWidget;
class QTableWidgetItem;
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

// A device list page's table (configurarTabelaDispositivos), one column per
// heading, each sized as modos says.
QTableWidget *tabelaDispositivos(QWidget *pagina, const QString &nomeObjeto, const QStringList &colunas,
                                 const QList<QHeaderView::ResizeMode> &modos);
// The new / edit / delete bar under a device list (touch-sized buttons that
// take no keyboard focus, with the object names given); a double-click on a
// row edits it too.
QHBoxLayout *barraDispositivos(QWidget *pagina, QTableWidget *tabela, const QString &textoNova,
                               const std::function<void()> &nova, const std::function<void()> &editar,
                               const std::function<void()> &eliminar,
                               const QStringList &nomes = {QStringLiteral("botaoNova"), QStringLiteral("botaoEditar"),
                                                           QStringLiteral("botaoEliminar")});
// The first cell of the chosen row (its id in Qt::UserRole); with no row
// chosen, says so in a message box (titulo, aviso) and gives nullptr.
QTableWidgetItem *linhaEscolhida(QWidget *pagina, QTableWidget *tabela, const QString &titulo, const QString &aviso);
