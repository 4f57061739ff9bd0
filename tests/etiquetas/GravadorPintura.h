/*
 * Lets a test paint with an ordinary QPainter and then inspect what was drawn. The painter asks
 * the device for its engine, the engine's draw calls append to the device's public lists, and the
 * test reads those lists afterwards. Pixmaps and polygons are accepted but leave no record.
 */
#pragma once

#include <QFontMetricsF>
#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QTextItem>

#include <climits>

// A 300 dpi A4 paint device that keeps what is drawn on it instead of
// rasterising: rectangles (filled or outlined), lines and text items.
class GravadorPintura : public QPaintDevice {
public:
    struct Retangulo {
        QRectF r;
        bool cheio;
    };
    struct Texto {
        QPointF base; // left end of the baseline
        QString texto;
        double pontos;
        double largura; // advance in device units
        bool negrito;
    };

    QList<Retangulo> retangulos;
    QList<QLineF> linhas;
    QList<Texto> textos;

    QPaintEngine *paintEngine() const override { return &m_motor; }
    // Device units per millimetre: 300 / 25.4 is about 11.81, so 10 mm are about 118 units.
    static double u() { return 300.0 / 25.4; }

protected:
    // The pixel sizes follow from the paper: 210 / 25.4 * 300 = 2480.3 and 297 / 25.4 * 300 =
    // 3507.9, both rounded. Sizes and resolution must be changed together.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return 2480;
        case PdmHeight:
            return 3508;
        case PdmWidthMM:
            return 210;
        case PdmHeightMM:
            return 297;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 300;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Motor : public QPaintEngine {
    public:
        explicit Motor(GravadorPintura *g) : QPaintEngine(QPaintEngine::AllFeatures), m_g(g) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // Nothing is stored here because the draw calls read the state they need from painter()
        // directly.
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        Type type() const override { return QPaintEngine::User; }
        // The engine claims all features, so Qt leaves transforms to it, and the rectangle is
        // mapped here. It counts as filled if a brush is set at the time of the call.
        void drawRects(const QRectF *r, int n) override
        {
            for (int i = 0; i < n; ++i)
                m_g->retangulos.append({painter()->transform().mapRect(r[i]), painter()->brush().style() != Qt::NoBrush});
        }
        void drawRects(const QRect *r, int n) override
        {
            for (int i = 0; i < n; ++i) {
                const QRectF f(r[i]);
                drawRects(&f, 1);
            }
        }
        void drawLines(const QLineF *l, int n) override
        {
            for (int i = 0; i < n; ++i)
                m_g->linhas.append(painter()->transform().map(l[i]));
        }
        void drawLines(const QLine *l, int n) override
        {
            for (int i = 0; i < n; ++i)
                m_g->linhas.append(QLineF(l[i]));
        }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &p, const QTextItem &t) override
        {
            // Measured for this device, so the advance matches 300 dpi and not the screen.
            const QFontMetricsF fm(t.font(), m_g);
            m_g->textos.append({p, t.text(), t.font().pointSizeF(), fm.horizontalAdvance(t.text()),
                                t.font().weight() == QFont::Bold});
        }

    private:
        GravadorPintura *m_g;
    };
    // Mutable because paintEngine() is const yet must return a non-const pointer.
    mutable Motor m_motor{this};
};
