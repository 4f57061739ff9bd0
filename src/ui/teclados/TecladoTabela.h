#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QTableWidget;
class QTableWidgetItem;
class QWidget;

// The keypad of one column of a table whose cells are typed in.
struct TecladoColuna {
    enum Tipo { Alfanumerico, Numerico };
    Tipo tipo = Alfanumerico;
    QString titulo;
    int maxCaracteres = 0;    // alphanumeric: 0 is no limit
    int casasDecimais = 2;    // numeric: written back with these decimals and a comma
    bool permitirZero = false; // numeric
};

// Cells edited through the touch keypads: a press on an editable item of a
// listed column makes it current and opens its column's keypad on the item's
// text; a confirmed value is written back into the item. The press never
// reaches the table, so no inline editor opens from a tap (the keyboard's
// edit keys still open it). Lives as a child of the table.
class TecladoTabela : public QObject {
public:
    TecladoTabela(QTableWidget *tabela, QWidget *pai, const QHash<int, TecladoColuna> &colunas);

    // Runs the keypad of item's column on it; true when a value was written.
    bool abrir(QTableWidgetItem *item);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QTableWidget *m_tabela;
    QWidget *m_viewport;
    QPointer<QWidget> m_pai;
    QHash<int, TecladoColuna> m_colunas;
};
