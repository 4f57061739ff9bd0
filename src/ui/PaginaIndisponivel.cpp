/*
 * A centred card with a title, an optional detail line, a fixed message and a back button. The
 * constructor builds the widgets without text and leaves the wording to retraduzir, which can be
 * called again after a change of language. Texts come either from I18n keys or from three-entry
 * lists resolved by textoIdioma. The page does not navigate by itself: it emits voltar and leaves
 * the move to whoever is connected.
 */
#include "ui/PaginaIndisponivel.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The order Portuguese, English, Dutch is the index order that textoIdioma relies on; kFuncao
// follows it too.
const QStringList kMensagem = {
    QStringLiteral("Este ecrã ainda não está disponível nesta versão."),
    QStringLiteral("This screen is not available yet in this version."),
    QStringLiteral("Dit scherm is nog niet beschikbaar in deze versie."),
};
const QStringList kFuncao = {
    QStringLiteral("Ainda não disponível nesta versão."),
    QStringLiteral("Not available yet in this version."),
    QStringLiteral("Nog niet beschikbaar in deze versie."),
};
} // namespace

PaginaIndisponivel::PaginaIndisponivel(const QString &chaveTitulo, const QStringList &tituloPtEnNl,
                                       const QString &chaveVoltar, QWidget *parent)
    : QWidget(parent)
    , chaveTitulo(chaveTitulo)
    , tituloLiteral(tituloPtEnNl)
    , chaveVoltar(chaveVoltar)
{
    setObjectName(QStringLiteral("paginaIndisponivel"));
    // A QWidget subclass does not paint its style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("PaginaIndisponivel { background: " COR_FUNDO_PROFUNDO "; }"));

    auto *cartao = new QWidget(this);
    cartao->setObjectName(QStringLiteral("cartao"));
    cartao->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the card's border off its children, and the QLabel rule keeps the
    // labels transparent over the card.
    cartao->setStyleSheet(QStringLiteral(
        "#cartao { background: " COR_FUNDO_BARRA "; border: 1px solid " COR_LINHA_TECLA "; border-radius: 14px; }"
        "QLabel { background: transparent; border: none; }"));
    cartao->setMinimumWidth(560);
    cartao->setMaximumWidth(720);

    tituloLabel = new QLabel(cartao);
    tituloLabel->setObjectName(QStringLiteral("tituloLabel"));
    tituloLabel->setAlignment(Qt::AlignCenter);
    tituloLabel->setTextFormat(Qt::PlainText);
    tituloLabel->setWordWrap(true);
    tituloLabel->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: bold; color: " COR_AMBAR ";"));

    detalheLabel = new QLabel(cartao);
    detalheLabel->setObjectName(QStringLiteral("detalheLabel"));
    detalheLabel->setAlignment(Qt::AlignCenter);
    detalheLabel->setTextFormat(Qt::PlainText);
    detalheLabel->setWordWrap(true);
    detalheLabel->setStyleSheet(QStringLiteral("font-size: 18px; color: " COR_CINZA_300 ";"));
    // Hidden until definirDetalhe gets a text, and a hidden label takes no room in the layout.
    detalheLabel->hide();

    mensagemLabel = new QLabel(cartao);
    mensagemLabel->setObjectName(QStringLiteral("mensagemLabel"));
    mensagemLabel->setAlignment(Qt::AlignCenter);
    mensagemLabel->setTextFormat(Qt::PlainText);
    mensagemLabel->setWordWrap(true);
    mensagemLabel->setStyleSheet(QStringLiteral("font-size: 16px; color: " COR_CINZA_400 ";"));

    voltarBotao = new QPushButton(cartao);
    voltarBotao->setObjectName(QStringLiteral("voltarBotao"));
    voltarBotao->setCursor(Qt::PointingHandCursor);
    voltarBotao->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_FUNDO_TECLA "; color: " COR_TEXTO "; border: 1px solid " COR_LINHA_TECLA
        "; border-radius: 10px;"
        " font-size: 17px; font-weight: bold; padding: 0 24px; min-width: 200px; min-height: 58px; }"
        "QPushButton:hover { border-color: " COR_AMBAR "; }"
        "QPushButton:pressed { background: " COR_LINHA_TECLA "; }"));
    connect(voltarBotao, &QPushButton::clicked, this, &PaginaIndisponivel::voltar);

    auto *lc = new QVBoxLayout(cartao);
    lc->setContentsMargins(40, 36, 40, 36);
    lc->setSpacing(16);
    lc->addWidget(tituloLabel);
    lc->addWidget(detalheLabel);
    lc->addWidget(mensagemLabel);
    lc->addSpacing(12);
    lc->addWidget(voltarBotao, 0, Qt::AlignHCenter);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 24, 24, 24);
    // Stretches of 1 above and 2 below put the card above the middle: 300 spare pixels become 100
    // over it and 200 under it.
    l->addStretch(1);
    l->addWidget(cartao, 0, Qt::AlignHCenter);
    l->addStretch(2);

    // Needs the labels and the button, so it comes after all of them exist.
    retraduzir();
}

QString PaginaIndisponivel::textoIndisponivel()
{
    return textoIdioma(kFuncao);
}

QString PaginaIndisponivel::textoIdioma(const QStringList &ptEnNl)
{
    const QString lingua = I18n::linguaAtual();
    // A language other than "en" or "nl" uses the Portuguese entry. A list that is too short falls
    // back to its first entry: with one entry and "nl", index 2 is out of range and entry 0 is
    // returned. An empty list gives an empty string.
    const int i = lingua == QLatin1String("en") ? 1 : lingua == QLatin1String("nl") ? 2 : 0;
    return ptEnNl.value(i, ptEnNl.value(0));
}

void PaginaIndisponivel::definirDetalhe(const QString &texto)
{
    detalheLabel->setText(texto);
    // A text of blanks only hides the line; trimming serves this test alone, and the label keeps
    // the text as given.
    detalheLabel->setVisible(!texto.trimmed().isEmpty());
}

void PaginaIndisponivel::definirVoltarVisivel(bool visivel)
{
    voltarBotao->setVisible(visivel);
}

// The detail line is left as it is, because its text comes from the caller and has no key here to
// translate it again.
void PaginaIndisponivel::retraduzir()
{
    tituloLabel->setText(chaveTitulo.isEmpty() ? textoIdioma(tituloLiteral) : I18n::t(chaveTitulo));
    mensagemLabel->setText(textoIdioma(kMensagem));
    voltarBotao->setText(I18n::t(chaveVoltar));
}
