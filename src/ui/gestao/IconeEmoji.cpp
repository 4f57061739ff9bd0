/*
 * Paints the emoji as text onto a pixmap, ending the painter before the icon takes the pixmap.
 */
#include "ui/gestao/IconeEmoji.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

QIcon iconeEmoji(const QString &emoji)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, emoji);
    p.end();
    return QIcon(pm);
}
