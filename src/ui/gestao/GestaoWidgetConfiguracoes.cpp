/*
 * Builds the settings area as one stack: a hub of cards at index 0 and, behind each card, its page
 * at the card's position plus one. construirConfiguracoes has the pages made by the other build
 * methods, then gives each a card, a header and a back button. A click on a card goes through
 * abrirPaginaConfiguracao, which also refreshes the synchronisation counts when that page comes
 * up. Labels are stored beside their translation keys, so their texts can be looked up again.
 */
#include "ui/gestao/GestaoWidget.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One card of the hub while it is built.
struct CartaoConfiguracao {
    QString icone;
    // Title and description are kept as translation keys, not as text, because the keys are also
    // stored in rotulosConfiguracoes.
    QString chaveTitulo;
    QString chaveDescricao;
    // Has no parent until the layout of its container takes it.
    QWidget *pagina = nullptr;
};

} // namespace

QWidget *GestaoWidget::construirConfiguracoes()
{
    auto *aba = new QWidget;
    auto *v = new QVBoxLayout(aba);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    pilhaConfiguracoes = new QStackedWidget;
    pilhaConfiguracoes->setObjectName(QStringLiteral("pilhaConfiguracoes"));
    // Both lists are filled again below; without the clearing a second build would leave the
    // labels and buttons of the earlier one in them.
    rotulosConfiguracoes.clear();
    botoesVoltarConfiguracoes.clear();

    // Every page first, in card order; the hub is the last thing made.
    const QList<CartaoConfiguracao> cartoes{
        {QStringLiteral("\u2699\uFE0F"), QStringLiteral("gestao.config_tab_geral"),
         QStringLiteral("gestao.config_card_geral_desc_win"), construirConfigGeral()},
        {QStringLiteral("\U0001F3EA"), QStringLiteral("gestao.config_tab_loja"),
         QStringLiteral("gestao.config_card_loja_desc"), construirConfigLoja()},
        {QStringLiteral("\U0001F5A8\uFE0F"), QStringLiteral("gestao.config_tab_perifericos"),
         QStringLiteral("gestao.config_card_perifericos_desc"), construirPerifericos()},
        {QStringLiteral("\U0001F37D\uFE0F"), QStringLiteral("gestao.config_tab_zonas_mesas"),
         QStringLiteral("gestao.config_card_zonas_desc"), construirZonasMesas()},
        {QStringLiteral("\U0001F6E0\uFE0F"), QStringLiteral("gestao.config_tab_utilitarios"),
         QStringLiteral("gestao.config_card_utilitarios_desc"), construirUtilitarios()},
        {QStringLiteral("\U0001F4F6"), QStringLiteral("gestao.config_tab_rede"),
         QStringLiteral("gestao.config_card_rede_desc_win"), construirConfigRede()},
        {QStringLiteral("\U0001F446"), QStringLiteral("gestao.config_tab_interface"),
         QStringLiteral("gestao.config_card_interface_desc_win"), construirConfigInterface()},
        {QStringLiteral("\U0001F4E6"), QStringLiteral("cs.titulo"), QStringLiteral("cs.cfg_desc"),
         construirConfigComprasStock()},
        {QStringLiteral("\U0001F504"), QStringLiteral("gestao.tab_sincronismo"),
         QStringLiteral("gestao.card_sincronismo_desc"), construirSincronismo()},
    };

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("hubConfiguracoes"));
    // Lets the grid take the width of the view, which the three equal columns then share.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: " COR_FUNDO_BARRA "; border: none; }"));
    auto *grelhaWidget = new QWidget;
    grelhaWidget->setObjectName(QStringLiteral("grelhaConfiguracoes"));
    grelhaWidget->setStyleSheet(QStringLiteral("background: " COR_FUNDO_BARRA ";"));
    auto *grelha = new QGridLayout(grelhaWidget);
    grelha->setContentsMargins(24, 24, 24, 24);
    grelha->setHorizontalSpacing(18);
    grelha->setVerticalSpacing(18);
    for (int c = 0; c < 3; ++c)
        grelha->setColumnStretch(c, 1);

    for (int i = 0; i < cartoes.size(); ++i) {
        const CartaoConfiguracao &c = cartoes.at(i);
        const CartaoNav nav = criarCartaoNav(c.icone, I18n::t(c.chaveTitulo), I18n::t(c.chaveDescricao));
        nav.botao->setObjectName(QStringLiteral("cartaoConfig%1").arg(i + 1));
        nav.titulo->setObjectName(QStringLiteral("tituloCartaoConfig"));
        nav.subtitulo->setObjectName(QStringLiteral("descricaoCartaoConfig"));
        // The card title and the page header further down share one key, so each card adds three
        // pairs in all.
        rotulosConfiguracoes << qMakePair(nav.titulo, c.chaveTitulo) << qMakePair(nav.subtitulo, c.chaveDescricao);
        // Three cards to a row, filled left to right: i = 4 lands in row 1, column 1.
        grelha->addWidget(nav.botao, i / 3, i % 3);

        auto *contentor = new QWidget;
        contentor->setObjectName(QStringLiteral("paginaConfig%1").arg(i + 1));
        auto *vc = new QVBoxLayout(contentor);
        vc->setContentsMargins(0, 0, 0, 0);
        vc->setSpacing(0);
        const CabecalhoSecao cab = criarCabecalhoSecao(I18n::t(QStringLiteral("gestao.voltar")), I18n::t(c.chaveTitulo));
        cab.botaoVoltar->setObjectName(QStringLiteral("voltarConfig%1").arg(i + 1));
        cab.titulo->setObjectName(QStringLiteral("tituloPaginaConfig"));
        botoesVoltarConfiguracoes << cab.botaoVoltar;
        rotulosConfiguracoes << qMakePair(cab.titulo, c.chaveTitulo);
        connect(cab.botaoVoltar, &QPushButton::clicked, this, [this] { pilhaConfiguracoes->setCurrentIndex(0); });
        vc->addWidget(cab.barra, 0);
        vc->addWidget(c.pagina, 1);
        pilhaConfiguracoes->addWidget(contentor);
        // The position is captured by value; c refers into the local list, which is gone by the
        // time of a click.
        connect(nav.botao, &QPushButton::clicked, this, [this, i] { abrirPaginaConfiguracao(i); });
    }
    // The free height goes below the cards, which keep their size at the top.
    grelha->setRowStretch((int(cartoes.size()) + 2) / 3, 1);

    area->setWidget(grelhaWidget);
    // Inserting the hub in front moves every page up by one, and the stack keeps showing the page
    // it had. Hence the explicit return to index 0 on the next line.
    pilhaConfiguracoes->insertWidget(0, area);
    pilhaConfiguracoes->setCurrentIndex(0);
    v->addWidget(pilhaConfiguracoes, 1);
    return aba;
}

void GestaoWidget::abrirPaginaConfiguracao(int indice)
{
    // The hub takes one place in the count. With nine pages the count is 10: position 8 opens
    // index 9, while 9 would need index 10 and is ignored.
    if (!pilhaConfiguracoes || indice < 0 || indice + 1 >= pilhaConfiguracoes->count())
        return;
    // The pages sit inside containers, so the check after this asks whether the shown container
    // holds the synchronisation page; comparing the two pointers would never match.
    pilhaConfiguracoes->setCurrentIndex(indice + 1);
    // The synchronisation page reads its counts only while on show.
    if (pilhaConfiguracoes->currentWidget()->isAncestorOf(paginaSincronismoConfig))
        atualizarSincronismo();
}
