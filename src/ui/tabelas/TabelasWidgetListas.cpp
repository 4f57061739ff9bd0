/*
 * Builds the article, family, comment, customer and option-group pages, fills their tables and
 * renews their texts when the language changes. Articles take a longer path than the rest: a
 * background read hands its list to aplicarArtigos, filtrarArtigos picks the rows, and
 * preencherTabelaArtigos writes those near the view at once and leaves the others to short timer
 * turns. The other tables are read and filled in one go. Two counters, leituraArtigos and
 * preenchimentoArtigos, make late answers and outdated turns drop out. The first cell of each data
 * row carries the record's key in Qt::UserRole, which edit and delete code relies on.
 */
#include "ui/tabelas/TabelasWidget.h"

#include "catalogo/FamiliaGestao.h"
#include "catalogo/Comentario.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "clientes/Cliente.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/tabelas/EstiloTabelas.h"
#include "ui/tabelas/TabelasComum.h"
#include "ui/teclados/Teclados.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

using namespace TabelasComum;

namespace {

// Translation keys, not texts, so the headers can be renewed in another language. Their order
// fixes the column numbers used when widths are set and cells are written, so a moved key means
// changing those too.
const QStringList kColArtigos{QStringLiteral("gestao.col_codigo"), QStringLiteral("gestao.col_designacao"),
                              QStringLiteral("gestao.col_familia"), QStringLiteral("gestao.col_preco"),
                              QStringLiteral("gestao.col_iva"),    QStringLiteral("gestao.col_estado")};
const QStringList kColFamilias{QStringLiteral("gestao.col_nome"), QStringLiteral("gestao.col_cor"),
                               QStringLiteral("gestao.col_ativos"), QStringLiteral("gestao.col_total")};
const QStringList kColComentarios{QStringLiteral("gestao.col_descricao")};
const QStringList kColGrupos{QStringLiteral("grupos.col_nome"), QStringLiteral("grupos.col_escolha"),
                             QStringLiteral("grupos.col_opcoes"), QStringLiteral("grupos.col_artigos")};
// The new-customer button's sign, in front of the translated word in every
// language (a plain "+": the fonts have no full-width plus).
const QString kPrefixoNovoCliente = QStringLiteral("+ ");
const QStringList kColClientes{QStringLiteral("clientes.nome"),       QStringLiteral("clientes.nif"),
                               QStringLiteral("clientes.morada"),     QStringLiteral("clientes.localidade"),
                               QStringLiteral("clientes.limite"),     QStringLiteral("tabelas.em_divida")};

// The item has no owner until the caller hands it to a table with setItem.
QTableWidgetItem *centrado(const QString &texto)
{
    auto *it = new QTableWidgetItem(texto);
    it->setTextAlignment(Qt::AlignCenter);
    return it;
}

QTableWidgetItem *aDireita(const QString &texto)
{
    auto *it = new QTableWidgetItem(texto);
    // setTextAlignment replaces the whole alignment, so the vertical centring has to be named
    // again beside the right edge.
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

// "Batata (+€0,50) ✓": name, a non-zero surcharge, the default mark.
QString textoOpcao(const OpcaoGrupo &o)
{
    QString t = o.nome;
    if (o.preco_extra != 0.0)
        t += QStringLiteral(" (+") + AppFiscal::fmtMoeda(o.preco_extra) + QLatin1Char(')');
    if (o.padrao)
        t += QStringLiteral(" \u2713");
    return t;
}

} // namespace

// Builds the page without reading any data; the rows come later through atualizarArtigos. Search
// and family filter both work on the list already in memory, so typing causes no database read.
QWidget *TabelasWidget::construirPaginaArtigos()
{
    QBoxLayout *v = nullptr;
    QWidget *p = novaPagina(&v);
    auto *barra = new QHBoxLayout;
    pesquisaArtigos = new QLineEdit;
    pesquisaArtigos->setObjectName(QStringLiteral("pesquisaArtigos"));
    pesquisaArtigos->setPlaceholderText(I18n::t(QStringLiteral("gestao.pesquisar_artigo")));
    pesquisaArtigos->setClearButtonEnabled(true);
    pesquisaArtigos->setFixedWidth(220);
    pesquisaArtigos->setStyleSheet(kEstiloCampoTabelas);
    instalarTecladoAlfanumerico(pesquisaArtigos, I18n::t(QStringLiteral("gestao.pesquisar_artigo")), this, 60);
    filtroFamilia = new QComboBox;
    filtroFamilia->setObjectName(QStringLiteral("filtroFamilia"));
    filtroFamilia->setFixedWidth(180);
    filtroFamilia->setStyleSheet(kEstiloCampoTabelas);
    // Data 0 stands for all families: filtrarArtigos takes it as no filter.
    filtroFamilia->addItem(I18n::t(QStringLiteral("gestao.filtro_familia_todas")), 0);
    botaoNovoArtigo = novoBotao(QStringLiteral("gestao.novo_artigo"), true);
    botaoEditarArtigo = novoBotao(QStringLiteral("gestao.editar"), false);
    botaoEliminarArtigo = novoBotao(QStringLiteral("gestao.eliminar"), false);
    barra->addWidget(pesquisaArtigos);
    barra->addWidget(filtroFamilia);
    barra->addWidget(botaoNovoArtigo);
    barra->addStretch(1);
    barra->addWidget(botaoEditarArtigo);
    barra->addWidget(botaoEliminarArtigo);
    v->addLayout(barra);

    tabelaArtigos = novaTabela(kColArtigos);
    tabelaArtigos->setObjectName(QStringLiteral("tabelaArtigos"));
    QHeaderView *h = tabelaArtigos->horizontalHeader();
    h->setSectionResizeMode(1, QHeaderView::Stretch);
    // Starting widths, in force until the columns are fitted to their contents. The 0 only keeps
    // the positions aligned, since column 1 stretches and the loop skips it.
    const int larguras[] = {90, 0, 140, 80, 60, 80};
    for (int c = 0; c < 6; ++c)
        if (c != 1)
            tabelaArtigos->setColumnWidth(c, larguras[c]);
    v->addWidget(tabelaArtigos, 1);

    // Connected after the first entry went into the combo, because that entry changes the current
    // index and would otherwise run the filter while the page is being built.
    connect(pesquisaArtigos, &QLineEdit::textChanged, this, [this] { filtrarArtigos(); });
    connect(filtroFamilia, &QComboBox::currentIndexChanged, this, [this] { filtrarArtigos(); });
    connect(botaoNovoArtigo, &QPushButton::clicked, this, &TabelasWidget::novoArtigo);
    connect(botaoEditarArtigo, &QPushButton::clicked, this, &TabelasWidget::editarArtigoSelecionado);
    connect(botaoEliminarArtigo, &QPushButton::clicked, this, &TabelasWidget::eliminarArtigo);
    connect(tabelaArtigos, &QTableWidget::itemDoubleClicked, this, [this] { editarArtigoSelecionado(); });
    return p;
}

// Returns at once; the table changes when the answer arrives. Each call takes a new number, so if
// reads 1 and 2 overlap, the answer to 1 finds the counter at 2 and is dropped, whichever comes
// first.
void TabelasWidget::atualizarArtigos()
{
    if (!db)
        return;
    // 20,000 articles take longer to read than the window may wait.
    const quint64 pedido = ++leituraArtigos;
    db->gestaoArtigosListaEmFundo(this, [this, pedido](const QList<ArtigoGestao> &lista, const QString &erro) {
        if (pedido != leituraArtigos)
            return;
        // Number of the last read applied. It equals leituraArtigos until a newer read is asked
        // for.
        artigosLidos = pedido;
        // Stored before the list is applied, because filtrarArtigos looks at it to choose between
        // rows and the error line. An empty text from a later read clears the old error.
        erroArtigos = erro;
        aplicarArtigos(lista);
    });
}

// Replaces the list in memory, rebuilds the family filter from it and filters again. The filter
// therefore offers only families that occur in the articles just read.
void TabelasWidget::aplicarArtigos(const QList<ArtigoGestao> &lista)
{
    artigos = lista;
    if (filtroFamilia) {
        // Remembered by family id, not by position, since the rebuilt list may have other entries.
        const int anterior = filtroFamilia->currentData().toInt();
        // Families that hold an article; one entry per name (the larger id).
        QMap<QString, int> porNome;
        // Two families with the same name share one entry: ids 3 and 8 leave 8, whatever order the
        // articles come in. Articles without a family add nothing, and QMap hands the names back
        // sorted.
        for (const ArtigoGestao &a : std::as_const(artigos))
            if (a.familia > 0 && a.familia > porNome.value(a.familia_nome, 0))
                porNome.insert(a.familia_nome, a.familia);
        // Clearing and refilling would otherwise run filtrarArtigos on half-built lists. With the
        // signals held back, it runs once, at the end.
        const QSignalBlocker bloqueio(filtroFamilia);
        filtroFamilia->clear();
        filtroFamilia->addItem(I18n::t(QStringLiteral("gestao.filtro_familia_todas")), 0);
        for (auto it = porNome.cbegin(); it != porNome.cend(); ++it)
            filtroFamilia->addItem(it.key(), it.value());
        // If no article belongs to the chosen family any more, the filter goes back to all
        // families.
        const int i = filtroFamilia->findData(anterior);
        filtroFamilia->setCurrentIndex(i >= 0 ? i : 0);
    }
    filtrarArtigos();
}

// Chooses what the article table shows: the read error, or the articles that pass both filters.
// While another page is current it only notes that drawing is due, so the cost is not paid for a
// table nobody sees.
void TabelasWidget::filtrarArtigos()
{
    if (!tabelaArtigos)
        return;
    // 20,000 rows take longer to lay out than to read: drawn when the page is
    // current, else when it becomes current (mostrarPagina).
    if (!paginas || paginas->currentIndex() != PaginaArtigos) {
        artigosPorDesenhar = true;
        return;
    }
    artigosPorDesenhar = false;
    if (!erroArtigos.isEmpty()) {
        // Not "no article": the reason in one inert row.
        ++preenchimentoArtigos;
        // The counter raised above stops a timer turn still waiting from an earlier fill, which
        // would write articles over the error. With the list empty, garantirLinhaArtigo has
        // nothing to write either.
        artigosNaTabela.clear();
        tabelaArtigos->setRowCount(0);
        linhaVazia(tabelaArtigos, QStringLiteral("tabelas.erro_leitura_artigos"));
        tabelaArtigos->item(0, 0)->setText(
            I18n::t(QStringLiteral("tabelas.erro_leitura_artigos"), {{QStringLiteral("erro"), erroArtigos}}));
        // Across the row: the code column is too narrow for the reason.
        tabelaArtigos->setSpan(0, 0, 1, tabelaArtigos->columnCount());
        return;
    }
    // Outer spaces do not count, so a search of blanks alone filters nothing.
    const QString termo = pesquisaArtigos ? pesquisaArtigos->text().trimmed() : QString();
    const int familia = filtroFamilia ? filtroFamilia->currentData().toInt() : 0;
    QList<ArtigoGestao> visiveis;
    // An article must match the family and also the term, which may be found in the designation or
    // in the code. "caf" finds "Café", but "cafe" does not: case is ignored, accents are not.
    for (const ArtigoGestao &a : std::as_const(artigos)) {
        if (familia != 0 && a.familia != familia)
            continue;
        if (!termo.isEmpty() && !a.designacao.contains(termo, Qt::CaseInsensitive)
            && !a.codigo.contains(termo, Qt::CaseInsensitive))
            continue;
        visiveis.append(a);
    }
    preencherTabelaArtigos(visiveis);
}

namespace {

// Rows written first beyond those on show: as many as the column fit looks at
// past them (QHeaderView::resizeContentsPrecision), so the first fit and the
// last one see the same cells.
constexpr int kMargemArtigos = 1000;
// What one turn of the event loop spends on the rest, in ns.
constexpr qint64 kFatiaArtigosNs = 10'000'000;

// Fitted to their contents; the designation stretches.
constexpr int kColunasAjustadas[] = {0, 2, 3, 4, 5};

// Fits the columns in one go, for when all rows are written. continuarTabelaArtigos does the same
// work one column per turn while rows are still missing.
void ajustarColunasArtigos(QTableWidget *t)
{
    for (int c : kColunasAjustadas)
        t->resizeColumnToContents(c);
}

} // namespace

// Starts a new fill and stops any older one. All rows exist from the start, so the scroll bar is
// right at once, but only a window around the view is written here. With 20,000 articles and rows
// 0 to 24 on show, the window is rows 0 to 1024 and the timer turns begin at 1025.
void TabelasWidget::preencherTabelaArtigos(const QList<ArtigoGestao> &lista)
{
    const int n = int(lista.size());
    // Row r of the table is element r of this list. It has to stay unchanged until the last slice
    // is written; being empty afterwards means nothing is pending.
    artigosNaTabela = lista;
    ++preenchimentoArtigos;
    tabelaArtigos->setUpdatesEnabled(false);
    // Removes the span of the error line; otherwise the first article would show only its code,
    // stretched across the row.
    tabelaArtigos->clearSpans();
    // Rows that survive the change keep their old items. Until its turn comes, a row outside the
    // window may be empty or still hold an article of the previous fill.
    tabelaArtigos->setRowCount(n);
    janelaArtigosDe = 0;
    janelaArtigosAte = n;
    // A hidden table fits its columns over every row: all are written now.
    if (tabelaArtigos->isVisible()) {
        // rowAt gives -1 where there is no row. At the top that becomes row 0; at the bottom it
        // means the rows end inside the view, so the window runs to the last one.
        const int topo = std::max(0, tabelaArtigos->rowAt(0));
        const int fundo = tabelaArtigos->rowAt(tabelaArtigos->viewport()->height());
        janelaArtigosDe = std::max(0, topo - kMargemArtigos);
        janelaArtigosAte = fundo < 0 ? n : std::min(n, fundo + 1 + kMargemArtigos);
    }
    preencherLinhasArtigos(janelaArtigosDe, janelaArtigosAte);
    // The cursor skips the window only when the window starts at row 0. Scrolled down, with a
    // window of 4000 to 6024, it starts at 0 and jumps the window when it gets there.
    proximaLinhaArtigos = janelaArtigosDe == 0 ? janelaArtigosAte : 0;
    colunaAjustarArtigos = 0;
    // True only if the window covered the whole list, as it does for a hidden, short or empty
    // table. The columns are then fitted at once and no timer is needed.
    if (proximaLinhaArtigos >= n) {
        ajustarColunasArtigos(tabelaArtigos);
        tabelaArtigos->setUpdatesEnabled(true);
        artigosNaTabela.clear();
        return;
    }
    // The rows on show are drawn now; the column fit, as long, comes next.
    tabelaArtigos->setUpdatesEnabled(true);
    agendarTabelaArtigos();
}

// A zero timer lets waiting input and painting in between two slices. The number taken here is
// compared when the timer fires, so turns of an abandoned fill end without touching the table.
// With this as context, the timer is also dropped if the widget is destroyed.
void TabelasWidget::agendarTabelaArtigos()
{
    // A newer fill stops this one.
    const quint64 este = preenchimentoArtigos;
    QTimer::singleShot(0, this, [this, este] {
        if (este == preenchimentoArtigos)
            continuarTabelaArtigos();
    });
}

// Writes rows de up to but not including ate, taking them from artigosNaTabela. Writing a row
// twice is harmless, because setItem deletes the item it replaces.
void TabelasWidget::preencherLinhasArtigos(int de, int ate)
{
    // Looked up once per call rather than once per row, since a slice can run to thousands of
    // rows.
    const QString ativo = I18n::t(QStringLiteral("gestao.estado_ativo"));
    const QString inativo = I18n::t(QStringLiteral("gestao.estado_inativo"));
    const QColor corAtivo(COR_VERDE), corInativo(COR_ANULACAO);
    for (int r = de; r < ate; ++r) {
        const ArtigoGestao &a = artigosNaTabela.at(r);
        auto *codigo = new QTableWidgetItem(a.codigo);
        // The article's id; the code beside it is only the visible text.
        codigo->setData(Qt::UserRole, a.id);
        tabelaArtigos->setItem(r, 0, codigo);
        tabelaArtigos->setItem(r, 1, new QTableWidgetItem(a.designacao));
        tabelaArtigos->setItem(r, 2, new QTableWidgetItem(a.familia_nome));
        tabelaArtigos->setItem(r, 3, aDireita(AppFiscal::fmtMoeda(a.preco1)));
        tabelaArtigos->setItem(r, 4, centrado(AppFiscal::fmtPercentagem(a.iva)));
        auto *estado = new QTableWidgetItem(a.desactivo ? inativo : ativo);
        estado->setForeground(a.desactivo ? corInativo : corAtivo);
        tabelaArtigos->setItem(r, 5, estado);
    }
}

// One turn of the sliced fill. The first five turns fit one column each, the following ones write
// rows until the time is used up, and the last empties the list and fits again if the view has
// moved. Each unfinished turn schedules the next.
void TabelasWidget::continuarTabelaArtigos()
{
    const int n = int(artigosNaTabela.size());
    if (colunaAjustarArtigos < int(std::size(kColunasAjustadas))) {
        // Every row the fit looks at is written (the first slice); one column
        // per turn, each as long as the rows written.
        tabelaArtigos->resizeColumnToContents(kColunasAjustadas[colunaAjustarArtigos++]);
        // Each column turn overwrites this, so it ends as the top row at the time of the last fit
        // and can be compared once all rows are written.
        topoAjustadoArtigos = std::max(0, tabelaArtigos->rowAt(0));
        agendarTabelaArtigos();
        return;
    }
    QElapsedTimer relogio;
    relogio.start();
    // The clock is read between blocks of up to 200 rows, so a turn may run over by one block but
    // always moves forward by at least one.
    while (proximaLinhaArtigos < n && relogio.nsecsElapsed() < kFatiaArtigosNs) {
        // Before the window a block must stop at the window's first row; after it, at the end of
        // the list.
        const int limite = proximaLinhaArtigos < janelaArtigosDe ? janelaArtigosDe : n;
        const int ate = std::min(limite, proximaLinhaArtigos + 200);
        preencherLinhasArtigos(proximaLinhaArtigos, ate);
        // Jumps over the rows written first: with a window of 4000 to 6024, a block ending at 4000
        // moves the cursor to 6025. A window that starts at 0 was already passed when the cursor
        // was set.
        proximaLinhaArtigos = ate == janelaArtigosDe ? janelaArtigosAte : ate;
    }
    if (proximaLinhaArtigos < n) {
        agendarTabelaArtigos();
        return;
    }
    // Marks the fill as complete; from here on garantirLinhaArtigo returns at once.
    artigosNaTabela.clear();
    // Scrolled meanwhile: the fit looks at other rows, now written.
    if (std::max(0, tabelaArtigos->rowAt(0)) != topoAjustadoArtigos) {
        // Holds back painting so that the five column changes appear together.
        tabelaArtigos->setUpdatesEnabled(false);
        ajustarColunasArtigos(tabelaArtigos);
        tabelaArtigos->setUpdatesEnabled(true);
    }
}

// Writes one row ahead of its turn, for code that needs its cells while the sliced fill is still
// running. With a first window of 0 to 1024 and the cursor at 3000, row 2000 is already there and
// row 7000 is written now. Rows outside the list, and any call after the fill has ended, do
// nothing.
void TabelasWidget::garantirLinhaArtigo(int linha)
{
    // Rows before the cursor and those of the first slice are written.
    if (linha < 0 || linha >= artigosNaTabela.size() || linha < proximaLinhaArtigos
        || (linha >= janelaArtigosDe && linha < janelaArtigosAte))
        return;
    // The cursor does not move, so the sliced fill will write this row again and replace its
    // items. Pointers to them must not be kept.
    preencherLinhasArtigos(linha, linha + 1);
}

// The double click goes through a lambda because its signal carries an item that the edit method
// does not take; it then acts on the current row, as the Edit button does.
QWidget *TabelasWidget::construirPaginaFamilias()
{
    QBoxLayout *v = nullptr;
    QWidget *p = novaPagina(&v);
    auto *barra = new QHBoxLayout;
    botaoNovaFamilia = novoBotao(QStringLiteral("gestao.nova_familia"), true);
    botaoEditarFamilia = novoBotao(QStringLiteral("gestao.editar"), false);
    botaoEliminarFamilia = novoBotao(QStringLiteral("gestao.eliminar"), false);
    barra->addWidget(botaoNovaFamilia);
    barra->addStretch(1);
    barra->addWidget(botaoEditarFamilia);
    barra->addWidget(botaoEliminarFamilia);
    v->addLayout(barra);
    tabelaFamilias = novaTabela(kColFamilias);
    tabelaFamilias->setObjectName(QStringLiteral("tabelaFamilias"));
    tabelaFamilias->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(tabelaFamilias, 1);
    connect(botaoNovaFamilia, &QPushButton::clicked, this, &TabelasWidget::novaFamilia);
    connect(botaoEditarFamilia, &QPushButton::clicked, this, &TabelasWidget::editarFamiliaSelecionada);
    connect(botaoEliminarFamilia, &QPushButton::clicked, this, &TabelasWidget::eliminarFamilia);
    connect(tabelaFamilias, &QTableWidget::itemDoubleClicked, this, [this] { editarFamiliaSelecionada(); });
    return p;
}

// Reads and rewrites the whole table at once. An empty list leaves no rows at all, without the
// placeholder line that comments, customers and groups show.
void TabelasWidget::atualizarFamilias()
{
    if (!tabelaFamilias || !db)
        return;
    const QList<FamiliaGestao> lista = db->gestaoFamilias();
    tabelaFamilias->setRowCount(int(lista.size()));
    for (int r = 0; r < lista.size(); ++r) {
        const FamiliaGestao &f = lista.at(r);
        // A hidden family gets a suffix and grey text, so this cell does not always hold the bare
        // name. Code that needs the family should go by the id.
        auto *nome = new QTableWidgetItem(
            f.ativo ? f.nome : f.nome + QStringLiteral("  ") + I18n::t(QStringLiteral("gestao.familia_oculta_sufixo")));
        // Read back by editarFamiliaSelecionada and eliminarFamilia, which look only at column 0.
        nome->setData(Qt::UserRole, f.id);
        if (!f.ativo)
            nome->setForeground(QColor(COR_CINZA_500));
        tabelaFamilias->setItem(r, 0, nome);
        auto *cor = new QTableWidgetItem(f.cor_hex);
        // The family's own colour, as the data says.
        if (!f.cor_hex.isEmpty() && QColor::isValidColorName(f.cor_hex)) {
            cor->setBackground(QColor::fromString(f.cor_hex));
            cor->setForeground(QColor(COR_BRANCO));
        }
        tabelaFamilias->setItem(r, 1, cor);
        tabelaFamilias->setItem(r, 2, centrado(QString::number(f.artigos_ativos)));
        tabelaFamilias->setItem(r, 3, centrado(QString::number(f.total_artigos)));
    }
}

QWidget *TabelasWidget::construirPaginaComentarios()
{
    QBoxLayout *v = nullptr;
    QWidget *p = novaPagina(&v);
    auto *barra = new QHBoxLayout;
    botaoNovoComentario = novoBotao(QStringLiteral("gestao.novo_comentario"), true);
    botaoEditarComentario = novoBotao(QStringLiteral("gestao.editar"), false);
    botaoEliminarComentario = novoBotao(QStringLiteral("gestao.eliminar"), false);
    barra->addWidget(botaoNovoComentario);
    barra->addStretch(1);
    barra->addWidget(botaoEditarComentario);
    barra->addWidget(botaoEliminarComentario);
    v->addLayout(barra);
    tabelaComentarios = novaTabela(kColComentarios);
    tabelaComentarios->setObjectName(QStringLiteral("tabelaComentarios"));
    tabelaComentarios->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(tabelaComentarios, 1);
    connect(botaoNovoComentario, &QPushButton::clicked, this, &TabelasWidget::novoComentario);
    connect(botaoEditarComentario, &QPushButton::clicked, this, &TabelasWidget::editarComentarioSelecionado);
    connect(botaoEliminarComentario, &QPushButton::clicked, this, &TabelasWidget::eliminarComentario);
    connect(tabelaComentarios, &QTableWidget::itemDoubleClicked, this, [this] { editarComentarioSelecionado(); });
    return p;
}

// Each comment's id goes with its text in the single column, so the row can be traced back to its
// record.
void TabelasWidget::atualizarComentarios()
{
    if (!tabelaComentarios || !db)
        return;
    const QList<Comentario> lista = db->gestaoComentarios();
    if (lista.isEmpty()) {
        // Old rows go first, so that the placeholder line is the only one left.
        tabelaComentarios->setRowCount(0);
        linhaVazia(tabelaComentarios, QStringLiteral("gestao.sem_comentarios"));
        return;
    }
    tabelaComentarios->setRowCount(int(lista.size()));
    for (int r = 0; r < lista.size(); ++r) {
        auto *it = new QTableWidgetItem(lista.at(r).descricao);
        it->setData(Qt::UserRole, lista.at(r).id);
        tabelaComentarios->setItem(r, 0, it);
    }
}

// Here the search goes to the database: each change of the text calls atualizarClientes, which
// lists the customers again, while the article search filters a list in memory.
QWidget *TabelasWidget::construirPaginaClientes()
{
    QBoxLayout *v = nullptr;
    QWidget *p = novaPagina(&v);
    auto *barra = new QHBoxLayout;
    pesquisaClientes = new QLineEdit;
    pesquisaClientes->setObjectName(QStringLiteral("pesquisaClientes"));
    pesquisaClientes->setPlaceholderText(I18n::t(QStringLiteral("clientes.pesquisar")));
    pesquisaClientes->setMinimumWidth(260);
    pesquisaClientes->setStyleSheet(kEstiloCampoTabelas);
    instalarTecladoAlfanumerico(pesquisaClientes, I18n::t(QStringLiteral("clientes.pesquisar")), this, 60);
    botaoNovoCliente = novoBotao(QStringLiteral("clientes.novo"), true);
    // Replaces the plain word that novoBotao was given. retraduzirPaginas has to put the sign back
    // in the same way after a language change.
    botaoNovoCliente->setText(kPrefixoNovoCliente + I18n::t(QStringLiteral("clientes.novo")));
    botaoContaCorrente = novoBotao(QStringLiteral("tabelas.conta_corrente"), false);
    botaoEditarCliente = novoBotao(QStringLiteral("gestao.editar"), false);
    barra->addWidget(pesquisaClientes);
    barra->addWidget(botaoNovoCliente);
    barra->addStretch(1);
    barra->addWidget(botaoContaCorrente);
    barra->addWidget(botaoEditarCliente);
    v->addLayout(barra);
    tabelaClientes = novaTabela(kColClientes);
    tabelaClientes->setObjectName(QStringLiteral("tabelaClientes"));
    QHeaderView *h = tabelaClientes->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    h->setSectionResizeMode(2, QHeaderView::Stretch);
    // These columns follow their contents by themselves, so unlike the article table no separate
    // fitting is needed after a fill.
    for (int c : {1, 3, 4, 5})
        h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    v->addWidget(tabelaClientes, 1);
    connect(pesquisaClientes, &QLineEdit::textChanged, this, [this] { atualizarClientes(); });
    connect(botaoNovoCliente, &QPushButton::clicked, this, &TabelasWidget::novoCliente);
    connect(botaoEditarCliente, &QPushButton::clicked, this, &TabelasWidget::editarClienteSelecionado);
    connect(botaoContaCorrente, &QPushButton::clicked, this, &TabelasWidget::abrirContaCorrente);
    connect(tabelaClientes, &QTableWidget::itemDoubleClicked, this, [this] { editarClienteSelecionado(); });
    return p;
}

// Does nothing until the customer page has been built.
void TabelasWidget::definirCabecalhosClientes()
{
    if (tabelaClientes)
        definirCabecalhos(tabelaClientes, kColClientes);
}

// Lists the customers that match the search text and ends in one of three states: the read error,
// a line saying there are none, or the rows.
void TabelasWidget::atualizarClientes()
{
    if (!tabelaClientes || !db)
        return;
    // Tells a failed read from an empty result, since both may return an empty list.
    bool lido = false;
    const QList<Cliente> lista = db->clientesListar(pesquisaClientes ? pesquisaClientes->text() : QString(), &lido);
    // Emptied before the outcome is looked at, so a failed read does not leave the previous
    // customers on show.
    tabelaClientes->setRowCount(0);
    if (!lido) {
        // Not "no customer": the reason in the one inert row.
        linhaVazia(tabelaClientes, QStringLiteral("clientes.erro_leitura"));
        tabelaClientes->item(0, 0)->setText(
            I18n::t(QStringLiteral("clientes.erro_leitura"), {{QStringLiteral("erro"), db->ultimoErro()}}));
        return;
    }
    if (lista.isEmpty()) {
        linhaVazia(tabelaClientes, QStringLiteral("clientes.nenhum"));
        return;
    }
    tabelaClientes->setRowCount(int(lista.size()));
    for (int r = 0; r < lista.size(); ++r) {
        const Cliente &c = lista.at(r);
        // One missing part of the address is enough, and blanks count as missing. Such a customer
        // gets a warning sign after the name and a tooltip, so the cell's text is then not the
        // bare name.
        const bool incompleto =
            c.morada.trimmed().isEmpty() || c.cod_postal.trimmed().isEmpty() || c.localidade.trimmed().isEmpty();
        auto *nome = new QTableWidgetItem(incompleto ? c.nome + QStringLiteral("  \u26A0") : c.nome);
        // The key here is contribuinte, a text, where the other tables keep a numeric id.
        nome->setData(Qt::UserRole, c.contribuinte);
        if (incompleto)
            nome->setToolTip(I18n::t(QStringLiteral("clientes.completar_dados")));
        tabelaClientes->setItem(r, 0, nome);
        tabelaClientes->setItem(r, 1, new QTableWidgetItem(c.contribuinte));
        QString morada = c.morada;
        // "Rua A" with postal code "1000-001" reads "Rua A, 1000-001"; the locality has its own
        // column.
        if (!c.cod_postal.isEmpty())
            morada += QStringLiteral(", ") + c.cod_postal;
        tabelaClientes->setItem(r, 2, new QTableWidgetItem(morada.trimmed()));
        tabelaClientes->setItem(r, 3, new QTableWidgetItem(c.localidade));
        // A limit of zero or less means that no limit is set, and is shown as grey text instead of
        // an amount.
        QTableWidgetItem *limite = aDireita(c.limite_credito > 0 ? AppFiscal::fmtMoeda(c.limite_credito)
                                                                  : I18n::t(QStringLiteral("clientes.sem_limite")));
        if (c.limite_credito <= 0)
            limite->setForeground(QColor(COR_CINZA_400));
        tabelaClientes->setItem(r, 4, limite);
        QTableWidgetItem *saldo = aDireita(AppFiscal::fmtMoeda(c.saldo));
        // Only a balance above zero turns red; a settled account keeps the normal colour.
        if (valorMaior(c.saldo, 0.0))
            saldo->setForeground(QColor(COR_VERMELHO_CLARO));
        tabelaClientes->setItem(r, 5, saldo);
    }
}

// The options column takes the spare width because it holds the longest text, all the options of a
// group in one cell.
QWidget *TabelasWidget::construirPaginaGruposOpcoes()
{
    QBoxLayout *v = nullptr;
    QWidget *p = novaPagina(&v);
    auto *barra = new QHBoxLayout;
    botaoNovoGrupo = novoBotao(QStringLiteral("grupos.novo"), true);
    botaoEditarGrupo = novoBotao(QStringLiteral("gestao.editar"), false);
    botaoEliminarGrupo = novoBotao(QStringLiteral("gestao.eliminar"), false);
    barra->addWidget(botaoNovoGrupo);
    barra->addStretch(1);
    barra->addWidget(botaoEditarGrupo);
    barra->addWidget(botaoEliminarGrupo);
    v->addLayout(barra);
    tabelaGrupos = novaTabela(kColGrupos);
    tabelaGrupos->setObjectName(QStringLiteral("tabelaGrupos"));
    QHeaderView *h = tabelaGrupos->horizontalHeader();
    h->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int c : {0, 1, 3})
        h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    v->addWidget(tabelaGrupos, 1);
    connect(botaoNovoGrupo, &QPushButton::clicked, this, &TabelasWidget::novoGrupoOpcoes);
    connect(botaoEditarGrupo, &QPushButton::clicked, this, &TabelasWidget::editarGrupoOpcoesSelecionado);
    connect(botaoEliminarGrupo, &QPushButton::clicked, this, &TabelasWidget::eliminarGrupoOpcoes);
    connect(tabelaGrupos, &QTableWidget::itemDoubleClicked, this, [this] { editarGrupoOpcoesSelecionado(); });
    return p;
}

// Clears the table, then shows either the placeholder line or one row per option group.
void TabelasWidget::atualizarGruposOpcoes()
{
    if (!tabelaGrupos || !db)
        return;
    const QList<GrupoOpcoesArtigo> lista = db->gestaoGruposOpcoes();
    tabelaGrupos->setRowCount(0);
    if (lista.isEmpty()) {
        linhaVazia(tabelaGrupos, QStringLiteral("grupos.vazio"));
        return;
    }
    tabelaGrupos->setRowCount(int(lista.size()));
    for (int r = 0; r < lista.size(); ++r) {
        const GrupoOpcoesArtigo &g = lista.at(r);
        auto *nome = new QTableWidgetItem(g.nome);
        nome->setData(Qt::UserRole, g.id);
        tabelaGrupos->setItem(r, 0, nome);
        // A minimum of 1 and a maximum of 3 use the text with both numbers; with a minimum of 0
        // the choice is optional and only the maximum is named.
        const QString escolha =
            g.selecao_min > 0
                ? I18n::t(QStringLiteral("grupos.escolha_min_max"),
                          {{QStringLiteral("min"), g.selecao_min}, {QStringLiteral("max"), g.selecao_max}})
                : I18n::t(QStringLiteral("grupos.escolha_max"), {{QStringLiteral("max"), g.selecao_max}});
        tabelaGrupos->setItem(r, 1, new QTableWidgetItem(escolha));
        // One text per option, in the order of the group's list, as in "Batata (+€0,50) ✓, Arroz".
        QStringList opcoes;
        for (const OpcaoGrupo &o : g.itens)
            opcoes << textoOpcao(o);
        tabelaGrupos->setItem(r, 2, new QTableWidgetItem(opcoes.join(QStringLiteral(", "))));
        tabelaGrupos->setItem(r, 3, centrado(QString::number(g.n_artigos)));
    }
}

// Renews buttons, placeholders, headers and the filter's first entry in place, without reading
// data again. Translated words inside cells, such as an article's state, are written by the fill
// methods and not here. The null checks let it run before the pages are built.
void TabelasWidget::retraduzirPaginas()
{
    // Every toolbar button keeps the key it was made from.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        // A button without this property gives an empty key and keeps its text.
        const QString chave = b->property("chaveTabelas").toString();
        if (!chave.isEmpty())
            b->setText(I18n::t(chave));
    }
    // Has to come after the loop, which sets the bare translated word on buttons that carry a key
    // and would remove the sign.
    if (botaoNovoCliente)
        botaoNovoCliente->setText(kPrefixoNovoCliente + I18n::t(QStringLiteral("clientes.novo")));
    // The family filter: only its first entry is a text of ours.
    if (filtroFamilia && filtroFamilia->count() > 0)
        filtroFamilia->setItemText(0, I18n::t(QStringLiteral("gestao.filtro_familia_todas")));
    if (pesquisaArtigos)
        pesquisaArtigos->setPlaceholderText(I18n::t(QStringLiteral("gestao.pesquisar_artigo")));
    if (pesquisaClientes)
        pesquisaClientes->setPlaceholderText(I18n::t(QStringLiteral("clientes.pesquisar")));
    if (tabelaArtigos)
        definirCabecalhos(tabelaArtigos, kColArtigos);
    if (tabelaFamilias)
        definirCabecalhos(tabelaFamilias, kColFamilias);
    if (tabelaComentarios)
        definirCabecalhos(tabelaComentarios, kColComentarios);
    if (tabelaGrupos)
        definirCabecalhos(tabelaGrupos, kColGrupos);
    definirCabecalhosClientes();
    definirCabecalhosUtilizadores();
    if (rotuloInfoUtilizadores)
        rotuloInfoUtilizadores->setText(I18n::t(QStringLiteral("gestao.config_utilizadores_info")));
}
