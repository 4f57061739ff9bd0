/*
 * Paints the copies and remove cells of a list as buttons and turns mouse releases on them into
 * signals that carry the row. Other columns go to the base delegate. The model is not changed
 * here; whoever receives the signals has to do that.
 */
#include "ui/etiquetas/DelegadoListaEtiquetas.h"

#include "ui/CoresTema.h"
#include "ui/etiquetas/ModeloListaEtiquetas.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The box drawn inside a cell, 4 px in from each side.
QRectF caixa(const QRect &celula)
{
    return QRectF(celula).adjusted(4, 4, -4, -4);
}

} // namespace

// Both outer zones are a whole-number third and the middle takes the remainder. At width 100, x
// from 0 to 32 gives -1, 33 to 66 gives 0, and 67 to 99 gives +1.
int DelegadoListaEtiquetas::zonaCopias(int x, int largura)
{
    if (x < largura / 3)
        return -1;
    if (x >= largura - largura / 3)
        return 1;
    return 0;
}

void DelegadoListaEtiquetas::paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &indice) const
{
    const int coluna = indice.column();
    if (coluna != ModeloListaEtiquetas::ColCopias && coluna != ModeloListaEtiquetas::ColRemover) {
        QStyledItemDelegate::paint(p, opcao, indice);
        return;
    }
    // The view uses the same painter for other cells, so the pen, brush, font and render hint set
    // here are undone by the restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = caixa(opcao.rect);
    p->setPen(QColor(QStringLiteral(COR_CINZA_700)));
    p->setBrush(QColor(QStringLiteral(COR_CINZA_800)));
    p->drawRoundedRect(r, 6, 6);
    p->setFont(opcao.font);
    if (coluna == ModeloListaEtiquetas::ColRemover) {
        p->setPen(QColor(QStringLiteral(COR_VERMELHO_PALIDO)));
        p->drawText(r, Qt::AlignCenter, indice.data().toString());
    } else {
        // These thirds belong to the inset box, while zonaCopias divides the full cell, so a tap
        // in the 4 px margin still counts.
        const qreal terco = r.width() / 3;
        p->setPen(QColor(QStringLiteral(COR_CINZA_400)));
        p->drawText(QRectF(r.left(), r.top(), terco, r.height()), Qt::AlignCenter, QStringLiteral("−"));
        p->drawText(QRectF(r.right() - terco, r.top(), terco, r.height()), Qt::AlignCenter, QStringLiteral("+"));
        p->setPen(QColor(QStringLiteral(COR_CINZA_100)));
        p->drawText(QRectF(r.left() + terco, r.top(), terco, r.height()), Qt::AlignCenter, indice.data().toString());
    }
    p->restore();
}

bool DelegadoListaEtiquetas::editorEvent(QEvent *evento, QAbstractItemModel *modelo,
                                         const QStyleOptionViewItem &opcao, const QModelIndex &indice)
{
    const int coluna = indice.column();
    if (coluna != ModeloListaEtiquetas::ColCopias && coluna != ModeloListaEtiquetas::ColRemover)
        return QStyledItemDelegate::editorEvent(evento, modelo, opcao, indice);
    // Claims the press and the double click so the base class does not act on them. Each release
    // counts by itself: two quick taps on "+" ask for +1 twice.
    if (evento->type() == QEvent::MouseButtonPress || evento->type() == QEvent::MouseButtonDblClick)
        return true;
    if (evento->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *rato = static_cast<QMouseEvent *>(evento);
    // A release outside the cell or with another button is consumed without a request, so sliding
    // off the cell cancels the tap.
    if (rato->button() != Qt::LeftButton || !opcao.rect.contains(rato->position().toPoint()))
        return true;
    // Tap and cell share the view's coordinates, so the cell's left edge is subtracted first. In a
    // cell at 300 with width 90, a tap at 375 gives x 75, past 60, and so +1.
    if (coluna == ModeloListaEtiquetas::ColRemover)
        emit removerPedido(indice.row());
    else
        emit copiasPedidas(indice.row(), zonaCopias(rato->position().toPoint().x() - opcao.rect.left(), opcao.rect.width()));
    return true;
}
