/*
 * Lays out labels on pages and draws them with QPainter, to a PDF, another paged device or preview
 * images. paginarEtiquetas repeats each article by its copies and gives every label a position in
 * millimetres. PintorEtiqueta then draws a page, multiplying by unidadesPorMm to reach device
 * units. Because the outputs share both steps, a preview has the same arrangement as the printed
 * pages. Font sizes are in points, so the device's resolution has to agree with unidadesPorMm.
 */
#include "etiquetas/PintorEtiqueta.h"

#include "app/FicheiroUtilizador.h"
#include "app/Progresso.h"
#include "db/TextoSemControlo.h"

#include <QFileDevice>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace {

const QString FONTE = QStringLiteral("Arial");

QString erroInicio() { return QStringLiteral("Não foi possível iniciar a impressão."); }

// Inner margin of a label: 3 % of its width, within 1.2 .. 3 mm.
double margemInterior(const ModeloEtiqueta &m) { return qBound(1.2, 0.03 * m.largura, 3.0); }

// Empty when barcodes are switched off or the code cannot be encoded; the drawing code treats both
// cases alike. The article's barcode is preferred to its internal code.
PadraoBarras padraoDaEtiqueta(const DadosEtiqueta &d, const OpcoesEtiqueta &o)
{
    if (!o.barcode)
        return {};
    return padraoEan(d.ean.isEmpty() ? d.codigo : d.ean);
}

} // namespace

// Breaks text at spaces, filling each line as far as the width allows. A word wider than the line
// is not split but stands alone on its line. Empty text gives one empty line, so callers can count
// on at least one.
QStringList quebrarLinhas(const QFontMetricsF &metricas, const QString &texto, double largura)
{
    QStringList linhas;
    QString atual;
    const QStringList palavras = texto.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &p : palavras) {
        const QString candidato = atual.isEmpty() ? p : atual + QLatin1Char(' ') + p;
        if (atual.isEmpty() || metricas.horizontalAdvance(candidato) <= largura) {
            atual = candidato;
        } else {
            linhas.append(atual);
            atual = p;
        }
    }
    if (!atual.isEmpty())
        linhas.append(atual);
    if (linhas.isEmpty())
        linhas.append(QString());
    return linhas;
}

// Writes text in a box given in millimetres, at the largest size that fits, going down from tamMax
// in half points. With 6.5 and 4.5 it tries 6.5, 6, 5.5, 5 and 4.5. If none fits, the last size
// tried is used, extra lines are dropped and long lines lose characters at the end. It draws with
// the painter's current pen.
void PintorEtiqueta::textoNaCaixa(double x, double y, double largura, double altura, const QString &recebido,
                                  double tamMax, bool negrito, Qt::Alignment alinhamento, int maxLinhas,
                                  double tamMin) const
{
    // Texts stored before the writers cleaned them: an override would turn
    // the printed name around.
    const QString texto = textoSemControlo(recebido);
    QFont f(FONTE);
    f.setItalic(false);
    f.setWeight(negrito ? QFont::Bold : QFont::Normal);
    const double w = largura * unidadesPorMm;
    const double h = altura * unidadesPorMm;
    maxLinhas = qMax(1, maxLinhas);

    // Stays in use only when tamMax is below tamMin and the loop leaves at once.
    double tamanho = tamMin;
    for (int k = 0;; ++k) {
        const double t = tamMax - 0.5 * k;
        if (t < tamMin)
            break;
        tamanho = t;
        f.setPointSizeF(t);
        // Measured for the target device, so widths and heights come in the same units as w and h.
        const QFontMetricsF fm(f, painter->device());
        const qsizetype n = quebrarLinhas(fm, texto, w).size();
        // The half unit of tolerance keeps a rounding difference from costing a whole size step.
        if (n <= maxLinhas && h + 0.5 >= fm.height() * double(n))
            break;
    }

    f.setPointSizeF(tamanho);
    painter->setFont(f);
    const QFontMetricsF fm(f, painter->device());
    QStringList linhas = quebrarLinhas(fm, texto, w);
    if (linhas.size() > maxLinhas)
        linhas = linhas.mid(0, maxLinhas);
    const double lh = fm.height();
    // Centres the block of lines vertically. Text taller than the box starts at its top edge, so
    // it does not run upwards into the box above.
    double topo = qMax(0.0, (h - double(linhas.size()) * lh) / 2) + y * unidadesPorMm;
    for (QString l : std::as_const(linhas)) {
        // Needed for a single word wider than the box, which quebrarLinhas leaves whole.
        while (!l.isEmpty() && fm.horizontalAdvance(l) > w)
            l.chop(1);
        painter->drawText(QRectF(x * unidadesPorMm, topo, w, lh), int(alinhamento | Qt::AlignVCenter), l);
        topo += lh;
    }
}

// Positions and thickness are in millimetres, like the text boxes. The black pen stays set on the
// painter afterwards.
void PintorEtiqueta::linha(double x1, double y1, double x2, double y2, double espessura) const
{
    painter->setPen(QPen(Qt::black, espessura * unidadesPorMm, Qt::SolidLine));
    painter->drawLine(QPointF(x1 * unidadesPorMm, y1 * unidadesPorMm), QPointF(x2 * unidadesPorMm, y2 * unidadesPorMm));
}

// Draws the bars with the readable text beneath them, centred in the given width. An empty pattern
// draws nothing.
void PintorEtiqueta::codigoBarras(double x, double y, double largura, double altura, const PadraoBarras &p) const
{
    const qsizetype n = p.modulos.size();
    if (n == 0)
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    // A module is at most 0.5 mm wide and otherwise fills the width with one module spare at each
    // side. An EAN-13 of 95 modules in 40 mm gets 40 / 97 = 0.41 mm; in 60 mm it gets 0.5 mm and
    // leaves 6.25 mm free at each side.
    const double m = qMin(0.5, largura / double(n + 2));
    const double esquerda = x + (largura - double(n) * m) / 2;
    // Leaves 2.4 mm under the bars: the text row of 2.2 mm with 0.1 mm above and below it.
    const double hb = altura - 2.4;
    const QChar um = QLatin1Char('1');
    for (qsizetype i = 0; i < n;) {
        if (p.modulos.at(i) != um) {
            ++i;
            continue;
        }
        // Neighbouring bar modules are drawn as one rectangle, since separate ones could show thin
        // gaps where their edges are rounded. Without a pen, no outline widens the bars.
        qsizetype j = i;
        while (j < n && p.modulos.at(j) == um)
            ++j;
        painter->drawRect(QRectF((esquerda + double(i) * m) * unidadesPorMm, y * unidadesPorMm,
                                 double(j - i) * m * unidadesPorMm, hb * unidadesPorMm));
        i = j;
    }
    // Text is drawn with the pen, so it must be set again after the bars or the digits would not
    // appear.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black));
    QFont f(FONTE);
    f.setPointSizeF(6);
    f.setWeight(QFont::Normal);
    painter->setFont(f);
    painter->drawText(QRectF(x * unidadesPorMm, (y + hb + 0.1) * unidadesPorMm, largura * unidadesPorMm,
                             2.2 * unidadesPorMm),
                      Qt::AlignCenter, p.texto);
}

// Draws all labels of one page in one of three designs. Boxes are fractions of the area inside the
// margin: a 70 x 37 mm label has a 2.1 mm margin, which leaves 65.8 x 32.8 mm. A design name that
// is neither "preco" nor "compacta" gets the shelf design.
void PintorEtiqueta::desenharEtiquetas(const PaginaEtiquetas &pagina, const ModeloEtiqueta &modelo,
                                       const OpcoesEtiqueta &opcoes) const
{
    const double u = unidadesPorMm;
    const double t = margemInterior(modelo);
    const bool negrito = true;
    const bool normal = false;
    for (const EtiquetaColocada &e : pagina) {
        // Cutting guides follow the label's outer edge and make sense on sheets only; on a roll
        // each label is its own page.
        if (modelo.cortes && !modelo.rolo()) {
            painter->setPen(QPen(QColor(150, 150, 150), 0.1 * u));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(e.x * u, e.y * u, modelo.largura * u, modelo.altura * u));
        }
        const double X = e.x + t;
        const double Y = e.y + t;
        const double W = modelo.largura - 2 * t;
        const double H = modelo.altura - 2 * t;
        const DadosEtiqueta &d = e.dados;

        const QString descricao = designacaoComConteudo(d);
        const PadraoBarras barras = padraoDaEtiqueta(d, opcoes);
        const bool temBarras = !barras.modulos.isEmpty();
        const QString textoPu =
            d.tem_pu ? formatarPrecoEtiqueta(d.pu, opcoes) + QLatin1Char('/') + d.pu_ref : QString();
        const QString preco = formatarPrecoEtiqueta(d.preco, opcoes);
        const QString referencia = QStringLiteral("Ref: ") + d.codigo;

        // Back to black after the grey pen of the cutting guides, which would otherwise colour the
        // text.
        painter->setPen(QPen(Qt::black));
        // Price-only design: description, large price, then tax and unit price side by side. It
        // has no room for a barcode or reference.
        if (modelo.desenho == QLatin1String("preco")) {
            textoNaCaixa(X, Y, W, 0.34 * H, descricao, 9, negrito, Qt::AlignLeft, 2, 5);
            textoNaCaixa(X, Y + 0.36 * H, W, 0.44 * H, preco, 26, negrito, Qt::AlignRight, 1, 8);
            textoNaCaixa(X, Y + 0.82 * H, 0.45 * W, 0.18 * H, textoIvaEtiqueta(d.iva, true), 6, normal, Qt::AlignLeft,
                         1, 5);
            if (d.tem_pu)
                textoNaCaixa(X + 0.45 * W, Y + 0.82 * H, 0.55 * W, 0.18 * H, textoPu, 7, normal, Qt::AlignRight, 1, 5);
        } else if (modelo.desenho == QLatin1String("compacta")) {
            textoNaCaixa(X, Y, W, 0.30 * H, descricao, 10, negrito, Qt::AlignLeft, 2, 5);
            linha(X, Y + 0.32 * H, X + W, Y + 0.32 * H, 0.2);
            textoNaCaixa(X, Y + 0.34 * H, 0.62 * W, 0.36 * H, preco, 24, negrito, Qt::AlignLeft, 1, 8);
            // The unit price takes the right 38 % beside the price; without one that area stays
            // blank and the price keeps its width.
            if (d.tem_pu) {
                textoNaCaixa(X + 0.62 * W, Y + 0.36 * H, 0.38 * W, 0.14 * H, QStringLiteral("Preço/unidade"), 6,
                             normal, Qt::AlignRight, 1, 5);
                textoNaCaixa(X + 0.62 * W, Y + 0.50 * H, 0.38 * W, 0.18 * H, textoPu, 9, negrito, Qt::AlignRight, 1,
                             5);
            }
            textoNaCaixa(X, Y + 0.70 * H, 0.39 * W, 0.12 * H, textoIvaEtiqueta(d.iva, false), 6, normal,
                         Qt::AlignLeft, 2, 4);
            // Barcode and reference are alternatives here: the reference is written only when
            // there are no bars whose text would identify the article.
            if (temBarras)
                codigoBarras(X + 0.40 * W, Y + 0.72 * H, 0.60 * W, 0.28 * H, barras);
            else
                textoNaCaixa(X, Y + 0.82 * H, W, 0.14 * H, referencia, 6, normal, Qt::AlignLeft, 1, 5);
        } else {
            // The price block takes 62 % of the width when there is a unit price beside it, 40.8
            // of 65.8 mm, and all of it otherwise.
            const double Wp = d.tem_pu ? 0.62 * W : W;
            textoNaCaixa(X, Y, W, 0.30 * H, descricao, 13, negrito, Qt::AlignLeft, 2, 5);
            linha(X, Y + 0.32 * H, X + W, Y + 0.32 * H, 0.25);
            textoNaCaixa(X, Y + 0.34 * H, Wp, 0.09 * H, QStringLiteral("Preço de Venda"), 7, negrito,
                         Qt::AlignHCenter, 1, 5);
            textoNaCaixa(X, Y + 0.43 * H, Wp, 0.27 * H, preco, 36, negrito, Qt::AlignHCenter, 1, 10);
            textoNaCaixa(X, Y + 0.70 * H, Wp, 0.065 * H, textoIvaEtiqueta(d.iva, false), 6.5, negrito,
                         Qt::AlignLeft, 1, 4.5);
            if (d.tem_pu) {
                // Divider between price and unit price, starting on the horizontal rule; the texts
                // to its right begin 1 mm further on to stay clear of it.
                linha(X + Wp, Y + 0.32 * H, X + Wp, Y + 0.74 * H, 0.25);
                textoNaCaixa(X + Wp + 1, Y + 0.36 * H, W - Wp - 1, 0.15 * H,
                             QStringLiteral("Preço por Unidade de Medida"), 7, negrito, Qt::AlignHCenter, 2, 5);
                textoNaCaixa(X + Wp + 1, Y + 0.53 * H, W - Wp - 1, 0.16 * H, textoPu, 14, negrito, Qt::AlignHCenter,
                             1, 5);
            }
            textoNaCaixa(X, Y + 0.84 * H, 0.30 * W, 0.12 * H, referencia, 7, normal, Qt::AlignLeft, 1, 5);
            if (!opcoes.loja.isEmpty())
                textoNaCaixa(X + 0.73 * W, Y + 0.84 * H, 0.27 * W, 0.12 * H, opcoes.loja, 6.5, negrito, Qt::AlignRight,
                             1, 5);
            // With a store name the bars end at 71 % of the width, just before the name at 73 %.
            // Without one they run to the right edge.
            if (temBarras)
                codigoBarras(X + 0.28 * W, Y + 0.77 * H, opcoes.loja.isEmpty() ? 0.72 * W : 0.43 * W, 0.23 * H,
                             barras);
        }
    }
}

// Gives each copy a place on a page. On a roll that is one label per page at the origin, and
// inicio is ignored. On a sheet, inicio skips cells already used on the first page. No articles
// gives no pages, which callers treat as nothing to print.
QList<PaginaEtiquetas> paginarEtiquetas(const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo, int inicio)
{
    QList<PaginaEtiquetas> paginas;
    // Pointers into dados, which outlives this function's work, so copies do not duplicate the
    // article data here. A copy count below 1 still gives one label.
    QList<const DadosEtiqueta *> etiquetas;
    for (const DadosEtiqueta &d : dados)
        for (int c = 0; c < qMax(1, d.copias); ++c)
            etiquetas.append(&d);
    if (etiquetas.isEmpty())
        return paginas;
    if (modelo.rolo()) {
        for (const DadosEtiqueta *d : std::as_const(etiquetas))
            paginas.append(PaginaEtiquetas{EtiquetaColocada{0, 0, *d}});
        return paginas;
    }
    const int colunas = qMax(1, modelo.colunas);
    // At least 1 even with a bad grid, so the division and the range below stay valid.
    const int p = qMax(1, colunas * modelo.linhas);
    paginas.append(PaginaEtiquetas());
    // On a 3 x 8 sheet, a start of 30 becomes 23, the last cell; the second label then opens a new
    // page at cell 0.
    int i = qBound(0, inicio, p - 1);
    for (const DadosEtiqueta *d : std::as_const(etiquetas)) {
        if (i >= p) {
            paginas.append(PaginaEtiquetas());
            i = 0;
        }
        // Cells fill row by row: with 3 columns, cell 4 is column 1 of row 1, both counted from 0.
        paginas.last().append(EtiquetaColocada{modelo.margem_esq + (i % colunas) * (modelo.largura + modelo.espaco_h),
                                               modelo.margem_sup + (i / colunas) * (modelo.altura + modelo.espaco_v),
                                               *d});
        ++i;
    }
    return paginas;
}

// Runs the real pagination, so the count always agrees with the pages that are drawn.
int contarPaginasEtiquetas(const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo, int inicio)
{
    return int(paginarEtiquetas(dados, modelo, inicio).size());
}

// Page without margins, because the template's own margins already place the labels. Sheets are A4
// upright; a roll page is exactly one label.
QPageLayout layoutPaginaEtiqueta(const ModeloEtiqueta &modelo)
{
    if (!modelo.rolo())
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Millimeter);
    const QString nome = QStringLiteral("Etiqueta %1x%2")
                             .arg(QString::number(modelo.largura, 'g', 6), QString::number(modelo.altura, 'g', 6));
    // The size is given upright, shorter side first, and the orientation turns it: a 50 x 30 label
    // is a 30 x 50 page in landscape. Passing 50 x 30 with landscape would turn it the wrong way.
    const QPageSize tamanho(QSizeF(qMin(modelo.largura, modelo.altura), qMax(modelo.largura, modelo.altura)),
                            QPageSize::Millimeter, nome, QPageSize::ExactMatch);
    return QPageLayout(tamanho, modelo.largura > modelo.altura ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Draws all pages on an opened device such as a PDF writer. On false, erro holds the reason, or is
// empty if the user cancelled. Pages already drawn are not undone, so the caller has to discard
// the output.
bool pintarEtiquetas(QPagedPaintDevice *dispositivo, const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo,
                     const OpcoesEtiqueta &opcoes, int inicio, QString *erro, Progresso *p)
{
    const QList<PaginaEtiquetas> paginas = paginarEtiquetas(dados, modelo, inicio);
    if (paginas.isEmpty()) {
        *erro = QStringLiteral("Sem etiquetas para imprimir.");
        return false;
    }
    QPainter painter;
    if (!painter.begin(dispositivo)) {
        *erro = erroInicio();
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // At 300 dpi this is 300 / 25.4 = 11.8 device units per millimetre.
    const PintorEtiqueta pintor{&painter, dispositivo->logicalDpiX() / 25.4};
    if (p)
        p->etapa("etq.progresso_paginas", paginas.size());
    for (qsizetype i = 0; i < paginas.size(); ++i) {
        if (p && p->cancelado()) {
            painter.end();
            erro->clear();
            return false;
        }
        // Labels drawn over the previous page would be lost or printed twice.
        if (i > 0 && !dispositivo->newPage()) {
            painter.end();
            *erro = QStringLiteral("Não foi possível passar à página seguinte.");
            return false;
        }
        pintor.desenharEtiquetas(paginas.at(i), modelo, opcoes);
        if (p)
            p->avancar();
    }
    // Closing the painter completes the output, so a failure here counts even though all pages
    // were drawn.
    if (!painter.end()) {
        *erro = erroInicio();
        return false;
    }
    return true;
}

// Writes the labels to a PDF file. Returns true only when the pages were drawn and the file was
// confirmed under its final name; a cancel returns false with an empty erro.
bool gravarPdfEtiquetas(const QString &caminho, const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo,
                        const OpcoesEtiqueta &opcoes, int inicio, QString *erro, Progresso *p)
{
    // Written whole beside the final name and renamed over it: never a
    // partial file, an older one untouched on failure, never through a link.
    // A file that cannot be made or written says why (the folder, a full
    // disk, no permission).
    FicheiroUtilizador ficheiro(caminho);
    if (!ficheiro.abrir()) {
        *erro = ficheiro.erro();
        return false;
    }
    bool ok = false;
    {
        // The writer lives in its own block so that it is gone before the file is confirmed and
        // renamed.
        QPdfWriter pdf(ficheiro.dispositivo());
        // Fixed here because pintarEtiquetas derives its scale from the device's resolution.
        pdf.setResolution(300);
        pdf.setCreator(QStringLiteral("TarveloPOS"));
        pdf.setTitle(QStringLiteral("Etiquetas"));
        pdf.setPageLayout(layoutPaginaEtiqueta(modelo));
        ok = pintarEtiquetas(&pdf, dados, modelo, opcoes, inicio, erro, p);
    }
    // A failed write shows in the file, not in the painter: the confirmation
    // refuses it with its cause (and never renames a partial file).
    const auto *f = qobject_cast<const QFileDevice *>(ficheiro.dispositivo());
    const bool escritaFalhou = f && f->error() != QFileDevice::NoError;
    // Drawing that failed or was cancelled without a write error skips the confirmation, so erro
    // keeps what pintarEtiquetas set.
    if ((ok || escritaFalhou) && !ficheiro.confirmar()) {
        *erro = ficheiro.erro();
        return false;
    }
    return ok;
}

// Draws up to maxPaginas pages as images of the whole sheet or roll label. Zero or fewer pages
// asked for, or nothing to print, gives an empty list.
QList<QImage> imagensEtiquetas(const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo,
                               const OpcoesEtiqueta &opcoes, int inicio, int dpi, int maxPaginas)
{
    QList<QImage> imagens;
    const QList<PaginaEtiquetas> paginas = paginarEtiquetas(dados, modelo, inicio);
    if (maxPaginas <= 0 || paginas.isEmpty())
        return imagens;
    const double larguraMm = modelo.rolo() ? modelo.largura : 210.0;
    const double alturaMm = modelo.rolo() ? modelo.altura : 297.0;
    // Millimetres to pixels: an A4 page at 110 dpi is 909 x 1286.
    const int lpx = int(std::lround(larguraMm * dpi / 25.4));
    const int apx = int(std::lround(alturaMm * dpi / 25.4));
    // Qt turns point sizes into pixels through the image's dots per metre. Left at the default,
    // text would not match boxes scaled with dpi.
    const int dpm = int(std::lround(dpi / 0.0254));
    for (qsizetype i = 0; i < paginas.size() && i < maxPaginas; ++i) {
        QImage img(lpx, apx, QImage::Format_RGB32);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        // A new QImage holds undefined pixels, so the paper has to be painted white first.
        img.fill(Qt::white);
        QPainter painter(&img);
        // Smoothing is on here, unlike in pintarEtiquetas, because at screen resolution many bar
        // edges fall between pixels.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const PintorEtiqueta pintor{&painter, dpi / 25.4};
        pintor.desenharEtiquetas(paginas.at(i), modelo, opcoes);
        // Painting ends before the image is shared with the list; a painter still active on it
        // could force a copy.
        painter.end();
        imagens.append(img);
    }
    return imagens;
}
