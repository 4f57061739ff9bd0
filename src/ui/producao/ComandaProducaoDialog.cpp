/*
 * Shows production tickets as cards of rich text in a frameless modal window, under a bar with a
 * close button. The constructor copies both ticket lists and the two names and takes the time,
 * then construirUi lays out the bar and fills the browser once from html(). That method sets new
 * tickets before cancelled ones and has criarCartao build each card. Table, operator, article and
 * printer names and the comments are HTML-escaped before they enter the markup, so a character
 * such as < shows as typed.
 */
#include "ui/producao/ComandaProducaoDialog.h"

#include "app/Relogio.h"
#include "i18n/I18n.h"
#include "producao/TextoTalaoProducao.h"
#include "ui/CoresTema.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// The time is read once here, so the cards share one timestamp, and a later call of html() repeats
// it instead of showing the current time. The lists are members of their own, so later changes to
// the caller's lists do not reach the tickets.
ComandaProducaoDialog::ComandaProducaoDialog(const QList<PedidoProducao> &pedidos,
                                             const QList<PedidoProducao> &anulacoes, const QString &mesa_nome,
                                             const QString &operador_nome, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      pedidos(pedidos),
      anulacoes(anulacoes),
      mesa_nome(mesa_nome),
      operador_nome(operador_nome),
      data(Relogio::agora().toString(QStringLiteral("dd/MM/yyyy HH:mm")))
{
    setModal(true);
    setMinimumSize(680, 560);
    construirUi();
}

ComandaProducaoDialog::~ComandaProducaoDialog() = default;

void ComandaProducaoDialog::construirUi()
{
    // The COR_ names expand to string literals that are joined with their neighbours at compile
    // time. They must stay macros, since a QString constant would not compile inside
    // QStringLiteral.
    setStyleSheet(QStringLiteral("background: " COR_CINZA_800 ";"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto *barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("barraProducao"));
    barra->setFixedHeight(52);
    // The selector ties this style to the bar's object name. Without it the bottom border would
    // also be drawn on the label and the button inside the bar.
    barra->setStyleSheet(QStringLiteral("#barraProducao { background: " COR_FUNDO_CAMPO
                                        "; border-bottom: 1px solid " COR_CINZA_700 "; }"));
    auto *linha = new QHBoxLayout(barra);
    linha->setContentsMargins(16, 0, 16, 0);
    // The title text already opens with the clipboard icon.
    auto *titulo = new QLabel(I18n::t(QStringLiteral("comanda.producao_titulo")), barra);
    titulo->setTextFormat(Qt::PlainText);
    titulo->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: " COR_CINZA_50
                                         "; background: transparent;"));
    linha->addWidget(titulo);
    linha->addStretch();
    auto *fechar = new QPushButton(I18n::t(QStringLiteral("comum.fechar")), barra);
    fechar->setObjectName(QStringLiteral("fecharProducao"));
    fechar->setFixedHeight(44); // closed with a finger in the kitchen
    fechar->setMinimumWidth(96);
    fechar->setCursor(Qt::PointingHandCursor);
    fechar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_LARANJA "; color: " COR_BRANCO "; border: none; "
                                         "border-radius: 6px; padding: 0 16px; font-size: 14px; font-weight: bold;"
                                         " min-height: 44px; max-height: 44px; }"
                                         "QPushButton:hover { background: " COR_AMBAR_ESCURO "; }"));
    // The window has no frame and so no close button of its own; this button ends exec() with the
    // Accepted result.
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    linha->addWidget(fechar);
    raiz->addWidget(barra);

    browser = new QTextBrowser(this);
    // The text is for reading only: a tap on something taken for a link must not replace the
    // tickets with another page.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setStyleSheet(QStringLiteral("QTextBrowser { background: " COR_CINZA_700 "; border: none; }"));
    browser->setHtml(html());
    raiz->addWidget(browser, 1);
}

// Joins the cards of each list first and adds a section only when it has cards, so an empty list
// leaves neither heading nor empty table. The cards of a section are cells of a single table row,
// so they stand side by side and do not wrap: three of them ask for about 810 pixels.
QString ComandaProducaoDialog::html() const
{
    QString novos;
    for (const PedidoProducao &p : pedidos)
        novos += criarCartao(p, false);
    QString anuladas;
    for (const PedidoProducao &p : anulacoes)
        anuladas += criarCartao(p, true);

    QString corpo;
    // Heading and cards go into one arg() call. With two chained calls, a "%2" typed in a comment
    // could be taken for a placeholder and replaced.
    if (!novos.isEmpty())
        corpo += QStringLiteral("<div style=\"color:" COR_CINZA_50 "; font-size:14px; font-weight:700;\">%1</div>"
                                "<table cellspacing=\"0\"><tr>%2</tr></table>")
                     .arg(I18n::t(QStringLiteral("comanda.producao_titulo")).toHtmlEscaped(), novos);
    if (!anuladas.isEmpty())
        corpo += QStringLiteral("<div style=\"color:" COR_ANULACAO_TITULO "; font-size:14px; font-weight:700; "
                                "margin-top:14px;\">%1</div><table cellspacing=\"0\"><tr>%2</tr></table>")
                     .arg(I18n::t(QStringLiteral("comanda.producao_anulacoes_titulo")).toHtmlEscaped(), anuladas);
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head>"
                          "<body style=\"font-family:'Courier New', monospace; margin:14px; background:" COR_CINZA_700
                          ";\">%1</body></html>")
        .arg(corpo);
}

// Returns one table cell, from its opening td to its closing one, for html() to place in a row. A
// cancelled ticket differs in its accent colour, its thicker border, the badge on top and the
// minus sign before each quantity.
QString ComandaProducaoDialog::criarCartao(const PedidoProducao &pedido, bool anulacao) const
{
    // Rich text has no boxes of its own: each card is a white table in its cell.
    const QString acento = anulacao ? QStringLiteral(COR_ANULACAO) : QStringLiteral(COR_PRETO);
    const QString borda = anulacao ? QStringLiteral("2px solid " COR_ANULACAO) : QStringLiteral("1px solid " COR_CARTAO_BORDA);
    // The outer cell is 270 wide: the card's 250 plus 10 of padding on either side, which keeps
    // neighbouring cards apart.
    QString c = QStringLiteral("<td valign=\"top\" width=\"270\" style=\"padding:10px;\">"
                               "<table width=\"250\" bgcolor=\"" COR_BRANCO "\" cellspacing=\"0\" cellpadding=\"14\" "
                               "style=\"border:%1; border-radius:8px; color:" COR_PRETO ";\"><tr><td>")
                    .arg(borda);
    if (anulacao)
        c += QStringLiteral("<div align=\"center\" style=\"font-weight:800; font-size:12px; color:" COR_ANULACAO
                            "; letter-spacing:1px;\">%1</div>")
                 .arg(I18n::t(QStringLiteral("comanda.producao_anulacao_badge")).toHtmlEscaped());
    // The accent fills %1 in both places, the text colour and the rule below the heading.
    c += QStringLiteral("<table width=\"100%\" cellspacing=\"0\"><tr><td align=\"center\" "
                        "style=\"font-weight:800; font-size:16px; color:%1; border-bottom:2px solid %1;\">%2</td></tr>"
                        "</table>")
             .arg(acento, pedido.chave.toHtmlEscaped());
    QString impressora = QStringLiteral("🖨️ ") + pedido.rota.impressora.toHtmlEscaped();
    if (pedido.rota.tipo == QLatin1String("ecra"))
        impressora += QStringLiteral(" · ") + I18n::t(QStringLiteral("gestao.tipo_ecra_curto")).toHtmlEscaped();
    const QString estiloInfo = QStringLiteral("font-size:11px; color:" COR_CARTAO_TEXTO "; line-height:1.5;");
    c += QStringLiteral("<div style=\"%1\">%2</div>").arg(estiloInfo, impressora);
    c += QStringLiteral("<div style=\"%1\">%2: <b>%3</b> · %4</div>")
             .arg(estiloInfo, I18n::t(QStringLiteral("comanda.mesa_label")).toHtmlEscaped(), mesa_nome.toHtmlEscaped(),
                  operador_nome.toHtmlEscaped());
    c += QStringLiteral("<div style=\"%1\">%2</div>").arg(estiloInfo, data.toHtmlEscaped());
    c += QStringLiteral("<table width=\"100%\" cellspacing=\"0\">");
    const QString celula = QStringLiteral("padding-top:5px; padding-bottom:5px; border-bottom:1px dashed " COR_CARTAO_REGRA
                                          "; color:%1; font-size:15px;")
                               .arg(acento);
    // Rows keep the order of pedido.linhas, and equal articles are not merged here.
    for (const LinhaProducao &l : pedido.linhas) {
        // A comment of blanks only adds no second line. Upper case comes before escaping, because
        // the reverse order would also change the entities, turning &amp; into &AMP;.
        QString direita = l.designacao.toHtmlEscaped();
        if (!l.comentarios.trimmed().isEmpty())
            direita += QStringLiteral("<br><i><b style=\"font-size:16px;\">💬 %1</b></i>")
                           .arg(l.comentarios.toUpper().toHtmlEscaped());
        // When textoQtdProducao gives "2", a new ticket shows "2×" and a cancelled one "−2×". The
        // sign comes from the anulacao flag, not from the quantity.
        c += QStringLiteral("<tr><td width=\"46\" style=\"%1 font-weight:800;\">%2%3×</td>"
                            "<td style=\"%1\">%4</td></tr>")
                 .arg(celula, anulacao ? QStringLiteral("−") : QString(), textoQtdProducao(l.qtd), direita);
    }
    // Closes, from the inside out, the table of lines, the card's cell, row and table, and the
    // outer cell opened at the start.
    c += QStringLiteral("</table></td></tr></table></td>");
    return c;
}
