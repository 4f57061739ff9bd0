/*
 * Builds the order panel and holds the actions of some bar buttons. From top to bottom the panel
 * has a card with table and operator, the list of lines, the total and three action buttons. The
 * labels, list and buttons are kept in members, so construirPainelComanda must run before code
 * that uses them. The actions depend on retalho in two cases: the tables button then asks for the
 * till, and the comment button suspends the sale instead of editing a line.
 */
#include "ui/comanda/ComandaWidget.h"

#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/clientes/DialogosClientes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The button is returned without a parent, so the caller has to place it in a layout or otherwise
// own it. The background is the one colour that varies; border, text and hover are the same for
// all buttons made here.
QPushButton *criarBotaoBarra(const QString &texto, const QString &cor)
{
    auto *b = new QPushButton(texto);
    b->setFixedHeight(44); // a finger's height: the bar is tapped all through service
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid " COR_CINZA_700 "; color: "
                                    COR_CINZA_300 "; border-radius: 6px; font-size: 13px; padding: 0 12px;"
                                    " min-height: 42px; max-height: 42px; }"
                                    "QPushButton:hover { background: " COR_CINZA_700 "; }")
                         .arg(cor));
    return b;
}

// Fills a widget supplied by the caller. What is created here ends up below painel in the Qt
// object tree and is deleted with it, so the member pointers are valid as long as the panel lives.
void ComandaWidget::construirPainelComanda(QWidget *painel)
{
    painel->setObjectName(QStringLiteral("painelComanda"));
    // Makes the style sheet background get painted even when painel is a subclass of QWidget.
    painel->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector limits the colour to the panel itself; a bare rule would
    // pass down to its children.
    painel->setStyleSheet(QStringLiteral("QWidget#painelComanda { background: " COR_CINZA_800 "; }"));
    painel->setMinimumWidth(300);
    painel->setMaximumWidth(380);
    auto *lp = new QVBoxLayout(painel);
    lp->setContentsMargins(0, 0, 0, 0);
    // The whole panel scrolls vertically when the window is too low for it. With the horizontal
    // bar off and the content resizable, the content follows the panel's width.
    auto *area = new QScrollArea(painel);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    lp->addWidget(area);
    auto *conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("conteudoPainel"));
    conteudo->setStyleSheet(QStringLiteral("QWidget#conteudoPainel { background: transparent; }"));
    area->setWidget(conteudo);
    auto *lv = new QVBoxLayout(conteudo);
    lv->setContentsMargins(12, 12, 12, 12);
    lv->setSpacing(8);

    auto *cartao = new QFrame(conteudo);
    cartao->setObjectName(QStringLiteral("cartaoMesa"));
    cartao->setStyleSheet(QStringLiteral("QFrame#cartaoMesa { background: " COR_FUNDO_CAMPO "; border-radius: 6px; "
                                         "border: 1px solid " COR_CINZA_700 "; }"));
    auto *lc = new QVBoxLayout(cartao);
    lc->setContentsMargins(10, 8, 10, 6);
    lc->setSpacing(2);
    // The card has two rows, captions above and values below. The stretch in each pushes the
    // operator to the right edge.
    auto *r1 = new QHBoxLayout;
    // The captions are members like the values, so their text can be set again after the panel is
    // built.
    legendaMesa = new QLabel(I18n::t(QStringLiteral("comanda.mesa_label")), cartao);
    legendaOperador = new QLabel(I18n::t(QStringLiteral("comanda.operador_label")), cartao);
    legendaOperador->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel *l : {legendaMesa, legendaOperador})
        l->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 10px; font-weight: bold; border: none;"));
    r1->addWidget(legendaMesa);
    r1->addStretch(1);
    r1->addWidget(legendaOperador);
    lc->addLayout(r1);
    auto *r2 = new QHBoxLayout;
    // A dash stands in until a table name is set.
    labelMesa = new QLabel(QStringLiteral("—"), cartao);
    labelMesa->setObjectName(QStringLiteral("labelMesa"));
    // Names are shown literally; with automatic detection a name containing tags would be drawn as
    // rich text.
    labelMesa->setTextFormat(Qt::PlainText);
    labelMesa->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 14px; border: none;"));
    botaoTakeaway = new QPushButton(I18n::t(QStringLiteral("comanda.takeaway")), cartao);
    botaoTakeaway->setObjectName(QStringLiteral("botaoTakeaway"));
    botaoTakeaway->setToolTip(I18n::t(QStringLiteral("comanda.takeaway_tip")));
    // The button keeps its own on or off state, which the checked rule below shows in amber. A
    // separate rule for checked and disabled keeps it readable as on when it can't be changed.
    botaoTakeaway->setCheckable(true);
    botaoTakeaway->setFixedHeight(44); // a toggle tapped during service
    botaoTakeaway->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: 1px solid " COR_CINZA_500 "; color: " COR_CINZA_300
        "; border-radius: 6px; padding: 0 8px; font-size: 11px; min-height: 42px; max-height: 42px; }"
        "QPushButton:checked { background: " COR_AMBAR "; color: " COR_FUNDO_CAMPO "; font-weight: bold; border: none; }"
        "QPushButton:checked:disabled { background: " COR_AMBAR_AVISO "; color: " COR_FUNDO_CAMPO "; }"));
    labelOperador = new QLabel(QStringLiteral("—"), cartao);
    labelOperador->setObjectName(QStringLiteral("labelOperador"));
    // Plain text for the same reason as the table name.
    labelOperador->setTextFormat(Qt::PlainText);
    labelOperador->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelOperador->setStyleSheet(QStringLiteral("color: " COR_CINZA_300 "; font-size: 12px; border: none;"));
    r2->addWidget(labelMesa);
    r2->addWidget(botaoTakeaway);
    r2->addStretch(1);
    r2->addWidget(labelOperador);
    lc->addLayout(r2);
    lv->addWidget(cartao);

    listaComanda = new QListWidget(conteudo);
    listaComanda->setObjectName(QStringLiteral("listaComanda"));
    // Keeps some lines in view on a low screen; below this height the outer area starts to scroll.
    listaComanda->setMinimumHeight(140);
    listaComanda->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One sheet on the list styles the widgets inside its rows as well. They are matched by object
    // name, such as nomeLinha or valorLinha, so renaming one where the rows are built loses its
    // style here. The highlight depends on the dynamic property "destacada"; Qt does not restyle a
    // widget by itself when such a property changes, so it has to be polished again.
    listaComanda->setStyleSheet(QStringLiteral(
        "QListWidget { background: " COR_FUNDO_CAMPO "; border: 1px solid " COR_CINZA_700
        "; border-radius: 6px; color: white; }"
        "QListWidget::item { padding: 0; border-bottom: 1px solid " COR_CINZA_800 "; }"
        "QListWidget::item:selected { background: " COR_CINZA_700 "; color: white; }"
        "QListWidget::item:hover { background: " COR_LINHA_REALCE "; }"
        "QWidget#linhaComanda { background: transparent; }"
        "QWidget#linhaComanda[destacada=\"true\"] { background: " COR_FUNDO_ARDOSIA
        "; border: 1px solid " COR_AZUL_FORTE "; border-radius: 6px; }"
        "QLabel { background: transparent; border: none; }"
        "QLabel#nomeLinha { color: white; font-size: 12px; }"
        "QLabel#nomeLinha[destacada=\"true\"] { color: " COR_AZUL_CLARO "; font-weight: 600; }"
        "QLabel#precoUnitLinha { color: " COR_CINZA_400 "; font-size: 10px; }"
        "QLabel#quantidadeLinha { color: white; font-weight: bold; font-size: 14px; background: " COR_FUNDO_CAMPO "; "
        "border-radius: 4px; padding: 0 4px; }"
        "QLabel#descontoLinha { color: " COR_ESMERALDA_CLARO "; font-weight: bold; font-size: 10px; }"
        "QLabel#valorLinha { color: " COR_AMBAR "; font-weight: bold; font-size: 12px; }"
        "QLabel#comentariosLinha { color: " COR_CINZA_400 "; font-style: italic; font-size: 10px; }"));
    // The stretch of 1 gives the list the spare height of the panel; the other parts keep their
    // own.
    lv->addWidget(listaComanda, 1);

    auto *sep = new QFrame(conteudo);
    sep->setFixedHeight(1);
    sep->setStyleSheet(QStringLiteral("background: " COR_CINZA_700 ";"));
    lv->addWidget(sep);
    labelSdr = new QLabel(conteudo);
    labelSdr->setObjectName(QStringLiteral("labelSdr"));
    labelSdr->setAlignment(Qt::AlignRight);
    labelSdr->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 11px;"));
    // Hidden at first, and a hidden label takes no room in the layout, so the total sits right
    // under the separator.
    labelSdr->hide();
    lv->addWidget(labelSdr);
    auto *rt = new QHBoxLayout;
    legendaTotal = new QLabel(I18n::t(QStringLiteral("comanda.total")), conteudo);
    legendaTotal->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    // Starts from the same formatting call as other amounts, so the currency and decimals are
    // right before the first line is added.
    labelTotal = new QLabel(AppFiscal::fmtMoeda(0.0), conteudo);
    labelTotal->setObjectName(QStringLiteral("labelTotal"));
    labelTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelTotal->setStyleSheet(QStringLiteral("color: " COR_AMBAR "; font-weight: bold; font-size: 24px;"));
    rt->addWidget(legendaTotal);
    rt->addStretch(1);
    rt->addWidget(labelTotal);
    lv->addLayout(rt);

    auto *ra = new QHBoxLayout;
    // Three equal buttons share the row. At the minimum panel width of 300, the margins take 24
    // and the two gaps 16, which leaves 260, or about 86 px each. Longer button texts have to fit
    // in that.
    ra->setSpacing(8);
    botaoImprimirConta = new QPushButton(QStringLiteral("🖨  ") + I18n::t(QStringLiteral("comanda.imp_conta_curto")), conteudo);
    botaoImprimirConta->setObjectName(QStringLiteral("botaoImprimirConta"));
    botaoImprimirConta->setStyleSheet(
        QStringLiteral("QPushButton { background: " COR_FUNDO_CAMPO "; border: 1px solid " COR_AMBAR
                       "; color: " COR_AMBAR "; border-radius: 8px; "
                       "font-size: 12px; font-weight: bold; }"
                       "QPushButton:hover { color: " COR_AMBAR_CLARO "; border-color: " COR_AMBAR_CLARO "; }"
                       "QPushButton:pressed { background: " COR_AMBAR "; color: " COR_FUNDO_CAMPO "; }"));
    botaoLimpar = new QPushButton(I18n::t(QStringLiteral("comanda.limpar")), conteudo);
    botaoLimpar->setObjectName(QStringLiteral("botaoLimpar"));
    botaoLimpar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_VERMELHO_GRENA
                                              "; border: none; color: white; "
                                              "border-radius: 8px; font-size: 12px; font-weight: bold; }"
                                              "QPushButton:hover { background: " COR_VERMELHO_RECUSA "; }"));
    // No style sheet is set here: atualizarBotaoDocumento gives this button its text and colours
    // from tipoDocumento, so it has to run once the panel is built.
    botaoPagar = new QPushButton(I18n::t(QStringLiteral("comanda.pagar")), conteudo);
    botaoPagar->setObjectName(QStringLiteral("botaoPagar"));
    // The same height and a stretch of 1 keep the three buttons equal, whatever the length of
    // their texts.
    for (QPushButton *b : {botaoImprimirConta, botaoLimpar, botaoPagar}) {
        b->setFixedHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        ra->addWidget(b, 1);
    }
    lv->addLayout(ra);
    // Connected once for all document types. onPagar looks at the type when the button is pressed,
    // so a change of type needs no new connection.
    connect(botaoPagar, &QPushButton::clicked, this, &ComandaWidget::onPagar);
    connect(botaoImprimirConta, &QPushButton::clicked, this, &ComandaWidget::imprimirConsulta);
    connect(botaoLimpar, &QPushButton::clicked, this, &ComandaWidget::anularLinhaOuLimpar);
}

// One bar button with two uses: in retail mode it emits irCaixa, otherwise it takes the usual way
// back through onVoltar.
void ComandaWidget::acaoMesasCaixa()
{
    if (retalho) {
        emit irCaixa();
        return;
    }
    onVoltar();
}

// Works the same in both modes and does not touch the order lines here; the dialog gets the
// database and the operator it acts for.
void ComandaWidget::acaoClientes()
{
    dialogoContasClientes(this, m_db, operador_id, operador_nome);
}

// In retail mode the button suspends the sale and the comment dialog is not reached. Otherwise it
// edits the comments of the selected line, or of the last one when none is selected.
void ComandaWidget::acaoComentario()
{
    if (retalho) {
        suspenderVenda();
        return;
    }
    // This is a position in itens, as editarComentarios expects. With three lines and no
    // selection, -1 becomes 2, the last line.
    int i = linhaAtual();
    if (i < 0 && !itens.isEmpty())
        i = itens.size() - 1;
    // Still negative here means that the order is empty, so there is no line to comment on.
    if (i < 0) {
        QMessageBox::information(this, I18n::t(QStringLiteral("comanda.comentario_sel_titulo")),
                                 I18n::t(QStringLiteral("comanda.comentario_sel_msg")));
        return;
    }
    editarComentarios(i);
}
