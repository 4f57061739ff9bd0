#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QPushButton;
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

} // namespace TabelasComum
