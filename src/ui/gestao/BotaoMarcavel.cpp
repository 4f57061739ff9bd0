/*
 * Makes a checkable button and widens both of its size hints by what its text gains in bold.
 */
#include "ui/gestao/BotaoMarcavel.h"

#include <QFontMetrics>

BotaoMarcavel::BotaoMarcavel(const QString &texto, QWidget *parent) : QPushButton(texto, parent)
{
    setCheckable(true);
}

int BotaoMarcavel::folgaNegrito() const
{
    QFont negrito = font();
    negrito.setBold(true);
    // A font that is already bold gives 0, and a narrower bold never shrinks the hints.
    return qMax(0, QFontMetrics(negrito).horizontalAdvance(text()) - fontMetrics().horizontalAdvance(text()));
}

QSize BotaoMarcavel::sizeHint() const
{
    return QPushButton::sizeHint() + QSize(folgaNegrito(), 0);
}

QSize BotaoMarcavel::minimumSizeHint() const
{
    return QPushButton::minimumSizeHint() + QSize(folgaNegrito(), 0);
}
