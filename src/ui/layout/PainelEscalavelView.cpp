/*
 * Fits the scene rectangle to the view on each resize, either stretched per axis or scaled by one
 * factor that stops at 1.
 */
#include "ui/layout/PainelEscalavelView.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QTransform>

PainelEscalavelView::PainelEscalavelView(QGraphicsScene *cena, QWidget *pai, bool apenasReduzir)
    : QGraphicsView(cena, pai)
    , apenasReduzir(apenasReduzir)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(renderHints() | QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

void PainelEscalavelView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    ajustar();
}

void PainelEscalavelView::ajustar()
{
    if (!scene())
        return;
    // An empty rectangle has nothing to fit and would make the divisions below divide by zero.
    const QRectF r = scene()->sceneRect();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    if (!apenasReduzir) {
        fitInView(r, Qt::IgnoreAspectRatio);
        return;
    }
    const double vw = viewport()->width();
    const double vh = viewport()->height();
    // The tighter axis decides: a 400 x 800 scene in a 300 x 400 view gives min(0.75, 0.5) = 0.5.
    double s = qMin(vw / r.width(), vh / r.height());
    if (s > 1.0)
        s = 1.0;
    // Replaces the earlier transform, so repeated calls do not multiply their scales.
    setTransform(QTransform::fromScale(s, s));
    centerOn(r.center());
}
