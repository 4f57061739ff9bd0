/*
 * Shows a drawer slip on screen and prints it on request. Three constructors, for an opening, a
 * close and a movement, store their figures, set tipo to 0, 1 or 2 and call construir(), which
 * fills the viewer from html(). The same figures also exist as 40-column text for receipt
 * printers, so a change to the contents belongs in both renderings. imprimir() chooses between
 * them by the printer destination. It looks the printers up through db, which the caller sets
 * between construction and exec().
 */
#include "ui/caixa/CaixaReciboDialog.h"

#include "db/DatabaseManager.h"
#include "devices/DestinoImpressao.h"
#include "devices/ImpressoraInfo.h"
#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "db/TextoSemControlo.h"
#include "fiscal/TextoTalao.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

// Every text of the slip HTML is escaped: names and labels come from data.
// The 40-column text is laid out on the folded text, as the printer gets it.

namespace {

using TextoTalao::centrarLinha;
using TextoTalao::dobrada;
using TextoTalao::linhaValor;

// Data text as it enters the page: no control or bidirectional-override
// characters, markup escaped.
QString h(const QString &texto)
{
    return textoSemControlo(texto).toHtmlEscaped();
}

// Heading of both renderings: the shop's own name, or the application's brand when no name is
// filled in.
QString nomeLoja()
{
    const QString nome = AppFiscal::dadoLoja(QStringLiteral("nome"));
    return nome.isEmpty() ? AppFiscal::marca() : nome;
}

// Whole quantities lose their decimals and others get exactly two: 3.0 gives 3, 1.5 gives 1.50 and
// 0.75 gives 0.75. QString::number() writes a decimal point whatever the system language.
QString quantidade(double q)
{
    return q == std::trunc(q) ? QString::number(static_cast<qint64>(q)) : QString::number(q, 'f', 2);
}

// An article without a description is shown by its code, so the row can still be identified.
QString nomeArtigo(const QString &designacao, const QString &codigo)
{
    return designacao.isEmpty() ? codigo : designacao;
}

// Keeps hours and minutes: 14:35:20 becomes 14:35. A shorter text comes back whole.
QString horaDoc(const QString &hDoc)
{
    return hDoc.left(5);
}

// Expects date and time in one text, as in yyyy-MM-dd HH:mm:ss. The date and its separator take
// positions 0 to 10, so five characters from 11 are the hours and minutes. A text that ends before
// that gives an empty result.
QString horaPedido(const QString &criadoEm)
{
    return criadoEm.mid(11, 5);
}

// Puts a dash in a table cell that would otherwise be blank. Only the HTML uses it; the 40-column
// text writes a plain hyphen or drops the item.
QString ouTravessao(const QString &s)
{
    return s.isEmpty() ? QStringLiteral("\u2014") : s;
}

// Style sheet that html() places in the page head. The helpers and tables below refer to these
// class names inside their string literals, so renaming one here breaks the look without a compile
// error.
const char *kEstilo =
    "body { font-family: 'Courier New', Courier, monospace; font-size: 13px; "
    "margin: 0; padding: 20px 30px; color: " COR_PRETO_SUAVE "; background: white; }"
    ".center { text-align: center; }"
    ".right { text-align: right; }"
    ".bold { font-weight: bold; }"
    ".small { font-size: 11px; color: " COR_TINTA_MEDIA "; }"
    ".logo { font-size: 20px; font-weight: bold; letter-spacing: 4px; margin-bottom: 6px; }"
    "hr.dash { border: none; border-top: 1px dashed " COR_TINTA_TENUE "; margin: 10px 0; }"
    "table { width: 100%; border-collapse: collapse; }"
    "th { font-weight: bold; border-bottom: 1px solid " COR_CARTAO_BORDA "; padding: 4px 2px; }"
    "td { padding: 3px 2px; }"
    ".total-row { font-weight: bold; font-size: 15px; }"
    ".assinatura-linha { border-top: 1px solid " COR_TINTA_ESCURA "; margin-top: 55px; padding-top: 4px; }";

const QString kRegra = QStringLiteral("<hr class=\"dash\">");

// Escapes its argument itself, as do total(), seccao() and th(). Callers pass raw text; escaping
// it beforehand would make the escape codes visible on the slip.
QString titulo(const QString &t)
{
    return QStringLiteral("<div class=\"center bold\" style=\"font-size:15px;\">%1</div>").arg(h(t));
}

// Unlike its neighbours it inserts the text as ready HTML, because the close slip puts an entity
// between name and time. Callers must pass data through h() first, or a name could be read as
// markup.
QString linha(const QString &t)
{
    return QStringLiteral("<div class=\"small\">%1</div>").arg(t);
}

QString total(const QString &t)
{
    return QStringLiteral("<div class=\"right total-row\">%1</div>").arg(h(t));
}

QString seccao(const QString &t)
{
    return QStringLiteral("<div class=\"bold small\" style=\"margin-bottom:4px;\">%1</div>").arg(h(t));
}

// The 40-column text has its own copy of this notice in textoTalao(), so a change of wording has
// to be made in both places.
QString rodape()
{
    return QStringLiteral("<div class=\"center small\" style=\"margin-top: 10px;\">Documento interno \u2014 sem valor "
                          "fiscal</div>");
}

// Only the label is escaped. The alignment goes straight into the style attribute, so it has to be
// a fixed word such as left, center or right.
QString th(const QString &t, const char *alinhamento)
{
    return QStringLiteral("<th style=\"text-align:%1\">%2</th>").arg(QLatin1String(alinhamento), h(t));
}

QString regraTexto()
{
    return TextoTalao::regra();
}

} // namespace

// Opening slip. The operator comes before the time and both are strings, so swapping them at a
// call would still compile.
CaixaReciboDialog::CaixaReciboDialog(int sessaoId, const QString &operadorNome, const QString &dataHora, double fundo,
                                     QWidget *parent, const QString &rotuloPosto)
    : QDialog(parent)
    , tipo(0)
    , sessaoId(sessaoId)
    , rotuloPosto(rotuloPosto)
    , operadorNome(operadorNome)
    , dataHora(dataHora)
    , fundo(fundo)
{
    construir();
}

// Close slip. The summary and the balances arrive already worked out and are only laid out here.
// The strings run in pairs, who and when for the opening and then who and when for the close.
CaixaReciboDialog::CaixaReciboDialog(int sessaoId, const QString &abertaPor, const QString &dataAbertura,
                                     const QString &fechadaPor, const QString &dataFecho,
                                     const ResumoFechoCaixa &resumo, double saldoEsperado, bool comContagem,
                                     double saldoContado, double diferenca, QWidget *parent,
                                     const QString &rotuloPosto)
    : QDialog(parent)
    , tipo(1)
    , sessaoId(sessaoId)
    , rotuloPosto(rotuloPosto)
    , abertaPor(abertaPor)
    , fechadaPor(fechadaPor)
    , dataAbertura(dataAbertura)
    , dataFecho(dataFecho)
    , resumo(resumo)
    , saldoEsperado(saldoEsperado)
    , saldoContado(saldoContado)
    , diferenca(diferenca)
    , comContagem(comContagem)
{
    construir();
}

// Movement slip. It differs from the opening constructor by the extra string before the amount;
// tipoMov becomes the heading and saldoApos is stored alongside the amount.
CaixaReciboDialog::CaixaReciboDialog(int sessaoId, const QString &tipoMov, const QString &operadorNome,
                                     const QString &dataHora, double valor, const QString &motivo, double saldoApos,
                                     QWidget *parent, const QString &rotuloPosto)
    : QDialog(parent)
    , tipo(2)
    , sessaoId(sessaoId)
    , rotuloPosto(rotuloPosto)
    , operadorNome(operadorNome)
    , dataHora(dataHora)
    , tipoMov(tipoMov)
    , motivo(motivo)
    , valor(valor)
    , saldoApos(saldoApos)
{
    construir();
}

// Builds the title bar and the viewer. Each constructor calls it from its body, once the members
// are set, because it already produces the HTML and needs tipo for the title.
void CaixaReciboDialog::construir()
{
    // Without a system frame there is no title or close button from the window manager, so the bar
    // below supplies both.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setMinimumSize(480, 680);
    setStyleSheet(QStringLiteral("background: " COR_CINZA_800 ";"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setSpacing(0);
    raiz->setContentsMargins(0, 0, 0, 0);

    auto *barra = new QWidget;
    barra->setFixedHeight(52);
    barra->setStyleSheet(
        QStringLiteral("background: " COR_FUNDO_CAMPO "; border-bottom: 1px solid " COR_CINZA_700 ";"));
    auto *lb = new QHBoxLayout(barra);
    lb->setContentsMargins(16, 0, 16, 0);
    auto *icone = new QLabel(QStringLiteral("\U0001F9FE"));
    icone->setStyleSheet(QStringLiteral("font-size: 20px; background: transparent;"));
    // Indexed by tipo, so the order has to follow the constructors: 0 opening, 1 close, 2
    // movement. A new kind of slip needs an entry here, or the index runs past the end.
    static const char *chaves[] = {"caixa.recibo_titulo_abertura", "caixa.recibo_titulo_fecho",
                                   "caixa.recibo_titulo_movimento"};
    auto *tituloLbl = new QLabel(I18n::t(QLatin1String(chaves[tipo])));
    tituloLbl->setStyleSheet(
        QStringLiteral("font-size: 17px; font-weight: bold; color: " COR_CINZA_50 "; background: transparent;"));
    // 44-px buttons: the slip is printed and closed with a finger during service.
    const QString estiloBotao = QStringLiteral(
        "QPushButton { background: " COR_FUNDO_ARDOSIA "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300
        "; border-radius: 6px; font-size: 13px; padding: 0 14px; min-height: 42px; max-height: 42px; }"
        " QPushButton:hover { background: " COR_CINZA_700 "; color: " COR_BRANCO "; }");
    auto *imprimirBtn = new QPushButton(I18n::t(QStringLiteral("receipt.imprimir")));
    imprimirBtn->setObjectName(QStringLiteral("btnImprimir"));
    imprimirBtn->setFixedHeight(44);
    imprimirBtn->setStyleSheet(estiloBotao);
    auto *fecharBtn = new QPushButton(QStringLiteral("\u2715"));
    fecharBtn->setObjectName(QStringLiteral("btnFechar"));
    fecharBtn->setFixedSize(44, 44);
    fecharBtn->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_FUNDO_ARDOSIA "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_50
        "; border-radius: 6px; font-size: 18px; font-weight: bold; padding: 0;"
        " min-width: 42px; max-width: 42px; min-height: 42px; max-height: 42px; } "
        "QPushButton:hover { background: " COR_CARMIM "; border-color: " COR_CARMIM "; color: " COR_BRANCO "; }"));
    lb->addWidget(icone);
    lb->addSpacing(8);
    lb->addWidget(tituloLbl);
    lb->addStretch(1);
    lb->addWidget(imprimirBtn);
    lb->addSpacing(8);
    lb->addWidget(fecharBtn);
    raiz->addWidget(barra);

    vista = new QTextBrowser;
    // Keeps the viewer on the slip: a click on a link would otherwise make QTextBrowser load its
    // target in place of the page.
    vista->setOpenLinks(false);
    vista->setStyleSheet(QStringLiteral("QTextBrowser { background: white; border: none; }"));
    // Rendered once. The figures are not expected to change while the slip is open, and printing
    // builds its own copy from the same members.
    vista->setHtml(html());
    raiz->addWidget(vista, 1);

    connect(imprimirBtn, &QPushButton::clicked, this, &CaixaReciboDialog::imprimir);
    connect(fecharBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- HTML ----

QString CaixaReciboDialog::html() const
{
    // Frames the part that belongs to the kind of slip with what they share: styles, shop name and
    // footer.
    QString s = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>%1</style></head><body>")
                    .arg(QLatin1String(kEstilo));
    s += QStringLiteral("<div class=\"center\"><div class=\"logo\">%1</div></div>").arg(h(nomeLoja())) + kRegra;
    // Same choice as in textoTalao(): 0 is the opening, 1 the close, and anything else falls to
    // the movement.
    s += tipo == 0 ? htmlAbertura() : (tipo == 1 ? htmlFecho() : htmlMovimento());
    s += rodape();
    s += QStringLiteral("</body></html>");
    return s;
}

QString CaixaReciboDialog::htmlAbertura() const
{
    QString s = titulo(QStringLiteral("ABERTURA DE CAIXA #%1").arg(sessaoId)) + kRegra;
    // The station line exists only when CaixaDialog::rotuloPosto() gave a label; the other slips
    // and the text version follow the same rule.
    if (!rotuloPosto.isEmpty())
        s += linha(QStringLiteral("Posto: ") + h(rotuloPosto));
    s += linha(QStringLiteral("Aberta por: ") + h(operadorNome));
    s += linha(QStringLiteral("Data/Hora: ") + h(dataHora)) + kRegra;
    s += total(QStringLiteral("Fundo de maneio: ") + AppFiscal::fmtMoeda(fundo)) + kRegra;
    return s;
}

QString CaixaReciboDialog::htmlMovimento() const
{
    // Both values go into one arg() call, which replaces them in a single pass; with chained
    // calls, a percent marker inside the first value would be taken for the second's place. For
    // session 12, Sangria gives SANGRIA DE CAIXA #12.
    QString s = titulo(QStringLiteral("%1 DE CAIXA #%2").arg(tipoMov.toUpper(), QString::number(sessaoId))) + kRegra;
    if (!rotuloPosto.isEmpty())
        s += linha(QStringLiteral("Posto: ") + h(rotuloPosto));
    s += linha(QStringLiteral("Operador: ") + h(operadorNome));
    s += linha(QStringLiteral("Data/Hora: ") + h(dataHora));
    // A movement that asks for no reason, or was given none, leaves the line out instead of
    // printing an empty label.
    if (!motivo.isEmpty())
        s += linha(QStringLiteral("Motivo: ") + h(motivo));
    s += kRegra + total(QStringLiteral("Valor: ") + AppFiscal::fmtMoeda(valor)) + kRegra;
    // The wide top margin in the class leaves blank paper above the line for the signature.
    s += QStringLiteral("<div style=\"margin-top: 10px;\"><div class=\"assinatura-linha\">Assinatura</div></div>");
    return s;
}

// Builds the close from top to bottom: people and times, VAT, sales total, payment methods, the
// optional sections and finally the balances. textoFecho() keeps the same order.
QString CaixaReciboDialog::htmlFecho() const
{
    QString s = titulo(QStringLiteral("FECHO DE CAIXA #%1").arg(sessaoId)) + kRegra;
    if (!rotuloPosto.isEmpty())
        s += linha(QStringLiteral("Posto: ") + h(rotuloPosto));
    // Name and time are escaped one by one because the entity between them has to reach the page
    // as HTML.
    s += linha(QStringLiteral("Aberta por: %1 &middot; %2").arg(h(abertaPor), h(dataAbertura)));
    s += linha(QStringLiteral("Fechada por: %1 &middot; %2").arg(h(fechadaPor), h(dataFecho))) + kRegra;

    s += QStringLiteral("<table width=\"100%\"><tr>") + th(QStringLiteral("IVA"), "left") + th(QStringLiteral("Base"), "right")
         + th(QStringLiteral("Valor"), "right") + QStringLiteral("</tr>");
    for (const FechoCaixaIva &i : resumo.resumoIva)
        s += QStringLiteral("<tr><td>%1</td><td class=\"right\">%2</td><td class=\"right\">%3</td></tr>")
                 .arg(h(AppFiscal::fmtPercentagem(i.taxa)), h(AppFiscal::fmtMoeda(i.base)),
                      h(AppFiscal::fmtMoeda(i.valor)));
    s += QStringLiteral("</table>") + kRegra;

    // The total and the document count come ready in the summary; they are not added up from the
    // rows around them.
    s += total(QStringLiteral("TOTAL VENDAS: ") + AppFiscal::fmtMoeda(resumo.totValor));
    s += QStringLiteral("<div class=\"right small\">%1 documento(s)</div>").arg(resumo.nDocs) + kRegra;

    s += QStringLiteral("<table width=\"100%\"><tr>") + th(QStringLiteral("Método"), "left") + th(QStringLiteral("Nº"), "center")
         + th(QStringLiteral("Total"), "right") + QStringLiteral("</tr>");
    for (const FechoCaixaMetodo &m : resumo.porMetodo)
        s += QStringLiteral("<tr><td>%1</td><td class=\"center\">%2</td><td class=\"right\">%3</td></tr>")
                 .arg(h(m.metodo), QString::number(m.n), h(AppFiscal::fmtMoeda(m.total)));
    s += QStringLiteral("</table>") + kRegra;

    // This section depends on a flag in the summary, not on having data: when it is on and nothing
    // was sold, the slip says so. The two sections of cancellations work the other way and vanish
    // when their lists are empty.
    if (resumo.mostrarArtigos) {
        s += seccao(QStringLiteral("Vendas por Artigo"));
        if (!resumo.vendasArtigos.isEmpty()) {
            s += QStringLiteral("<table width=\"100%\"><tr>") + th(QStringLiteral("Artigo"), "left") + th(QStringLiteral("Qtd"), "center")
                 + th(QStringLiteral("Total"), "right") + QStringLiteral("</tr>");
            for (const FechoCaixaArtigo &a : resumo.vendasArtigos)
                s += QStringLiteral("<tr><td>%1</td><td class=\"center\">%2</td><td class=\"right\">%3</td></tr>")
                         .arg(h(nomeArtigo(a.designacao, a.codigo)), h(quantidade(a.qtd)),
                              h(AppFiscal::fmtMoeda(a.total)));
            s += QStringLiteral("</table>");
        } else {
            s += QStringLiteral("<div class=\"center small\" style=\"color:" COR_TINTA_CLARA
                                ";\">Sem vendas no período.</div>");
        }
        s += kRegra;
    }

    if (!resumo.anulacoes.isEmpty()) {
        s += seccao(QStringLiteral("Anulações de Documentos"));
        s += QStringLiteral("<table width=\"100%\"><tr>") + th(QStringLiteral("Doc"), "left") + th(QStringLiteral("Hora"), "left")
             + th(QStringLiteral("Valor"), "right") + th(QStringLiteral("Operador"), "left") + QStringLiteral("</tr>");
        // One bold row per cancelled document, followed by its lines, indented, in the same table.
        for (const FechoCaixaAnulacao &a : resumo.anulacoes) {
            s += QStringLiteral("<tr><td class=\"bold\">%1</td><td>%2</td><td class=\"right bold\">%3</td><td>%4</td></tr>")
                     .arg(h(QStringLiteral("%1 %2/%3").arg(a.docType, a.docSerie, QString::number(a.numero))), h(horaDoc(a.hDoc)),
                          h(AppFiscal::fmtMoeda(a.totValor)), h(ouTravessao(a.operador)));
            // The table has four columns and a line fills three, hence the empty last cell. The
            // article falls under the document column and the quantity under the hour.
            for (const FechoCaixaLinhaAnulada &l : a.linhas)
                s += QStringLiteral(
                         "<tr><td class=\"small\" style=\"color:" COR_TINTA_MEDIA ";padding-left:14px;\">\u2013 %1</td>"
                         "<td class=\"small center\" style=\"color:" COR_TINTA_MEDIA ";\">%2</td>"
                         "<td class=\"right small\" style=\"color:" COR_TINTA_MEDIA ";\">%3</td><td></td></tr>")
                         .arg(h(nomeArtigo(l.designacao, l.codigo)), h(quantidade(l.quantidade)),
                              h(AppFiscal::fmtMoeda(l.valor)));
            // Tells a document with no stored lines apart from one whose lines failed to appear;
            // the cell spans all four columns.
            if (a.linhas.isEmpty())
                s += QStringLiteral("<tr><td colspan=\"4\" class=\"small\" style=\"color:" COR_TINTA_TENUE
                                    ";padding-left:14px;\">"
                                    "Sem linhas registadas.</td></tr>");
        }
        s += QStringLiteral("</table>") + kRegra;
    }

    if (!resumo.pedidosAnulados.isEmpty()) {
        s += seccao(QStringLiteral("Artigos Anulados (pedidos)"));
        s += QStringLiteral("<table width=\"100%\"><tr>") + th(QStringLiteral("Hora"), "left") + th(QStringLiteral("Mesa"), "left")
             + th(QStringLiteral("Artigo"), "left") + th(QStringLiteral("Qtd"), "center")
             + th(QStringLiteral("Operador"), "left") + QStringLiteral("</tr>");
        // Cancelled order items carry no amount, only when, where, what, how many and by whom.
        // Here the hour is cut out of a full date and time, not a bare time as for the documents.
        for (const FechoCaixaPedidoAnulado &p : resumo.pedidosAnulados)
            s += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"center\">%4</td><td>%5</td></tr>")
                     .arg(h(horaPedido(p.criadoEm)), h(ouTravessao(p.mesaNome)), h(nomeArtigo(p.designacao, p.codigo)),
                          h(quantidade(p.qtd)), h(ouTravessao(p.operador)));
        s += QStringLiteral("</table>") + kRegra;
    }

    s += QStringLiteral("<div class=\"right\">Saldo esperado: %1</div>").arg(h(AppFiscal::fmtMoeda(saldoEsperado)));
    // Counted balance and difference appear only when a count was made. Without one CaixaDialog
    // passes 0.0 as the counted amount, which printed here would read as an empty drawer.
    if (comContagem) {
        s += QStringLiteral("<div class=\"right\">Saldo contado: %1</div>").arg(h(AppFiscal::fmtMoeda(saldoContado)));
        s += QStringLiteral("<div class=\"right bold\">Diferença: %1</div>").arg(h(AppFiscal::fmtMoeda(diferenca)));
    }
    return s;
}

// ---- 40-column text ----

QString CaixaReciboDialog::textoTalao() const
{
    // Plain-text twin of html(), for receipt printers. Nothing is escaped here, since the text is
    // not markup.
    QStringList l;
    l << centrarLinha(nomeLoja()) << regraTexto();
    l += tipo == 0 ? textoAbertura() : (tipo == 1 ? textoFecho() : textoMovimento());
    l << centrarLinha(QStringLiteral("Documento interno - sem valor fiscal"));
    // join() puts no break after the last line, so the first of the three ends it and the other
    // two leave blank lines below the footer.
    return l.join(QLatin1Char('\n')) + QStringLiteral("\n\n\n");
}

QStringList CaixaReciboDialog::textoAbertura() const
{
    // Text that comes from data is folded with dobrada() before use, while several fixed labels in
    // these methods are simply typed without accents, such as Diferenca and periodo.
    QStringList l;
    l << centrarLinha(QStringLiteral("ABERTURA DE CAIXA #%1").arg(sessaoId)) << regraTexto();
    if (!rotuloPosto.isEmpty())
        l << dobrada(QStringLiteral("Posto: ") + rotuloPosto);
    l << dobrada(QStringLiteral("Aberta por: ") + operadorNome);
    l << dobrada(QStringLiteral("Data/Hora: ") + dataHora) << regraTexto();
    l << linhaValor(QStringLiteral("Fundo de maneio:"), AppFiscal::fmtMoeda(fundo)) << regraTexto();
    return l;
}

QStringList CaixaReciboDialog::textoMovimento() const
{
    QStringList l;
    l << centrarLinha(QStringLiteral("%1 DE CAIXA #%2").arg(tipoMov.toUpper(), QString::number(sessaoId))) << regraTexto();
    if (!rotuloPosto.isEmpty())
        l << dobrada(QStringLiteral("Posto: ") + rotuloPosto);
    l << dobrada(QStringLiteral("Operador: ") + operadorNome) << dobrada(QStringLiteral("Data/Hora: ") + dataHora);
    if (!motivo.isEmpty())
        l << dobrada(QStringLiteral("Motivo: ") + motivo);
    l << regraTexto() << linhaValor(QStringLiteral("Valor:"), AppFiscal::fmtMoeda(valor)) << regraTexto();
    // Three empty lines leave room to sign above a row of underscores across the full width, the
    // counterpart of the margin in htmlMovimento().
    l << QString() << QString() << QString() << QString(TextoTalao::LARGURA, QLatin1Char('_'))
      << centrarLinha(QStringLiteral("Assinatura"));
    return l;
}

QStringList CaixaReciboDialog::textoFecho() const
{
    QStringList l;
    l << centrarLinha(QStringLiteral("FECHO DE CAIXA #%1").arg(sessaoId)) << regraTexto();
    if (!rotuloPosto.isEmpty())
        l << dobrada(QStringLiteral("Posto: ") + rotuloPosto);
    // Each time gets a line of its own, indented by two spaces, where the HTML places it beside
    // the name; a long name and a time would not fit together in 40 columns.
    l << dobrada(QStringLiteral("Aberta por: ") + abertaPor) << dobrada(QStringLiteral("  ") + dataAbertura)
      << dobrada(QStringLiteral("Fechada por: ") + fechadaPor) << dobrada(QStringLiteral("  ") + dataFecho)
      << regraTexto();
    l << QStringLiteral("IVA        Base            Valor");
    // The three fields fill the 40 columns: rate in 6, base in 14, amount in 20. The base
    // therefore ends at column 20 and the amount at column 40. Folding comes before padding,
    // because it may change the length of the text and the columns would then shift.
    for (const FechoCaixaIva &i : resumo.resumoIva)
        l << AppFiscal::fmtPercentagem(i.taxa).leftJustified(6)
                 + dobrada(AppFiscal::fmtMoeda(i.base)).rightJustified(14)
                 + dobrada(AppFiscal::fmtMoeda(i.valor)).rightJustified(20);
    l << regraTexto();
    l << linhaValor(QStringLiteral("TOTAL VENDAS:"), AppFiscal::fmtMoeda(resumo.totValor));
    // The empty label leaves only the value side of the line, which puts the count beneath the
    // total.
    l << linhaValor(QString(), QStringLiteral("%1 documento(s)").arg(resumo.nDocs)) << regraTexto();
    l << dobrada(QStringLiteral("Metodo / Nº / Total"));
    // The number of payments goes in brackets after the method, as in Multibanco (12), leaving the
    // right side for the total.
    for (const FechoCaixaMetodo &m : resumo.porMetodo)
        l << linhaValor(QStringLiteral("%1 (%2)").arg(m.metodo, QString::number(m.n)), AppFiscal::fmtMoeda(m.total));
    l << regraTexto();
    if (resumo.mostrarArtigos) {
        l << QStringLiteral("Vendas por Artigo");
        // The quantity comes before the name here, as a 40-column line has no room for the
        // separate column used in the HTML.
        for (const FechoCaixaArtigo &a : resumo.vendasArtigos)
            l << linhaValor(QStringLiteral("%1 %2").arg(quantidade(a.qtd), nomeArtigo(a.designacao, a.codigo)),
                            AppFiscal::fmtMoeda(a.total));
        // Placed after the loop, which adds nothing for an empty list, so either the articles or
        // this notice is printed.
        if (resumo.vendasArtigos.isEmpty())
            l << QStringLiteral("Sem vendas no periodo.");
        l << regraTexto();
    }
    if (!resumo.anulacoes.isEmpty()) {
        l << QStringLiteral("Anulacoes de Documentos");
        for (const FechoCaixaAnulacao &a : resumo.anulacoes) {
            // Identifies the document on one line with its amount: type, series and number joined
            // by a slash, then the hour.
            l << linhaValor(QStringLiteral("%1 %2/%3 %4").arg(a.docType, a.docSerie, QString::number(a.numero), horaDoc(a.hDoc)),
                            AppFiscal::fmtMoeda(a.totValor));
            // An unknown operator is left out here, where the HTML shows a dash, which saves a
            // line of paper.
            if (!a.operador.isEmpty())
                l << dobrada(QStringLiteral("  Op: ") + a.operador);
            for (const FechoCaixaLinhaAnulada &la : a.linhas)
                l << linhaValor(QStringLiteral("  - %1 %2").arg(quantidade(la.quantidade), nomeArtigo(la.designacao, la.codigo)),
                                AppFiscal::fmtMoeda(la.valor));
        }
        l << regraTexto();
    }
    if (!resumo.pedidosAnulados.isEmpty()) {
        l << QStringLiteral("Artigos Anulados (pedidos)");
        for (const FechoCaixaPedidoAnulado &p : resumo.pedidosAnulados) {
            // A plain hyphen stands for a missing table or operator, instead of the long dash of
            // the HTML.
            const QString mesa = p.mesaNome.isEmpty() ? QStringLiteral("-") : p.mesaNome;
            const QString op = p.operador.isEmpty() ? QStringLiteral("-") : p.operador;
            // Cut after folding, so that the length is measured on the characters the printer
            // receives. Hour, table and operator share the first line; quantity and article go
            // indented on the second.
            l << TextoTalao::cortada(dobrada(QStringLiteral("%1 %2 %3").arg(horaPedido(p.criadoEm), mesa, op)));
            l << TextoTalao::cortada(
                dobrada(QStringLiteral("  %1 %2").arg(quantidade(p.qtd), nomeArtigo(p.designacao, p.codigo))));
        }
        l << regraTexto();
    }
    // Same rule as in htmlFecho(): the expected balance is always there, the counted one and the
    // difference only after a count.
    l << linhaValor(QStringLiteral("Saldo esperado:"), AppFiscal::fmtMoeda(saldoEsperado));
    if (comContagem) {
        l << linhaValor(QStringLiteral("Saldo contado:"), AppFiscal::fmtMoeda(saldoContado));
        l << linhaValor(QStringLiteral("Diferenca:"), AppFiscal::fmtMoeda(diferenca));
    }
    l << regraTexto();
    return l;
}

// ---- printing ----

void CaixaReciboDialog::imprimir()
{
    const QString tituloCaixa = I18n::t(QStringLiteral("gestao.rel_imprimir"));
    // The destination decides the rendering: a receipt printer gets the 40-column text, a screen
    // destination prints nothing, and what remains goes through the printer choice as a laid-out
    // page. Without db a default destination is used.
    const DestinoImpressao destino = db ? destinoImpressao(db->listarImpressorasInfo()) : DestinoImpressao{};
    if (destino.tipo == DestinoImpressao::Talao) {
        QString erro;
        if (PrinterManager::imprimirTalao(destino.destino, textoTalao(), &erro)) {
            QMessageBox::information(this, tituloCaixa, I18n::t(QStringLiteral("caixa.talao_imprimir_ok")));
        } else {
            // Built by hand to force plain text, since the message comes from the printing layer
            // and should be shown literally.
            QMessageBox box(QMessageBox::Warning, tituloCaixa, erro, QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
        // Returns after a failure too, so a receipt printer that does not answer never leads to
        // the page printing below; the slip stays open and the button can be pressed again.
        return;
    }
    // The slip is already on display, so a message is enough and no printer is involved.
    if (destino.tipo == DestinoImpressao::Ecra) {
        QMessageBox::information(this, tituloCaixa, I18n::t(QStringLiteral("caixa.talao_ecra_ok")));
        return;
    }
    // A separate document, laid out for the chosen printer without disturbing the viewer. The
    // callback holds it by reference, so it has to run before this method returns.
    QTextDocument doc;
    doc.setHtml(html());
    QString erro;
    // A false result with no error text ends quietly; only a failure that explains itself brings
    // up a warning.
    if (!EscolhaImpressora::imprimir(this, tituloCaixa, [&doc](QPagedPaintDevice *p) { doc.print(p); }, &erro)
        && !erro.isEmpty())
        I18n::avisar(this, tituloCaixa, erro);
}
