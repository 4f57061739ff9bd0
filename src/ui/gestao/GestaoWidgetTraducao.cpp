#include "ui/gestao/GestaoWidget.h"

#include "i18n/I18n.h"
#include "ui/PaginaIndisponivel.h"
#include "ui/gestao/ConstrutoresGestao.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {

QString t(const char *chave)
{
    return I18n::t(QString::fromLatin1(chave));
}

void texto(QPushButton *b, const QString &s)
{
    if (b)
        b->setText(s);
}

void texto(QLabel *l, const QString &s)
{
    if (l)
        l->setText(s);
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
    // header
    texto(btnVoltar, t("gestao.voltar"));
    texto(btnTitulo, t("gestao.titulo"));
    texto(btnAtualizar, t("gestao.atualizar"));
    if (tabDashboard)
        tabDashboard->setTabText(0, t("gestao.tab_dashboard"));

    // navigation bar; hidden buttons too, and they stay hidden
    texto(btnDocumentos, t("gestao.tab_documentos"));
    texto(btnTabelas, t("nav.tabelas"));
    texto(btnSincronismo, t("gestao.tab_sincronismo"));
    texto(btnComprasStock, QStringLiteral("📦 ") + t("cs.titulo"));
    texto(btnConfiguracoes, t("gestao.tab_configuracoes"));
    texto(btnRelatorios, t("gestao.tab_relatorios"));
    texto(btnAt, t("gestao.tab_at"));
    texto(btnAutovenda, QStringLiteral("🚚 ") + t("autovenda.titulo"));

    // reports: the texts, then the report itself from the figures already read
    texto(lblRelDe, t("gestao.rel_de"));
    texto(lblRelAte, t("gestao.rel_ate"));
    texto(btnRelIva, t("gestao.rel_iva"));
    texto(btnRelPagamento, t("gestao.rel_pagamento"));
    texto(btnRelArtigos, t("gestao.rel_artigos"));
    texto(btnRelOperador, t("gestao.rel_operador"));
    texto(btnRelImprimir, t("gestao.rel_imprimir"));
    if (chkRelResumido)
        chkRelResumido->setText(t("gestao.rel_resumido"));
    if (tabelaRelatorio)
        preencherRelatorio();

    // what the configuration pages registered
    for (const auto &[label, chave] : std::as_const(labelsConfig))
        label->setText(I18n::t(chave));
    for (QPushButton *b : std::as_const(botoesVoltarConfig))
        b->setText(t("gestao.voltar"));
    for (QLabel *l : std::as_const(labelsI18n))
        l->setText(I18n::t(l->property("i18nKey").toString()));
    for (QPushButton *b : std::as_const(botoesI18n))
        b->setText(I18n::t(b->property("i18nKey").toString()));

    // dashboard
    texto(tituloVendasHoje, t("gestao.kpi_vendas_hoje"));
    texto(tituloDocsHoje, t("gestao.kpi_docs_hoje"));
    texto(tituloVendasMes, t("gestao.kpi_vendas_mes"));
    texto(tituloMesasAbertas, t("gestao.kpi_mesas_abertas"));
    texto(tituloArtigosAtivos, t("gestao.kpi_artigos_ativos"));
    texto(lblRecebimentos, t("gestao.recebimentos_hoje"));

    // documents
    texto(lblDataDocumentos, t("gestao.data_label"));
    texto(btnVerDetalhe, t("gestao.ver_detalhe"));
    texto(btnSegundaVia, t("gestao.segunda_via"));
    texto(btnNotaCredito, t("nc.botao"));
    if (btnNotaCredito)
        btnNotaCredito->setToolTip(t("nc.botao_tooltip"));
    texto(btnGuias, t("guia.botao_gestao"));
    if (tabelaDocumentos)
        tabelaDocumentos->setHorizontalHeaderLabels(
            {t("gestao.col_documento"), t("gestao.col_hora"), t("gestao.col_cliente"), t("gestao.col_nif"),
             t("gestao.col_pagamento"), t("gestao.col_total_maiusc"), t("gestao.col_estado")});

    // Tax Authority page
    texto(lblAtTitulo, t("gestao.at_titulo"));
    texto(lblAtSub, t("gestao.at_sub"));
    retextarBotaoCartao(cartaoSaft, QStringLiteral("\U0001F4C4"), t("gestao.at_saft"), t("gestao.at_saft_desc"));
    retextarBotaoCartao(cartaoAuditoria, QStringLiteral("\U0001F6E1"), t("gestao.at_auditoria"),
                        t("gestao.at_auditoria_desc"));

    // stand-ins of the pages this build does not have yet
    for (PaginaIndisponivel *p : {paginaConfiguracoes, paginaComprasStock})
        if (p)
            p->retraduzir();

    // Rights and the texts set with them, in the new language.
    definirOperador(m_operadorId);
    // Figures and states come back in the new language when the pages are
    // read: now while the screen is on show, else at its next show (which
    // always reads). A login does not read the whole screen behind the tables.
    if (isVisible())
        atualizarTudo();
}
