/*
 * Builds a stack of pages, a home page of cards followed by one wrapped section per card, and
 * decides which is shown, refreshed and permitted. construirUi runs once, from the constructor,
 * and the order of its local entry list fixes the page numbers the rest relies on. definirOperador
 * turns the operator's rights into visible or hidden controls, and showEvent repeats it before
 * going home and reloading the lists. Navigation goes through mostrarPagina, which also does the
 * work a page put off until it became current. Labels are kept beside their translation keys, so
 * retraduzir can change the language without rebuilding anything.
 */
#include "ui/tabelas/TabelasWidget.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/etiquetas/EtiquetasWidget.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/stock/ComprasStockWidget.h"
#include "ui/tabelas/EstiloTabelas.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

TabelasWidget::TabelasWidget(DatabaseManager *db_, QWidget *parent)
    : QWidget(parent)
    , db(db_)
{
    // db has to be set by now: it is handed to the embedded supplier and label screens while the
    // pages are built.
    construirUi();
}

void TabelasWidget::construirUi()
{
    setStyleSheet(QStringLiteral("TabelasWidget { background: " COR_FUNDO_BARRA "; }"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto *cabecalho = new QWidget(this);
    cabecalho->setObjectName(QStringLiteral("cabTabelas"));
    cabecalho->setFixedHeight(56);
    cabecalho->setAttribute(Qt::WA_StyledBackground, true);
    cabecalho->setStyleSheet(QStringLiteral("#cabTabelas { background: " COR_FUNDO_BARRA
                                            "; border-bottom: 1px solid " COR_CINZA_800 "; }"));
    auto *hc = new QHBoxLayout(cabecalho);
    hc->setContentsMargins(16, 0, 16, 0);
    botaoVoltar = new QPushButton(I18n::t(QStringLiteral("gestao.voltar")), cabecalho);
    botaoVoltar->setObjectName(QStringLiteral("tabelasVoltar"));
    botaoVoltar->setStyleSheet(kEstiloVoltarTabelas);
    connect(botaoVoltar, &QPushButton::clicked, this, &TabelasWidget::voltar);
    hc->addWidget(botaoVoltar);
    hc->addSpacing(12);
    tituloEcra = new QLabel(I18n::t(QStringLiteral("tabelas.titulo")), cabecalho);
    tituloEcra->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 18px; font-weight: bold;"
                                             " background: transparent;"));
    hc->addWidget(tituloEcra);
    hc->addStretch(1);
    botaoAtualizar = new QPushButton(I18n::t(QStringLiteral("gestao.atualizar")), cabecalho);
    botaoAtualizar->setObjectName(QStringLiteral("tabelasAtualizar"));
    botaoAtualizar->setStyleSheet(estiloBotao);
    connect(botaoAtualizar, &QPushButton::clicked, this, &TabelasWidget::atualizarTudo);
    hc->addWidget(botaoAtualizar);
    raiz->addWidget(cabecalho);

    paginas = new QStackedWidget(this);
    paginas->setObjectName(QStringLiteral("tabelasPaginas"));
    raiz->addWidget(paginas, 1);

    // Built ahead of the list and kept, because the loop below finds the users card by comparing
    // page pointers.
    paginaUtilizadores = construirPaginaUtilizadores();
    struct Entrada {
        QString icone, titulo, descricao;
        QWidget *pagina;
    };
    // The order of the appends must follow the Pagina enum: the first entry gets stack index 1
    // (PaginaArtigos), the eighth index 8 (PaginaEtiquetas). The entries hold translation keys,
    // not texts, since the same keys are needed again by retraduzir.
    QList<Entrada> entradas;
    entradas.append({QStringLiteral("\U0001F37D"), QStringLiteral("tabelas.sec_artigos"),
                     QStringLiteral("tabelas.card_artigos_desc"), construirPaginaArtigos()});
    entradas.append({QStringLiteral("\U0001F4C1"), QStringLiteral("tabelas.sec_familias"),
                     QStringLiteral("tabelas.card_familias_desc"), construirPaginaFamilias()});
    entradas.append({QStringLiteral("\U0001F4AC"), QStringLiteral("tabelas.sec_comentarios"),
                     QStringLiteral("tabelas.card_comentarios_desc"), construirPaginaComentarios()});
    entradas.append({QStringLiteral("\U0001F465"), QStringLiteral("tabelas.sec_clientes"),
                     QStringLiteral("tabelas.card_clientes_desc"), construirPaginaClientes()});
    // Made without a parent, like the label screen below; adding it to its section's layout in the
    // loop gives it one.
    fornecedores = new ComprasStockWidget(db, nullptr, true);
    entradas.append({QStringLiteral("\U0001F3ED"), QStringLiteral("cs.fornecedores"),
                     QStringLiteral("cs.fornecedores_desc"), fornecedores});
    entradas.append({QStringLiteral("\U0001F366"), QStringLiteral("tabelas.sec_grupos_opcoes"),
                     QStringLiteral("tabelas.card_grupos_opcoes_desc"), construirPaginaGruposOpcoes()});
    entradas.append({QStringLiteral("\U0001F464"), QStringLiteral("gestao.config_tab_utilizadores"),
                     QStringLiteral("tabelas.card_utilizadores_desc"), paginaUtilizadores});
    etiquetas = new EtiquetasWidget(db, nullptr);
    entradas.append({QStringLiteral("\U0001F3F7\uFE0F"), QStringLiteral("nav.etiquetas"),
                     QStringLiteral("tabelas.card_etiquetas_desc"), etiquetas});

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("tabelasInicio"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: " COR_FUNDO_BARRA "; border: none; }"));
    auto *conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("tabelasInicioConteudo"));
    conteudo->setAttribute(Qt::WA_StyledBackground, true);
    conteudo->setStyleSheet(QStringLiteral("#tabelasInicioConteudo { background: " COR_FUNDO_BARRA "; }"));
    auto *grelha = new QGridLayout(conteudo);
    grelha->setContentsMargins(24, 24, 24, 24);
    grelha->setHorizontalSpacing(18);
    grelha->setVerticalSpacing(18);
    // Equal stretch shares the width evenly among the three columns, even in a row that is not
    // full.
    for (int c = 0; c < 3; ++c)
        grelha->setColumnStretch(c, 1);
    area->setWidget(conteudo);
    // Added before the sections so that it takes index 0, PaginaInicio.
    paginas->addWidget(area);

    for (int k = 0; k < entradas.size(); ++k) {
        const Entrada &e = entradas.at(k);
        const CartaoNav cartao = criarCartaoNav(e.icone, I18n::t(e.titulo), I18n::t(e.descricao));
        cartao.botao->setObjectName(QStringLiteral("cartaoTabelas%1").arg(k + 1));
        // Three labels per entry are registered: the card's title and subtitle here, the section
        // header's title further down.
        textosTraduziveis.append({cartao.titulo, e.titulo});
        textosTraduziveis.append({cartao.subtitulo, e.descricao});
        // Fills the grid row by row: the eighth card, k = 7, lands in row 2, column 1.
        grelha->addWidget(cartao.botao, k / 3, k % 3);
        // The users card stays hidden until definirOperador finds an operator with the right to
        // manage users.
        if (e.pagina == paginaUtilizadores) {
            cartaoUtilizadores = cartao.botao;
            cartaoUtilizadores->hide();
        }
        // The stack holds this wrapper, not the section page itself. That is why the code asks
        // whether the current widget is an ancestor of a page instead of comparing the two.
        auto *contentor = new QWidget;
        auto *vl = new QVBoxLayout(contentor);
        vl->setContentsMargins(0, 0, 0, 0);
        vl->setSpacing(0);
        const CabecalhoSecao cab = criarCabecalhoSecao(I18n::t(QStringLiteral("gestao.voltar")), I18n::t(e.titulo));
        cab.botaoVoltar->setObjectName(QStringLiteral("tabelasSecaoVoltar%1").arg(k + 1));
        vl->addWidget(cab.barra);
        vl->addWidget(e.pagina, 1);
        botoesVoltar.append(cab.botaoVoltar);
        textosTraduziveis.append({cab.titulo, e.titulo});
        connect(cab.botaoVoltar, &QPushButton::clicked, this, [this] { mostrarPagina(PaginaInicio); });
        paginas->addWidget(contentor);
        // k is captured by value, so each card keeps its own number; the + 1 skips the home page.
        connect(cartao.botao, &QPushButton::clicked, this, [this, k] { mostrarPagina(k + 1); });
    }
    // The cards use rows 0 to 2; the empty row 3 takes the spare height and keeps them at the top.
    grelha->setRowStretch(3, 1);
    paginas->setCurrentIndex(PaginaInicio);
}

// May be called again with the same id, as showEvent and retraduzir do, to pick up rights that
// changed meanwhile. Without a database both rights count as refused.
void TabelasWidget::definirOperador(int id)
{
    operadorId = id;
    const bool gereUtilizadores = db && db->operadorPodeGerirUtilizadores(operadorId);
    if (cartaoUtilizadores)
        cartaoUtilizadores->setVisible(gereUtilizadores);
    // Hiding the card does not close a page that is already open, so an operator without the right
    // who is on the users page is sent home. The user list is reloaded from here only for an
    // operator who may manage users.
    if (gereUtilizadores)
        atualizarUtilizadores();
    else if (paginas && paginaUtilizadores && paginas->currentWidget()
             && paginas->currentWidget()->isAncestorOf(paginaUtilizadores))
        mostrarPagina(PaginaInicio);
    // The initial id 0 fails the test before the database is asked, so the edit buttons stay
    // hidden until an operator is set.
    const bool editaCatalogo =
        db && operadorId >= 1 && db->operadorPodePermissao(operadorId, QStringLiteral("misc_editar_artigos"));
    for (QPushButton *b : {botaoNovoArtigo, botaoEditarArtigo, botaoEliminarArtigo, botaoNovaFamilia,
                           botaoEditarFamilia, botaoEliminarFamilia, botaoNovoGrupo, botaoEditarGrupo,
                           botaoEliminarGrupo})
        if (b)
            b->setVisible(editaCatalogo);
}

void TabelasWidget::mostrarPagina(int indice)
{
    if (!paginas)
        return;
    if (indice >= 0 && indice < paginas->count())
        paginas->setCurrentIndex(indice);
    // An article list that arrived while another page was current is written into its table now.
    // The test reads the stack's index, not indice, because an out-of-range indice leaves the page
    // as it was.
    if (artigosPorDesenhar && paginas->currentIndex() == PaginaArtigos)
        filtrarArtigos();
    QWidget *atual = paginas->currentWidget();
    if (!atual)
        return;
    // This also runs when the page asked for was already current, so asking for it again refreshes
    // the embedded screen.
    if (etiquetas && atual->isAncestorOf(etiquetas))
        etiquetas->atualizar();
    if (fornecedores && atual->isAncestorOf(fornecedores))
        fornecedores->mostrarInicio();
}

int TabelasWidget::paginaAtual() const
{
    return paginas ? paginas->currentIndex() : -1;
}

void TabelasWidget::atualizarTudo()
{
    atualizarArtigos();
    atualizarFamilias();
    atualizarComentarios();
    atualizarGruposOpcoes();
    atualizarClientes();
    atualizarUtilizadores();
}

// The screen opens at home each time, whatever section was left open. The rights come first, so
// the cards are right before the home page is chosen and the lists are read.
void TabelasWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    definirOperador(operadorId);
    mostrarPagina(PaginaInicio);
    atualizarTudo();
}

// Asked at the moment of the action, so it does not depend on a button having been hidden in time.
// A null db or an id below 1 is refused with the same warning as a missing right.
bool TabelasWidget::verificarPermissao(const QString &grupo)
{
    if (db && operadorId >= 1 && db->operadorPodePermissao(operadorId, grupo))
        return true;
    I18n::avisar(this, I18n::t(QStringLiteral("perm.negado_titulo")), I18n::t(QStringLiteral("perm.negado_msg")));
    return false;
}

void TabelasWidget::retraduzir()
{
    if (botaoVoltar)
        botaoVoltar->setText(I18n::t(QStringLiteral("gestao.voltar")));
    if (tituloEcra)
        tituloEcra->setText(I18n::t(QStringLiteral("tabelas.titulo")));
    if (botaoAtualizar)
        botaoAtualizar->setText(I18n::t(QStringLiteral("gestao.atualizar")));
    // Covers the labels of the cards and the section headers; the back buttons share one key and
    // are kept in their own list.
    for (const auto &p : std::as_const(textosTraduziveis))
        p.first->setText(I18n::t(p.second));
    for (QPushButton *b : std::as_const(botoesVoltar))
        b->setText(I18n::t(QStringLiteral("gestao.voltar")));
    retraduzirPaginas();
    definirOperador(operadorId);
    // A hidden screen reloads its lists when shown (showEvent): a login does
    // not wait for them (on a terminal the customers come over the network).
    if (isVisible())
        atualizarTudo();
}
