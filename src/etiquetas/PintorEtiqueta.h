#pragma once

#include "etiquetas/DadosEtiqueta.h"
#include "etiquetas/ModeloEtiqueta.h"
#include "etiquetas/PadraoBarras.h"

#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

class Progresso;
class QFontMetricsF;
class QPagedPaintDevice;
class QPainter;

// One label placed on a page: its cell's top-left corner in mm.
struct EtiquetaColocada {
    EtiquetaColocada() = default;
    // By field, in order; a field added later keeps its default.
    EtiquetaColocada(double x, double y, const DadosEtiqueta &dados) : x(x), y(y), dados(dados) {}

    double x = 0;
    double y = 0;
    DadosEtiqueta dados;
};
using PaginaEtiquetas = QList<EtiquetaColocada>;

// Draws label elements on a painter; every length given in mm.
struct PintorEtiqueta {
    QPainter *painter = nullptr;
    double unidadesPorMm = 1;

    // The text in the box at the largest size (max down to min by 0.5 pt)
    // whose wrap fits maxLinhas and the height; else at the smallest size,
    // cut to maxLinhas and each line to the box width.
    void textoNaCaixa(double x, double y, double largura, double altura, const QString &texto, double tamMax,
                      bool negrito, Qt::Alignment alinhamento, int maxLinhas, double tamMin) const;
    void linha(double x1, double y1, double x2, double y2, double espessura) const;
    // Bars centred in the box (modules at most 0.5 mm), text under them.
    void codigoBarras(double x, double y, double largura, double altura, const PadraoBarras &p) const;
    // Every label of one page in the template's design.
    void desenharEtiquetas(const PaginaEtiquetas &pagina, const ModeloEtiqueta &modelo,
                           const OpcoesEtiqueta &opcoes) const;
};

// Greedy word wrap at largura device units; never empty.
QStringList quebrarLinhas(const QFontMetricsF &metricas, const QString &texto, double largura);

// Copies expanded and placed: a grid on sheets (the first sheet from
// position inicio), one label per page on a roll.
QList<PaginaEtiquetas> paginarEtiquetas(const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo, int inicio);
int contarPaginasEtiquetas(const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo, int inicio);
// A4 portrait, or one label-sized page for a roll; no margins.
QPageLayout layoutPaginaEtiqueta(const ModeloEtiqueta &modelo);
// Paints the labels on a device whose page layout is set; false with erro
// when there is nothing to paint or the device refuses to begin or to turn
// a page. With p: the pages painted of the total; a cancelled p stops between
// pages (false, erro empty).
[[nodiscard]] bool pintarEtiquetas(QPagedPaintDevice *dispositivo, const QList<DadosEtiqueta> &dados,
                                   const ModeloEtiqueta &modelo, const OpcoesEtiqueta &opcoes, int inicio,
                                   QString *erro, Progresso *p = nullptr);
// The PDF at caminho, written whole or not at all (an older file stays, also
// when p is cancelled).
[[nodiscard]] bool gravarPdfEtiquetas(const QString &caminho, const QList<DadosEtiqueta> &dados,
                                      const ModeloEtiqueta &modelo, const OpcoesEtiqueta &opcoes, int inicio,
                                      QString *erro, Progresso *p = nullptr);
// Page images at dpi, at most maxPaginas.
QList<QImage> imagensEtiquetas(const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo,
                               const OpcoesEtiqueta &opcoes, int inicio, int dpi, int maxPaginas);
