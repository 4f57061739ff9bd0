/*
 * Builds the main window, a header bar over a stack of pages, and moves between the pages when
 * their signals ask for it. A login stores the operator and hands it to the pages; the way then
 * leads from the tables, or straight from the counter in retail mode, to the order page, the
 * payment page and back. irParaLogin undoes the login. A one-second timer keeps the clock, the
 * sync button and the network badge current, while other timers refresh the shop profile and start
 * synchronisation runs, whose outcome lands in the header's status label.
 */
#include "ui/MainWindow.h"

#include "ui/caixa/CaixaDialog.h"

#include "app/Relogio.h"
#include "caixa/EstadoCaixa.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "i18n/VersaoCompilacao.h"
#include "net/RemoteDatabaseClient.h"
#include "sync/WebSyncClient.h"
#include "ui/CoresTema.h"
#include "ui/comanda/ComandaWidget.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/guias/GuiasDialog.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/layout/DialogoNoEcra.h"
#include "ui/layout/EtiquetaElidida.h"
#include "ui/layout/EstiloToque.h"
#include "ui/layout/SemAlturaPorLargura.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"
#include "ui/pagamento/PagamentoWidget.h"
#include "ui/pedidos/PedidosMesaDialog.h"
#include "ui/tabelas/TabelasWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>

namespace {

// The window's style sheet names only the window: the pages and the dialogs
// style what they own, so that no rule of one screen changes the sizes or
// backgrounds of another. The dark colours and the font are the program's
// palette and font, which every widget starts from and which change no size.
// Message boxes shown over the window are the window's: their buttons are
// pressed with a finger.
const QString kEstiloJanela = QStringLiteral(
    "MainWindow { background: " COR_FUNDO_JANELA "; }"
    "MainWindow QMessageBox { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; }"
    "MainWindow QMessageBox QPushButton { background: " COR_FUNDO_PAINEL "; color: " COR_TEXTO ";"
    " border: 2px solid " COR_AZUL_BORDA "; border-radius: 8px; padding: 0;"
    " min-height: 40px; min-width: 96px; }"
    "MainWindow QMessageBox QPushButton:hover { background: " COR_AZUL_BORDA "; border-color: " COR_CARMIM "; }"
    "MainWindow QMessageBox QPushButton:pressed { background: " COR_CARMIM "; color: " COR_BRANCO "; }"
    // Tick boxes of table rows, items or cell widgets: an unticked one keeps a
    // light outline that every table background shows.
    "MainWindow QAbstractItemView::indicator, MainWindow QAbstractItemView QCheckBox::indicator {"
    " width: 20px; height: 20px; border: 2px solid " COR_CINZA_400 "; border-radius: 4px; background: transparent; }"
    "MainWindow QAbstractItemView::indicator:checked, MainWindow QAbstractItemView QCheckBox::indicator:checked {"
    " border-color: " COR_VERDE_BOTAO_REALCE "; background: " COR_VERDE_BOTAO_REALCE "; image: url(:/icons/check.png); }"
    "MainWindow QAbstractItemView::indicator:disabled, MainWindow QAbstractItemView QCheckBox::indicator:disabled {"
    " border-color: " COR_CINZA_600 "; }");

// Sets style, palette and font for the whole program, so the dialogs start from the same look as
// the window.
void aplicarTemaPrograma()
{
    // First: a change of style would reset the palette.
    instalarEstiloToque();
    // Starts from the palette in force, so roles that are not named below keep their colours.
    QPalette p = QApplication::palette();
    const auto cor = [](const char *nome) { return QColor(QLatin1String(nome)); };
    // Active and inactive get the same colours, so that a window does not change its look when it
    // loses the focus.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, cor(COR_FUNDO_JANELA));
        p.setColor(g, QPalette::WindowText, cor(COR_TEXTO));
        p.setColor(g, QPalette::Base, cor(COR_FUNDO_PAINEL));
        p.setColor(g, QPalette::AlternateBase, cor(COR_FUNDO_JANELA));
        p.setColor(g, QPalette::Text, cor(COR_TEXTO));
        p.setColor(g, QPalette::PlaceholderText, cor(COR_CINZA_500));
        p.setColor(g, QPalette::Button, cor(COR_FUNDO_PAINEL));
        p.setColor(g, QPalette::ButtonText, cor(COR_TEXTO));
        p.setColor(g, QPalette::Highlight, cor(COR_AZUL_BORDA));
        p.setColor(g, QPalette::HighlightedText, cor(COR_BRANCO));
        p.setColor(g, QPalette::ToolTipBase, cor(COR_FUNDO_PAINEL));
        p.setColor(g, QPalette::ToolTipText, cor(COR_TEXTO));
    }
    // Disabled widgets keep the normal backgrounds; only their texts turn grey.
    p.setColor(QPalette::Disabled, QPalette::Window, cor(COR_FUNDO_JANELA));
    p.setColor(QPalette::Disabled, QPalette::Base, cor(COR_FUNDO_PAINEL));
    p.setColor(QPalette::Disabled, QPalette::Button, cor(COR_FUNDO_PAINEL));
    p.setColor(QPalette::Disabled, QPalette::WindowText, cor(COR_CINZA_500));
    p.setColor(QPalette::Disabled, QPalette::Text, cor(COR_CINZA_500));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, cor(COR_CINZA_500));
    QApplication::setPalette(p);
    QFont f = QApplication::font();
    // The later names are fallbacks for systems that lack the first.
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Arial"), QStringLiteral("sans-serif")});
    f.setPixelSize(14);
    QApplication::setFont(f);
}

// The sheet's 34 px plus a 1-px border on both sides make the button's fixed 36 px, and a radius
// of 18 px, half of that, makes it a circle. Change these numbers together with setFixedSize in
// construirCabecalho.
const QString kSyncCinzento = QStringLiteral(
    "QPushButton { background: transparent; color: " COR_CINZA_400 "; border: 1px solid " COR_CINZA_700
    "; border-radius: 18px;"
    " font-size: 18px; padding: 0; min-width: 34px; max-width: 34px; min-height: 34px; max-height: 34px; }"
    "QPushButton:enabled:hover { color: " COR_AMBAR "; border-color: " COR_AMBAR "; }"
    "QPushButton:enabled:pressed { background: " COR_AMBAR_TRANSLUCIDO "; }"
    "QPushButton:disabled { color: " COR_CINZA_700 "; border-color: " COR_CINZA_800 "; }");

// Same box as the grey sheet, 34 + 2 px, so the button keeps its size when the colour changes.
const QString kSyncVerde = QStringLiteral(
    "QPushButton { background: " COR_VERDE_BOTAO "; color: white; border: 1px solid " COR_VERDE_BOTAO
    "; border-radius: 18px;"
    " font-size: 18px; padding: 0; min-width: 34px; max-width: 34px; min-height: 34px; max-height: 34px; }"
    "QPushButton:hover { background: " COR_VERDE_BOTAO_REALCE "; border-color: " COR_VERDE_BOTAO_REALCE "; }"
    "QPushButton:pressed { background: " COR_VERDE_BOTAO_PREMIDO "; border-color: " COR_VERDE_BOTAO_PREMIDO "; }");

// %1 is the text colour and has to be filled in with arg before the sheet is applied.
const QString kEstadoNormal = QStringLiteral(
    "font-size: 11px; color: %1; background: transparent; border: none; margin-right: 12px;");
const QString kEstadoAviso = QStringLiteral(
    "font-size: 11px; font-weight: bold; color: " COR_AMBAR_CLARO "; background: transparent; border: none;"
    " margin-right: 12px;");

// A translated caption without its leading symbols ("🛒  Balcão" -> "Balcão").
QString semSimbolos(const QString &texto)
{
    // Drops all characters before the first letter, digits included: "2 Bar" becomes "Bar", and a
    // text without letters becomes empty. \p{L} matches letters of any script, so an accented
    // initial stays.
    static const QRegularExpression inicio(QStringLiteral("^[^\\p{L}]+"));
    return QString(texto).remove(inicio).trimmed();
}

QString nomeBalcao()
{
    return semSimbolos(I18n::t(QStringLiteral("nav.balcao")));
}

// Style sheets set a widget's size limits when they are applied: sizes that must hold
// are part of the sheet, with padding and border counted in.

// Tooltips are taken as rich text when they look like it; a name from data stays as typed.
QString dicaSegura(const QString &texto)
{
    // The conversion escapes the markup characters, so a name such as "<b>Bar" shows as written
    // and not in bold.
    return Qt::mightBeRichText(texto) ? Qt::convertFromPlainText(texto) : texto;
}

// A stacked widget asks for the size of its largest page. The Ignored policy takes the hidden
// pages out of that reckoning, so a small page such as the login does not inherit the room that a
// large one needs.
void aplicarTamanhoPagina(QStackedWidget *pilha, int atual)
{
    for (int i = 0; i < pilha->count(); ++i) {
        QWidget *p = pilha->widget(i);
        if (i == atual)
            p->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        else
            p->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        p->updateGeometry();
    }
    pilha->updateGeometry();
}

// Only the current page counts for the stack's size hints.
void ajustarPilhaPaginaAtual(QStackedWidget *pilha)
{
    if (!pilha)
        return;
    // Applied once by hand, because currentChanged reports only the changes that come later.
    aplicarTamanhoPagina(pilha, pilha->currentIndex());
    QObject::connect(pilha, &QStackedWidget::currentChanged, pilha,
                     [pilha](int i) { aplicarTamanhoPagina(pilha, i); });
}

} // namespace

// The serving role is tested first, so it wins if both flags are set. posto matters only to a
// terminal, whose texts carry the number.
BadgeRede badgeRede(bool servidor, bool terminal, int posto)
{
    BadgeRede b;
    if (servidor) {
        b.visivel = true;
        b.texto = I18n::t(QStringLiteral("header.badge_circulo_servidor"));
        b.dica = I18n::t(QStringLiteral("header.badge_servidor"));
    } else if (terminal) {
        const QVariantMap v{{QStringLiteral("posto"), posto}};
        b.visivel = true;
        b.texto = I18n::t(QStringLiteral("header.badge_circulo_terminal"), v);
        b.dica = I18n::t(QStringLiteral("header.badge_terminal"), v);
    }
    return b;
}

// Turns the stored minutes into a timer interval. Text that is no number, and values below 1, give
// the default of five minutes: "5", "0" and "abc" all end at 300000.
int intervaloSyncMs(const QString &minutos)
{
    bool ok = false;
    const qint64 n = minutos.toLongLong(&ok, 10);
    if (!ok || n < 1)
        return 300000;
    // Multiplied in 64 bits and capped, as a timer takes an int: 40000 minutes are 2400000000 ms,
    // above the limit of 2147483647.
    return static_cast<int>(qMin<qint64>(n * 60000, INT_MAX));
}

MainWindow::MainWindow(DatabaseManager *db, QWidget *parent)
    : QMainWindow(parent)
    , db(db)
{
    setWindowTitle(AppFiscal::marca() + QStringLiteral(" POS"));
    aplicarTemaPrograma();
    instalarAjusteDialogos();
    setStyleSheet(kEstiloJanela);

    auto *centro = new QWidget(this);
    auto *lv = new QVBoxLayout(centro);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    // Creates the header's buttons and labels, which the rest of this constructor and the slots
    // use, so it has to come early.
    lv->addWidget(construirCabecalho(), 0);

    pilha = new QStackedWidget;
    pilha->setObjectName(QStringLiteral("pilha"));
    auto *area = new QScrollArea(centro);
    area->setObjectName(QStringLiteral("areaPaginas"));
    // The page fills the area while there is room; on a screen smaller than the page needs, the
    // scroll bars appear instead of a cut-off page.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto *envolvente = new SemAlturaPorLargura(pilha);
    envolvente->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    area->setWidget(envolvente);
    lv->addWidget(area, 1);
    setCentralWidget(centro);

    loginWidget = new LoginWidget(db, this);
    mesasWidget = new MesasWidget(db, this);
    comandaWidget = new ComandaWidget(db, this);
    // The order page receives the transport-document dialog as a function; parent, database and
    // operator come from the page at each call.
    comandaWidget->emissaoGuia = [](QWidget *pai, DatabaseManager *d, int operador, const QString &tipo,
                                    const QList<GuiaLinha> &linhas, const QVariantMap &dados) {
        return GuiasDialog::novaGuia(pai, d, operador, tipo, linhas, nullptr, dados);
    };
    pagamentoWidget = new PagamentoWidget(db, this);
    gestaoWidget = new GestaoWidget(db, this);
    tabelasWidget = new TabelasWidget(db, this);
    comandaWidget->setObjectName(QStringLiteral("comandaPagina"));
    pagamentoWidget->setObjectName(QStringLiteral("pagamentoPagina"));
    gestaoWidget->setObjectName(QStringLiteral("gestaoPagina"));
    tabelasWidget->setObjectName(QStringLiteral("tabelasPagina"));
    // The order of this list is the index of each page in the stack. mostrarPagina uses the Pagina
    // value as that index, so the list and the enumeration must stay in step. addWidget also hands
    // the page over to the stack.
    for (QWidget *p : {static_cast<QWidget *>(loginWidget), static_cast<QWidget *>(mesasWidget),
                       static_cast<QWidget *>(comandaWidget), static_cast<QWidget *>(pagamentoWidget),
                       static_cast<QWidget *>(gestaoWidget), static_cast<QWidget *>(tabelasWidget)})
        pilha->addWidget(p);
    comandaWidget->ecraTabelas = tabelasWidget;

    // Done after the pages are in, so that the first pass covers them all.
    ajustarPilhaPaginaAtual(pilha);
    // Pages may hold stacks of their own, which get the same treatment. The search sees only those
    // that exist now; one created later would have to be adjusted where it is made.
    const auto internas = pilha->findChildren<QStackedWidget *>();
    for (QStackedWidget *s : internas)
        ajustarPilhaPaginaAtual(s);

    connect(loginWidget, &LoginWidget::loginSucesso, this, &MainWindow::onLoginSucesso);
    connect(mesasWidget, &MesasWidget::mesaSelecionada, this, &MainWindow::abrirComanda);
    connect(mesasWidget, &MesasWidget::logout, this, &MainWindow::terminarSessao);
    connect(mesasWidget, &MesasWidget::irGestao, this, &MainWindow::verificarGestao);
    // The flag asks for the tables to be loaded again after the cash dialog; the order page passes
    // false.
    connect(mesasWidget, &MesasWidget::irCaixa, this, [this] { abrirCaixa(true); });
    connect(comandaWidget, &ComandaWidget::voltarPedido, this, &MainWindow::voltarMesas);
    connect(comandaWidget, &ComandaWidget::irPagar, this, &MainWindow::irParaPagamento);
    connect(comandaWidget, &ComandaWidget::irGestao, this, &MainWindow::verificarGestao);
    connect(comandaWidget, &ComandaWidget::irCaixa, this, [this] { abrirCaixa(false); });
    connect(pagamentoWidget, &PagamentoWidget::pagamentoConcluido, this, &MainWindow::pagamentoConcluido);
    // Cancelling goes through voltarMesas, which in retail mode returns to the counter sale if it
    // still has lines, and otherwise shows the tables.
    connect(pagamentoWidget, &PagamentoWidget::cancelar, this, &MainWindow::voltarMesas);
    connect(gestaoWidget, &GestaoWidget::voltar, this, &MainWindow::voltarMesas);
    connect(gestaoWidget, &GestaoWidget::irTabelas, this, [this] { mostrarPagina(PaginaTabelas); });
    connect(gestaoWidget, &GestaoWidget::nomeLojaAtualizado, this, &MainWindow::atualizarNomeLojaHeader);
    connect(tabelasWidget, &TabelasWidget::voltar, this, &MainWindow::voltarMesas);
    if (db) {
        connect(db, &DatabaseManager::modoVendaAlterado, this, &MainWindow::modoVendaMudou);
        connect(db, &DatabaseManager::ligacaoServidorPerdida, this, &MainWindow::avisarLigacaoServidorPerdida);
        connect(db, &DatabaseManager::ligacaoServidorRetomada, this, &MainWindow::avisarLigacaoServidorRetomada);
        // A serving station older than this terminal: said once, after the window shows.
        if (RemoteDatabaseClient *cliente = db->clienteRede()) {
            connect(cliente, &RemoteDatabaseClient::servidorDesatualizado, this, &MainWindow::avisarServidorDesatualizado,
                    Qt::QueuedConnection);
            // Covers a notice that was there before the connection above was made. The slot does
            // nothing when it finds no text, so an extra call does no harm.
            QTimer::singleShot(0, this, &MainWindow::avisarServidorDesatualizado);
        }
        // Emitted from inside a write: handled after it.
        connect(db, &DatabaseManager::operadorRecusado, this, &MainWindow::operadorRecusado, Qt::QueuedConnection);
    }

    auto *perfilTimer = new QTimer(this);
    perfilTimer->setObjectName(QStringLiteral("perfilLojaTimer"));
    connect(perfilTimer, &QTimer::timeout, this, &MainWindow::refrescarPerfilLoja);
    // Ticks on each kind of station, but refrescarPerfilLoja returns at once unless this is a
    // terminal.
    perfilTimer->start(60000);

    // The back office is looked at only here: configured later, it waits for the next start.
    webSync = new WebSyncClient(db, this);
    webSync->setObjectName(QStringLiteral("webSync"));
    // Loaded before the client is handed to the pages, and before configurado is asked below,
    // since the answer depends on it.
    webSync->carregarConfigDaBd();
    gestaoWidget->definirWebSync(webSync);
    // New series: the back office hands out revisions when it is configured.
    if (webSync->configurado())
        gestaoWidget->definirFonteNovaSerie(webSync);
    tabelasWidget->definirWebSync(webSync);
    connect(webSync, &WebSyncClient::sincronizacaoConcluida, this, &MainWindow::sincronizacaoConcluida);
    // webSync exists from here on, so the colour can be set without waiting for the next tick of
    // the clock.
    atualizarBotaoSync();
    if (webSync->configurado()) {
        // The header creates the button disabled; without a configured back office it stays so.
        syncBotao->setEnabled(true);
        syncTimer = new QTimer(this);
        syncTimer->setObjectName(QStringLiteral("syncTimer"));
        connect(syncTimer, &QTimer::timeout, this, &MainWindow::executarSyncPeriodico);
        // The interval is read once, here: a changed setting takes effect at the next start of the
        // program.
        syncTimer->start(intervaloSyncMs(db->configStr(QStringLiteral("sync_intervalo_min"), QStringLiteral("5"))));
        // The first run comes five seconds after the start and does not wait for a whole interval.
        QTimer::singleShot(5000, Qt::CoarseTimer, this, &MainWindow::executarSyncPeriodico);
        ligarPedidosMesa();
    }

    // Last, when pages and connections are in place.
    mostrarPagina(PaginaLogin);
}

QWidget *MainWindow::construirCabecalho()
{
    auto *barra = new QWidget;
    barra->setObjectName(QStringLiteral("cabecalho"));
    barra->setAttribute(Qt::WA_StyledBackground, true);
    barra->setFixedHeight(52);
    // The QWidget selector also matches the widgets inside the bar. That is why each label and
    // button below names its own background and border: without them it would show the amber line
    // under itself.
    barra->setStyleSheet(QStringLiteral("QWidget { background: " COR_FUNDO_BARRA "; border-bottom: 2px solid "
                                        COR_AMBAR "; }"));
    auto *l = new QHBoxLayout(barra);
    l->setContentsMargins(16, 0, 16, 0);
    l->setSpacing(6);

    auto *logo = new QLabel(barra);
    logo->setObjectName(QStringLiteral("logoLabel"));
    logo->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    const QPixmap pm(QStringLiteral(":/icons/logo.png"));
    // Without the picture the label stays empty and the brand text stands alone.
    if (!pm.isNull())
        logo->setPixmap(pm.scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    l->addWidget(logo);

    marcaLabel = new QLabel(AppFiscal::marca(), barra);
    marcaLabel->setObjectName(QStringLiteral("marcaLabel"));
    marcaLabel->setTextFormat(Qt::PlainText);
    marcaLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: " COR_AMBAR ";"
                                             " letter-spacing: 2px; background: transparent; border: none;"));
    l->addWidget(marcaLabel);

    // The date and time are those of this file's own compilation: a build that does not compile it
    // again keeps the old ones.
    auto *versao = new QLabel(QStringLiteral("V:1.02RC (%1)").arg(versaoCompilacao(__DATE__, __TIME__)), barra);
    versao->setObjectName(QStringLiteral("versaoLabel"));
    versao->setStyleSheet(QStringLiteral("font-size: 10px; color: " COR_CINZA_500 "; margin-left: 4px;"
                                         " background: transparent; border: none;"));
    l->addWidget(versao);
    l->addStretch(1);

    nomeLojaLabel = new QLabel(db ? db->configStr(QStringLiteral("loja_nome")) : QString(), barra);
    nomeLojaLabel->setObjectName(QStringLiteral("nomeLojaLabel"));
    nomeLojaLabel->setTextFormat(Qt::PlainText);
    nomeLojaLabel->setAlignment(Qt::AlignCenter);
    nomeLojaLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    nomeLojaLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: " COR_CINZA_300
                                                "; background: transparent; border: none;"));
    l->addWidget(nomeLojaLabel);

    estadoLabel = new EtiquetaElidida(barra);
    estadoLabel->setObjectName(QStringLiteral("estadoLabel"));
    estadoLabel->setTextFormat(Qt::PlainText);
    estadoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    estadoLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    estadoLabel->setMinimumWidth(0);
    estadoLabel->setStyleSheet(kEstadoNormal.arg(QStringLiteral(COR_CINZA_500)));
    // The status takes most of the room beside the shop name (three parts to
    // the one left of it): its size policy asks for no width, so without a
    // stretch of its own it would get none.
    l->addWidget(estadoLabel, 3);

    // Circles keep their 36 x 36; the gaps after them are layout spacing.
    syncBotao = new QPushButton(QStringLiteral("☁"), barra);
    syncBotao->setObjectName(QStringLiteral("syncBotao"));
    syncBotao->setFixedSize(36, 36);
    syncBotao->setCursor(Qt::PointingHandCursor);
    syncBotao->setFocusPolicy(Qt::NoFocus);
    syncBotao->setToolTip(I18n::t(QStringLiteral("header.sincronizar_agora")));
    // Enabled by the constructor once it finds the back office configured.
    syncBotao->setEnabled(false);
    syncBotao->setStyleSheet(kSyncCinzento);
    l->addWidget(syncBotao, 0, Qt::AlignVCenter);
    l->addSpacing(10);

    // Online table orders own this button; it stays hidden until they arrive.
    pedidosBotao = new QPushButton(QStringLiteral("🔔"), barra);
    pedidosBotao->setObjectName(QStringLiteral("pedidosBotao"));
    pedidosBotao->setFixedHeight(36);
    pedidosBotao->setCursor(Qt::PointingHandCursor);
    pedidosBotao->setToolTip(I18n::t(QStringLiteral("pedmesa.titulo")));
    pedidosBotao->hide();
    l->addWidget(pedidosBotao, 0, Qt::AlignVCenter);

    badgeRedeLabel = new QLabel(barra);
    badgeRedeLabel->setTextFormat(Qt::PlainText);
    badgeRedeLabel->setObjectName(QStringLiteral("badgeRedeLabel"));
    badgeRedeLabel->setAlignment(Qt::AlignCenter);
    badgeRedeLabel->setFixedSize(36, 36);
    badgeRedeLabel->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: " COR_AMBAR ";"
                                                 " background: transparent; border: 1px solid " COR_AMBAR ";"
                                                 " border-radius: 18px;"));
    badgeRedeLabel->hide();
    l->addWidget(badgeRedeLabel, 0, Qt::AlignVCenter);
    l->addSpacing(10);

    operadorBotao = new QPushButton(barra);
    operadorBotao->setObjectName(QStringLiteral("operadorBotao"));
    operadorBotao->setFocusPolicy(Qt::NoFocus);
    operadorBotao->setCursor(Qt::PointingHandCursor);
    // A long operator name must not push the clock and the exit button out of the bar.
    operadorBotao->setMaximumWidth(260);
    operadorBotao->setStyleSheet(QStringLiteral(
        "QPushButton { font-size: 14px; font-weight: bold; color: " COR_AMBAR "; background: transparent;"
        " border: 1px solid " COR_CINZA_700 "; border-radius: 6px; padding: 4px 10px; min-height: 34px; max-height: 34px; }"
        "QPushButton:hover { border-color: " COR_AMBAR "; background: " COR_CINZA_800 "; }"
        "QPushButton:pressed { background: " COR_CINZA_700 "; }"));
    operadorBotao->hide();
    l->addWidget(operadorBotao, 0, Qt::AlignVCenter);
    l->addSpacing(12);

    relogioLabel = new QLabel(barra);
    relogioLabel->setObjectName(QStringLiteral("relogioLabel"));
    relogioLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: " COR_CINZA_300 ";"
                                               " background: transparent; border: none;"));
    l->addWidget(relogioLabel);
    l->addSpacing(16);

    sairBotao = new QPushButton(I18n::t(QStringLiteral("header.sair")), barra);
    sairBotao->setObjectName(QStringLiteral("sairBotao"));
    sairBotao->setFixedSize(80, 44); // a finger's height, inside the 52-px bar
    sairBotao->setCursor(Qt::PointingHandCursor);
    sairBotao->setFocusPolicy(Qt::NoFocus);
    // The sheet's 78 x 42 px plus the 1-px border on each side give the fixed 80 x 44.
    sairBotao->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_VERMELHO_FUNDO "; border: 1px solid " COR_VERMELHO_ESCURO "; color: "
        COR_VERMELHO "; border-radius: 6px;"
        " font-size: 12px; padding: 0; min-width: 78px; max-width: 78px; min-height: 42px; max-height: 42px; }"
        "QPushButton:hover { background: " COR_VERMELHO_ESCURO "; color: white; }"));
    // Logging out needs someone logged in: the login page closes the program with its own button.
    sairBotao->hide();
    l->addWidget(sairBotao);

    connect(syncBotao, &QPushButton::clicked, this, &MainWindow::sincronizarManualmente);
    // Works as a second way to log out. The test keeps a click on the login page from doing
    // anything.
    connect(operadorBotao, &QPushButton::clicked, this, [this] {
        if (pilha->currentIndex() != PaginaLogin)
            terminarSessao();
    });
    connect(sairBotao, &QPushButton::clicked, this, &MainWindow::terminarSessao);

    relogioTimer = new QTimer(this);
    relogioTimer->setObjectName(QStringLiteral("relogioTimer"));
    connect(relogioTimer, &QTimer::timeout, this, &MainWindow::atualizarRelogio);
    relogioTimer->start(1000);
    // Fills the clock at once rather than after a second. At this point neither the pages nor
    // webSync have been created, so atualizarRelogio and what it calls may use only header
    // widgets, and pointers that they test first.
    atualizarRelogio();
    return barra;
}

void MainWindow::mostrarPagina(Pagina p)
{
    // The value of the enumeration is the index in the stack, as set by the order in which the
    // constructor adds the pages.
    pilha->setCurrentIndex(p);
}

// ---- login, logout and the operator button ----

void MainWindow::onLoginSucesso(int operador_id, QString operador_nome)
{
    // Stored before anything else: the language, the operator button and the pages below all read
    // these two fields.
    operadorId = operador_id;
    operadorNome = operador_nome;
    // An orders dialog still open from before the login does not carry over to the new operator.
    if (pedidosDialog)
        pedidosDialog->close();

    // The operator's language first, so that the operator button's tooltip speaks it too.
    I18n::aplicarIdiomaUtilizador(db, operadorId);
    atualizarBotaoOperador();
    // These texts were set in the language of the moment they were made, so they are set again
    // after the language may have changed.
    sairBotao->setText(I18n::t(QStringLiteral("header.sair")));
    syncBotao->setToolTip(I18n::t(QStringLiteral("header.sincronizar_agora")));

    // The pages keep their own copy of the operator, which irParaLogin sets back to 0. The order
    // and payment pages need none here, as they receive the operator with each table or payment.
    tabelasWidget->definirOperador(operadorId);
    gestaoWidget->definirOperador(operadorId);
    gestaoWidget->retraduzir();
    tabelasWidget->retraduzir();
    comandaWidget->retraduzir();
    pagamentoWidget->retraduzir();
    mesasWidget->operadorId = operadorId;
    mesasWidget->retraduzir();

    // The sale mode decides the first page: the counter in retail mode, the tables otherwise.
    if (db->modoRetalho())
        abrirBalcao();
    else
        mostrarPagina(PaginaMesas);

    // Comes after the page change, so that a warning appears over the working page. Its dialogs
    // block, so the check of the series starts only when they are closed.
    verificarCaixaAoEntrar();
    gestaoWidget->verificarSeriesAposLogin();
}

void MainWindow::atualizarBotaoOperador()
{
    const QString nome = operadorNome.trimmed();
    const bool visivel = operadorId > 0 && !nome.isEmpty();
    if (visivel) {
        // A single "&" in a button text marks a shortcut key and is not shown, so it is doubled:
        // "A&B" is set as "A&&B". The tooltip needs no doubling.
        operadorBotao->setText(QStringLiteral("👤 ") + QString(nome).replace(QLatin1Char('&'), QLatin1String("&&")));
        operadorBotao->setToolTip(dicaSegura(nome + QStringLiteral(" — ")
                                             + I18n::t(QStringLiteral("header.operador_sair_tip"))));
    }
    operadorBotao->setVisible(visivel);
    // Depends on the id alone: an operator with a blank name has no name button but can still log
    // out.
    sairBotao->setVisible(operadorId > 0);
}

void MainWindow::terminarSessao()
{
    // The order page must let go first: a counter sale with lines, or a table
    // whose lines could not be stored, keeps the operator logged in.
    if (pilha->currentIndex() == PaginaComanda) {
        bool saiu = false;
        // onVoltar returns nothing, so its success is read from the signal: voltarPedido reaches
        // this lambda within the call, and saiu is settled when it returns. The constructor's
        // connection to voltarMesas fires too, and may change the page; irParaLogin below has the
        // last word.
        const auto ligacao = connect(comandaWidget, &ComandaWidget::voltarPedido, this, [&saiu] { saiu = true; });
        comandaWidget->onVoltar();
        // The lambda refers to a local variable, so the connection must be gone before this block
        // ends.
        disconnect(ligacao);
        if (!saiu)
            return;
    }
    irParaLogin();
}

// Ends the session without asking the order page; terminarSessao does that first. Operator id 0
// stands for nobody logged in, and the copies held by the pages are reset along with this one, so
// that none goes on acting for the former operator.
void MainWindow::irParaLogin()
{
    operadorId = 0;
    operadorNome.clear();
    atualizarBotaoOperador();
    mesasWidget->operadorId = 0;
    gestaoWidget->definirOperador(0);
    tabelasWidget->definirOperador(0);
    mostrarPagina(PaginaLogin);
}

void MainWindow::operadorRecusado(int operador, const QString &motivo)
{
    // A refusal counts only for the operator now logged in: one for operator 7 is ignored while 9
    // is at work. An id of 0 or less names nobody and applies to whoever is logged in.
    if (operadorId <= 0 || (operador > 0 && operador != operadorId))
        return;
    // With a modal dialog open the page must not change beneath it, so the call is repeated every
    // 250 ms until the dialog is gone. The test above runs again each time, so a logout in the
    // meantime ends the matter.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(250, this, [this, operador, motivo] { operadorRecusado(operador, motivo); });
        return;
    }
    // Nothing more can be stored in this operator's name, so nothing is kept
    // waiting on the order page: the next login starts afresh.
    irParaLogin();
    I18n::avisar(this, I18n::t(QStringLiteral("login.sessao_terminada_titulo")), motivo);
}

void MainWindow::verificarCaixaAoEntrar()
{
    const EstadoCaixa e = db->caixaEstado(1);
    // A closed cash session has no opening date to compare.
    if (!e.aberta)
        return;
    // The first ten characters are the day: "yyyy-MM-dd hh:mm:ss" is cut to "yyyy-MM-dd", the form
    // in which today is written below, so the two compare as plain text.
    const QString dAbertura = e.data_abertura.left(10);
    const QString dHoje = Relogio::hoje().toString(QStringLiteral("yyyy-MM-dd"));
    // Any other day leads to the warning, a later one as well as an earlier one.
    if (dAbertura == dHoje)
        return;
    const auto formatar = [](const QString &iso) {
        const QDate d = QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"));
        // A stored value that is no valid date is shown as it stands rather than as an empty text.
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : iso;
    };
    QMessageBox::warning(this, I18n::t(QStringLiteral("caixa.data_divergente_titulo")),
                         I18n::t(QStringLiteral("caixa.data_divergente_msg"),
                                 {{QStringLiteral("dAbertura"), formatar(dAbertura)},
                                  {QStringLiteral("dHoje"), formatar(dHoje)}}),
                         QMessageBox::Ok);
    // Opened once the warning is acknowledged, so that the operator can deal with the session
    // straight away.
    abrirCaixa(true);
}

// ---- navigation ----

void MainWindow::abrirComanda(int mesa_id, QString mesa_nome)
{
    // Remembered beyond this call: irParaPagamento passes both on, and voltarMesas tells the
    // counter from a table by the id.
    mesaId = mesa_id;
    mesaNome = mesa_nome;
    // Loaded before the page is shown, so a table that fails to open never appears.
    if (!comandaWidget->carregarMesa(mesaId, mesaNome, operadorId, operadorNome)) {
        // The table's account could not be read or opened: back to the tables.
        mesasWidget->carregar();
        mostrarPagina(PaginaMesas);
        return;
    }
    mostrarPagina(PaginaComanda);
}

void MainWindow::abrirBalcao()
{
    // Id 0 stands for the counter, which goes through the same loading as a table.
    abrirComanda(0, nomeBalcao());
}

bool MainWindow::comandaTemLinhas() const
{
    return comandaWidget->temLinhas();
}

// The common way back from the order, payment, management and data pages; where it leads depends
// on the sale mode and on a counter sale in progress.
void MainWindow::voltarMesas()
{
    if (!db->modoRetalho()) {
        // Loaded again because the state of the tables may have changed while another page was
        // shown.
        mesasWidget->carregar();
        mostrarPagina(PaginaMesas);
        return;
    }
    // Both parts are needed: lines that belong to a table are no counter sale, and an empty
    // counter has nothing to keep. Calling abrirBalcao here would load the counter anew over the
    // lines of the sale.
    if (mesaId == 0 && comandaTemLinhas()) {
        // The counter sale in progress stays.
        comandaWidget->atualizarBotoesRetalho();
        mostrarPagina(PaginaComanda);
        return;
    }
    abrirBalcao();
}

// The signal brings the account, the lines and the total; the table's id and name are the ones
// stored by the last abrirComanda.
void MainWindow::irParaPagamento(ContaLida conta, QList<ItemComanda> itens, double total, QList<int> consulta_ids)
{
    // The order screen's document choice: empty (automatic), "FS" or "FR".
    pagamentoWidget->iniciarPagamento(conta, itens, total, mesaNome, operadorNome, operadorId, consulta_ids, mesaId,
                                      comandaWidget->tipoDocumento);
    mostrarPagina(PaginaPagamento);
}

void MainWindow::pagamentoConcluido()
{
    // Unlike voltarMesas, this does not look for lines on the order page: the sale is paid, so the
    // counter is opened anew in any case.
    if (db->modoRetalho()) {
        abrirBalcao();
        return;
    }
    mesasWidget->carregar();
    mostrarPagina(PaginaMesas);
}

// Reached from the tables and from the order page. The permission is asked of the database at each
// entry, and with nobody logged in the answer is no.
void MainWindow::verificarGestao()
{
    if (operadorId > 0 && db->operadorPodePermissao(operadorId, QStringLiteral("gestao"))) {
        mostrarPagina(PaginaGestao);
        return;
    }
    I18n::avisar(this, I18n::t(QStringLiteral("perm.negado_titulo")), I18n::t(QStringLiteral("perm.negado_msg")));
}

void MainWindow::abrirCaixa(bool vindoDasMesas)
{
    CaixaDialog dlg(db, operadorId, operadorNome, this);
    // Blocks until the dialog is closed, so the tables are loaded with whatever was done in it.
    dlg.exec();
    if (vindoDasMesas)
        mesasWidget->carregar();
}

void MainWindow::modoVendaMudou()
{
    // With nobody logged in there is no page to change; the next login looks at the mode itself.
    if (operadorId <= 0)
        return;
    const int atual = pilha->currentIndex();
    // Moves on only where no work is lost: from the tables, or from an order page without lines.
    // voltarMesas then picks the page for the new mode.
    if (atual == PaginaMesas || (atual == PaginaComanda && !comandaTemLinhas())) {
        voltarMesas();
        return;
    }
    // In the other cases the page stays, and only the buttons that depend on the mode are brought
    // up to date.
    comandaWidget->atualizarBotoesRetalho();
}

// ---- header ----

void MainWindow::atualizarRelogio()
{
    relogioLabel->setText(Relogio::agora().time().toString(QStringLiteral("HH:mm:ss")));
    atualizarBotaoSync();
    atualizarBadgeRede();
}

void MainWindow::atualizarBotaoSync()
{
    if (!syncBotao)
        return;
    // Green only when configured and nothing waits for upload (one EXISTS
    // query a second, answered by the cursors and the pending-row indexes).
    const bool verde = webSync && webSync->configurado() && db && !db->syncHaPendentes();
    const QString &estilo = verde ? kSyncVerde : kSyncCinzento;
    // Setting a sheet makes Qt work out the widget's style again, so it is done only when the
    // colour really changes and not at each tick.
    if (syncBotao->styleSheet() != estilo)
        syncBotao->setStyleSheet(estilo);
}

void MainWindow::atualizarBadgeRede()
{
    if (!badgeRedeLabel || !db)
        return;
    const bool servidor = db->servidorAtivo();
    const bool terminal = db->modoTerminal();
    // The station number is read only for a terminal, the one case in which badgeRede uses it.
    const BadgeRede b = badgeRede(servidor, terminal, terminal ? db->postoAtual() : 0);
    // A hidden badge keeps its former texts; they are renewed whenever it is shown.
    if (b.visivel) {
        badgeRedeLabel->setText(b.texto);
        badgeRedeLabel->setToolTip(b.dica);
    }
    badgeRedeLabel->setVisible(b.visivel);
}

void MainWindow::atualizarNomeLojaHeader(QString nome)
{
    nomeLojaLabel->setText(nome);
}

void MainWindow::refrescarPerfilLoja()
{
    // The header follows the serving station's shop profile when the pull
    // changed it; the pull never holds the window.
    if (!db || !db->modoTerminal())
        return;
    db->ressincronizarTerminalEmFundo(this, [this](bool mudou) {
        if (!mudou)
            return;
        // The callback runs only after the pull has ended, so the settings are read afresh here.
        // The brand stands in two places, the header and the window title, and both have to
        // follow.
        nomeLojaLabel->setText(db->configStr(QStringLiteral("loja_nome")));
        marcaLabel->setText(AppFiscal::marca());
        setWindowTitle(AppFiscal::marca() + QStringLiteral(" POS"));
    });
}

void MainWindow::avisarLigacaoServidorPerdida()
{
    estadoLabel->setText(I18n::t(QStringLiteral("header.servidor_perdido")));
    estadoLabel->setStyleSheet(kEstadoAviso);
    // Tells that the status label shows the lost-link warning. Whoever writes another status there
    // has to clear it, or the return of the link would wipe that later text.
    m_avisoLigacao = true;
}

void MainWindow::avisarServidorDesatualizado()
{
    // Called by the client's signal and by the constructor's timer. Without a client, as on a
    // station that is no terminal, or without a notice, it ends silently.
    RemoteDatabaseClient *cliente = db ? db->clienteRede() : nullptr;
    const QString texto = cliente ? cliente->tomarAvisoVersao() : QString();
    if (texto.isEmpty())
        return;
    QMessageBox::warning(this, I18n::t(QStringLiteral("rede.aviso_versao_titulo")), texto, QMessageBox::Ok);
}

void MainWindow::avisarLigacaoServidorRetomada()
{
    // Only the lost-link warning goes; a later status stays.
    if (!m_avisoLigacao)
        return;
    m_avisoLigacao = false;
    estadoLabel->clear();
    estadoLabel->setStyleSheet(kEstadoNormal.arg(QStringLiteral(COR_CINZA_500)));
}

// ---- back-office synchronisation ----

void MainWindow::executarSyncPeriodico()
{
    // Paused: management is replacing the local data or the binding.
    if (!webSync || !webSync->configurado() || webSync->corridasPausadas())
        return;
    // The outcome reaches the header through sincronizacaoConcluida.
    webSync->sincronizar([this](bool, const QString &) { verificarHistoricoPendenteSilencioso(); });
}

void MainWindow::sincronizarManualmente()
{
    // A run already under way would only refuse this one, so the click is ignored before the
    // button is touched.
    if (!webSync || !webSync->configurado() || webSync->sincronizacaoEmCurso() || webSync->corridasPausadas())
        return;
    // Disabled until the callback comes. sincronizar also calls back when it refuses or fails, so
    // the button is enabled again in those cases too.
    syncBotao->setEnabled(false);
    webSync->sincronizar([this](bool, const QString &) {
        syncBotao->setEnabled(true);
        verificarHistoricoPendenteSilencioso();
    });
}

void MainWindow::sincronizacaoConcluida(bool ok, QString mensagem)
{
    // This status replaces a lost-link warning, so avisarLigacaoServidorRetomada must no longer
    // clear the label.
    m_avisoLigacao = false;
    // mensagem is the summary of the run on success and the error text on failure; the symbol and
    // the colour tell which.
    estadoLabel->setText((ok ? QStringLiteral("⇅ ") : QStringLiteral("⚠ ")) + mensagem);
    estadoLabel->setStyleSheet(kEstadoNormal.arg(ok ? QStringLiteral(COR_CINZA_300) : QStringLiteral(COR_AMBAR_CLARO)));
    atualizarBotaoSync();
    qInfo().noquote() << "Sync:" << (ok ? "OK -" : "FALHOU -") << mensagem;
}

void MainWindow::verificarHistoricoPendenteSilencioso()
{
    // Asked after each run until the answer is stored as settled; from then on the stored flag
    // spares the request.
    if (!webSync || !webSync->configurado() || db->configBool(QStringLiteral("sync_historico_verificado"), false))
        return;
    webSync->consultarServidor([this](const EstadoServidor &e) {
        // A failed question stays silent and leaves the flag unset, so the next run asks again.
        if (!e.ok)
            return;
        // No documents on the server means that no history is waiting: the flag is stored and the
        // question is not put again.
        if (e.docs == 0) {
            if (!db->configSet(QStringLiteral("sync_historico_verificado"), QStringLiteral("1")))
                qWarning().noquote() << "Sync: histórico verificado não gravado —" << db->ultimoErro();
            return;
        }
        m_avisoLigacao = false;
        // Replaces the outcome of the run in the label: terminarCorrida emits
        // sincronizacaoConcluida before it calls back, so this text comes later. The flag is not
        // stored in this case, so the notice returns after each run while the server reports
        // documents.
        estadoLabel->setText(I18n::t(QStringLiteral("header.sync_historico_pendente")));
        estadoLabel->setStyleSheet(kEstadoAviso);
    });
}

// ---- closing ----

bool MainWindow::confirmarSaida()
{
    return I18n::perguntarSimNao(this, I18n::t(QStringLiteral("app.sair_titulo")),
                                 I18n::t(QStringLiteral("app.sair_pergunta")), false);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open; only a confirmed question lets it close.
    if (confirmarSaida())
        event->accept();
    else
        event->ignore();
}
