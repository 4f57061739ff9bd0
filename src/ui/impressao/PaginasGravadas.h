#pragma once

#include <QPdfWriter>

#include <memory>

class QPaintEngine;
class QPagedPaintDevice;
class QPicture;

// A paged device that keeps what is painted on it, page by page, instead of
// writing it: it measures like a PDF of the given layout and resolution, so
// whatever paints on it lays out as on that PDF. Afterwards the pages are
// played onto another device as many times as asked (copies of a print to a
// file, which no print system repeats).
class PaginasGravadas : public QPdfWriter {
public:
    PaginasGravadas(const QPageLayout &layout, int resolucao);
    ~PaginasGravadas() override;

    bool newPage() override;
    int paginas() const;

    // Paints copias copies of the kept pages on destino, from its first page:
    // each copy whole in turn when agrupar, else each page copias times. False
    // when destino cannot be painted on.
    [[nodiscard]] bool reproduzir(QPagedPaintDevice *destino, int copias, bool agrupar) const;

protected:
    QPaintEngine *paintEngine() const override;

private:
    class Motor;
    std::unique_ptr<Motor> m_motor;
};
