/*
 * Builds and drives the tile pages where an operator picks articles: a family page at index 0 of
 * pilhaPaineis and a level page at index 1, refilled for each family opened. Tiles are drawn from
 * artigosCache and from lookup maps that construirPainelFamilias fills, so those must exist before
 * any level is shown. nivelPaiId and familiaAtualId hold the position, which voltarNivel and
 * recarregarCatalogo read to go back or to return after a reload. A reload either corrects the
 * counts in place or rebuilds the family page, and waits while the operator is in the middle of
 * something.
 */
#include "ui/comanda/ComandaWidget.h"

#include "comanda/RegrasComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/DbSala.h"
#include "ui/CoresTema.h"
#include "ui/comanda/ImagemCapa.h"
#include "ui/comanda/PressaoLongaFiltro.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/tabelas/TabelasWidget.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Fallback colours for families without one of their own. Callers index it modulo its size of 12,
// so index 12 starts again at the first colour.
const QStringList &paletaFamilias()
{
    static const QStringList p{
        QStringLiteral(COR_LARANJA),  QStringLiteral(COR_VERDE),        QStringLiteral(COR_AZUL_MAR),
        QStringLiteral(COR_ROXO),     QStringLiteral(COR_ANULACAO),     QStringLiteral(COR_VERDE_MAR),
        QStringLiteral(COR_ABOBORA),  QStringLiteral(COR_AZUL_ASFALTO), QStringLiteral(COR_LARANJA_SOL),
        QStringLiteral(COR_TURQUESA), QStringLiteral(COR_VERMELHO),     QStringLiteral(COR_AZUL_CEU)};
    return p;
}

const int kColunas = 6;

QGridLayout *novaGrelha()
{
    auto *g = new QGridLayout;
    g->setSpacing(8);
    g->setContentsMargins(0, 0, 0, 0);
    // Equal stretch on all columns keeps a page of two tiles at one sixth of the width each
    // instead of letting them fill the row.
    for (int c = 0; c < kColunas; ++c)
        g->setColumnStretch(c, 1);
    return g;
}

// Fills row by row: with 6 columns, the tile at index 7 lands in row 1, column 1.
void colocarTiles(QGridLayout *g, const QList<QWidget *> &tiles)
{
    int i = 0;
    for (QWidget *t : tiles) {
        g->addWidget(t, i / kColunas, i % kColunas);
        ++i;
    }
    // The first row below the tiles: 13 tiles use rows 0 to 2 and give (13 - 1) / 6 + 1 = 3.
    // Stretching that empty row takes the spare height, so the tiles stay at the top.
    const int ultima = tiles.isEmpty() ? 0 : (tiles.size() - 1) / kColunas + 1;
    // gridNivel is used again for each level and a grid does not drop rows, so the stretch left by
    // an earlier page has to be cleared first.
    for (int r = 0; r < g->rowCount(); ++r)
        g->setRowStretch(r, 0);
    g->setRowStretch(ultima, 1);
}

// One sheet for every tile of a page: a sheet per tile would make a page of
// hundreds of tiles slow to build.
QString estiloTiles()
{
    return QStringLiteral(
        "QWidget#tile { background: " COR_FUNDO_CAMPO "; border-radius: 12px; }"
        "QWidget#tile[tipo=\"artigo\"] { border-radius: 10px; }"
        "QWidget#faixa { background: rgba(0,0,0,210); border-bottom-left-radius: 12px; border-bottom-right-radius: "
        "12px; }"
        "QLabel#nomeTile { color: white; font-weight: bold; font-size: 14px; background: transparent; }"
        "QLabel#contagemTile { color: " COR_CINZA_400 "; font-size: 11px; background: transparent; }"
        "QLabel#precoTile { color: " COR_AMBAR "; background: rgba(0,0,0,180); border-radius: 6px; padding: 2px 6px; "
        "font-weight: bold; font-size: 13px; }"
        "QLabel#nomeArtigoTile { color: white; font-weight: bold; font-size: 13px; background: rgba(0,0,0,170); "
        "border-bottom-left-radius: 8px; border-bottom-right-radius: 8px; padding: 4px 8px; }"
        "QPushButton#botaoTile { background: transparent; border: 2px solid " COR_AZUL_TILE "; border-radius: 12px; }"
        "QPushButton#botaoTile[tipo=\"artigo\"] { border-radius: 10px; }"
        "QPushButton#botaoTile:hover { border-color: white; background: rgba(255,255,255,20); }"
        "QPushButton#botaoTile:pressed { background: rgba(255,255,255,40); }");
}

// The tile's border colour: a valid colour from the catalogue, normalised,
// so that no text from data reaches a style sheet.
QString corValida(const QString &cor, const QString &reserva)
{
    // A name such as "red" comes out as #ff0000, while empty or unknown text gives reserva.
    const QColor c(cor.trimmed());
    return c.isValid() ? c.name() : reserva;
}

void pintarBotaoTile(QPushButton *botao, const QString &cor)
{
    // The property is what the selectors from regrasCores match. It is set while the tile is being
    // built, before the sheet is applied, because Qt does not restyle a widget when a dynamic
    // property changes later.
    botao->setProperty("cor", cor);
}

// One border rule per colour in use: a sheet per tile would make a page of
// many tiles slow to build.
QString regrasCores(const QStringList &cores)
{
    QString r;
    for (const QString &c : cores)
        r += QStringLiteral("QPushButton#botaoTile[cor=\"%1\"] { border-color: %1; }").arg(c);
    return r;
}

// Lists each border colour once, in tile order, so regrasCores writes one rule even when a hundred
// tiles share a colour.
QStringList coresDosTiles(const QList<QWidget *> &tiles)
{
    QStringList r;
    for (QWidget *t : tiles)
        if (auto *b = t->findChild<QPushButton *>(QStringLiteral("botaoTile"))) {
            const QString c = b->property("cor").toString();
            if (!r.contains(c))
                r << c;
        }
    return r;
}

} // namespace

QPixmap carregarImagem(const QString &nome)
{
    if (nome.isEmpty())
        return QPixmap();
    // Names come from synchronised rows: plain names inside the images folder only.
    const QString caminho = db_caminhoImagemSeguro(db_pastaImagens(), nome);
    // A refused name ends like a file that cannot be loaded, as a null pixmap, so callers have one
    // case to handle.
    if (caminho.isEmpty())
        return QPixmap();
    QPixmap p;
    p.load(caminho);
    return p;
}

// Rebuilds the lookup maps and creates a new family page. It overwrites painelFamilias without
// removing the old page or adding the new one to pilhaPaineis; recarregarArtigosERotas does both.
void ComandaWidget::construirPainelFamilias()
{
    if (m_db) {
        // Read before any tile is made, because ligarAcoesTile looks at pressaoLongaAtiva and
        // pressaoLongaMs when it wires a button. A changed setting therefore takes effect with the
        // next rebuild.
        pressaoLongaAtiva = ligadoSalvoZero(m_db->configStr(QStringLiteral("ui_pressao_longa_ativo"), QStringLiteral("1")));
        usaScanner = ligadoSalvoZero(m_db->configStr(QStringLiteral("ui_usa_scanner"), QStringLiteral("1")));
        pressaoLongaMs = pressaoLongaMsDeTexto(m_db->configStr(QStringLiteral("ui_pressao_longa_ms"), QStringLiteral("2000")));
    }
    if (campoCodigo)
        campoCodigo->setVisible(usaScanner);

    // These maps must be complete before the tile loop, since familiaTemArtigos and
    // contarArtigosFamilia work from them alone.
    familiasPorId.clear();
    subfamiliasPorPai.clear();
    artigosPorFamilia.clear();
    unidadesPorArtigo.clear();
    for (const Artigo &a : std::as_const(artigosCache)) {
        ++artigosPorFamilia[a.familia_id];
        unidadesPorArtigo.insert(a.id, a.unidade);
    }
    bool familiasLidas = true;
    const QVariantList familias = m_db ? m_db->familias(&familiasLidas) : QVariantList();
    if (!familiasLidas) {
        m_erroCatalogo = m_db->ultimoErro();
        catalogoDesatualizado = true;
    }
    // The reason may come from the family read just above or from an article read that failed in
    // recarregarArtigosERotas. The flag remembers that this page carries a notice, so that later
    // reloads replace it instead of only updating counts.
    m_paginaComAviso = !m_erroCatalogo.isEmpty();
    QList<QVariantMap> lista;
    lista.reserve(familias.size());
    for (const QVariant &v : familias) {
        const QVariantMap f = v.toMap();
        lista << f;
        const int id = f.value(QStringLiteral("id")).toInt();
        familiasPorId.insert(id, f);
        const int pai = f.value(QStringLiteral("familia_pai")).toInt();
        // Only a positive familia_pai makes a subfamily; the others count as top level and get
        // their tile on this page.
        if (pai > 0)
            subfamiliasPorPai[pai] << id;
    }

    painelFamilias = new QWidget;
    painelFamilias->setObjectName(QStringLiteral("painelFamilias"));
    painelFamilias->setAttribute(Qt::WA_StyledBackground);
    painelFamilias->setStyleSheet(QStringLiteral("QWidget#painelFamilias { background: " COR_FUNDO_CAMPO "; }") +
                                  estiloTiles());
    auto *lv = new QVBoxLayout(painelFamilias);
    lv->setContentsMargins(16, 16, 16, 16);
    lv->setSpacing(12);
    auto *titulo = new QLabel(I18n::t(QStringLiteral("familias.titulo")), painelFamilias);
    titulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_50 "; font-size: 18px; font-weight: bold;"));
    lv->addWidget(titulo);
    if (m_paginaComAviso) {
        // No tiles of a catalogue that could not be read: the reason instead.
        auto *aviso = new QLabel(I18n::t(QStringLiteral("comanda.erro_catalogo"), {{QStringLiteral("erro"), m_erroCatalogo}}),
                                 painelFamilias);
        aviso->setObjectName(QStringLiteral("avisoCatalogo"));
        aviso->setTextFormat(Qt::PlainText);
        aviso->setWordWrap(true);
        aviso->setStyleSheet(QStringLiteral("color: " COR_AMBAR_CLARO "; font-size: 14px; font-weight: bold;"));
        lv->addWidget(aviso);
        // With the list empty the loop below makes no tiles, and with familiasPorId empty
        // recarregarCatalogo finds no family to return to and shows this page.
        lista.clear();
        familiasPorId.clear();
        subfamiliasPorPai.clear();
    }
    auto *area = new QScrollArea(painelFamilias);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto *cont = new QWidget;
    cont->setObjectName(QStringLiteral("grelhaFamilias"));
    cont->setStyleSheet(QStringLiteral("QWidget#grelhaFamilias { background: transparent; }"));
    auto *grelha = novaGrelha();
    cont->setLayout(grelha);
    area->setWidget(cont);
    lv->addWidget(area, 1);

    QList<QWidget *> tiles;
    int i = 0;
    for (const QVariantMap &f : std::as_const(lista)) {
        if (f.value(QStringLiteral("familia_pai")).toInt() > 0)
            continue;
        const int id = f.value(QStringLiteral("id")).toInt();
        QString cor = f.value(QStringLiteral("cor_hex")).toString();
        if (cor.isEmpty())
            cor = paletaFamilias().at(i % paletaFamilias().size());
        // Counted before families without articles are skipped, so a family keeps its palette
        // colour when its neighbours gain or lose articles: the second one takes index 1 even
        // while the first is hidden.
        ++i;
        if (!familiaTemArtigos(id))
            continue;
        // Only subfamilies that lead to articles count. The result decides whether a tap opens a
        // level of subfamilies or goes straight to the articles.
        bool temSub = false;
        for (int s : subfamiliasPorPai.value(id))
            temSub = temSub || familiaTemArtigos(s);
        const QString nome = f.value(QStringLiteral("nome")).toString();
        tiles << criarTileFamilia(id, nome, contarArtigosFamilia(id), cor, f.value(QStringLiteral("img")).toString(),
                                  [this, id, nome, temSub] { mostrarNivel(id, nome, temSub); });
    }
    // The colour rules can only be written once the tiles exist, as they are collected from the
    // buttons.
    painelFamilias->setStyleSheet(painelFamilias->styleSheet() + regrasCores(coresDosTiles(tiles)));
    colocarTiles(grelha, tiles);
}

// Creates the level page as an empty frame: back button, title and grid. mostrarNivel and
// mostrarArtigos use tituloNivel and gridNivel without a check, so this has to run before either
// of them.
void ComandaWidget::construirPainelNivel()
{
    painelNivel = new QWidget;
    painelNivel->setObjectName(QStringLiteral("painelNivel"));
    painelNivel->setAttribute(Qt::WA_StyledBackground);
    painelNivel->setStyleSheet(QStringLiteral("QWidget#painelNivel { background: " COR_FUNDO_CAMPO "; }") +
                               estiloTiles());
    auto *lv = new QVBoxLayout(painelNivel);
    lv->setContentsMargins(16, 12, 16, 12);
    lv->setSpacing(10);
    auto *topo = new QHBoxLayout;
    botaoVoltarNivel = new QPushButton(I18n::t(QStringLiteral("familias.voltar")), painelNivel);
    botaoVoltarNivel->setObjectName(QStringLiteral("botaoVoltarNivel"));
    botaoVoltarNivel->setFixedWidth(110);
    botaoVoltarNivel->setMinimumHeight(44);
    botaoVoltarNivel->setStyleSheet(QStringLiteral("QPushButton { background: " COR_CINZA_800 "; border: 1px solid "
                                                   COR_CINZA_700 "; color: " COR_CINZA_300 "; border-radius: 6px;"
                                                   " font-size: 13px; }"));
    connect(botaoVoltarNivel, &QPushButton::clicked, this, &ComandaWidget::voltarNivel);
    topo->addWidget(botaoVoltarNivel);
    topo->addSpacing(12);
    tituloNivel = new QLabel(painelNivel);
    tituloNivel->setObjectName(QStringLiteral("tituloNivel"));
    tituloNivel->setTextFormat(Qt::PlainText);
    tituloNivel->setStyleSheet(QStringLiteral("color: " COR_CINZA_50 "; font-size: 18px; font-weight: bold;"));
    topo->addWidget(tituloNivel);
    topo->addStretch(1);
    lv->addLayout(topo);
    auto *area = new QScrollArea(painelNivel);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto *cont = new QWidget;
    cont->setObjectName(QStringLiteral("grelhaNivel"));
    cont->setStyleSheet(QStringLiteral("QWidget#grelhaNivel { background: transparent; }"));
    gridNivel = novaGrelha();
    cont->setLayout(gridNivel);
    area->setWidget(cont);
    lv->addWidget(area, 1);
}

// True when the family or a descendant at some depth has an article, stopping at the first one
// found. A family recorded as its own parent is passed over, since descending into it would never
// end.
bool ComandaWidget::familiaTemArtigos(int familia_id) const
{
    if (artigosPorFamilia.value(familia_id) > 0)
        return true;
    for (int s : subfamiliasPorPai.value(familia_id))
        if (s != familia_id && familiaTemArtigos(s))
            return true;
    return false;
}

// Own articles plus those of all descendants: 2 of its own and subfamilies with 3 and 4 give 9.
// The self-parent check is the same as in familiaTemArtigos.
int ComandaWidget::contarArtigosFamilia(int familia_id) const
{
    int n = artigosPorFamilia.value(familia_id);
    for (int s : subfamiliasPorPai.value(familia_id))
        if (s != familia_id)
            n += contarArtigosFamilia(s);
    return n;
}

// Replaces the contents of the level page and brings it to the front. The new tiles arrive without
// a parent and belong to the page once they are in the grid.
void ComandaWidget::preencherGrelhaNivel(const QList<QWidget *> &tiles)
{
    while (QLayoutItem *it = gridNivel->takeAt(0)) {
        if (QWidget *w = it->widget()) {
            // Taking an item out of a layout does not remove its widget. The tile is hidden at
            // once so it does not show among the new ones, and deleted later because the tap being
            // handled may come from its own button.
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    const QString folha = QStringLiteral("QWidget#painelNivel { background: " COR_FUNDO_CAMPO "; }") + estiloTiles() +
                          regrasCores(coresDosTiles(tiles));
    // Setting a sheet restyles the whole page, so it is skipped when the colours in use have not
    // changed.
    if (painelNivel->styleSheet() != folha)
        painelNivel->setStyleSheet(folha);
    colocarTiles(gridNivel, tiles);
    pilhaPaineis->setCurrentIndex(1);
    aplicarFoco();
}

// Opens a family. Without subfamilies it shows the articles directly and leaves nivelPaiId at -1,
// so that going back leads to the family page. With them, nivelPaiId and familiaAtualId are both
// set to this family, which marks the level itself as the current position.
void ComandaWidget::mostrarNivel(int familia_id, const QString &familia_nome, bool temSubfamilias)
{
    if (!temSubfamilias) {
        nivelPaiId = -1;
        familiaAtualId = familia_id;
        mostrarArtigos(familia_id, familia_nome);
        return;
    }
    nivelPaiId = familia_id;
    nivelPaiNome = familia_nome;
    familiaAtualId = familia_id;
    tituloNivel->setText(familia_nome);
    QList<QWidget *> tiles;
    int k = 0;
    for (int s : subfamiliasPorPai.value(familia_id)) {
        if (!familiaTemArtigos(s))
            continue;
        const QVariantMap f = familiasPorId.value(s);
        QString cor = f.value(QStringLiteral("cor_hex")).toString();
        if (cor.isEmpty())
            cor = paletaFamilias().at(k % paletaFamilias().size());
        // Counts only the subfamilies shown, unlike the family page: if the first has no articles,
        // the second takes palette index 0.
        ++k;
        const QString nome = f.value(QStringLiteral("nome")).toString();
        tiles << criarTileFamilia(s, nome, contarArtigosFamilia(s), cor, f.value(QStringLiteral("img")).toString(),
                                  [this, s, nome] { mostrarSubfamilia(s, nome); });
    }
    // Articles filed directly under the parent family follow its subfamily tiles, as they would
    // otherwise be out of reach.
    for (const Artigo &a : std::as_const(artigosCache))
        if (a.familia_id == familia_id)
            tiles << criarTileArtigo(a);
    preencherGrelhaNivel(tiles);
}

// nivelPaiId keeps the parent while familiaAtualId moves to the subfamily. That difference is how
// voltarNivel knows there is a level in between.
void ComandaWidget::mostrarSubfamilia(int familia_id, const QString &nome)
{
    familiaAtualId = familia_id;
    mostrarArtigos(familia_id, nivelPaiNome + QStringLiteral(" › ") + nome);
}

// Shows only the articles filed directly in the family and leaves the position fields alone, so
// callers set those first.
void ComandaWidget::mostrarArtigos(int familia_id, QString familia_nome)
{
    tituloNivel->setText(familia_nome);
    QList<QWidget *> tiles;
    for (const Artigo &a : std::as_const(artigosCache))
        if (a.familia_id == familia_id)
            tiles << criarTileArtigo(a);
    preencherGrelhaNivel(tiles);
}

void ComandaWidget::mostrarFamilias()
{
    nivelPaiId = -1;
    nivelPaiNome.clear();
    familiaAtualId = -1;
    pilhaPaineis->setCurrentIndex(0);
    aplicarFoco();
}

void ComandaWidget::voltarNivel()
{
    // With parent 3 and current 7 the operator is inside a subfamily and returns to level 3. With
    // 3 and 3, or -1 and 7, there is no level in between and the family page comes next.
    if (nivelPaiId != -1 && familiaAtualId != -1 && nivelPaiId != familiaAtualId) {
        mostrarNivel(nivelPaiId, nivelPaiNome, true);
        return;
    }
    mostrarFamilias();
}

// A tile is a stack of two layers: the picture with its name strip, and a transparent button over
// both that draws the border and takes the taps. The familia_id property lets
// atualizarContagensFamilias find the tile's count again later.
QWidget *ComandaWidget::criarTileFamilia(int id, const QString &nome, int nArtigos, const QString &cor,
                                         const QString &img, std::function<void()> aoTocar)
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("tile"));
    tile->setProperty("familia_id", id);
    tile->setProperty("tipo", QStringLiteral("familia"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setFixedHeight(160);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tile->setCursor(Qt::PointingHandCursor);
    auto *pilha = new QStackedLayout(tile);
    pilha->setStackingMode(QStackedLayout::StackAll);
    pilha->setContentsMargins(0, 0, 0, 0);

    auto *conteudo = new QWidget(tile);
    // This layer only draws; mouse events are not delivered to it or its children.
    conteudo->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *lc = new QVBoxLayout(conteudo);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(0);
    lc->addWidget(new ImagemCapa(carregarImagem(img), QColor(corValida(cor, QStringLiteral(COR_AZUL_TILE))), conteudo),
                  1);
    auto *faixa = new QWidget(conteudo);
    faixa->setObjectName(QStringLiteral("faixa"));
    faixa->setAttribute(Qt::WA_StyledBackground);
    auto *lf = new QVBoxLayout(faixa);
    lf->setContentsMargins(10, 6, 10, 6);
    lf->setSpacing(2);
    auto *ln = new QLabel(nome, faixa);
    ln->setObjectName(QStringLiteral("nomeTile"));
    ln->setTextFormat(Qt::PlainText);
    ln->setWordWrap(true);
    // Ignoring the text's own width keeps a long name from widening its column; it wraps instead.
    ln->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *lq = new QLabel(I18n::t(QStringLiteral("familias.artigos_count"), {{QStringLiteral("n"), nArtigos}}), faixa);
    lq->setObjectName(QStringLiteral("contagemTile"));
    lq->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lf->addWidget(ln);
    lf->addWidget(lq);
    lc->addWidget(faixa);
    pilha->addWidget(conteudo);

    auto *botao = new QPushButton(tile);
    botao->setObjectName(QStringLiteral("botaoTile"));
    botao->setFlat(true);
    pintarBotaoTile(botao, corValida(cor, QStringLiteral(COR_AZUL_TILE)));
    pilha->addWidget(botao);
    // With StackAll the current layer, here the picture added first, is on top, so the button has
    // to be raised to receive the taps.
    botao->raise();
    ligarAcoesTile(botao, std::move(aoTocar), [this, id] { editarFamiliaLongo(id); });
    return tile;
}

// Three layers instead of the two of a family tile: picture, then price and name, then the button.
// A tap adds the article to the order, a long press opens its editor.
QWidget *ComandaWidget::criarTileArtigo(const Artigo &artigo)
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("tile"));
    tile->setProperty("artigo_id", artigo.id);
    tile->setProperty("tipo", QStringLiteral("artigo"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setFixedHeight(130);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tile->setCursor(Qt::PointingHandCursor);
    auto *pilha = new QStackedLayout(tile);
    pilha->setStackingMode(QStackedLayout::StackAll);
    pilha->setContentsMargins(0, 0, 0, 0);

    auto *imagem = new QLabel(tile);
    imagem->setAttribute(Qt::WA_TransparentForMouseEvents);
    imagem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    imagem->setAlignment(Qt::AlignCenter);
    const QPixmap px = carregarImagem(artigo.img);
    // Fits the picture inside 240 by 90 and keeps its proportions: 400 by 300 becomes 120 by 90.
    // Without a picture the label stays empty and the tile background shows.
    if (!px.isNull())
        imagem->setPixmap(px.scaled(240, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pilha->addWidget(imagem);

    auto *sobre = new QWidget(tile);
    sobre->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *ls = new QVBoxLayout(sobre);
    ls->setContentsMargins(0, 4, 0, 0);
    ls->setSpacing(0);
    auto *lp = new QHBoxLayout;
    lp->setContentsMargins(0, 0, 6, 0);
    lp->addStretch(1);
    auto *preco = new QLabel(AppFiscal::fmtMoeda(artigo.preco), sobre);
    preco->setObjectName(QStringLiteral("precoTile"));
    lp->addWidget(preco);
    ls->addLayout(lp);
    ls->addStretch(1);
    auto *nome = new QLabel(artigo.designacao, sobre);
    nome->setObjectName(QStringLiteral("nomeArtigoTile"));
    nome->setTextFormat(Qt::PlainText);
    nome->setWordWrap(true);
    nome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nome->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ls->addWidget(nome);
    pilha->addWidget(sobre);

    auto *botao = new QPushButton(tile);
    botao->setObjectName(QStringLiteral("botaoTile"));
    botao->setFlat(true);
    // Set on the button as well as the tile, because the sheet's rule for the smaller corner
    // radius matches the button's own property.
    botao->setProperty("tipo", QStringLiteral("artigo"));
    pintarBotaoTile(botao, corValida(artigo.cor_hex, QStringLiteral(COR_AZUL_TILE)));
    pilha->addWidget(botao);
    // The stacked layout raised its first layer, the picture: the texts go
    // above it and the button above all.
    sobre->raise();
    botao->raise();
    // The action holds its own copy because artigosCache can be refreshed while the tile is still
    // shown, and a reference into it could then dangle. The tap adds the article as it was when
    // the tile was drawn.
    const Artigo copia = artigo;
    const int id = artigo.id;
    ligarAcoesTile(botao, [this, copia] { adicionarArtigo(copia); }, [this, id] { editarArtigoLongo(id); });
    return tile;
}

void ComandaWidget::ligarAcoesTile(QPushButton *botao, std::function<void()> aoTocar,
                                   std::function<void()> aoPressionarLongo)
{
    // With long press switched off the button reacts to an ordinary click and aoPressionarLongo is
    // dropped, so the editors cannot be opened from the tiles.
    if (!pressaoLongaAtiva) {
        connect(botao, &QPushButton::clicked, this, [aoTocar] { aoTocar(); });
        return;
    }
    // The filter receives both actions; clicked is not connected on this path.
    new PressaoLongaFiltro(botao, pressaoLongaMs, std::move(aoTocar), std::move(aoPressionarLongo), this);
}

void ComandaWidget::editarFamiliaLongo(int id)
{
    // The catalogue is read again only when the editor returns true. Focus is restored in all
    // cases, also after the message or a cancelled edit.
    if (!ecraTabelas)
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("comanda.erro_tabelas_indisponivel")));
    else if (ecraTabelas->editarFamiliaPorId(id))
        recarregarCatalogo();
    aplicarFoco();
}

void ComandaWidget::editarArtigoLongo(int id)
{
    // Same course as editarFamiliaLongo, with the article editor.
    if (!ecraTabelas)
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("comanda.erro_tabelas_indisponivel")));
    else if (ecraTabelas->editarArtigoPorId(id))
        recarregarCatalogo();
    aplicarFoco();
}

// Active articles and production routes read again, family page rebuilt.
void ComandaWidget::recarregarArtigosERotas()
{
    // Cleared in advance; a failed article read below, or a failed family read in
    // construirPainelFamilias, sets it again so that a later attempt follows.
    catalogoDesatualizado = false;
    AlteracoesArtigos alteradas;
    // Stands when there is no database, which forces the full rebuild further down.
    alteradas.tudo = true;
    if (m_db) {
        // Only what changed since the last read.
        alteradas = atualizarArtigosVenda(*m_db, artigosCache, marcaArtigos);
        catalogoDesatualizado = !alteradas.lido;
        rotasProducao = m_db->mapaProducao();
        // Not read now but read before: the tiles shown stay, read again later.
        if (!alteradas.lido && m_catalogoLido && !m_paginaComAviso)
            return;
        m_erroCatalogo = alteradas.lido ? QString() : m_db->ultimoErro();
        // Stays true after the first successful read, so later failures can keep the tiles already
        // shown.
        m_catalogoLido = m_catalogoLido || alteradas.lido;
    }
    // Only articles changed: the family page stands, with its counts redone.
    if (painelFamilias && !m_paginaComAviso && m_erroCatalogo.isEmpty() && !alteradas.tudo && !alteradas.familias
        && atualizarContagensFamilias(alteradas.ids))
        return;
    // construirPainelFamilias overwrites the member, so the old page has to be remembered here to
    // be removed afterwards.
    QWidget *antigo = painelFamilias;
    construirPainelFamilias();
    // The new page goes in at 0 and pushes the old one to 1 and the level page to 2. Removing the
    // old page brings the level page back to index 1, which the rest of the code relies on.
    pilhaPaineis->insertWidget(0, painelFamilias);
    if (antigo) {
        pilhaPaineis->removeWidget(antigo);
        // Deleted later because the reload may have been started by a long press on a tile of this
        // same page.
        antigo->deleteLater();
    }
}

// After articles were added, removed, moved or edited (ids): false when the
// family page must be drawn again because another set of families shows, or
// another one opens a level; otherwise its counts are brought up to date.
bool ComandaWidget::atualizarContagensFamilias(const QList<int> &ids)
{
    const auto familiasVisiveis = [this] {
        QList<QPair<int, bool>> r; // page order, opens a level
        for (auto f = familiasPorId.cbegin(); f != familiasPorId.cend(); ++f) {
            if (f->value(QStringLiteral("familia_pai")).toInt() > 0 || !familiaTemArtigos(f.key()))
                continue;
            bool temSub = false;
            for (int s : subfamiliasPorPai.value(f.key()))
                temSub = temSub || familiaTemArtigos(s);
            r << qMakePair(f.key(), temSub);
        }
        return r;
    };
    // Has to be taken before the counts are cleared, as the comparison below needs the state that
    // the page on screen was drawn from.
    const QList<QPair<int, bool>> antes = familiasVisiveis();
    const QSet<int> mudaram(ids.cbegin(), ids.cend());
    // All changed units are dropped first and those still in the cache put back in the loop below,
    // so an article that is gone leaves no unit behind.
    for (const int id : mudaram)
        unidadesPorArtigo.remove(id);
    artigosPorFamilia.clear();
    for (const Artigo &a : std::as_const(artigosCache)) {
        ++artigosPorFamilia[a.familia_id];
        if (mudaram.contains(a.id))
            unidadesPorArtigo.insert(a.id, a.unidade);
    }
    // A family going from 5 articles to 4 only needs a new label, while one going from 1 to 0 must
    // lose its tile. On false the counts and units are already current; only the page is left to
    // redraw.
    if (familiasVisiveis() != antes)
        return false;
    const QList<QWidget *> tiles = painelFamilias->findChildren<QWidget *>(QStringLiteral("tile"));
    for (QWidget *tile : tiles)
        if (auto *contagem = tile->findChild<QLabel *>(QStringLiteral("contagemTile")))
            contagem->setText(I18n::t(QStringLiteral("familias.artigos_count"),
                                      {{QStringLiteral("n"), contarArtigosFamilia(tile->property("familia_id").toInt())}}));
    return true;
}

void ComandaWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The reload is left to the timer so that it does not run inside the show event itself.
    if (catalogoDesatualizado)
        m_temporizadorCatalogo->start(0);
}

void ComandaWidget::atualizarCatalogoVisivel()
{
    // Before the first entry reads it nothing is shown; a reason shown is read again.
    if (!catalogoDesatualizado || (!m_catalogoLido && !m_paginaComAviso) || !isVisible())
        return;
    // A reload replaces tiles, which must not happen under a pressed button or behind an open
    // dialog or menu. The timer is set for another 250 ms instead.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()
        || QApplication::mouseButtons() != Qt::NoButton) {
        m_temporizadorCatalogo->start(250);
        return;
    }
    recarregarCatalogo();
}

// Reloads the catalogue and puts the operator back as near as possible to the same place. The
// position is decided anew from the fresh maps, because families may have been moved, renamed or
// emptied meanwhile.
void ComandaWidget::recarregarCatalogo()
{
    // The position and page index are copied first: the reload can shift the indexes of
    // pilhaPaineis, and the calls that follow overwrite the two fields.
    const int p = nivelPaiId;
    const int f = familiaAtualId;
    const bool nivel = pilhaPaineis->currentIndex() == 1;
    recarregarArtigosERotas();
    const auto nomeDe = [this](int id) { return familiasPorId.value(id).value(QStringLiteral("nome")).toString(); };
    // A family that no longer exists, or a catalogue that could not be read and left the map
    // empty, leads to the family page.
    if (nivel && f != -1 && familiasPorId.contains(f)) {
        // The family was opened directly, or its parent is gone: its articles are shown with no
        // level to go back to.
        if (p == -1 || !familiasPorId.contains(p)) {
            nivelPaiId = -1;
            familiaAtualId = f;
            mostrarArtigos(f, nomeDe(f));
        } else {
            // Worked out again because subfamilies may have gained or lost their articles.
            bool s = false;
            for (int sub : subfamiliasPorPai.value(p))
                s = s || familiaTemArtigos(sub);
            // With p equal to f the operator was on the level itself. Without a filled subfamily
            // that level has no purpose, so from parent 3 and current 7 mostrarNivel shows the
            // articles of 3 directly.
            if (!s || p == f) {
                mostrarNivel(p, nomeDe(p), s);
            } else {
                nivelPaiId = p;
                // Set before mostrarSubfamilia, which builds its title from this name, so that a
                // renamed parent shows correctly.
                nivelPaiNome = nomeDe(p);
                mostrarSubfamilia(f, nomeDe(f));
            }
        }
    } else {
        mostrarFamilias();
    }
    atualizarComanda();
}
