/*
 * Turns a transport document into finished A4 pages, one set for each copy label. desenharGuiaA4
 * first gathers the texts, names and QR modules in one ConteudoGuiaA4, then hands it to
 * pintarGuiaA4, whose helpers place it at fixed millimetre positions through Folha. Gathering has
 * an order: lerCabecalho sets the tax number label that comporTextos puts before the store's and
 * the recipient's numbers. The helpers share one painter and leave its font and pen changed, so
 * each sets what it needs before drawing.
 */
#include "ui/guias/DesenharGuiaA4.h"

#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "guias/Guia.h"
#include "guias/TextosGuia.h"
#include "i18n/I18n.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPrinter>

#include <qrcodegen/qrcodegen.hpp>

#include <cmath>
#include <exception>
#include <vector>

using I18n::t;

namespace {

// Paper colours of the printed page (not the screen theme).
const QColor TINTA(20, 20, 20);
const QColor REGRA_NOME(110, 110, 110);
const QColor CAIXAS(90, 90, 90);
const QColor SEPARADORES(140, 140, 140);
const QColor REGRA_RODAPE(120, 120, 120);
const QColor TEXTO_RODAPE(40, 40, 40);
const QColor RODAPE_FINAL(130, 130, 130);
const QColor MARCA_DEMO(235, 235, 235);
const QColor TITULO(139, 0, 0);
const QColor CARIMBO(200, 0, 0);

// One table column: the translation key of its title, its width in millimetres and the row value
// it shows through campoLinha.
struct Coluna {
    const char *chave;
    double largura;
    Qt::Alignment alinhamento;
    int campo;  // 0 code, 1 description, 2 inventory, 3 serial, 4 quantity, 5 unit
};

// The widths must add up to the 186 mm of the table's frame: 22 + 82 + 28 + 30 + 14 + 10 here and
// 26 + 120 + 26 + 14 below. Adding or removing a column also means changing the count that
// comporTextos sets.
const Coluna COLUNAS_GA[] = {{"guia.pdf_artigo", 22, Qt::AlignLeft, 0},   {"guia.pdf_descricao", 82, Qt::AlignLeft, 1},
                             {"guia.col_inventario", 28, Qt::AlignLeft, 2}, {"guia.col_serie", 30, Qt::AlignLeft, 3},
                             {"guia.col_qtd", 14, Qt::AlignRight, 4},       {"guia.col_un", 10, Qt::AlignHCenter, 5}};
const Coluna COLUNAS_GT[] = {{"guia.pdf_artigo", 26, Qt::AlignLeft, 0},
                             {"guia.pdf_descricao", 120, Qt::AlignLeft, 1},
                             {"guia.col_qtd", 26, Qt::AlignRight, 4},
                             {"guia.col_un", 14, Qt::AlignHCenter, 5}};

QString campoLinha(const GuiaLinha &l, int campo)
{
    switch (campo) {
    case 0: return l.codigo;
    case 1: return l.descricao;
    case 2: return l.num_inventario;
    case 3: return l.num_serie;
    case 4: return quantidadeGuiaA4(l.quantidade);
    default: return l.unidade;
    }
}

// Postcode and town share a line; trimming lets a missing one leave no stray blank, and when both
// are missing the line is empty and the removal drops it. With all three values empty the result
// is just the country line.
QStringList moradaLocal(const QString &morada, const QString &cp, const QString &localidade)
{
    QStringList r{morada, (cp + QLatin1Char(' ') + localidade).trimmed(), QStringLiteral("PT")};
    r.removeAll(QString());
    return r;
}

QFont fonte(double pt, bool negrito = false, bool italico = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pt);
    f.setWeight(negrito ? QFont::Bold : QFont::Normal);
    f.setItalic(italico);
    return f;
}

// What the pages show, read and composed once before the first page: the
// store's and the document's texts, the warehouses' names, the operator's
// name, the demo flag and the QR matrix.
struct ConteudoGuiaA4 {
    bool ga = false;
    bool demo = false;
    QString empresa;
    QString rotuloNif;
    QString titulo;
    QString referencia;
    QString nomeCarga, nomeDescarga;
    QString processado;
    QString software;
    QString linhaEmpresa;
    std::vector<std::vector<bool>> qr;
    QStringList moradaCarga, moradaDescarga;
    QStringList moradaLoja;
    QStringList idsLoja;
    QStringList dest;
    QList<std::pair<QString, QString>> info;
    // Points into one of the two constant tables above; nColunas must be that table's length,
    // since the painting loops run up to it.
    const Coluna *colunas = COLUNAS_GT;
    int nColunas = 4;
    QStringList titulosColunas;
    int paginas = 1;
    QString notaFinal;
};

// The QR matrix of the text, row r and column c at [r][c]; empty when the
// encoder refuses the text.
std::vector<std::vector<bool>> matrizQr(const QString &texto)
{
    std::vector<std::vector<bool>> qr;
    try {
        const QByteArray utf8 = texto.toUtf8();
        // The encoder throws when the text is longer than a QR code can hold at medium error
        // correction. The text is passed as UTF-8 bytes, held in utf8 for the length of the call.
        const qrcodegen::QrCode c = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int n = c.getSize();
        qr.assign(size_t(n), std::vector<bool>(size_t(n)));
        for (int r = 0; r < n; ++r) {
            // getModule takes the column first, so the arguments are swapped against the
            // [row][column] matrix.
            for (int c2 = 0; c2 < n; ++c2)
                qr[size_t(r)][size_t(c2)] = c.getModule(c2, r);
        }
    } catch (const std::exception &) {
        qr.clear();
    }
    return qr;
}

// The title, the names read from the database, the processing and software
// lines and the QR code.
void lerCabecalho(DatabaseManager *db, const Guia &g, bool pt, ConteudoGuiaA4 &c)
{
    const QString nomeFiscal = AppFiscal::dadoLoja(QStringLiteral("nome_fiscal"));
    c.empresa = nomeFiscal.isEmpty() ? AppFiscal::dadoLoja(QStringLiteral("nome")) : nomeFiscal;
    c.rotuloNif = AppFiscal::modulo() == QLatin1String("MZ") ? QStringLiteral("NUIT") : t(QStringLiteral("guia.pdf_nif"));
    c.titulo = c.ga ? t(QStringLiteral("guia.pdf_titulo_GA"))
                    : t(g.doc_global ? QStringLiteral("guia.pdf_titulo_GT_global") : QStringLiteral("guia.pdf_titulo_GT"));
    const QList<ArmazemRede> armazens = db->armazensRede();
    for (const ArmazemRede &a : armazens) {
        // Id 0 stands for a place that is no warehouse, so it must not pick up a name.
        if (a.id <= 0)
            continue;
        if (a.id == g.carga_armazem_id)
            c.nomeCarga = a.nome;
        if (a.id == g.descarga_armazem_id)
            c.nomeDescarga = a.nome;
    }
    if (pt) {
        if (!g.key_chrs.isEmpty())
            c.processado = g.key_chrs + QLatin1Char('-');
        // With key characters "abcd" the line starts "abcd-" ahead of the certificate text; a
        // certificate number of 0 or less prints as TESTE.
        c.processado += t(QStringLiteral("guia.pdf_processado_cert"),
                          {{QStringLiteral("n"), g.nr_cert > 0 ? QString::number(g.nr_cert) : QStringLiteral("TESTE")}});
    } else {
        c.processado = t(QStringLiteral("guia.pdf_processado"));
    }
    c.demo = db->modoDemo();
    c.software = c.demo ? t(QStringLiteral("guia.pdf_demo_rodape")) + QStringLiteral("   ·   ") +
                              t(QStringLiteral("guia.pdf_software"))
                        : t(QStringLiteral("guia.pdf_software"));
    c.linhaEmpresa = c.empresa;
    if (g.num_operador >= 1) {
        const QString op = db->nomeOperadorQml(g.num_operador);
        if (!op.isEmpty())
            c.linhaEmpresa += QStringLiteral("   ·   ") + t(QStringLiteral("guia.pdf_operador")) + QStringLiteral(": ") + op;
    }
    // The code needs the PT module, an ATCUD and a non-empty text from textoQrGuia; if one is
    // missing, qr stays empty and pintarEmpresa draws no code.
    if (pt && !g.atcud.isEmpty()) {
        const QString texto = textoQrGuia(g);
        if (!texto.isEmpty())
            c.qr = matrizQr(texto);
    }
}

// The addresses, the recipient, the information strip, the columns and the
// note of the last page.
void comporTextos(const Guia &g, ConteudoGuiaA4 &c)
{
    c.moradaCarga = moradaLocal(g.carga_morada, g.carga_cp, g.carga_localidade);
    c.moradaDescarga = moradaLocal(g.descarga_morada, g.descarga_cp, g.descarga_localidade);
    c.moradaLoja = {AppFiscal::dadoLoja(QStringLiteral("morada")),
                    AppFiscal::dadoLoja(QStringLiteral("cp")) + QLatin1Char(' ') +
                        AppFiscal::dadoLoja(QStringLiteral("localidade")),
                    AppFiscal::dadoLoja(QStringLiteral("pais"))};
    // Uses the tax label lerCabecalho has set; a blank value yields no row, so the later ones move
    // up.
    for (const auto &[rotulo, campo] : {std::pair{c.rotuloNif, QStringLiteral("nif")},
                                        std::pair{t(QStringLiteral("guia.pdf_telefone")), QStringLiteral("telefone")},
                                        std::pair{t(QStringLiteral("guia.pdf_email")), QStringLiteral("email")}}) {
        const QString v = AppFiscal::dadoLoja(campo);
        if (!v.trimmed().isEmpty())
            c.idsLoja << rotulo + QStringLiteral(": ") + v;
    }
    // At most five rows: the greeting, the name and up to three optional ones. At 4.2 mm apart
    // from 56 mm the last starts at 72.8 mm, clear of the title at 82.
    c.dest = QStringList{t(QStringLiteral("guia.pdf_exmos")), g.dest_nome};
    if (!g.dest_morada.isEmpty())
        c.dest << g.dest_morada;
    if (const QString cpLoc = (g.dest_cp + QLatin1Char(' ') + g.dest_localidade).trimmed(); !cpLoc.isEmpty())
        c.dest << cpLoc;
    if (!g.dest_nif.isEmpty())
        c.dest << c.rotuloNif + QStringLiteral(": ") + g.dest_nif;
    // Drops the seconds. A text not in this exact format parses to an invalid date, whose text is
    // empty, so the cell stays blank.
    const QString inicio = QDateTime::fromString(g.inicio_transporte, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Six pairs in the order of larguraInfo in pintarDocumento, which is indexed by the same
    // position; an extra pair needs an extra width there.
    c.info = {{t(QStringLiteral("guia.pdf_data_doc")), g.d_doc},
              {t(QStringLiteral("guia.pdf_hora")), g.h_doc.left(5)},
              {t(QStringLiteral("guia.pdf_inicio")), inicio},
              {t(QStringLiteral("guia.pdf_matricula")), g.matricula},
              {t(QStringLiteral("guia.pdf_codigo_at")), g.at_codigo.isEmpty() ? QStringLiteral("—") : g.at_codigo},
              {t(QStringLiteral("guia.pdf_loja")), AppFiscal::dadoLoja(QStringLiteral("nome"))}};
    c.colunas = c.ga ? COLUNAS_GA : COLUNAS_GT;
    c.nColunas = c.ga ? 6 : 4;
    for (int i = 0; i < c.nColunas; ++i)
        c.titulosColunas << t(QString::fromLatin1(c.colunas[i].chave));
    c.referencia = referenciaGuia(g);
    const int nLinhas = int(g.linhas.size());
    // Rounds up: 21 lines give 41 / 21 = 1 page, 22 give 42 / 21 = 2. An empty list gives 0,
    // raised to 1 so that the headings and the note still print.
    c.paginas = std::max(1, (nLinhas + LINHAS_POR_PAGINA_A4 - 1) / LINHAS_POR_PAGINA_A4);
    c.notaFinal = t(QStringLiteral("guia.pdf_nao_valorizada"));
    if (!g.obs.trimmed().isEmpty())
        c.notaFinal += QStringLiteral("  ·  ") + g.obs.trimmed();
    if (g.anulado && !g.anulado_motivo.isEmpty())
        c.notaFinal += QStringLiteral("  ·  ") + t(QStringLiteral("guia.pdf_anulado")) + QStringLiteral(": ") + g.anulado_motivo;
    c.notaFinal = c.notaFinal.left(600);
}

ConteudoGuiaA4 lerConteudo(DatabaseManager *db, const Guia &g)
{
    ConteudoGuiaA4 c;
    c.ga = g.doc_type == QLatin1String("GA");
    lerCabecalho(db, g, AppFiscal::modulo() == QLatin1String("PT"), c);
    comporTextos(g, c);
    return c;
}

// The painter on the pages, with the millimetre scale.
struct Folha {
    QPainter &p;
    QPagedPaintDevice &printer;
    double k;

    double mm(double v) const { return v * k; }
    // A one-line text in its cell, one millimetre in from each side, cut at
    // the end (no ellipsis) until it fits.
    void celula(double x, double y, double w, double h, QString texto, Qt::Alignment al)
    {
        const QRectF r(mm(x + 1), mm(y), mm(std::max(w - 2, 0.0)), mm(h));
        // Measured for the printer, so that the width is in the same units as the scaled
        // rectangle.
        const QFontMetricsF fm(p.font(), &printer);
        while (!texto.isEmpty() && fm.horizontalAdvance(texto) > r.width())
            texto.chop(1);
        p.drawText(r, int(al | Qt::AlignVCenter) | Qt::TextSingleLine, texto);
    }
    // The pen width is scaled like the positions. Clearing the brush keeps the boxes drawn next as
    // outlines.
    void caneta(double largura, const QColor &cor)
    {
        QPen pen(cor, mm(largura), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }
    void linha(double x1, double y1, double x2, double y2) { p.drawLine(QPointF(mm(x1), mm(y1)), QPointF(mm(x2), mm(y2))); }
    void caixa(double x, double y, double w, double h) { p.drawRect(QRectF(mm(x), mm(y), mm(w), mm(h))); }
    // Text takes the pen's colour, so this replaces the pen set by caneta; lines drawn after text
    // need caneta again.
    void texto(const QFont &f, const QColor &cor)
    {
        p.setFont(f);
        p.setPen(cor);
    }
};

// Painted before the rest of the page, which therefore lies over it. The origin moves to mid-page
// and the axes turn, so the rectangle is centred on 0, 0; restore undoes both for the painting
// that follows.
void pintarMarcaDemo(Folha &f)
{
    f.p.save();
    f.p.translate(f.mm(105), f.mm(150));
    f.p.rotate(-45);
    f.texto(fonte(60, true), MARCA_DEMO);
    f.p.drawText(QRectF(f.mm(-150), f.mm(-20), f.mm(300), f.mm(40)), Qt::AlignCenter, t(QStringLiteral("guia.pdf_demo_marca")));
    f.p.restore();
}

// The store's name, address and numbers, the ATCUD and the QR code.
void pintarEmpresa(Folha &f, const Guia &g, const ConteudoGuiaA4 &c)
{
    f.texto(fonte(14), TINTA);
    f.celula(12, 10, 150, 7, c.empresa, Qt::AlignLeft);
    f.caneta(0.4, REGRA_NOME);
    f.linha(12, 18, 198, 18);
    f.texto(fonte(8.5), TINTA);
    double y = 21;
    for (const QString &l : c.moradaLoja) {
        // The town line is a lone blank when both its parts are empty, hence the trimmed test; y
        // moves on for printed lines alone, which leaves no gaps.
        if (l.trimmed().isEmpty())
            continue;
        f.celula(12, y, 90, 4, l, Qt::AlignLeft);
        y += 4;
    }
    for (const QString &l : c.idsLoja) {
        f.celula(12, y, 90, 4, l, Qt::AlignLeft);
        y += 4;
    }
    if (!g.atcud.isEmpty()) {
        f.texto(fonte(8.5, true), TINTA);
        f.celula(138, 20, 60, 4, QStringLiteral("ATCUD:") + g.atcud, Qt::AlignRight);
    }
    if (!c.qr.empty()) {
        // The code fills 28 mm whatever its size: 29 modules a side make each 28 / 29 = 0.97 mm.
        const double m = 28.0 / double(c.qr.size());
        f.p.setPen(Qt::NoPen);
        f.p.setBrush(Qt::black);
        for (size_t r = 0; r < c.qr.size(); ++r) {
            for (size_t col = 0; col < c.qr.size(); ++col) {
                // The extra 0.02 mm makes neighbouring modules overlap, so no hairline shows
                // between them.
                if (c.qr[r][col])
                    f.p.drawRect(QRectF(f.mm(170 + double(col) * m), f.mm(25 + double(r) * m), f.mm(m + 0.02),
                                        f.mm(m + 0.02)));
            }
        }
        f.p.setBrush(Qt::NoBrush);
    }
}

// The recipient, the title line with the copy label, the cancelled stamp,
// the information strip and the load and unload places.
void pintarDocumento(Folha &f, const Guia &g, const ConteudoGuiaA4 &c, const QString &via)
{
    f.texto(fonte(8.5), TINTA);
    for (int i = 0; i < c.dest.size(); ++i)
        f.celula(108, 56 + 4.2 * i, 90, 4, c.dest.at(i), Qt::AlignLeft);
    f.texto(fonte(12.5, true), TITULO);
    f.celula(12, 82, 140, 6, c.titulo + QStringLiteral(" | ") + c.referencia, Qt::AlignLeft);
    f.texto(fonte(10.5, true), TITULO);
    f.celula(152, 82, 46, 6, via, Qt::AlignRight);
    if (g.anulado) {
        f.texto(fonte(11, true), CARIMBO);
        f.celula(82, 82, 50, 6, t(QStringLiteral("guia.pdf_anulado")), Qt::AlignHCenter);
    }
    // Cell widths adding up to 186 mm, the width of the strip's frame; each text is held 2 mm
    // narrower.
    const double larguraInfo[] = {24, 16, 32, 26, 52, 36};
    f.caneta(0.25, CAIXAS);
    f.caixa(12, 90, 186, 13);
    double x = 14;
    for (int i = 0; i < c.info.size(); ++i) {
        f.texto(fonte(7.5), TINTA);
        f.celula(x, 91.8, larguraInfo[i] - 2, 4, c.info.at(i).first, Qt::AlignLeft);
        f.texto(fonte(8), TINTA);
        f.celula(x, 97.5, larguraInfo[i] - 2, 4, c.info.at(i).second, Qt::AlignLeft);
        x += larguraInfo[i];
    }
    f.caneta(0.25, CAIXAS);
    f.caixa(12, 106, 92, 22);
    f.caixa(106, 106, 92, 22);
    // Draws both boxes with one body, X being the left edge of each. An address has up to three
    // lines, the last from 119.5 to 123.5 mm, inside the box that ends at 128.
    for (const auto &[X, chave, nome, morada] :
         {std::tuple{12.0, "guia.pdf_carga", c.nomeCarga, c.moradaCarga},
          std::tuple{106.0, "guia.pdf_descarga", c.nomeDescarga, c.moradaDescarga}}) {
        f.texto(fonte(8, true), TINTA);
        QString cab = t(QString::fromLatin1(chave));
        if (!nome.isEmpty())
            cab += QStringLiteral(" — ") + nome;
        f.celula(X + 2, 107.5, 88, 4, cab, Qt::AlignLeft);
        f.texto(fonte(8), TINTA);
        for (int j = 0; j < morada.size(); ++j)
            f.celula(X + 2, 111.5 + 4 * j, 88, 4, morada.at(j), Qt::AlignLeft);
    }
}

// The table's frame, column titles and dashed separators, and the rows of
// page pag.
void pintarTabela(Folha &f, const Guia &g, const ConteudoGuiaA4 &c, int pag)
{
    f.caneta(0.25, CAIXAS);
    f.caixa(12, 131, 186, 131);
    f.linha(12, 138, 198, 138);
    double x = 12;
    for (int i = 0; i < c.nColunas; ++i) {
        f.texto(fonte(7.5), TINTA);
        f.celula(x + 0.5, 132.5, c.colunas[i].largura - 1, 4, c.titulosColunas.at(i), c.colunas[i].alinhamento);
        x += c.colunas[i].largura;
        if (i == c.nColunas - 1)
            continue;
        f.caneta(0.15, SEPARADORES);
        // Dashes of 0.9 mm with equal gaps, none reaching past 242 mm, where the rule above the
        // note is drawn.
        for (double d = 131; d < 242; d += 1.8)
            f.linha(x, d, x, std::min(d + 0.9, 242.0));
    }
    f.texto(fonte(8), TINTA);
    const int nLinhas = int(g.linhas.size());
    const int inicioLinhas = (pag - 1) * LINHAS_POR_PAGINA_A4;
    for (int r = 0; r < LINHAS_POR_PAGINA_A4 && inicioLinhas + r < nLinhas; ++r) {
        const GuiaLinha &l = g.linhas.at(inicioLinhas + r);
        x = 12;
        for (int i = 0; i < c.nColunas; ++i) {
            // The 21st row ends at 140 + 4.6 × 21 = 236.6 mm, above the rule at 242. This pitch
            // leaves space for one more row but not for two, which matters if LINHAS_POR_PAGINA_A4
            // grows.
            f.celula(x + 0.5, 140 + 4.6 * r, c.colunas[i].largura - 1, 4.6, campoLinha(l, c.colunas[i].campo),
                     c.colunas[i].alinhamento);
            x += c.colunas[i].largura;
        }
    }
}

// The note under the table (continued, or the note text on the last page)
// and the footer.
void pintarRodape(Folha &f, const ConteudoGuiaA4 &c, int pag)
{
    f.caneta(0.25, CAIXAS);
    f.linha(12, 242, 198, 242);
    f.texto(fonte(7.5, false, true), TINTA);
    // Pages before the last carry the continuation mark; the last has the note, which is wrapped
    // rather than cut to one line as celula would do.
    if (pag < c.paginas)
        f.celula(14, 256, 182, 4, t(QStringLiteral("guia.pdf_continua")), Qt::AlignRight);
    else
        f.p.drawText(QRectF(f.mm(15), f.mm(243), f.mm(180), f.mm(16)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     c.notaFinal);
    f.caneta(0.3, REGRA_RODAPE);
    f.linha(12, 280, 198, 280);
    f.texto(fonte(7), TEXTO_RODAPE);
    f.celula(12, 281.5, 150, 3.6, c.processado, Qt::AlignLeft);
    f.texto(fonte(7, false, true), TEXTO_RODAPE);
    f.celula(162, 281.5, 36, 3.6, t(QStringLiteral("guia.pdf_pag")) + QStringLiteral(" %1/%2").arg(pag).arg(c.paginas),
             Qt::AlignRight);
    f.texto(fonte(7), TEXTO_RODAPE);
    f.celula(12, 285.1, 186, 3.6, c.software, Qt::AlignLeft);
    f.texto(fonte(7), RODAPE_FINAL);
    f.celula(12, 288.7, 186, 3.6, c.linhaEmpresa, Qt::AlignLeft);
}

// Paints what it is given: every page of every copy, nothing read here.
bool pintarGuiaA4(QPagedPaintDevice &printer, const Guia &g, const ConteudoGuiaA4 &c, const QStringList &vias)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    // One scale for both axes, from the horizontal resolution: at 1200 dots per inch a millimetre
    // is 47.2 units.
    Folha f{p, printer, printer.logicalDpiX() / 25.4};
    bool ok = true;
    bool primeira = true;
    for (const QString &via : vias) {
        for (int pag = 1; pag <= c.paginas; ++pag) {
            // begin has opened the first page, so newPage is due from the second on. A refusal is
            // remembered and the loop goes on, so the result is false but the painter is still
            // ended in order.
            if (!primeira && !printer.newPage())
                ok = false;
            primeira = false;
            if (c.demo)
                pintarMarcaDemo(f);
            pintarEmpresa(f, g, c);
            pintarDocumento(f, g, c, via);
            pintarTabela(f, g, c, pag);
            pintarRodape(f, c, pag);
        }
    }
    // end is called first, so the output is closed even when a page was refused.
    return p.end() && ok;
}

} // namespace

QString quantidadeGuiaA4(double qtd)
{
    // 2.5 equals its hundredths and prints 2,50; 0.375 is 0.005 away from them and prints 0,375.
    // The tolerance keeps binary rounding noise from adding a third decimal.
    const double centesimas = arredondarCasas(qtd, 2);
    const int casas = std::fabs(qtd - centesimas) > 0.0001 ? 3 : 2;
    return QLocale(QLocale::Portuguese).toString(qtd, 'f', casas);
}

void prepararPaginaA4(QPagedPaintDevice &paginas)
{
    // A QPrinter otherwise places the origin at the printable area; other devices go by the zero
    // margins set next.
    if (auto *printer = dynamic_cast<QPrinter *>(&paginas))
        printer->setFullPage(true);
    paginas.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
}

bool desenharGuiaA4(QPagedPaintDevice &printer, DatabaseManager *db, const Guia &g, const QStringList &vias)
{
    // Nothing to print counts as success, and neither the database nor the device is touched.
    if (vias.isEmpty())
        return true;
    return pintarGuiaA4(printer, g, lerConteudo(db, g), vias);
}
