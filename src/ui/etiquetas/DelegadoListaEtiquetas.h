#pragma once

#include <QStyledItemDelegate>

// Draws the copies of a print-list row as "−  n  +" and its remove cell as
// "✕", and turns taps on them into requests: a tap on "−" or "+" changes the
// copies by one, one on the number asks for them on the keypad (delta 0).
// No widget per row: the list may hold thousands.
class DelegadoListaEtiquetas : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &indice) const override;
    bool editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcao,
                     const QModelIndex &indice) override;

    // Where a tap at x (within a copies cell of that width) acts: -1, 0 or +1.
    static int zonaCopias(int x, int largura);

signals:
    void copiasPedidas(int linha, int delta);
    void removerPedido(int linha);
};
