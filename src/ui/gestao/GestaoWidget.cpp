/*
 * Builds the manager's frame and decides which view the current operator sees. The constructor
 * creates every view once and then applies the rights; from there a click runs a navigation
 * method, which checks the right where one applies, swaps the dashboard for a page of the stack
 * through mostrarPagina and sets the mark in the bar. m_operadorId feeds the permission checks,
 * and m_marca remembers the marked button so that a refused click can be undone. Data are read
 * when the screen is shown or refreshed, while a change of operator touches rights and states.
 */
#include "ui/gestao/GestaoWidget.h"

#include "ui/gestao/PaginaConfigPerifericos.h"
#include "ui/gestao/PaginaUtilitarios.h"
#include "ui/gestao/PaginaZonasMesas.h"
#include "ui/stock/ComprasStockWidget.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sync/FonteNovaSerie.h"
#include "ui/CoresTema.h"
#include "ui/PaginaIndisponivel.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/guias/GuiasDialog.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/layout/SemAlturaPorLargura.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>


// The order is fixed: definirOperador uses the bar's buttons, the dashboard view and the page
// stack without a null test, so construirUi must have created them. Operator 0 stands until
// another id is given, and the rights are applied for it as for any other.
GestaoWidget::GestaoWidget(DatabaseManager *db, QWidget *parent) : QWidget(parent), m_db(db)
{
    construirUi();
    definirOperador(0);
}

// Defaulted here and not in the header because m_fonteLocal is a unique_ptr to a type the header
// only declares; deleting it needs the full type, which this file includes.
GestaoWidget::~GestaoWidget() = default;

void GestaoWidget::construirUi()
{
    setObjectName(QStringLiteral("gestaoWidget"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so. The header and the navigation bar set it for the same reason.
    setAttribute(Qt::WA_StyledBackground, true);
    // The screen's own background, also under its pages.
    setStyleSheet(QStringLiteral("GestaoWidget, #conteudoGestao, #paginaDashboard, #paginaDocumentos, #paginaSincronismo, "
                                 "#paginaRelatorios, #paginaAt { background: " COR_FUNDO_BARRA "; }"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Header: back, the title (the way to the dashboard) and refresh.
    auto *cabecalho = new QWidget;
    cabecalho->setObjectName(QStringLiteral("cabecalhoGestao"));
    cabecalho->setAttribute(Qt::WA_StyledBackground, true);
    cabecalho->setFixedHeight(60);
    cabecalho->setStyleSheet(QStringLiteral("#cabecalhoGestao { background: " COR_FUNDO_BARRA
                                            "; border-bottom: 1px solid " COR_CINZA_800 "; }"));
    auto *hc = new QHBoxLayout(cabecalho);
    hc->setContentsMargins(16, 0, 16, 0);
    btnVoltar = new QPushButton(I18n::t(QStringLiteral("gestao.voltar")));
    btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
    btnVoltar->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: 1px solid " COR_CINZA_700 "; border-radius: 20px; color: " COR_AMBAR
        "; font-size: 13px; font-weight: bold; padding: 0 16px; min-height: 42px; }"
        "QPushButton:hover { background: " COR_CINZA_800 "; }"));
    btnTitulo = new QPushButton(I18n::t(QStringLiteral("gestao.titulo")));
    btnTitulo->setObjectName(QStringLiteral("btnTitulo"));
    btnTitulo->setCursor(Qt::PointingHandCursor);
    // No border here, so min-height carries the full 44 px; the bordered buttons reach the same
    // height with 42 plus two 1 px borders.
    btnTitulo->setStyleSheet(QStringLiteral(
        "QPushButton { color: " COR_CINZA_100 "; font-size: 18px; font-weight: bold; background: transparent; border: none;"
        " padding: 0; text-align: left; min-height: 44px; }"
        "QPushButton:hover { color: " COR_AMBAR "; }"));
    btnAtualizar = new QPushButton(I18n::t(QStringLiteral("gestao.atualizar")));
    btnAtualizar->setObjectName(QStringLiteral("btnAtualizar"));
    btnAtualizar->setStyleSheet(estiloBotao);
    hc->addWidget(btnVoltar);
    hc->addSpacing(12);
    hc->addWidget(btnTitulo);
    hc->addStretch(1);
    hc->addWidget(btnAtualizar);
    // Signal to signal: this screen does not close itself, it passes the click on to whoever
    // listens to voltar.
    connect(btnVoltar, &QPushButton::clicked, this, &GestaoWidget::voltar);
    connect(btnTitulo, &QPushButton::clicked, this, &GestaoWidget::mostrarDashboard);
    connect(btnAtualizar, &QPushButton::clicked, this, &GestaoWidget::atualizarTudo);
    raiz->addWidget(cabecalho);

    // Content: the dashboard view or the page stack, one shown at a time.
    auto *conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("conteudoGestao"));
    auto *vc = new QVBoxLayout(conteudo);
    vc->setContentsMargins(0, 0, 0, 0);
    vc->setSpacing(0);
    tabDashboard = new QTabWidget;
    tabDashboard->setObjectName(QStringLiteral("tabDashboard"));
    tabDashboard->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border: none; background: " COR_FUNDO_BARRA "; }"
        "QTabBar::tab { background: transparent; color: " COR_CINZA_400 "; padding: 12px 22px; font-size: 14px;"
        " border: none; border-bottom: 2px solid transparent; min-height: 20px; }"
        "QTabBar::tab:selected { color: " COR_AMBAR "; border-bottom: 2px solid " COR_AMBAR "; font-weight: bold; }"
        "QTabBar::tab:hover { color: " COR_CINZA_300 "; }"));
    tabDashboard->addTab(construirDashboard(), I18n::t(QStringLiteral("gestao.tab_dashboard")));
    vc->addWidget(tabDashboard, 1);

    // The order of the addWidget calls is the numbering of the enum Pagina, documents 0 to stock
    // 5. A page added, removed or moved here needs the same change in the enum, or mostrarPagina
    // opens the wrong one.
    paginas = new QStackedWidget;
    paginas->setObjectName(QStringLiteral("paginasGestao"));
    paginas->addWidget(construirDocumentos());
    // Holds index 1. Without it the later pages would move down by one and PagConfiguracoes (2)
    // would open the reports.
    auto *sincronismo = new QWidget; // the synchronisation page is a section of the configuration hub
    sincronismo->setObjectName(QStringLiteral("paginaSincronismo"));
    paginas->addWidget(sincronismo);
    paginaConfiguracoes = construirConfiguracoes();
    paginaConfiguracoes->setObjectName(QStringLiteral("paginaConfiguracoes"));
    paginas->addWidget(paginaConfiguracoes);
    paginas->addWidget(construirRelatorios());
    paginas->addWidget(construirAt());
    paginaComprasStock = new ComprasStockWidget(m_db);
    paginaComprasStock->setObjectName(QStringLiteral("paginaComprasStock"));
    paginas->addWidget(paginaComprasStock);
    vc->addWidget(paginas, 1);
    // The screen starts on the dashboard. Which of the two views is hidden is also the state that
    // definirOperador reads later, so they must never both be shown.
    paginas->hide();

    auto *envolvente = new SemAlturaPorLargura(conteudo);
    envolvente->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("areaGestao"));
    // The content follows the width of the viewport and scrolls vertically only; with the
    // horizontal bar off, anything wider than the screen is cut, so pages must fit the width.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: " COR_FUNDO_BARRA "; border: none; }"));
    area->setWidget(envolvente);
    // Takes all the height that the fixed header and bar leave: in a window 768 px high, 768 - 60
    // - 58 = 650. The bar stays outside the area, so it does not scroll away.
    raiz->addWidget(area, 1);

    raiz->addWidget(construirBarraNavegacao());
    // Must follow the bar: before it the button members are still null and marcarBotaoAtivo would
    // skip them all, leaving nothing marked.
    marcarBotaoAtivo(0);
}

QWidget *GestaoWidget::construirBarraNavegacao()
{
    auto *barra = new QWidget;
    barra->setObjectName(QStringLiteral("barraGestao"));
    barra->setAttribute(Qt::WA_StyledBackground, true);
    barra->setFixedHeight(58);
    barra->setStyleSheet(QStringLiteral("#barraGestao { background: " COR_FUNDO_BARRA "; border-top: 1px solid " COR_CINZA_700
                                        "; }"));
    auto *h = new QHBoxLayout(barra);
    // Of the bar's 58 px the margins take 7 and 6, which leaves 45 for the buttons.
    h->setContentsMargins(8, 7, 8, 6);
    h->setSpacing(6);
    // The member comes by reference to the pointer, so the call fills the class field itself.
    // marcavel is false for the buttons that leave the page stack alone (tables, van sales): a
    // checkable one would stay marked after the click although no page of the stack opened.
    const auto botao = [&](QPushButton *&membro, const char *nome, const QString &texto, bool marcavel,
                           void (GestaoWidget::*acao)()) {
        membro = criarBotaoNavegacao(texto);
        membro->setObjectName(QString::fromLatin1(nome));
        membro->setCheckable(marcavel);
        connect(membro, &QPushButton::clicked, this, acao);
        h->addWidget(membro);
    };
    // The dashboard one tap away from every page (the title leads there too).
    botao(btnDashboard, "btnDashboard", I18n::t(QStringLiteral("gestao.tab_dashboard")), true,
          &GestaoWidget::mostrarDashboard);
    botao(btnDocumentos, "btnDocumentos", I18n::t(QStringLiteral("gestao.tab_documentos")), true,
          &GestaoWidget::mostrarDocumentos);
    botao(btnTabelas, "btnTabelas", I18n::t(QStringLiteral("nav.tabelas")), false, &GestaoWidget::abrirTabelas);
    botao(btnRelatorios, "btnRelatorios", I18n::t(QStringLiteral("gestao.tab_relatorios")), true,
          &GestaoWidget::mostrarRelatorios);
    botao(btnAt, "btnAt", I18n::t(QStringLiteral("gestao.tab_at")), true, &GestaoWidget::mostrarAt);
    botao(btnAutovenda, "btnAutovenda", QStringLiteral("🚚 ") + I18n::t(QStringLiteral("autovenda.titulo")), false,
          &GestaoWidget::abrirAutovenda);
    botao(btnComprasStock, "btnComprasStock", QStringLiteral("📦 ") + I18n::t(QStringLiteral("cs.titulo")), true,
          &GestaoWidget::mostrarComprasStock);
    botao(btnSincronismo, "btnSincronismo", I18n::t(QStringLiteral("gestao.tab_sincronismo")), true,
          &GestaoWidget::mostrarSincronismo);
    botao(btnConfiguracoes, "btnConfiguracoes", I18n::t(QStringLiteral("gestao.tab_configuracoes")), true,
          &GestaoWidget::mostrarConfiguracoes);
    h->addStretch(1);
    // The Tax Authority tab only under the Portuguese module; its page is built anyway.
    btnAt->setVisible(AppFiscal::modulo() == QLatin1String("PT"));
    // Read again by atualizarTudo, so a changed setting shows at the next refresh without building
    // the bar anew.
    btnAutovenda->setVisible(m_db && m_db->autovendaAtiva());
    btnSincronismo->hide();
    return barra;
}

PaginaIndisponivel *GestaoWidget::paginaIndisponivel(const QString &chaveTitulo)
{
    // The navigation bar stays below it: no back button of its own.
    auto *p = new PaginaIndisponivel(chaveTitulo, {}, QStringLiteral("gestao.voltar"));
    p->definirVoltarVisivel(false);
    return p;
}

// ---- navigation ----

void GestaoWidget::mostrarPagina(int pagina, int marca)
{
    // Both views share one layout with equal stretch; left visible together they would split the
    // height between them.
    tabDashboard->hide();
    paginas->setCurrentIndex(pagina);
    paginas->show();
    marcarBotaoAtivo(marca);
}

void GestaoWidget::marcarBotaoAtivo(int marca)
{
    // The marks are a numbering of their own: 0 is the dashboard and a page's mark is its stack
    // index plus one, so the reports are page 3 and mark 4. Passing a Pagina value here marks the
    // button before the right one.
    const QList<QPair<QPushButton *, int>> marcas{{btnDashboard, 0}, {btnDocumentos, 1}, {btnSincronismo, 2},
                                                  {btnConfiguracoes, 3}, {btnRelatorios, 4}, {btnAt, 5},
                                                  {btnComprasStock, 6}};
    m_marca = marca;
    // No button group keeps these exclusive, so each one is set. This also repairs a tap on the
    // button already marked, which has just unchecked itself. setChecked does not emit clicked, so
    // no navigation starts again from here.
    for (const auto &[b, n] : marcas)
        if (b && b->isCheckable())
            b->setChecked(n == marca);
}

// The right is checked here although definirOperador hides the bar button, because the title in
// the header leads here too and stays visible for every operator.
void GestaoWidget::mostrarDashboard()
{
    // Refused silently: the documents instead.
    if (m_db && !m_db->operadorPodePermissao(m_operadorId, QStringLiteral("dashboard"))) {
        mostrarPagina(PagDocumentos, 1);
        return;
    }
    // The stack keeps its current index while hidden, so that index alone does not tell which view
    // is on show.
    paginas->hide();
    tabDashboard->show();
    marcarBotaoAtivo(0);
}

// Asks for no right, which is why the refusals that must leave a page all end on the documents. It
// does not read them again either; atualizarTudo does that.
void GestaoWidget::mostrarDocumentos()
{
    mostrarPagina(PagDocumentos, 1);
}

void GestaoWidget::abrirTabelas()
{
    // Only emits a signal: view and mark stay as they are, and the button is not checkable, so a
    // refusal has nothing to restore.
    if (verificarPermissao(QStringLiteral("tabelas")))
        emit irTabelas();
}

void GestaoWidget::mostrarSincronismo()
{
    mostrarPagina(PagSincronismo, 2);
}

void GestaoWidget::mostrarConfiguracoes()
{
    if (!verificarPermissao(QStringLiteral("configuracoes"))) {
        marcarBotaoAtivo(m_marca); // the click toggled the button; the view stays
        return;
    }
    // Every entry starts at the hub.
    if (pilhaConfiguracoes)
        pilhaConfiguracoes->setCurrentIndex(0);
    mostrarPagina(PagConfiguracoes, 3);
}

void GestaoWidget::mostrarRelatorios()
{
    mostrarPagina(PagRelatorios, 4);
    // Read at every entry, because atualizarTudo does not include the report.
    atualizarRelatorio();
}

void GestaoWidget::mostrarAt()
{
    mostrarPagina(PagAt, 5);
}

void GestaoWidget::abrirAutovenda()
{
    if (!m_db)
        return;
    // Opens over the current view without changing page or mark. The figures are read again
    // whatever happened in it, as no result is checked.
    GuiasDialog::abrirAutovenda(this, m_db, m_operadorId, m_db->nomeOperadorQml(m_operadorId),
                                GuiasDialog::sincronizacaoDe(m_webSync));
    // A van sale or a closed day changes the day's figures.
    atualizarDashboard();
}

void GestaoWidget::mostrarComprasStock()
{
    if (!verificarPermissao(QStringLiteral("compras_stock"))) {
        marcarBotaoAtivo(m_marca); // the click toggled the button; the view stays
        return;
    }
    // The id goes first, so that the start view is prepared for the current operator, and both
    // steps come before the page is shown.
    paginaComprasStock->operadorId = m_operadorId;
    paginaComprasStock->mostrarInicio();
    mostrarPagina(PagComprasStock, 6);
}

bool GestaoWidget::verificarPermissao(const QString &grupo)
{
    // Without a database the first test already grants the right and the pointer is never used.
    if (!m_db || m_db->operadorPodePermissao(m_operadorId, grupo))
        return true;
    I18n::avisar(this, I18n::t(QStringLiteral("perm.negado_titulo")), I18n::t(QStringLiteral("perm.negado_msg")));
    return false;
}

// ---- operator ----

void GestaoWidget::definirOperador(int operadorId)
{
    // Applies the operator in three steps: the id goes to the pages that need it, then the
    // controls reserved for super users, then the rights to whole pages. It runs again for each
    // operator on the same widgets, so every state must be set both ways, not only switched off.
    m_operadorId = operadorId;
    if (paginaComprasStock)
        paginaComprasStock->operadorId = operadorId;
    if (paginaUtilitarios)
        paginaUtilitarios->definirOperador(operadorId);
    // False without a database, so these controls stay locked then, whereas the page rights below
    // are granted.
    const bool super = m_db && m_db->operadorEhSuperUser(operadorId);
    const QString aviso = I18n::t(QStringLiteral("gestao.config_util_super_admin_aviso"));
    // Empty for a super user, which also clears the tooltip a previous operator left behind.
    const QString dica = super ? QString() : aviso;

    if (btnReporBackup) {
        btnReporBackup->setEnabled(super);
        btnReporBackup->setToolTip(dica);
        btnReporBackup->setText(I18n::t(super ? QStringLiteral("gestao.config_util_repor_botao")
                                              : QStringLiteral("gestao.config_util_repor_bloqueado")));
    }
    const bool bloqueado = m_db && m_db->configBool(QStringLiteral("sync_bloqueado"), false);
    // Only "numeracao" has a text of its own; a missing reason counts as "backup" and, like any
    // other value, gets the general warning.
    const QString motivo = m_db ? m_db->configStr(QStringLiteral("sync_bloqueado_motivo"), QStringLiteral("backup"))
                                : QString();
    if (avisoBloqueioSync) {
        avisoBloqueioSync->setVisible(bloqueado);
        avisoBloqueioSync->setText(I18n::t(motivo == QLatin1String("numeracao")
                                              ? QStringLiteral("gestao.sync_bloqueado_aviso_numeracao")
                                              : QStringLiteral("gestao.sync_bloqueado_aviso")));
    }
    if (botaoDesbloquear) {
        // Shown to everybody while the block lasts, but usable by a super user alone. An ordinary
        // operator sees it greyed, with the tooltip saying why.
        botaoDesbloquear->setVisible(bloqueado);
        botaoDesbloquear->setEnabled(bloqueado && super);
        botaoDesbloquear->setToolTip(dica);
    }
    if (btnNovaSerie) {
        btnNovaSerie->setEnabled(super);
        btnNovaSerie->setToolTip(dica);
    }
    if (chkModoDemo && m_db) {
        const QVariantMap demo = m_db->modoDemoInfoQml();
        const bool editavel = demo.value(QStringLiteral("editavel")).toBool();
        chkModoDemo->setText(I18n::t(QStringLiteral("demo.checkbox")));
        chkModoDemo->setChecked(demo.value(QStringLiteral("demo")).toBool());
        // Needs both conditions, and the tooltip names the central setting first: with editavel
        // false even a super user finds the box locked, and the super-user hint would mislead. A
        // key missing from the map reads as false, which locks it too.
        chkModoDemo->setEnabled(super && editavel);
        chkModoDemo->setToolTip(!editavel ? I18n::t(QStringLiteral("demo.definido_central")) : dica);
    }
    // Hidden instead of greyed, unlike the other super-user controls, so it needs no tooltip.
    if (botaoChaveRede)
        botaoChaveRede->setVisible(super);
    if (botaoImportarConfig) {
        botaoImportarConfig->setEnabled(super);
        botaoImportarConfig->setToolTip(dica);
    }
    if (btnResetLoja) {
        btnResetLoja->setEnabled(super);
        btnResetLoja->setToolTip(dica);
    }

    // Rights: an operator without one never finds its page open.
    const auto pode = [&](const char *grupo) {
        // Asks the database directly and not through verificarPermissao, which would open a
        // warning box for each missing right.
        return !m_db || m_db->operadorPodePermissao(operadorId, QString::fromLatin1(grupo));
    };
    const bool tabelas = pode("tabelas");
    const bool configuracoes = pode("configuracoes");
    const bool dashboard = pode("dashboard");
    const bool comprasStock = pode("compras_stock");
    btnTabelas->setVisible(tabelas);
    btnDashboard->setVisible(dashboard);
    // isHidden and not !isVisible: a child of a screen not yet shown is invisible without having
    // been hidden, and this method already runs from the constructor, where the answer must be "on
    // the dashboard".
    const bool naPagina = tabDashboard->isHidden();
    btnComprasStock->setVisible(comprasStock);
    // A page that is open when its right goes gives way to the documents. naPagina is needed
    // because the stack may still hold this index behind the dashboard, and then the view must not
    // change.
    if (!comprasStock && naPagina && paginas->currentIndex() == PagComprasStock) {
        paginas->setCurrentIndex(PagDocumentos);
        marcarBotaoAtivo(1);
    }
    btnConfiguracoes->setVisible(configuracoes);
    if (!configuracoes && naPagina && paginas->currentIndex() == PagConfiguracoes) {
        paginas->setCurrentIndex(PagDocumentos);
        marcarBotaoAtivo(1);
    }
    // The same for the dashboard. naPagina was read before the two moves above, which need it
    // true, so at most one kind of move happens per call.
    if (!dashboard && !naPagina)
        mostrarPagina(PagDocumentos, 1);
}

// ---- refresh ----

void GestaoWidget::atualizarTudo()
{
    if (m_db)
        btnAutovenda->setVisible(m_db->autovendaAtiva());
    atualizarDashboard();
    atualizarDocumentos();
    // The configuration pages; each skips itself while not built.
    atualizarSincronismo();
    atualizarConfigGeral();
    atualizarConfigLoja();
    if (paginaPerifericos)
        paginaPerifericos->atualizar();
    if (paginaZonasMesas) {
        paginaZonasMesas->atualizarZonas();
        paginaZonasMesas->atualizarMesas();
    }
    atualizarRede();
}

void GestaoWidget::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, such as a minimised window restored, and
    // does not count as a new entry: nothing is read again for it.
    QWidget::showEvent(event);
    // Every show reads the screen again; nothing is kept between shows.
    if (!event->spontaneous())
        atualizarTudo();
}

// ---- handlers of the configuration pages' controls ----

void GestaoWidget::onSincronizacaoConcluida(bool ok, const QString &mensagem)
{
    // The label carries just the time and a mark for the result. Both refreshes below run after a
    // failed run too.
    Q_UNUSED(mensagem)
    if (rotuloUltimaSync)
        rotuloUltimaSync->setText(Relogio::agora().toString(QStringLiteral("dd/MM HH:mm:ss"))
                               + (ok ? QStringLiteral(" ✓") : QStringLiteral(" ✗")));
    atualizarSincronismo();
    atualizarEstadoCredenciaisAt();
}

void GestaoWidget::gravarDescricaoPosto()
{
    if (!m_db || !campoDescricaoPosto)
        return;
    const QString texto = campoDescricaoPosto->text().trimmed();
    // Compared after trimming: with "Bar" stored, " Bar " writes nothing, and neither does an
    // empty field when no description was ever stored.
    if (texto == m_db->configStr(QStringLiteral("posto_descricao"), QString()))
        return;
    QString erro;
    // On failure the typed text stays in the field and still differs from the stored one, so the
    // next call tries to write it again.
    if (!m_db->gravarConfigs({{QStringLiteral("posto_descricao"), texto}}, erro))
        QMessageBox::warning(this, I18n::t(QStringLiteral("comum.erro")), erro);
}
