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
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Shared look of the device pages and their dialogs (dark theme, touch sizes).
QString estiloDialogoGestao();
QString estiloBotaoGestao();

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

// A list tab of the device pages: an info text, the new button at the left
// and edit / delete at the right, then the table taking the rest (read-only,
// whole-row single selection, touch-sized rows). A double-click on a row
// edits it. Texts and headings are left to the page, so that it can set
// them again in another language.
struct SeparadorLista {
    QLabel *info = nullptr;
    QPushButton *nova = nullptr;
    QPushButton *editar = nullptr;
    QPushButton *eliminar = nullptr;
    QTableWidget *tabela = nullptr;
};
SeparadorLista criarSeparadorLista(QWidget *pagina, const QString &nomeTabela, int colunas,
                                   const std::function<void()> &nova, const std::function<void()> &editar,
                                   const std::function<void()> &eliminar,
                                   const QStringList &nomes = {QStringLiteral("botaoNova"), QStringLiteral("botaoEditar"),
                                                               QStringLiteral("botaoEliminar")});
// The list tab's texts from translation keys: its info line and new button,
// and the shared edit and delete.
void textosSeparadorLista(const SeparadorLista &s, const QString &chaveInfo, const QString &chaveNova);
// Sets a table's headings from translation keys (an empty key: no heading).
void cabecalhosTraduzidos(QTableWidget *tabela, const QStringList &chaves);
// A cell holding one button of a table row (the printer test, the weight
// reading). Rows that hold one are kAlturaLinhaBotao high: the table's item
// padding leaves the 44-px button its height.
constexpr int kAlturaLinhaBotao = 56;
QWidget *celulaBotao(QPushButton *botao, QTableWidget *tabela);
// Fixes a column of row buttons at the width of its widest button.
void ajustarColunaBotoes(QTableWidget *tabela, int coluna);
// The first cell of the chosen row (its id in Qt::UserRole); with no row
// chosen, says so in a message box (titulo, aviso) and gives nullptr.
QTableWidgetItem *linhaEscolhida(QWidget *pagina, QTableWidget *tabela, const QString &titulo, const QString &aviso);
