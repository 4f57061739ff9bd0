/*
 * Reports the content's minimum size as its own size hint, denies any height-for-width, and
 * stretches the content over itself on every resize. Layout requests are passed on to the nearest
 * enclosing scroll area.
 */
#include "ui/layout/SemAlturaPorLargura.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>

SemAlturaPorLargura::SemAlturaPorLargura(QWidget *conteudo)
    : QWidget(nullptr)
    , conteudo(conteudo)
{
    // The content becomes a child, so it is deleted with this wrapper.
    conteudo->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool SemAlturaPorLargura::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // A layout change deep in the content must reach the scroll area now.
        for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea *>(p)) {
                // Posted, so the scroll area handles it after the current event; the queue owns
                // and deletes the new event.
                QCoreApplication::postEvent(p, new QEvent(QEvent::LayoutRequest));
                break;
            }
        }
    }
    return QWidget::event(e);
}

QSize SemAlturaPorLargura::sizeHint() const
{
    // The larger of the two on each axis, so a minimum set by hand also counts.
    return conteudo->minimumSizeHint().expandedTo(conteudo->minimumSize());
}

QSize SemAlturaPorLargura::minimumSizeHint() const
{
    return conteudo->minimumSizeHint().expandedTo(conteudo->minimumSize());
}

int SemAlturaPorLargura::heightForWidth(int) const
{
    return -1;
}

bool SemAlturaPorLargura::hasHeightForWidth() const
{
    return false;
}

void SemAlturaPorLargura::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    conteudo->setGeometry(0, 0, width(), height());
}
