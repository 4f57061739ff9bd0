/*
 * Paints the text cut to the current width and offers the whole of it on hover only when it does
 * not fit. Both measure text() with the label's own font against the width of contentsRect(), so
 * painting and tooltip follow the same measure after each resize or change of text.
 */
#include "ui/layout/EtiquetaElidida.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

EtiquetaElidida::EtiquetaElidida(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

bool EtiquetaElidida::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const int w = contentsRect().width();
        const int a = QFontMetrics(font()).horizontalAdvance(text());
        if (a > w) {
            // Tooltips guess the format: text that looks like markup is
            // escaped inside a rich-text one, so data never renders as markup.
            const QString t = text();
            QToolTip::showText(he->globalPos(),
                               Qt::mightBeRichText(t) ? QStringLiteral("<qt>") + t.toHtmlEscaped() : t, this);
        } else {
            // An empty text makes QToolTip hide a tip that is still showing, such as one left from
            // a longer text.
            QToolTip::showText(he->globalPos(), QString());
        }
        return true;
    }
    return QLabel::event(e);
}

QSize EtiquetaElidida::minimumSizeHint() const
{
    QSize s = QLabel::minimumSizeHint();
    // Only the width is given up; the height stays QLabel's, so the line is not squeezed
    // vertically.
    s.setWidth(0);
    return s;
}

void EtiquetaElidida::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = contentsRect();
    const QString elidido = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, r.width());
    style()->drawItemText(&p, r, static_cast<int>(alignment()), palette(), isEnabled(), elidido,
                          foregroundRole());
}
