/*
 * Shows the tables an operator can open as a grid of buttons, with one tab for the whole list and
 * one for each zone found in it. Everything passes through carregar(), which reads the list, then
 * discards and rebuilds the tabs; the refresh buttons, a changed column count, a language change
 * and a restored connection all lead there. A failed read leaves the existing tabs in place and
 * raises a warning in the header. Clicks leave the screen as signals carrying the table's id and
 * name.
 */
#include "ui/mesas/MesasWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/Mesa.h"
#include "ui/CoresTema.h"
#include "ui/layout/EtiquetaElidida.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Button and tab texts treat "&" as a shortcut marker; names from data show it as typed.
QString semAtalho(QString texto)
{
    // "Sol & Mar" becomes "Sol && Mar", which Qt draws as "Sol & Mar". The parameter is a copy, so
    // the caller's string keeps its single "&".
    return texto.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Builds one tile, whose lines depend on the open total: above zero it shows the amount and, if
// known, the last operator; otherwise it shows the number of seats. The tile's text and colours
// are fixed at creation, so a change in the table appears only after carregar() builds new tiles.
QPushButton *criarBotaoMesa(MesasWidget *ecra, const Mesa &m)
{
    QStringList linhas{semAtalho(m.nome)};
    const bool ocupada = m.total_aberto > 0.0;
    if (ocupada) {
        linhas << QStringLiteral("💶 ") + AppFiscal::fmtMoeda(m.total_aberto);
        if (!m.ultimo_operador.isEmpty())
            linhas << QStringLiteral("👤 ") + semAtalho(m.ultimo_operador);
    } else {
        linhas << I18n::t(QStringLiteral("mesas.lugares"), {{QStringLiteral("n"), m.lugares}});
    }
    auto *b = new QPushButton(linhas.join(QLatin1Char('\n')), ecra);
    b->setProperty("mesa_id", m.id);
    b->setProperty("ocupada", ocupada);
    b->setFixedHeight(110);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    // The fixed height of 110 is the 106 px of content set here plus a 2 px border above and
    // below; change these numbers together.
    b->setStyleSheet(ocupada
        ? QStringLiteral("QPushButton { background: " COR_VERMELHO_ESCURO "; border: 2px solid " COR_VERMELHO
                         "; color: white;"
                         " font-size: 15px; border-radius: 10px; padding: 0 6px; min-height: 106px; max-height: 106px; }"
                         "QPushButton:hover { background: " COR_VERMELHO "; }")
        : QStringLiteral("QPushButton { background: " COR_VERDE_ESCURO "; border: 2px solid " COR_VERDE
                         "; color: white;"
                         " font-size: 15px; border-radius: 10px; padding: 0 6px; min-height: 106px; max-height: 106px; }"
                         "QPushButton:hover { background: " COR_VERDE "; }"));
    // Copied because m refers to an element of a list that is gone once carregar() returns, while
    // the click handler lives on with the button. The name is the raw one, without the doubled "&"
    // used for display.
    const int id = m.id;
    const QString nome = m.nome;
    QObject::connect(b, &QPushButton::clicked, ecra, [ecra, id, nome] { ecra->onMesaClicada(id, nome); });
    return b;
}

// Returns a button without a parent: the caller must put it in a layout, which gives it an owner.
// The 44 px height is 42 px of content plus the 1 px border on each side.
QPushButton *criarBotaoNav(const QString &texto, const QString &cor)
{
    auto *b = new QPushButton(texto);
    b->setFixedHeight(44); // a finger's height: the bar is tapped all through service
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: " COR_CINZA_300 "; font-size: 13px;"
                                    " border: 1px solid " COR_CINZA_700 "; border-radius: 6px; padding: 0 12px;"
                                    " min-height: 42px; max-height: 42px; }"
                                    "QPushButton:hover { background: " COR_CINZA_700 "; }")
                         .arg(cor));
    return b;
}

} // namespace

MesasWidget::MesasWidget(DatabaseManager *db, QWidget *parent)
    : QWidget(parent)
    , db(db)
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto *cabecalho = new QWidget(this);
    cabecalho->setObjectName(QStringLiteral("mesasCabecalho"));
    cabecalho->setAttribute(Qt::WA_StyledBackground, true);
    cabecalho->setFixedHeight(53); // room for the 44-px refresh button over the 1-px line
    // The id selector keeps the background and bottom line on the bar itself; a bare rule would
    // also reach the label and buttons inside it.
    cabecalho->setStyleSheet(QStringLiteral("#mesasCabecalho { background: " COR_FUNDO_CABECALHO
                                            "; border-bottom: 1px solid " COR_CINZA_700 "; }"));
    auto *lc = new QHBoxLayout(cabecalho);
    lc->setContentsMargins(16, 4, 16, 4);
    tituloLabel = new QLabel(cabecalho);
    tituloLabel->setTextFormat(Qt::PlainText);
    tituloLabel->setObjectName(QStringLiteral("tituloLabel"));
    tituloLabel->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: " COR_CINZA_400 ";"
                                              " background: transparent;"));
    atualizarBotao = new QPushButton(cabecalho);
    atualizarBotao->setObjectName(QStringLiteral("atualizarBotao"));
    atualizarBotao->setFixedSize(120, 44);
    atualizarBotao->setCursor(Qt::PointingHandCursor);
    atualizarBotao->setFocusPolicy(Qt::NoFocus);
    atualizarBotao->setStyleSheet(QStringLiteral(
        "QPushButton { font-size: 13px; color: " COR_CINZA_400 "; background: " COR_FUNDO_ARDOSIA
        "; border: 1px solid " COR_CINZA_700 ";"
        " border-radius: 6px; padding: 0; min-width: 118px; max-width: 118px; min-height: 42px; max-height: 42px; }"
        "QPushButton:hover { background: " COR_CINZA_700 "; color: white; }"));
    connect(atualizarBotao, &QPushButton::clicked, this, &MesasWidget::carregar);
    avisoLeitura = new EtiquetaElidida(cabecalho);
    avisoLeitura->setObjectName(QStringLiteral("avisoLeituraMesas"));
    // The warning includes the database's error text, so plain text keeps characters such as "<"
    // from being read as markup.
    avisoLeitura->setTextFormat(Qt::PlainText);
    avisoLeitura->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label's own width hint is ignored, so a long error cannot widen the window. Its room
    // comes from the layout instead, where it has stretch 3 against 1 for the empty space beside
    // the title.
    avisoLeitura->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    avisoLeitura->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: " COR_AMBAR_CLARO
                                               "; background: transparent; margin: 0 12px;"));
    avisoLeitura->hide();
    lc->addWidget(tituloLabel);
    lc->addStretch(1);
    lc->addWidget(avisoLeitura, 3);
    lc->addWidget(atualizarBotao);
    raiz->addWidget(cabecalho);

    abas = new QTabWidget(this);
    abas->setObjectName(QStringLiteral("abas"));
    abas->setDocumentMode(true);
    abas->tabBar()->setDrawBase(false);
    abas->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border: none; }"
        "QTabBar::tab { font-size: 15px; color: " COR_CINZA_AZULADO "; background: " COR_FUNDO_PAINEL
        "; padding: 12px 24px; border: none; }"
        "QTabBar::tab:selected { color: " COR_CARMIM "; background: " COR_AZUL_BORDA "; border-bottom: 3px solid "
        COR_CARMIM "; }"));
    raiz->addWidget(abas, 1);

    auto *rodape = new QWidget(this);
    rodape->setObjectName(QStringLiteral("mesasRodape"));
    rodape->setAttribute(Qt::WA_StyledBackground, true);
    rodape->setFixedHeight(57); // 44-px buttons between margins of 6, under a 1-px line
    rodape->setStyleSheet(QStringLiteral("#mesasRodape { background: " COR_FUNDO_BARRA "; border-top: 1px solid "
                                         COR_CINZA_700 "; }"));
    auto *lr = new QHBoxLayout(rodape);
    lr->setContentsMargins(8, 6, 8, 6);
    lr->setSpacing(6);
    balcaoBotao = criarBotaoNav(QString(), QStringLiteral(COR_VERDE_ESCURO));
    balcaoBotao->setObjectName(QStringLiteral("balcaoBotao"));
    caixaBotao = criarBotaoNav(QString(), QStringLiteral(COR_AMBAR_TORRADO));
    caixaBotao->setObjectName(QStringLiteral("caixaBotao"));
    gestaoBotao = criarBotaoNav(QString(), QStringLiteral(COR_CINZA_800));
    gestaoBotao->setObjectName(QStringLiteral("gestaoBotao"));
    mesasBotao = criarBotaoNav(QString(), QStringLiteral(COR_CINZA_800));
    mesasBotao->setObjectName(QStringLiteral("mesasBotao"));
    // Adding the buttons to this layout makes the footer their parent. Their order here is their
    // order from left to right, and the stretch after them keeps them at the left edge.
    for (QPushButton *b : {balcaoBotao, caixaBotao, gestaoBotao, mesasBotao})
        lr->addWidget(b);
    lr->addStretch(1);
    raiz->addWidget(rodape);

    // The counter's name travels untranslated: the order screen keys on it.
    connect(balcaoBotao, &QPushButton::clicked, this, [this] { emit mesaSelecionada(0, QStringLiteral("Balcão")); });
    connect(caixaBotao, &QPushButton::clicked, this, &MesasWidget::irCaixa);
    connect(gestaoBotao, &QPushButton::clicked, this, &MesasWidget::irGestao);
    connect(mesasBotao, &QPushButton::clicked, this, &MesasWidget::carregar);
    // When the connection returns, the list is read again only if the last read failed and the
    // screen is visible. While hidden, the failure flag stays set.
    if (db)
        connect(db, &DatabaseManager::ligacaoServidorRetomada, this, [this] {
            if (m_leituraFalhou && isVisible())
                carregar();
        });

    // Must stay last: it sets text on the label and buttons created above, and its call to
    // carregar() uses the warning label and the tabs. It also performs the first load.
    retraduzir();
}

// Allows 60 px for the surroundings and 172 px for each column, rounding down: 1024 gives 964 /
// 172 = 5 columns. A width of 200 would give 0, so the result is raised to 1, which also keeps
// carregar() from dividing by zero.
int MesasWidget::colunasParaLargura(int largura)
{
    return qMax(1, (largura - 60) / 172);
}

// Passes a tile's click on as the signal that the counter button emits with id 0.
void MesasWidget::onMesaClicada(int mesa_id, QString mesa_nome)
{
    emit mesaSelecionada(mesa_id, mesa_nome);
}

// Reloads only when the new width changes the column count: going from 1024 to 1090 keeps 5
// columns and does nothing, while 1100 gives 6 and rebuilds the tabs. Each such change reads the
// database again, as the tables are not kept between loads.
void MesasWidget::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    const int cols = colunasParaLargura(width());
    if (cols != colunas) {
        colunas = cols;
        carregar();
    }
}

void MesasWidget::carregar()
{
    // Starts as true so that a missing database counts as a successful, empty load. It can turn
    // false only through the call on db, which is why the error branch below may use db without a
    // check.
    bool lido = true;
    const QList<Mesa> lista = db ? db->mesasOperador(operadorId, &lido) : QList<Mesa>();
    // Remembered for the reconnection handler in the constructor. A later successful load clears
    // it and hides the warning.
    m_leituraFalhou = !lido;
    avisoLeitura->setVisible(!lido);
    if (!lido) {
        avisoLeitura->setText(I18n::t(QStringLiteral("mesas.erro_leitura"), {{QStringLiteral("erro"), db->ultimoErro()}}));
        // What was shown stays: a failed read is not an empty floor.
        if (abas->count() > 0)
            return;
    }

    // A click inside a page may lead here: the old pages go after the event.
    while (abas->count() > 0) {
        QWidget *pagina = abas->widget(0);
        // removeTab() only detaches the page without deleting it, so each page needs its own
        // deleteLater(). The next page then moves to index 0, which lets the loop run until the
        // count is zero.
        abas->removeTab(0);
        pagina->hide();
        pagina->deleteLater();
    }

    // Uses the count stored by resizeEvent(), or works it out from the current width if none has
    // been stored yet.
    const int cols = colunas >= 1 ? colunas : colunasParaLargura(width());

    // Both maps are keyed by zone id, so the zone tabs come out in ascending id order, whatever
    // the order of the list. Within a zone the tables keep the list's order, and if one id arrives
    // with different names, the last one wins.
    QMap<int, QString> nomesZona;
    QMap<int, QList<Mesa>> porZona;
    for (const Mesa &m : lista) {
        nomesZona.insert(m.zona_id, m.zona_nome);
        porZona[m.zona_id].append(m);
    }

    // Builds one scrollable page. Tiles fill it row by row: with 5 columns, index 6 lands in row
    // 1, column 1.
    auto criarPagina = [this, cols](const QList<Mesa> &mesas) {
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        auto *interior = new QWidget;
        interior->setObjectName(QStringLiteral("grelhaMesas"));
        auto *grelha = new QGridLayout(interior);
        grelha->setSpacing(12);
        grelha->setContentsMargins(16, 16, 16, 16);
        // Equal stretch on every column, even the empty ones, keeps tile widths the same across
        // pages: two tables in a 5-column grid do not spread over the whole row.
        for (int c = 0; c < cols; ++c)
            grelha->setColumnStretch(c, 1);
        for (int i = 0; i < mesas.size(); ++i)
            grelha->addWidget(criarBotaoMesa(this, mesas.at(i)), i / cols, i % cols);
        // Gives the spare height to the first row after the tiles, so they stay at the top. Seven
        // tables in 5 columns fill rows 0 and 1, and (7 + 4) / 5 = 2 is the empty row.
        grelha->setRowStretch((mesas.size() + cols - 1) / cols, 1);
        area->setWidget(interior);
        return area;
    };

    // Added even for an empty list, so after the first load there is always a tab to keep when a
    // later read fails. Each table gets one tile here and a separate one in its zone's tab.
    abas->addTab(criarPagina(lista), semAtalho(I18n::t(QStringLiteral("mesas.todas"))));
    for (auto it = porZona.cbegin(); it != porZona.cend(); ++it) {
        const QString nome = nomesZona.value(it.key());
        // A zone without a name gets a translated title built from its id, so its tab is never
        // blank.
        const QString titulo = nome.isEmpty()
            ? I18n::t(QStringLiteral("mesas.zona_fallback"), {{QStringLiteral("n"), it.key()}})
            : nome;
        abas->addTab(criarPagina(it.value()), semAtalho(titulo));
    }
    // Any rebuild returns to the tab with all tables, including one caused by a resize or a
    // refresh.
    abas->setCurrentIndex(0);
}

// Reloads as well as setting the fixed texts, because the tab titles and the seat lines are
// translated only when carregar() builds them.
void MesasWidget::retraduzir()
{
    tituloLabel->setText(I18n::t(QStringLiteral("mesas.titulo")));
    atualizarBotao->setText(I18n::t(QStringLiteral("mesas.atualizar")));
    balcaoBotao->setText(I18n::t(QStringLiteral("nav.balcao")));
    caixaBotao->setText(I18n::t(QStringLiteral("nav.caixa")));
    gestaoBotao->setText(I18n::t(QStringLiteral("nav.gestao")));
    mesasBotao->setText(I18n::t(QStringLiteral("nav.mesas")));
    carregar();
}
