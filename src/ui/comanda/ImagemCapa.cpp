/*
 * Paints a picture centred over a coloured tile with rounded top corners. Each paint clips to the
 * tile shape, fills the colour and then draws a scaled copy, which is rebuilt only when the target
 * size in device pixels changes.
 */
#include "ui/comanda/ImagemCapa.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ImagemCapa::ImagemCapa(QPixmap imagemOrigem, QColor corFundo, QWidget *parent)
    : QWidget(parent), imagemOrigem(std::move(imagemOrigem)), corFundo(corFundo)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImagemCapa::~ImagemCapa() = default;

void ImagemCapa::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    QPainterPath caminho;
    caminho.moveTo(0, h);
    caminho.lineTo(0, 10);
    caminho.quadTo(0, 0, 10, 0);
    caminho.lineTo(w - 10, 0);
    caminho.quadTo(w, 0, w, 10);
    caminho.lineTo(w, h);
    caminho.closeSubpath();
    // The clip must be set before the fill, or the colour would cover the rounded corners too.
    p.setClipPath(caminho);
    p.fillRect(rect(), corFundo);
    if (imagemOrigem.isNull() || w <= 0 || h <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // Leaves 6 px free on each side: a width of 112 at a ratio of 1.5 gives 150 device pixels. The
    // floor of 13 keeps the target at 1 px or more.
    const QSize alvo(qRound((std::max(w, 13) - 12) * dpr), qRound((std::max(h, 13) - 12) * dpr));
    if (cache.isNull() || alvo != alvoCache) {
        cache = imagemOrigem.scaled(alvo, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        cache.setDevicePixelRatio(dpr);
        alvoCache = alvo;
    }
    const QSizeF tam = cache.deviceIndependentSize();
    p.drawPixmap(QPointF((w - tam.width()) / 2.0, (h - tam.height()) / 2.0), cache);
}
