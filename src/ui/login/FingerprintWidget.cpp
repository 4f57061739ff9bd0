/*
 * Draws a hand symbol on a disc, with three rings widening and fading around it while active and
 * one still ring otherwise. The timer advances the phase and repaints, but it is started and
 * stopped from outside. Whoever changes the public flags must also call update(), as they trigger
 * no repaint themselves.
 */
#include "ui/login/FingerprintWidget.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include <cmath>

FingerprintWidget::FingerprintWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(200, 200);
    temporizador = new QTimer(this);
    connect(temporizador, &QTimer::timeout, this, [this]() {
        // The phase runs from 0 to 89 and starts again; at a 40 ms tick one round takes 3.6
        // seconds.
        fase = (fase + 1) % 90;
        update();
    });
}

void FingerprintWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int cx = width() / 2;
    const int cy = height() / 2;
    auto circulo = [&](int r) { p.drawEllipse(cx - r, cy - r, 2 * r, 2 * r); };

    if (ativo) {
        p.setBrush(Qt::NoBrush);
        for (int k = 0; k < 3; ++k) {
            // The rings are a third of a round apart, and only the fraction is kept. At phase 45
            // the first ring has t = 0.5, so radius 42 + 39 = 81 and alpha 80, while the third
            // wraps from about 1.17 to 0.17.
            double t = fase / 90.0 + k / 3.0;
            t -= std::floor(t);
            const int r = 42 + static_cast<int>(78 * t);
            QColor cor = emErro ? QColor(220, 50, 50) : QColor(30, 140, 255);
            cor.setAlpha(static_cast<int>(160 * (1 - t)));
            p.setPen(QPen(cor, 2, Qt::SolidLine));
            circulo(r);
        }
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(45, 65, 100), 2));
        circulo(52);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(emErro ? QColor(60, 12, 12) : (ativo ? QColor(6, 22, 66) : QColor(18, 26, 48)));
    // Drawn after the rings, so a new one, starting at radius 42, emerges from behind this disc of
    // radius 44.
    circulo(44);

    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji"),
                   QStringLiteral("Apple Color Emoji")});
    f.setPointSize(28);
    p.setFont(f);
    p.setPen(emErro ? QColor(255, 90, 90) : QColor(220, 230, 255));
    p.setBrush(Qt::NoBrush);
    p.drawText(QRect(cx - 34, cy - 34, 68, 68), Qt::AlignCenter,
               emErro ? QStringLiteral("✋") : QStringLiteral("🖐"));
}
