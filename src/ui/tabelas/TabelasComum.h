#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QWidget;

// Shared pieces of the master-data screen's list pages.
namespace TabelasComum {

// A page widget with the list pages' margins; its vertical layout in *layout.
QWidget *novaPagina(QBoxLayout **layout);
// A read-only table of whole-row, single selection without a vertical header.
QTableWidget *novaTabela(const QStringList &chavesCabecalho);
// Sets the translated header labels.
void definirCabecalhos(QTableWidget *t, const QStringList &chaves);
QPushButton *novoBotao(const QString &chave, bool primario);
// The one row of an empty list: its text, neither selectable nor enabled.
void linhaVazia(QTableWidget *t, const QString &chave);
// The editors' Save / Cancel row: Cancel rejects the dialog; Save, named
// nomeGuardar and returned in *guardar, is connected by the caller.
QDialogButtonBox *botoesGuardarCancelar(QDialog *dlg, const QString &nomeGuardar, QPushButton **guardar);
// Lays dlg out as a form that scrolls vertically above its Save / Cancel row;
// the scroll area in *area when asked.
QDialogButtonBox *editorRolavel(QDialog *dlg, QWidget *conteudo, const QString &nomeGuardar, QPushButton **guardar,
                                QScrollArea **area = nullptr);

} // namespace TabelasComum
