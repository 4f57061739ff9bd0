/*
 * Assembles styled widgets for the back office and returns them as pointers or small structs
 * holding the parts a caller still needs. Their style sheets join colour macros to string
 * literals, and panels select by object name to keep their look off their children. Some builders
 * rest on others: the configuration card on criarMolduraCartao, the action card on
 * retextarBotaoCartao for its texts, the password toggle on iconeEmoji. Alongside them stand a
 * plate normaliser and an event filter that fits labels to their wrapped text.
 */
#include "ui/gestao/ConstrutoresGestao.h"

#include "fiscal/AppFiscal.h"
#include "ui/CoresTema.h"
#include "ui/gestao/BotaoMarcavel.h"
#include "ui/gestao/EstiloGestao.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSizePolicy>
#include <QVBoxLayout>

namespace {

// Joined as plain text after a label's own style, so that style must end with a semicolon.
const QString kEstiloRotuloLivre = QStringLiteral("background: transparent; border: none;");

QLabel *rotuloCartao(const QString &texto, const QString &estilo)
{
    auto *l = new QLabel(texto);
    // Markup in a text is shown as typed instead of being rendered.
    l->setTextFormat(Qt::PlainText);
    // Mouse events pass through to the widget behind, so a press over the text lands on the card.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setStyleSheet(estilo + kEstiloRotuloLivre);
    return l;
}

} // namespace

CartaoNav criarCartaoNav(const QString &icone, const QString &titulo, const QString &subtitulo)
{
    CartaoNav c;
    c.botao = new QPushButton;
    c.botao->setCursor(Qt::PointingHandCursor);
    // A click or the Tab key does not move the keyboard focus to the card.
    c.botao->setFocusPolicy(Qt::NoFocus);
    // Matches the style sheet: 108 px of content plus a 1 px border above and below make 110.
    c.botao->setMinimumHeight(110);
    c.botao->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    c.botao->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 10px;"
        " text-align: left; min-height: 108px; }"
        "QPushButton:hover { border-color: " COR_AMBAR "; background: " COR_CARTAO_NAV_REALCE "; }"
        "QPushButton:pressed { background: " COR_CARTAO_NAV_PREMIDO "; }"));
    auto *h = new QHBoxLayout(c.botao);
    h->setContentsMargins(18, 14, 18, 14);
    h->setSpacing(14);
    QLabel *icon = rotuloCartao(icone, QStringLiteral("font-size: 30px; "));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(4);
    c.titulo = rotuloCartao(titulo, QStringLiteral("color: " COR_CINZA_100 "; font-size: 15px; font-weight: bold; "));
    c.subtitulo = rotuloCartao(subtitulo, QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; "));
    c.subtitulo->setWordWrap(true);
    v->addWidget(c.titulo);
    v->addWidget(c.subtitulo);
    // Takes up the spare height, so title and subtitle stay at the top of a taller card.
    v->addStretch(1);
    // The stretch of 1 gives the texts the spare width, which pushes the chevron to the right
    // edge.
    h->addLayout(v, 1);
    QLabel *chevron = rotuloCartao(QStringLiteral("\u203A"), QStringLiteral("color: " COR_CINZA_500 "; font-size: 26px; "));
    h->addWidget(chevron, 0, Qt::AlignVCenter);
    return c;
}

CabecalhoSecao criarCabecalhoSecao(const QString &textoVoltar, const QString &titulo)
{
    CabecalhoSecao c;
    c.barra = new QWidget;
    c.barra->setObjectName(QStringLiteral("cabSecaoNav"));
    c.barra->setAttribute(Qt::WA_StyledBackground, true);
    // By object name, so the bar's style does not reach its children.
    c.barra->setStyleSheet(QStringLiteral("#cabSecaoNav { background: " COR_FUNDO_BARRA "; border-bottom: 1px solid "
                                          COR_CINZA_800 "; }"));
    auto *h = new QHBoxLayout(c.barra);
    h->setContentsMargins(20, 10, 20, 10);
    h->setSpacing(12);
    c.botaoVoltar = new QPushButton(textoVoltar);
    c.botaoVoltar->setCursor(Qt::PointingHandCursor);
    // Agrees with the sheet below: 42 px of content, no vertical padding and two 1 px borders make
    // 44. Change both together.
    c.botaoVoltar->setFixedHeight(44);
    c.botaoVoltar->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300
        "; border-radius: 6px; font-size: 13px; padding: 0 16px; min-height: 42px; max-height: 42px; }"
        "QPushButton:hover { background: " COR_CINZA_700 "; color: white; }"));
    c.titulo = new QLabel(titulo);
    c.titulo->setTextFormat(Qt::PlainText);
    c.titulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 16px; font-weight: bold; ")
                            + kEstiloRotuloLivre);
    h->addWidget(c.botaoVoltar);
    h->addWidget(c.titulo);
    h->addStretch(1);
    return c;
}

CartaoConfig criarMolduraCartao(const QString &nome, const QMargins &margens, int espacamento)
{
    CartaoConfig c;
    c.cartao = new QWidget;
    c.cartao->setObjectName(nome);
    c.cartao->setAttribute(Qt::WA_StyledBackground, true);
    // The name goes unescaped into the selector, so it must be a plain identifier; with a space in
    // it the rule would no longer match the card.
    c.cartao->setStyleSheet(QLatin1Char('#') + nome
                            + QStringLiteral(" { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
                                             "; border-radius: 10px; }"));
    c.layout = new QVBoxLayout(c.cartao);
    c.layout->setContentsMargins(margens);
    c.layout->setSpacing(espacamento);
    return c;
}

CartaoConfig criarCartaoConfig(int espacamento, int maxLargura)
{
    const CartaoConfig c = criarMolduraCartao(QStringLiteral("cartaoConfig"), QMargins(20, 18, 20, 18), espacamento);
    // Zero or a negative value leaves the width unlimited.
    if (maxLargura > 0)
        c.cartao->setMaximumWidth(maxLargura);
    return c;
}

PaginaRolavel criarPaginaRolavel(const QString &nomePagina, const QString &nomeConteudo)
{
    PaginaRolavel p;
    p.pagina = new QWidget;
    p.pagina->setObjectName(nomePagina);
    auto *raiz = new QVBoxLayout(p.pagina);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    auto *area = new QScrollArea;
    // The content follows the width of the viewport, so wrapped texts reflow, and it scrolls once
    // it needs more height than there is.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    p.conteudo = new QWidget;
    p.conteudo->setObjectName(nomeConteudo);
    // The arg call fills only the first literal, before the join, so a percent sign in
    // estiloCampoConfig is left alone. Set on the content, the field style reaches the inputs
    // placed in it later.
    p.conteudo->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(nomeConteudo) + estiloCampoConfig);
    p.layout = new QVBoxLayout(p.conteudo);
    p.layout->setContentsMargins(20, 20, 20, 20);
    p.layout->setSpacing(18);
    // Without this, a few short cards would be spread over the full height of the page.
    p.layout->setAlignment(Qt::AlignTop);
    // The content must have its layout by now: Qt does not show a scroll area's widget that gets
    // its layout later. The area takes ownership of it.
    area->setWidget(p.conteudo);
    raiz->addWidget(area, 1);
    return p;
}

QFrame *criarSeparadorConfig()
{
    auto *f = new QFrame;
    // The line is just the background colour showing through a height of 1 px; no frame shape is
    // drawn.
    f->setFixedHeight(1);
    f->setStyleSheet(QStringLiteral("background: " COR_CINZA_700 "; border: none;"));
    return f;
}

QWidget *criarLinhaConfig(QLabel *legenda, QWidget *valor)
{
    auto *linha = new QWidget;
    // By object name: the row's look must not reach the input it holds.
    linha->setObjectName(QStringLiteral("linhaConfig"));
    linha->setStyleSheet(QStringLiteral("#linhaConfig { background: transparent; border: none; }"));
    auto *h = new QHBoxLayout(linha);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(legenda);
    h->addStretch(1);
    h->addWidget(valor);
    return linha;
}

QLabel *criarValorConfig()
{
    auto *l = new QLabel(QStringLiteral("—"));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 13px; font-weight: bold; ") + kEstiloRotuloLivre);
    return l;
}

QPushButton *criarBotaoNavegacao(const QString &texto)
{
    // The checked rule below turns the text bold, so the button must reserve that width; a plain
    // QPushButton would be sized for the normal weight.
    auto *b = new BotaoMarcavel(texto);
    b->setFixedHeight(44);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300
        "; border-radius: 6px; font-size: 13px; padding: 0 12px; min-height: 42px; max-height: 42px; }"
        "QPushButton:hover { background: " COR_CINZA_700 "; }"
        "QPushButton:checked { background: " COR_AMBAR_MARCADO "; border: 1px solid " COR_AMBAR "; color: " COR_CINZA_100
        "; font-weight: bold; }"));
    return b;
}

QPushButton *criarBotaoCartao(const QString &icone, const QString &titulo, const QString &descricao)
{
    // A push button does not wrap its text: the title and the description are
    // labels inside it, so a long description wraps instead of being cut.
    auto *b = new QPushButton;
    auto *v = new QVBoxLayout(b);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(4);
    auto *t = new QLabel;
    auto *d = new QLabel;
    t->setObjectName(QStringLiteral("cartaoTitulo"));
    d->setObjectName(QStringLiteral("cartaoDescricao"));
    d->setWordWrap(true);
    // The shared style comes first because the two lines after the loop append to it; for the
    // description the later colour overrides the one set here.
    for (QLabel *l : {t, d}) {
        l->setTextFormat(Qt::PlainText);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0; color: " COR_CINZA_100 ";"));
    }
    t->setStyleSheet(t->styleSheet() + QStringLiteral(" font-size: 15px; font-weight: bold;"));
    d->setStyleSheet(d->styleSheet() + QStringLiteral(" font-size: 13px; color: " COR_CINZA_300 ";"));
    v->addWidget(t);
    v->addWidget(d);
    v->addStretch(1);
    b->setMinimumHeight(110);
    b->setMinimumWidth(300);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 10px; color: " COR_CINZA_100 "; "
        "font-size: 15px; font-weight: bold; text-align: left; padding: 16px 20px; min-height: 110px; }"
        "QPushButton:hover { background: " COR_CARTAO_REALCE "; border-color: " COR_AMBAR "; }"
        "QPushButton:disabled { color: " COR_CINZA_500 "; border-color: " COR_CARTAO_APAGADO "; }"));
    // Comes last because it finds the labels by name among the button's children, and adding them
    // to the button's layout is what made them so.
    retextarBotaoCartao(b, icone, titulo, descricao);
    return b;
}

void retextarBotaoCartao(QPushButton *cartao, const QString &icone, const QString &titulo, const QString &descricao)
{
    if (!cartao)
        return;
    // The button has no text of its own, so assistive tools get the card's wording from here.
    cartao->setAccessibleName(icone + QStringLiteral("  ") + titulo + QLatin1Char('\n') + descricao);
    // A button without these labels is left as it is, apart from its accessible name.
    if (auto *t = cartao->findChild<QLabel *>(QStringLiteral("cartaoTitulo")))
        t->setText(icone + QStringLiteral("  ") + titulo);
    if (auto *d = cartao->findChild<QLabel *>(QStringLiteral("cartaoDescricao")))
        d->setText(descricao);
}

// Cleans the text, then checks it pair by pair: "12-ab 34" becomes "12AB34", splits into 12, AB
// and 34, and returns "12-AB-34".
QString normalizarMatricula(const QString &matricula)
{
    static const QRegularExpression fora(QStringLiteral("[^A-Z0-9]"));
    // Upper case must come first, since the filter would drop lower-case letters. Dashes, spaces
    // and other signs vanish here, so any separator is accepted.
    const QString m = matricula.toUpper().remove(fora);
    if (m.size() != 6)
        return QString();
    bool letras = false;
    bool digitos = false;
    QStringList pares;
    for (int i = 0; i < 6; i += 2) {
        const QChar a = m.at(i);
        const QChar b = m.at(i + 1);
        // A mixed pair ends the check: "A123BC" fails on "A1".
        if (a.isLetter() && b.isLetter())
            letras = true;
        else if (a.isDigit() && b.isDigit())
            digitos = true;
        else
            return QString();
        pares << m.mid(i, 2);
    }
    // Both kinds must occur, so "ABCDEF" and "123456" give an empty string.
    return letras && digitos ? pares.join(QLatin1Char('-')) : QString();
}

QIcon iconeEmoji(const QString &emoji)
{
    QPixmap pm(32, 32);
    // A new pixmap starts with undefined content, so it is cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, emoji);
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pm);
}

void alternarVisibilidadePassword(QLineEdit *campo, QAction *acao)
{
    if (!campo || !acao)
        return;
    // The field's echo mode is the only state, so the toggle stays right even if other code
    // changes it. Every mode other than Password switches to Password.
    if (campo->echoMode() == QLineEdit::Password) {
        campo->setEchoMode(QLineEdit::Normal);
        acao->setIcon(iconeEmoji(QStringLiteral("\U0001F648")));
    } else {
        campo->setEchoMode(QLineEdit::Password);
        acao->setIcon(iconeEmoji(QStringLiteral("\U0001F441")));
    }
}

void adicionarBotaoMostrarPassword(QLineEdit *campo)
{
    if (!campo)
        return;
    QAction *acao = campo->addAction(iconeEmoji(QStringLiteral("\U0001F441")), QLineEdit::TrailingPosition);
    acao->setToolTip(QStringLiteral("Mostrar / esconder"));
    // With campo as context the connection ends when the field is destroyed, so the lambda never
    // runs on a dead pointer.
    QObject::connect(acao, &QAction::triggered, campo, [campo, acao] { alternarVisibilidadePassword(campo, acao); });
}

// Works on the label it is installed on, and ignores watched objects that are not a QLabel.
bool AlturaPorLarguraFiltro::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::Resize)
        return false;
    auto *l = qobject_cast<QLabel *>(watched);
    if (!l)
        return false;
    const int h = l->heightForWidth(l->width());
    // Qt gives a negative height when none follows from the width, hence the first test. The
    // second avoids setting the same minimum again on the resize this call may cause. Comparing
    // for difference, not growth, lets the minimum fall again: a label that needed 60 px and, once
    // widened, needs 20 goes back to 20.
    if (h > 0 && h != l->minimumHeight())
        l->setMinimumHeight(h);
    return false;
}
