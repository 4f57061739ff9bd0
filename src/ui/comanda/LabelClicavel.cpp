/*
 * Installs itself as an event filter on the widget, which also owns it as its parent.
 */
#include "ui/comanda/LabelClicavel.h"

#include <QEvent>
#include <QWidget>

LabelClicavel::LabelClicavel(QWidget *label, std::function<void()> aoClicar)
    : QObject(label), aoClicar(std::move(aoClicar))
{
    label->installEventFilter(this);
    label->setCursor(Qt::PointingHandCursor);
}

LabelClicavel::~LabelClicavel() = default;

bool LabelClicavel::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::MouseButtonRelease) {
        if (aoClicar)
            aoClicar();
        // The release is consumed, so the widget's own handler doesn't see it.
        return true;
    }
    return QObject::eventFilter(obj, ev);
}
