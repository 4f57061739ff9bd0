#include "ui/gestao/GestaoWidget.h"

#include "ui/gestao/PaginaConfigComprasStock.h"
#include "ui/gestao/PaginaConfigInterface.h"
#include "ui/gestao/PaginaConfigPerifericos.h"
#include "ui/gestao/PaginaUtilitarios.h"
#include "ui/gestao/PaginaZonasMesas.h"

#include "i18n/I18n.h"
#include "ui/PaginaIndisponivel.h"
#include "ui/gestao/ConstrutoresGestao.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>

namespace {

QString t(const char *chave)
{
    return I18n::t(QString::fromLatin1(chave));
}

} // namespace

QLabel *GestaoWidget::criarLabelI18n(const QString &chave, const QString &estilo)
{
    auto *l = new QLabel(I18n::t(chave));
    l->setStyleSheet(estilo);
    l->setProperty("i18nKey", chave);
    labelsI18n << l;
    return l;
}

void GestaoWidget::retraduzir()
{
    // Buttons and labels that hold a text of their own key, in screen order:
    // header, navigation bar (hidden buttons too; they stay hidden), reports,
    // dashboard, documents, Tax Authority page.
    const QList<QPair<QPushButton *, const char *>> botoes{
        {btnVoltar, "gestao.voltar"},          {btnTitulo, "gestao.titulo"},
        {btnAtualizar, "gestao.atualizar"},    {btnDashboard, "gestao.tab_dashboard"},
        {btnDocumentos, "gestao.tab_documentos"},
        {btnTabelas, "nav.tabelas"},           {btnSincronismo, "gestao.tab_sincronismo"},
        {btnConfiguracoes, "gestao.tab_configuracoes"}, {btnRelatorios, "gestao.tab_relatorios"},
        {btnAt, "gestao.tab_at"},              {btnRelIva, "gestao.rel_iva"},
        {btnRelPagamento, "gestao.rel_pagamento"}, {btnRelArtigos, "gestao.rel_artigos"},
        {btnRelOperador, "gestao.rel_operador"}, {btnRelImprimir, "gestao.rel_imprimir"},
        {btnVerDetalhe, "gestao.ver_detalhe"}, {btnSegundaVia, "gestao.segunda_via"},
        {btnNotaCredito, "nc.botao"},          {btnGuias, "guia.botao_gestao"}};
    const QList<QPair<QLabel *, const char *>> rotulos{
        {lblRelDe, "gestao.rel_de"},                    {lblRelAte, "gestao.rel_ate"},
        {tituloVendasHoje, "gestao.kpi_vendas_hoje"},   {tituloDocsHoje, "gestao.kpi_docs_hoje"},
        {tituloVendasMes, "gestao.kpi_vendas_mes"},     {tituloMesasAbertas, "gestao.kpi_mesas_abertas"},
        {tituloArtigosAtivos, "gestao.kpi_artigos_ativos"}, {lblRecebimentos, "gestao.recebimentos_hoje"},
        {lblDataDocumentos, "gestao.data_label"},       {lblAtTitulo, "gestao.at_titulo"},
        {lblAtSub, "gestao.at_sub"}};
    for (const auto &[b, chave] : botoes)
        if (b)
            b->setText(t(chave));
    for (const auto &[l, chave] : rotulos)
        if (l)
            l->setText(t(chave));
    // Texts with a sign in front of the translation.
    if (btnComprasStock)
        btnComprasStock->setText(QStringLiteral("📦 ") + t("cs.titulo"));
    if (btnAutovenda)
        btnAutovenda->setText(QStringLiteral("🚚 ") + t("autovenda.titulo"));
    if (tabDashboard)
        tabDashboard->setTabText(0, t("gestao.tab_dashboard"));
    if (chkRelResumido)
        chkRelResumido->setText(t("gestao.rel_resumido"));
    if (btnNotaCredito)
        btnNotaCredito->setToolTip(t("nc.botao_tooltip"));
    if (tabelaDocumentos)
        tabelaDocumentos->setHorizontalHeaderLabels(
            {t("gestao.col_documento"), t("gestao.col_hora"), t("gestao.col_cliente"), t("gestao.col_nif"),
             t("gestao.col_pagamento"), t("gestao.col_total_maiusc"), t("gestao.col_estado")});
    retextarBotaoCartao(cartaoSaft, QStringLiteral("\U0001F4C4"), t("gestao.at_saft"), t("gestao.at_saft_desc"));
    retextarBotaoCartao(cartaoAuditoria, QStringLiteral("\U0001F6E1"), t("gestao.at_auditoria"),
                        t("gestao.at_auditoria_desc"));
    // The report on screen from the figures already read.
    if (tabelaRelatorio)
        preencherRelatorio();

    // What the configuration pages registered.
    for (const auto &[label, chave] : std::as_const(rotulosConfiguracoes))
        label->setText(I18n::t(chave));
    for (QPushButton *b : std::as_const(botoesVoltarConfiguracoes))
        b->setText(t("gestao.voltar"));
    for (QLabel *l : std::as_const(labelsI18n))
        l->setText(I18n::t(l->property("i18nKey").toString()));
    for (QPushButton *b : std::as_const(botoesI18n))
        b->setText(I18n::t(b->property("i18nKey").toString()));

    // Stand-ins of the pages this build does not have yet.
    if (pilhaConfiguracoes)
        for (PaginaIndisponivel *p : pilhaConfiguracoes->findChildren<PaginaIndisponivel *>())
            p->retraduzir();

    // The pages that are widgets of their own.
    if (paginaPerifericos)
        paginaPerifericos->retraduzir();
    if (paginaUtilitarios)
        paginaUtilitarios->retraduzir();
    if (paginaInterface)
        paginaInterface->retraduzir();
    if (paginaConfigComprasStock)
        paginaConfigComprasStock->retraduzir();
    if (paginaZonasMesas)
        paginaZonasMesas->retraduzir();

    // Rights and the texts set with them, in the new language.
    definirOperador(m_operadorId);
    // Figures and states come back in the new language when the pages are
    // read: now while the screen is on show, else at its next show (which
    // always reads). A login does not read the whole screen behind the tables.
    if (isVisible())
        atualizarTudo();
}
