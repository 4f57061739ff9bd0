/*
 * Records painting as one QPicture a page and plays the pages back onto another device. A QPainter
 * opened on the recorder gets Motor as its engine, and Motor passes state changes and drawing
 * calls to a second painter, which writes to the current picture. Opening the outer painter, or
 * calling newPage while it is active, starts a picture. The outer painter must have ended before
 * reproduzir is called, since a picture is complete only once the painter writing it has ended.
 */
#include "ui/impressao/PaginasGravadas.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include <vector>

// Keeps each page as a picture: every drawing call and every change of the
// painter's state goes to a painter on the current page's picture.
class PaginasGravadas::Motor : public QPaintEngine {
public:
    // Claiming all features makes QPainter hand over transforms, gradients and opacity as they are
    // instead of emulating them with simpler calls.
    Motor() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override
    {
        novaPagina();
        return true;
    }
    bool end() override
    {
        m_pintor.end();
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    // The state goes on from one page to the next, as on a printer.
    void novaPagina()
    {
        if (m_pintor.isActive())
            m_pintor.end();
        m_paginas.push_back(std::make_unique<QPicture>());
        m_pintor.begin(m_paginas.back().get());
        // A painter just opened has default state, and the outer painter reports only changes, so
        // a pen set on page 1 would be lost on page 2 unless it were applied again.
        if (m_temEstado)
            aplicar(QPaintEngine::AllDirty);
    }

    void updateState(const QPaintEngineState &estado) override
    {
        const DirtyFlags f = estado.state();
        if (f & DirtyTransform)
            m_transformacao = estado.transform();
        if (f & DirtyPen)
            m_caneta = estado.pen();
        if (f & DirtyBrush)
            m_pincel = estado.brush();
        if (f & DirtyBrushOrigin)
            m_origemPincel = estado.brushOrigin();
        if (f & DirtyFont)
            m_letra = estado.font();
        if (f & DirtyBackground)
            m_fundo = estado.backgroundBrush();
        if (f & DirtyBackgroundMode)
            m_modoFundo = estado.backgroundMode();
        if (f & DirtyHints)
            m_dicas = estado.renderHints();
        if (f & DirtyCompositionMode)
            m_composicao = estado.compositionMode();
        if (f & DirtyOpacity)
            m_opacidade = estado.opacity();
        if (f & (DirtyClipRegion | DirtyClipPath)) {
            // The transform is kept with the clip because a later change of transform must not
            // move the clip.
            m_operacaoCorte = estado.clipOperation();
            m_corteRegiao = f & DirtyClipRegion;
            m_regiaoCorte = estado.clipRegion();
            m_caminhoCorte = estado.clipPath();
            m_transformacaoCorte = estado.transform();
        }
        if (f & DirtyClipEnabled)
            m_corte = estado.isClipEnabled();
        m_temEstado = true;
        aplicar(f);
    }

    void drawPath(const QPainterPath &caminho) override { m_pintor.drawPath(caminho); }
    void drawPolygon(const QPointF *pontos, int n, PolygonDrawMode modo) override
    {
        if (modo == PolylineMode)
            m_pintor.drawPolyline(pontos, n);
        else
            m_pintor.drawPolygon(pontos, n, modo == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override { m_pintor.drawPixmap(r, pm, sr); }
    void drawImage(const QRectF &r, const QImage &img, const QRectF &sr, Qt::ImageConversionFlags f) override
    {
        m_pintor.drawImage(r, img, sr, f);
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &s) override
    {
        m_pintor.drawTiledPixmap(r, pm, s);
    }
    void drawTextItem(const QPointF &p, const QTextItem &texto) override { m_pintor.drawTextItem(p, texto); }

    // Held by pointer so that the picture m_pintor is writing to keeps its address when the vector
    // grows.
    std::vector<std::unique_ptr<QPicture>> m_paginas;

private:
    void aplicar(DirtyFlags f)
    {
        if (f & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) {
            // A clip is given in the coordinates of the transform it was set under.
            m_pintor.setTransform(m_transformacaoCorte);
            if (m_corteRegiao)
                m_pintor.setClipRegion(m_regiaoCorte, m_operacaoCorte);
            else
                m_pintor.setClipPath(m_caminhoCorte, m_operacaoCorte);
            m_pintor.setClipping(m_corte);
            // The clip's transform has just replaced the current one, so the current one must be
            // set again even if it did not change.
            f |= DirtyTransform;
        }
        if (f & DirtyTransform)
            m_pintor.setTransform(m_transformacao);
        if (f & DirtyPen)
            m_pintor.setPen(m_caneta);
        if (f & DirtyBrush)
            m_pintor.setBrush(m_pincel);
        if (f & DirtyBrushOrigin)
            m_pintor.setBrushOrigin(m_origemPincel);
        if (f & DirtyFont)
            m_pintor.setFont(m_letra);
        if (f & DirtyBackground)
            m_pintor.setBackground(m_fundo);
        if (f & DirtyBackgroundMode)
            m_pintor.setBackgroundMode(m_modoFundo);
        if (f & DirtyHints)
            m_pintor.setRenderHints(m_dicas, true);
        if (f & DirtyCompositionMode)
            m_pintor.setCompositionMode(m_composicao);
        if (f & DirtyOpacity)
            m_pintor.setOpacity(m_opacidade);
    }

    QPainter m_pintor;
    bool m_temEstado = false;
    QTransform m_transformacao;
    QPen m_caneta;
    QBrush m_pincel;
    QPointF m_origemPincel;
    QFont m_letra;
    QBrush m_fundo;
    Qt::BGMode m_modoFundo = Qt::TransparentMode;
    QPainter::RenderHints m_dicas;
    QPainter::CompositionMode m_composicao = QPainter::CompositionMode_SourceOver;
    qreal m_opacidade = 1.0;
    Qt::ClipOperation m_operacaoCorte = Qt::NoClip;
    bool m_corteRegiao = false;
    QRegion m_regiaoCorte;
    QPainterPath m_caminhoCorte;
    QTransform m_transformacaoCorte;
    bool m_corte = false;
};

PaginasGravadas::PaginasGravadas(const QPageLayout &layout, int resolucao)
    : QPdfWriter(QString()), m_motor(std::make_unique<Motor>())
{
    setResolution(resolucao);
    setPageLayout(layout);
}

PaginasGravadas::~PaginasGravadas() = default;

bool PaginasGravadas::newPage()
{
    // Without an active painter no page is added: begin adds the first one itself, so an early
    // call leaves no blank page.
    if (m_motor->isActive())
        m_motor->novaPagina();
    return true;
}

int PaginasGravadas::paginas() const
{
    return int(m_motor->m_paginas.size());
}

QPaintEngine *PaginasGravadas::paintEngine() const
{
    // Takes the place of the PDF engine, so drawing goes to the pictures while the measures still
    // come from QPdfWriter.
    return m_motor.get();
}

bool PaginasGravadas::reproduzir(QPagedPaintDevice *destino, int copias, bool agrupar) const
{
    QPainter p;
    if (!p.begin(destino))
        return false;
    const int n = paginas();
    bool primeira = true;
    const auto pagina = [&](int i) {
        // Beginning the painter already opened the first page, so only later ones ask for a new
        // one.
        if (!primeira)
            destino->newPage();
        primeira = false;
        // A picture plays scaled from its own resolution to the device's;
        // it was drawn in the device's own units.
        const QPicture &figura = *m_motor->m_paginas.at(size_t(i));
        // drawPicture scales by device resolution over picture resolution, and the scale below
        // cancels that. With a picture at 96 dpi and a device at 1200, 12.5 times 0.08 is 1, so a
        // point at x 600 stays at 600. Saving and restoring keeps the factors from piling up over
        // the pages.
        p.save();
        p.scale(qreal(figura.logicalDpiX()) / destino->logicalDpiX(), qreal(figura.logicalDpiY()) / destino->logicalDpiY());
        p.drawPicture(0, 0, figura);
        p.restore();
    };
    // With 2 copies of 3 pages, agrupar gives 1 2 3 1 2 3; otherwise the innermost loop repeats
    // and gives 1 1 2 2 3 3.
    for (int a = 0; a < (agrupar ? copias : 1); ++a)
        for (int i = 0; i < n; ++i)
            for (int b = 0; b < (agrupar ? 1 : copias); ++b)
                pagina(i);
    return p.end();
}
