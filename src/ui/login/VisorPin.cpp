/*
 * Draws a rounded field with a centred row of dots, computed afresh from the digit count and the
 * widget's size on each paint. A changed count only schedules a repaint, and the painting takes
 * its geometry from pontos(), so callers of that method see the same rectangles that are drawn.
 */
#include "ui/login/VisorPin.h"

#include "ui/CoresTema.h"

#include <QPainter>

#include <algorithm>

namespace {

const QColor kFundo(QStringLiteral(COR_FUNDO_TECLA));
const QColor kPonto(QStringLiteral(COR_AMBAR));
constexpr qreal kRaio = 10.0;
constexpr qreal kMargem = 18.0;
constexpr qreal kDiametro = 16.0;      // a typed digit
constexpr qreal kDiametroVazio = 6.0;  // a placeholder
constexpr qreal kPasso = 34.0;         // centre to centre

} // namespace

VisorPin::VisorPin(int marcasVazio, QWidget *parent) : QWidget(parent), m_marcasVazio(marcasVazio) {}

void VisorPin::definirDigitos(int n)
{
    n = std::max(0, n);
    if (n == m_digitos)
        return;
    m_digitos = n;
    update();
}

QList<QRectF> VisorPin::pontos() const
{
    const int n = m_digitos > 0 ? m_digitos : m_marcasVazio;
    QList<QRectF> r;
    // Reached when nothing is typed and no placeholders were asked for; it also keeps the division
    // by n below from dividing by zero.
    if (n <= 0)
        return r;
    // The spacing shrinks first, then the dots, so that any count fits.
    const qreal livre = std::max<qreal>(1.0, width() - 2 * kMargem);
    const qreal passo = std::min(kPasso, livre / n);
    // At a width of 240, six digits keep step 34 and diameter 16; twelve get step 17 and diameter
    // 11.9.
    const qreal diametro = std::min(m_digitos > 0 ? kDiametro : kDiametroVazio, passo * 0.7);
    const qreal esquerda = (width() - passo * (n - 1)) / 2.0;
    const qreal cy = height() / 2.0;
    for (int i = 0; i < n; ++i) {
        const qreal cx = esquerda + i * passo;
        r.append(QRectF(cx - diametro / 2, cy - diametro / 2, diametro, diametro));
    }
    return r;
}

QSize VisorPin::sizeHint() const
{
    return QSize(int(2 * kMargem + 6 * kPasso), 44);
}

void VisorPin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kFundo);
    p.drawRoundedRect(QRectF(rect()), kRaio, kRaio);
    p.setBrush(kPonto);
    const QList<QRectF> r = pontos();
    for (const QRectF &c : r)
        p.drawEllipse(c);
}
