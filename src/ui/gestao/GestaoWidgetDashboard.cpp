/*
 * Builds the page of sales figures and fills it from a single statistics read. construirDashboard
 * creates the labels once and keeps them in members; atualizarDashboard reads the database and
 * passes the figures with the outcome to mostrarEstatisticas. That method writes into the same
 * labels and rebuilds the payment method rows from scratch on each call. Until the page is built,
 * the refresh methods return without doing anything.
 */
#include "ui/gestao/GestaoWidget.h"

#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "gestao/EstatisticasGestao.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Starts with a space and ends with a semicolon, so it can follow other declarations or stand
// alone between the braces of a rule.
const QString kRotuloLivre = QStringLiteral(" background: transparent; border: none;");

// The style passed in must end with a semicolon, since the shared declarations are appended
// straight after it.
QLabel *rotuloSimples(const QString &texto, const QString &estilo)
{
    auto *l = new QLabel(texto);
    // Names from the database pass through here; as plain text, a name with angle brackets is
    // shown as written and not read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(estilo + kRotuloLivre);
    return l;
}

// One figure card: title, value ("—" until the first refresh) and, when asked
// for, a sub-line.
QWidget *criarCartaoKpi(const QString &titulo, QLabel **valor, QLabel **subLinha, QLabel **rotuloTitulo)
{
    // The labels go back through the pointer arguments, so the caller can keep them in members and
    // change their text later. A null subLinha means a card without a sub-line; the other two
    // pointers are written without a check.
    const CartaoConfig cartao = criarMolduraCartao(QStringLiteral("cartaoKpi"), QMargins(18, 16, 18, 16), 6);
    QVBoxLayout *v = cartao.layout;
    *rotuloTitulo = rotuloSimples(titulo, QStringLiteral("color: " COR_CINZA_400
                                                         "; font-size: 11px; font-weight: bold; letter-spacing: .5px;"));
    *valor = rotuloSimples(QStringLiteral("—"), QStringLiteral("color: " COR_CINZA_100 "; font-size: 26px; font-weight: bold;"));
    v->addWidget(*rotuloTitulo);
    v->addWidget(*valor);
    if (subLinha) {
        *subLinha = rotuloSimples(QString(), QStringLiteral("color: " COR_CINZA_500 "; font-size: 11px;"));
        v->addWidget(*subLinha);
    }
    // Takes up the spare height, so the titles stay level when the card with a sub-line makes the
    // row taller.
    v->addStretch(1);
    return cartao.cartao;
}

QFrame *linhaHorizontal(const char *cor)
{
    auto *f = new QFrame;
    f->setFixedHeight(1);
    // The colour macros are plain string literals, which is why the colour arrives as a const char
    // pointer and is put in at run time.
    f->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QLatin1String(cor)));
    return f;
}

} // namespace

QWidget *GestaoWidget::construirDashboard()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginaDashboard"));
    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(18);

    auto *linha = new QHBoxLayout;
    linha->setSpacing(14);
    // Sales today is the one card that asks for a sub-line, used for the comparison with
    // yesterday.
    linha->addWidget(criarCartaoKpi(I18n::t(QStringLiteral("gestao.kpi_vendas_hoje")), &valorVendasHoje, &lblVsOntem,
                                    &tituloVendasHoje));
    linha->addWidget(criarCartaoKpi(I18n::t(QStringLiteral("gestao.kpi_docs_hoje")), &valorDocsHoje, nullptr,
                                    &tituloDocsHoje));
    linha->addWidget(criarCartaoKpi(I18n::t(QStringLiteral("gestao.kpi_vendas_mes")), &valorVendasMes, nullptr,
                                    &tituloVendasMes));
    linha->addWidget(criarCartaoKpi(I18n::t(QStringLiteral("gestao.kpi_mesas_abertas")), &valorMesasAbertas, nullptr,
                                    &tituloMesasAbertas));
    linha->addWidget(criarCartaoKpi(I18n::t(QStringLiteral("gestao.kpi_artigos_ativos")), &valorArtigosAtivos, nullptr,
                                    &tituloArtigosAtivos));
    valorVendasHoje->setObjectName(QStringLiteral("valorVendasHoje"));
    lblVsOntem->setObjectName(QStringLiteral("lblVsOntem"));
    valorDocsHoje->setObjectName(QStringLiteral("valorDocsHoje"));
    valorVendasMes->setObjectName(QStringLiteral("valorVendasMes"));
    valorMesasAbertas->setObjectName(QStringLiteral("valorMesasAbertas"));
    valorArtigosAtivos->setObjectName(QStringLiteral("valorArtigosAtivos"));

    lblErroDashboard = rotuloSimples(QString(), QStringLiteral("color: " COR_VERMELHO_CLARO "; font-size: 13px;"));
    lblErroDashboard->setObjectName(QStringLiteral("lblErroDashboard"));
    lblErroDashboard->setWordWrap(true);
    // Stays hidden here; atualizarDashboard passes it to mostrarErroLeitura together with the
    // outcome of each read.
    lblErroDashboard->hide();

    const CartaoConfig recebimentos = criarMolduraCartao(QStringLiteral("cartaoRecebimentos"), QMargins(18, 14, 18, 14), 8);
    cartaoRecebimentos = recebimentos.cartao;
    QVBoxLayout *vr = recebimentos.layout;
    lblRecebimentos = rotuloSimples(I18n::t(QStringLiteral("gestao.recebimentos_hoje")),
                                    QStringLiteral("color: " COR_CINZA_400
                                                   "; font-size: 12px; font-weight: bold; letter-spacing: .5px;"));
    vr->addWidget(lblRecebimentos);
    vr->addWidget(linhaHorizontal(COR_CINZA_700));
    auto *lista = new QWidget;
    lista->setObjectName(QStringLiteral("listaMetodos"));
    // The rule names the widget by its object name, so the transparent background is not passed on
    // to the rows and separators placed inside it.
    lista->setStyleSheet(QStringLiteral("#listaMetodos {") + kRotuloLivre + QStringLiteral(" }"));
    // This layout is the member that refreshes work on: mostrarEstatisticas empties it and adds
    // the rows anew, while the heading and the line above it stay.
    listaMetodos = new QVBoxLayout(lista);
    listaMetodos->setContentsMargins(0, 0, 0, 0);
    listaMetodos->setSpacing(0);
    vr->addWidget(lista);

    v->addLayout(linha);
    v->addWidget(lblErroDashboard);
    v->addWidget(cartaoRecebimentos);
    v->addStretch(1);
    return pagina;
}

void GestaoWidget::atualizarDashboard()
{
    // valorVendasHoje stands for the whole page, because construirDashboard sets it along with the
    // other labels.
    if (!valorVendasHoje || !m_db)
        return;
    bool ok = false;
    const EstatisticasGestao e = m_db->gestaoEstatisticas(&ok);
    // A failed read is said so; its figures would read as a day without sales.
    mostrarErroLeitura(lblErroDashboard, ok, m_db->ultimoErro());
    // After a failed read, empty figures are passed on in place of whatever the read returned, and
    // the flag turns them into dashes.
    mostrarEstatisticas(ok ? e : EstatisticasGestao(), ok);
}

// For figures the caller already holds: they count as a good read, and the error line is left as
// it is.
void GestaoWidget::mostrarEstatisticas(const EstatisticasGestao &e)
{
    mostrarEstatisticas(e, true);
}

void GestaoWidget::mostrarEstatisticas(const EstatisticasGestao &e, bool ok)
{
    if (!valorVendasHoje)
        return;
    // Used in the failed case alone, as each line below chooses between the figure and this dash.
    // A zero on the page therefore means a real zero.
    const QString semDados = ok ? QString() : QStringLiteral("—");
    valorVendasHoje->setText(ok ? AppFiscal::fmtMoeda(e.vendas_hoje) : semDados);
    valorDocsHoje->setText(ok ? QString::number(e.docs_hoje) : semDados);
    valorVendasMes->setText(ok ? AppFiscal::fmtMoeda(e.vendas_mes) : semDados);
    valorMesasAbertas->setText(ok ? QString::number(e.mesas_abertas) : semDados);
    valorArtigosAtivos->setText(ok ? QString::number(e.artigos_ativos) : semDados);

    // The change is a share of yesterday's sales, so a zero there would divide by zero and a
    // negative total would turn the sign round. Both cases take the neutral text below.
    if (ok && e.vendas_ontem > 0) {
        // Yesterday 200 and today 150 give (150 - 200) / 200 * 100 = -25, shown as a down arrow
        // with 25. Equal days give 0 and count as a rise.
        const double pct = (e.vendas_hoje - e.vendas_ontem) / e.vendas_ontem * 100.0;
        // Decided before rounding: a fall of 0.3 percent still shows the down arrow, beside a 0.
        const bool subiu = pct >= 0;
        // The nearest whole number, halves away from zero, without its sign.
        const qint64 inteiro = qint64(arredondarCasas(std::fabs(pct), 0));
        lblVsOntem->setText(I18n::t(QStringLiteral("gestao.vs_ontem"),
                                    {{QStringLiteral("seta"), subiu ? QStringLiteral("▲") : QStringLiteral("▼")},
                                     {QStringLiteral("pct"), QString::number(inteiro)},
                                     {QStringLiteral("valor"), AppFiscal::fmtMoeda(e.vendas_ontem)}}));
        // A new style sheet replaces the old one entirely, so both branches repeat the size, the
        // background and the border.
        lblVsOntem->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: bold; background: transparent;"
                                                 " border: none;")
                                      .arg(QLatin1String(subiu ? COR_VERDE : COR_ANULACAO)));
    } else {
        // Without yesterday's sales the line says so; after a failed read it is left blank, since
        // nothing is known about yesterday.
        lblVsOntem->setText(ok ? I18n::t(QStringLiteral("gestao.sem_dados_ontem")) : QString());
        lblVsOntem->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 11px;") + kRotuloLivre);
    }

    // The old rows go at the next return to the event loop: a refresh may
    // come from inside any handler.
    while (QLayoutItem *item = listaMetodos->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Taking the item out of the layout leaves the widget a visible child of the list, so
            // it is hidden at once to keep it from showing beside the new rows.
            w->hide();
            w->deleteLater();
        }
        // The layout item belongs to the caller after takeAt, and deleting it does not delete the
        // widget.
        delete item;
    }
    // The list stays empty here. The text for a day without sales would be a claim the failed read
    // cannot support.
    if (!ok)
        return;
    if (e.por_metodo.isEmpty()) {
        QLabel *vazio = rotuloSimples(I18n::t(QStringLiteral("gestao.sem_vendas_hoje")),
                                      QStringLiteral("color: " COR_CINZA_500 "; font-size: 13px; padding: 8px 0;"));
        vazio->setObjectName(QStringLiteral("semVendasHoje"));
        listaMetodos->addWidget(vazio);
        return;
    }
    for (int i = 0; i < e.por_metodo.size(); ++i) {
        const EstatisticaMetodo &m = e.por_metodo.at(i);
        // Separators go between rows, not after the last: three methods give three rows and two
        // lines.
        if (i > 0) {
            QFrame *sep = linhaHorizontal(COR_LINHA_METODOS);
            sep->setObjectName(QStringLiteral("separadorMetodo"));
            listaMetodos->addWidget(sep);
        }
        auto *linha = new QWidget;
        linha->setObjectName(QStringLiteral("linhaMetodo"));
        linha->setStyleSheet(QStringLiteral("#linhaMetodo {") + kRotuloLivre + QStringLiteral(" }"));
        auto *h = new QHBoxLayout(linha);
        h->setContentsMargins(0, 9, 0, 9);
        // A payment with no method name still gets its row, marked with a dash, so the amount is
        // not lost from the list.
        QLabel *nome = rotuloSimples(m.metodo.isEmpty() ? QStringLiteral("—") : m.metodo,
                                     QStringLiteral("color: " COR_CINZA_300 "; font-size: 14px;"));
        nome->setObjectName(QStringLiteral("metodoNome"));
        // Amount and document count share one label, as in an amount, a dot and the translated
        // count for n documents.
        QLabel *valor = rotuloSimples(AppFiscal::fmtMoeda(m.total) + QStringLiteral("   ·   ")
                                          + I18n::t(QStringLiteral("gestao.docs_count"),
                                                    {{QStringLiteral("n"), QString::number(m.n)}}),
                                      QStringLiteral("color: " COR_AMBAR "; font-size: 14px; font-weight: bold;"));
        valor->setObjectName(QStringLiteral("metodoValor"));
        h->addWidget(nome);
        h->addStretch(1);
        h->addWidget(valor);
        listaMetodos->addWidget(linha);
    }
}
