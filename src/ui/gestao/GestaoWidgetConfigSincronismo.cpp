/*
 * Shows the state of synchronisation with the server and runs the actions around it: a run now,
 * the image download, the restore of history and the removal of a block. The widget keeps one
 * client, which may be null, and the refresh derives the texts and button states from it and from
 * the database. A requested run first checks whether the store has history to offer. Actions that
 * wipe local data hold a pause on new runs, check that none is under way and take a backup first.
 * Where such an action goes on to a run, it releases its pause before that.
 */
#include "ui/gestao/GestaoWidget.h"

#include "fiscal/AppFiscal.h"
#include "ui/gestao/PaginaUtilitarios.h"
#include "ui/gestao/PaginaZonasMesas.h"

#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "sala/DescargaImagens.h"
#include "sync/PausaCorridas.h"
#include "sync/SyncDocumentoInfo.h"
#include "sync/SyncPendentesInfo.h"
#include "sync/SyncTabelaInfo.h"
#include "sync/ValoresCatalogo.h"
#include "sync/WebSyncClient.h"
#include "ui/CoresTema.h"
#include "ui/CursorEspera.h"
#include "ui/MainWindow.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/layout/SemAjusteAoEncher.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString t(const char *chave, const QVariantMap &vars = {})
{
    return I18n::t(QString::fromLatin1(chave), vars);
}

QString tituloSync()
{
    return t("gestao.sync_titulo_msg");
}

// Creates an empty table that can be neither edited, selected nor focused. The translation keys of
// the headers are kept in a property, since the shown texts alone would not let
// atualizarSincronismo write them again in another language.
QTableWidget *tabelaSoLeitura(const QStringList &chaves)
{
    auto *tabela = new QTableWidget(0, int(chaves.size()));
    tabela->setStyleSheet(estiloTabela);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionMode(QAbstractItemView::NoSelection);
    tabela->setFocusPolicy(Qt::NoFocus);
    tabela->verticalHeader()->hide();
    tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The first column is set after the general mode, which applies to every column and would
    // otherwise undo the stretch. It takes the spare width while the others fit their contents.
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabela->setProperty("chavesColunas", chaves);
    QStringList textos;
    for (const QString &c : chaves)
        textos << I18n::t(c);
    tabela->setHorizontalHeaderLabels(textos);
    return tabela;
}

} // namespace

// Replaces the client here and in the pages that hold one of their own, where these exist. Null is
// accepted: nothing is connected and the refresh then shows synchronisation as inactive.
void GestaoWidget::definirWebSync(WebSyncClient *cliente)
{
    // Cuts every connection from the old client to this widget, so its later results no longer
    // reach the page. Setting the same client twice therefore does not connect it twice.
    if (m_webSync)
        disconnect(m_webSync, nullptr, this, nullptr);
    m_webSync = cliente;
    if (paginaUtilitarios)
        paginaUtilitarios->definirWebSync(cliente);
    if (paginaZonasMesas)
        paginaZonasMesas->definirWebSync(cliente);
    if (cliente)
        connect(cliente, &WebSyncClient::sincronizacaoConcluida, this, &GestaoWidget::onSincronizacaoConcluida);
    atualizarSincronismo();
}

// Lays out the status card and the table summary side by side, with the latest documents below.
// Tables start without rows and the state labels without real values; atualizarSincronismo
// supplies both.
QWidget *GestaoWidget::construirSincronismo()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginaConfigSincronismo"));
    paginaSincronismoConfig = pagina;
    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(18);

    // Buttons made here carry their translation key and are listed in botoesI18n, so their texts
    // can be looked up again when the language changes.
    const auto botao = [this](const char *nome, const char *chave, const QString &estilo) {
        auto *b = new QPushButton(t(chave));
        b->setObjectName(QString::fromLatin1(nome));
        b->setProperty("i18nKey", QString::fromLatin1(chave));
        b->setStyleSheet(estilo);
        botoesI18n << b;
        return b;
    };

    auto *linhaCartoes = new QHBoxLayout;
    linhaCartoes->setSpacing(20);
    // Status card.
    const CartaoConfig estado = criarCartaoConfig(8);
    estado.layout->setContentsMargins(16, 12, 16, 12);
    estado.layout->addWidget(criarLabelI18n(QStringLiteral("gestao.sync_titulo"), estiloTituloSecaoConfig));
    estado.layout->addWidget(criarSeparadorConfig());
    const auto linha = [&](const char *chave, QLabel *&valor, const char *nome) {
        valor = criarValorConfig();
        valor->setObjectName(QString::fromLatin1(nome));
        // The size is appended to the style the label already has, which keeps its colour and
        // background.
        valor->setStyleSheet(valor->styleSheet() + QStringLiteral(" font-size: 12px;"));
        estado.layout->addWidget(criarLinhaConfig(
            criarLabelI18n(QString::fromLatin1(chave),
                           QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; background: transparent; border: none;")),
            valor));
    };
    linha("gestao.sync_estado", rotuloEstadoSync, "rotuloEstadoSync");
    linha("gestao.sync_ultima", rotuloUltimaSync, "rotuloUltimaSync");
    linha("gestao.sync_por_enviar", rotuloPorEnviar, "rotuloPorEnviar");
    linha("gestao.sync_serie_atual", rotuloSerieAtual, "rotuloSerieAtual");
    rotuloDetalheSync = new QLabel;
    rotuloDetalheSync->setObjectName(QStringLiteral("rotuloDetalheSync"));
    // Plain text is set explicitly, so characters such as "<" are shown as they are instead of
    // being read as markup.
    rotuloDetalheSync->setTextFormat(Qt::PlainText);
    rotuloDetalheSync->setWordWrap(true);
    rotuloDetalheSync->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rotuloDetalheSync->setStyleSheet(estiloDicaConfig);
    estado.layout->addWidget(rotuloDetalheSync);
    estado.layout->addSpacing(4);
    botaoSincronizar = botao("botaoSincronizar", "gestao.sync_agora", estiloBotaoPrimarioConfig);
    estado.layout->addWidget(botaoSincronizar);
    estado.layout->addSpacing(4);
    botaoImagens = botao("botaoImagens", "gestao.sync_imagens_agora", estiloBotao);
    estado.layout->addWidget(botaoImagens);
    estado.layout->addSpacing(8);
    avisoBloqueioSync = new QLabel;
    avisoBloqueioSync->setObjectName(QStringLiteral("avisoBloqueioSync"));
    avisoBloqueioSync->setTextFormat(Qt::PlainText);
    avisoBloqueioSync->setWordWrap(true);
    avisoBloqueioSync->setStyleSheet(
        QStringLiteral("color: " COR_VERMELHO_VIVO "; font-size: 12px; background: transparent; border: none;"));
    // Warning and unlock button start hidden, as the page is built without looking at whether
    // synchronisation is blocked.
    avisoBloqueioSync->hide();
    estado.layout->addWidget(avisoBloqueioSync);
    estado.layout->addSpacing(4);
    botaoDesbloquear = botao("botaoDesbloquear", "gestao.sync_desbloquear_botao", estiloBotao);
    botaoDesbloquear->hide();
    estado.layout->addWidget(botaoDesbloquear);
    estado.layout->addStretch(1);
    auto *area = new QScrollArea;
    // The card follows the width of the scroll area and scrolls only when its contents need more
    // height than there is.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setMaximumWidth(820);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    area->setWidget(estado.cartao);
    linhaCartoes->addWidget(area, 1);

    // Synchronised tables.
    const CartaoConfig tabelas = criarCartaoConfig(10);
    tabelas.layout->addWidget(criarLabelI18n(QStringLiteral("gestao.sync_tabelas_titulo"), estiloTituloSecaoConfig));
    tabelas.layout->addWidget(criarSeparadorConfig());
    rotuloUltimaTabelas = new QLabel;
    rotuloUltimaTabelas->setObjectName(QStringLiteral("rotuloUltimaTabelas"));
    rotuloUltimaTabelas->setTextFormat(Qt::PlainText);
    rotuloUltimaTabelas->setStyleSheet(estiloDicaConfig);
    tabelas.layout->addWidget(rotuloUltimaTabelas);
    tabelaSincronizadas = tabelaSoLeitura({QStringLiteral("gestao.sync_col_tabela"), QStringLiteral("gestao.sync_col_registos")});
    tabelaSincronizadas->setObjectName(QStringLiteral("tabelaSincronizadas"));
    tabelas.layout->addWidget(tabelaSincronizadas, 1);
    linhaCartoes->addWidget(tabelas.cartao, 1);
    // The status card needs its height more than the list below.
    v->addLayout(linhaCartoes, 3);

    v->addWidget(criarLabelI18n(QStringLiteral("gestao.sync_ultimos_docs"), estiloTituloSecaoConfig));
    tabelaUltimosDocs = tabelaSoLeitura({QStringLiteral("gestao.col_documento"), QStringLiteral("gestao.sync_col_data"),
                                         QStringLiteral("gestao.col_hora"), QStringLiteral("gestao.col_total_maiusc"),
                                         QStringLiteral("gestao.sync_col_sincronizado")});
    tabelaUltimosDocs->setObjectName(QStringLiteral("tabelaUltimosDocs"));
    // With a stretch of 2 against 3 for the cards above, the list gets two parts in five of the
    // height shared out by stretch.
    v->addWidget(tabelaUltimosDocs, 2);

    connect(botaoSincronizar, &QPushButton::clicked, this, &GestaoWidget::pedirSincronizacao);
    connect(botaoImagens, &QPushButton::clicked, this, &GestaoWidget::descarregarImagensSync);
    connect(botaoDesbloquear, &QPushButton::clicked, this, &GestaoWidget::desbloquearSincronismo);
    return pagina;
}

// Can be called at any time: it returns until the page is built. Headers, state and buttons are
// updated on every call, but the counts and rows need database queries and are read only while the
// page is visible.
void GestaoWidget::atualizarSincronismo()
{
    if (!rotuloEstadoSync)
        return;
    // Applied first, so the button states written further down are the last ones set.
    definirOperador(m_operadorId);
    // Headers of the tables in the current language.
    for (QTableWidget *tabela : {tabelaSincronizadas, tabelaUltimosDocs}) {
        QStringList textos;
        for (const QString &c : tabela->property("chavesColunas").toStringList())
            textos << I18n::t(c);
        tabela->setHorizontalHeaderLabels(textos);
    }
    // A block takes precedence over the configuration: a configured client with a block is shown
    // as blocked, in red, and cannot start a run.
    const bool bloqueado = m_db && m_db->configBool(QStringLiteral("sync_bloqueado"), false);
    const bool configurado = m_webSync && m_webSync->configurado();
    const char *chaveEstado = bloqueado ? "gestao.sync_bloqueado" : configurado ? "gestao.sync_ativo" : "gestao.sync_inativo";
    const QString cor = QString::fromLatin1(bloqueado ? COR_VERMELHO_VIVO : configurado ? COR_VERDE : COR_CINZA_500);
    rotuloEstadoSync->setText(t(chaveEstado));
    rotuloEstadoSync->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 13px; background: transparent; border: none;").arg(cor));
    const bool ocupado = m_webSync && (m_webSync->sincronizacaoEmCurso() || m_webSync->restauroEmCurso());
    botaoSincronizar->setEnabled(!bloqueado && configurado && !ocupado);
    // Not tied to the client being configured: a terminal downloads its images through the
    // database object, and elsewhere the click explains what is not set up.
    botaoImagens->setEnabled(!bloqueado);

    // The dash marks a label that has had no result yet. Only then is it replaced by the note with
    // the interval, so the time of a finished run is not overwritten.
    if (rotuloUltimaSync->text() == QStringLiteral("—") && configurado && m_db) {
        // The interval comes in milliseconds and the text wants minutes: 300000 / 60000 gives 5.
        const int minutos = intervaloSyncMs(m_db->configStr(QStringLiteral("sync_intervalo_min"), QStringLiteral("5")))
                            / 60000;
        rotuloUltimaSync->setText(t("gestao.sync_nenhuma_sessao", {{QStringLiteral("min"), minutos}}));
    }
    // Copies the text of the other label, so it has to come after the block that may just have
    // changed it.
    rotuloUltimaTabelas->setText(t("gestao.sync_ultima_prefixo", {{QStringLiteral("valor"), rotuloUltimaSync->text()}}));

    // The counts only while the page is on show; opening it reads them.
    if (!m_db || !paginaSincronismoConfig->isVisible())
        return;
    const SyncPendentesInfo p = m_db->syncContarPendentes();
    const int total = p.total();
    rotuloPorEnviar->setText(t("gestao.sync_registos_n", {{QStringLiteral("n"), total}}));
    // With nothing waiting the line is emptied; otherwise it splits the total by kind of record.
    rotuloDetalheSync->setText(
        total == 0 ? QString()
                   : t("gestao.sync_detalhe", {{QStringLiteral("docs"), p.docs},
                                               {QStringLiteral("cm"), p.consultas},
                                               {QStringLiteral("stock"), p.stock_movimentos},
                                               {QStringLiteral("caixa"), p.caixa},
                                               {QStringLiteral("artigos"), p.artigos},
                                               {QStringLiteral("seccoes"), p.seccoes},
                                               {QStringLiteral("impressoras"), p.impressoras},
                                               {QStringLiteral("familias"), p.familias},
                                               {QStringLiteral("utilizadores"), p.utilizadores}}));
    rotuloSerieAtual->setText(m_db->serieLetraAtual());

    const QList<SyncTabelaInfo> resumo = m_db->syncResumoTabelas();
    {
        // The inner braces end this guard before resizeRowsToContents is called below, so that the
        // rows are measured after the filling is over.
        const SemAjusteAoEncher semAjuste(tabelaSincronizadas);
        tabelaSincronizadas->setRowCount(int(resumo.size()));
        for (int i = 0; i < resumo.size(); ++i) {
            // The table owns its items and deletes the one a new item replaces, so refilling the
            // same cells on each refresh does not leak.
            tabelaSincronizadas->setItem(i, 0, new QTableWidgetItem(resumo.at(i).nome));
            auto *n = new QTableWidgetItem(QString::number(resumo.at(i).total));
            n->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tabelaSincronizadas->setItem(i, 1, n);
        }
    }
    tabelaSincronizadas->resizeRowsToContents();

    // At most the 50 documents asked for here are listed, and the row count follows the number
    // that came back, which drops rows left from a longer list.
    const QList<SyncDocumentoInfo> docs = m_db->syncUltimosDocumentos(50);
    const SemAjusteAoEncher semAjuste(tabelaUltimosDocs);
    tabelaUltimosDocs->setRowCount(int(docs.size()));
    for (int i = 0; i < docs.size(); ++i) {
        const SyncDocumentoInfo &d = docs.at(i);
        // Type, series and number in one text: type "FT", series "A" and number 12 give "FT A/12".
        tabelaUltimosDocs->setItem(i, 0, new QTableWidgetItem(QStringLiteral("%1 %2/%3").arg(d.doc_type, d.doc_serie).arg(d.numero)));
        tabelaUltimosDocs->setItem(i, 1, new QTableWidgetItem(d.d_doc));
        tabelaUltimosDocs->setItem(i, 2, new QTableWidgetItem(d.h_doc));
        auto *valor = new QTableWidgetItem(AppFiscal::fmtMoeda(d.tot_valor));
        valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tabelaUltimosDocs->setItem(i, 3, valor);
        auto *estadoDoc = new QTableWidgetItem(t(d.enviado ? "gestao.sync_sincronizado" : "gestao.sync_pendente"));
        estadoDoc->setForeground(QColor(QString::fromLatin1(d.enviado ? COR_VERDE : COR_AMBAR)));
        tabelaUltimosDocs->setItem(i, 4, estadoDoc);
    }
}

// Answers the click on the button. Unlike executarSincronizacao, which returns in silence, it
// tells the user when the client is not configured, because here someone is waiting for a reply.
void GestaoWidget::pedirSincronizacao()
{
    if (!m_webSync)
        return;
    if (!m_webSync->configurado()) {
        I18n::informar(this, tituloSync(), t("gestao.sync_nao_configurado_msg"));
        return;
    }
    // The history check goes first, since a restore replaces local data and is to be settled
    // before the normal run exchanges them.
    verificarRestauroHistorico();
    executarSincronizacao();
}

// Runs one synchronisation and returns when it has ended. It is also called after an import or an
// unlock, so a missing or unconfigured client simply means there is nothing to do.
void GestaoWidget::executarSincronizacao()
{
    if (!m_webSync || !m_webSync->configurado())
        return;
    // The button exists only once the page has been built; the run itself does not depend on it.
    if (botaoSincronizar) {
        botaoSincronizar->setEnabled(false);
        botaoSincronizar->setText(t("gestao.sync_a_sincronizar"));
    }
    QString mensagem;
    // The event loop runs while it waits: the screen paints, the button stays busy.
    const bool ok = m_webSync->sincronizarAgora(mensagem);
    // Only the text is put back here. Whether the button is enabled again is left to the refresh,
    // which looks at the state after the run: a run that ended in a block leaves it disabled.
    if (botaoSincronizar) {
        botaoSincronizar->setText(t("gestao.sync_agora"));
        atualizarSincronismo();
    }
    // The message comes after the refresh, so the page behind the dialog already shows the result.
    if (!ok)
        I18n::avisar(this, tituloSync(), mensagem);
}

// Offers, until it is settled, to replace local data with the history held by the server. An empty
// store settles the matter without a question and a completed restore settles it too; an
// unreachable server, a refusal or a failure leaves the flag unset, so the check is made again at
// the next request.
void GestaoWidget::verificarRestauroHistorico()
{
    if (!m_webSync || !m_db || m_db->configBool(QStringLiteral("sync_historico_verificado"), false))
        return;
    // Held until the method returns, so it covers the server query, the question, the backup and
    // the restore.
    const PausaCorridas pausa(m_webSync);
    bool vazia = false;
    QString nomeLoja;
    QString erro;
    if (!m_webSync->lojaVaziaNoServidor(vazia, nomeLoja, erro))
        return; // asked again next time
    if (vazia) {
        // If the flag cannot be written this is only logged; the cost is one more check next time.
        if (!m_db->gravarConfigs({{QStringLiteral("sync_historico_verificado"), QStringLiteral("1")}}, erro))
            qWarning().noquote() << "Sync: sync_historico_verificado não gravado:" << erro;
        return;
    }
    if (!I18n::perguntarSimNao(this, tituloSync(), t("gestao.sync_restaurar_pergunta", {{QStringLiteral("loja"), nomeLoja}}),
                               true))
        return;
    // The pause stops new runs but says nothing of one already under way, so this is checked once
    // the question has been answered and before any data are touched.
    if (m_webSync->sincronizacaoEmCurso() || m_webSync->restauroEmCurso()) {
        I18n::avisar(this, tituloSync(), t("sync.erro_sincronizacao_em_curso"));
        return;
    }
    QString caminho;
    // The restore begins by wiping local data, so without a backup it does not start.
    if (!m_db->backupSeguranca(caminho, erro)) {
        I18n::avisar(this, tituloSync(), t("gestao.sync_restaurar_erro", {{QStringLiteral("erro"), erro}}));
        return;
    }
    int docs = 0;
    int consultas = 0;
    bool ok = false;
    {
        CursorEspera espera;
        // Wipe and history in one transaction: a failure leaves the local data whole.
        ok = m_webSync->restaurarHistorico(erro, &docs, &consultas, true);
    }
    if (!ok) {
        I18n::avisar(this, tituloSync(), t("gestao.sync_restaurar_erro", {{QStringLiteral("erro"), erro}}));
        return;
    }
    atualizarSincronismo();
    // Written only after the restore has succeeded, so that a failed one is offered again. A
    // failed write does not undo the restore.
    if (!m_db->gravarConfigs({{QStringLiteral("sync_historico_verificado"), QStringLiteral("1")}}, erro))
        qWarning().noquote() << "Sync: sync_historico_verificado não gravado:" << erro;
    I18n::informar(this, tituloSync(),
                   t("gestao.sync_restaurar_ok", {{QStringLiteral("docs"), docs}, {QStringLiteral("consultas"), consultas}}));
}

// Has two routes: a terminal asks through the database object, while other stations use the sync
// client. Both mark the button busy meanwhile and tell apart a failure, a download with some
// errors and a complete one.
void GestaoWidget::descarregarImagensSync()
{
    if (!m_db)
        return;
    // Sets text and state together, and does nothing when the page, and so the button, has not
    // been built.
    const auto ocupado = [this](bool sim) {
        if (!botaoImagens)
            return;
        botaoImagens->setEnabled(!sim);
        botaoImagens->setText(t(sim ? "gestao.sync_a_descarregar_imagens" : "gestao.sync_imagens_agora"));
    };
    // Comes before the tests on the client, because a terminal needs neither a client nor its
    // configuration for this.
    if (m_db->modoTerminalQml()) {
        ocupado(true);
        const QVariantMap r = m_db->descarregarImagensTerminalQml();
        ocupado(false);
        const QString erro = r.value(QStringLiteral("erro")).toString();
        // Three outcomes: not ok shows the error; ok with an error text shows the summary as a
        // warning; ok without one shows the same summary as information.
        if (!r.value(QStringLiteral("ok")).toBool())
            I18n::avisar(this, tituloSync(), erro);
        else if (!erro.isEmpty())
            I18n::avisar(this, tituloSync(), r.value(QStringLiteral("resumo")).toString());
        else
            I18n::informar(this, tituloSync(), r.value(QStringLiteral("resumo")).toString());
        return;
    }
    if (!m_webSync)
        return;
    if (!m_webSync->configurado()) {
        I18n::informar(this, tituloSync(), t("gestao.sync_nao_configurado_msg"));
        return;
    }
    ocupado(true);
    QString erro;
    const bool ok = m_webSync->descarregarImagens(erro);
    ocupado(false);
    if (!ok) {
        I18n::avisar(this, tituloSync(), erro);
        return;
    }
    // The error text is added to the result before the summary is made, as the download can
    // succeed and still report one. That text also decides whether the summary appears as a
    // warning or as information.
    QVariantMap resultado = m_webSync->ultimaDescargaImagens();
    resultado.insert(QStringLiteral("erro"), erro);
    const QString resumo = resumoDescargaImagens(resultado);
    if (!erro.isEmpty())
        I18n::avisar(this, tituloSync(), resumo);
    else
        I18n::informar(this, tituloSync(), resumo);
}

// Lifts a block in one of two ways, depending on its stored reason. For "numeracao" the local data
// are backed up and wiped, and the page then offers the history and synchronises again; for any
// other reason the database object clears the block and no run is started here. Only super users
// get past the first check.
void GestaoWidget::desbloquearSincronismo()
{
    if (!m_db)
        return;
    if (!m_db->operadorEhSuperUser(m_operadorId)) {
        I18n::avisar(this, t("comum.erro"), t("gestao.config_util_super_admin_aviso"));
        return;
    }
    // A missing reason reads as "backup", so the route that wipes data is taken only when
    // "numeracao" is actually stored.
    const bool numeracao =
        m_db->configStr(QStringLiteral("sync_bloqueado_motivo"), QStringLiteral("backup")) == QLatin1String("numeracao");
    // No run starts while the question is open or the data are wiped; the page's own comes last.
    PausaCorridas pausa(m_webSync);
    if (!I18n::perguntarSimNao(this, tituloSync(),
                               t(numeracao ? "gestao.sync_desbloquear_confirmar_numeracao"
                                           : "gestao.sync_desbloquear_confirmar"),
                               false))
        return;
    // The refresh follows a failure as well as a success, so the page shows the block as it really
    // stands. The pause ends with the return.
    if (!numeracao) {
        const QVariantMap r = m_db->desbloquearSincronismoQml(m_operadorId);
        if (!r.value(QStringLiteral("ok")).toBool())
            I18n::avisar(this, tituloSync(), r.value(QStringLiteral("erro")).toString());
        definirOperador(m_operadorId);
        atualizarSincronismo();
        return;
    }
    // Checked after the question, because a run that was already under way when the pause began
    // would otherwise work on data being wiped.
    if (m_webSync && (m_webSync->sincronizacaoEmCurso() || m_webSync->restauroEmCurso())) {
        I18n::avisar(this, tituloSync(), t("sync.erro_sincronizacao_em_curso"));
        return;
    }
    QString caminho;
    QString erro;
    // No backup, no wipe. The path is kept for the messages below, which tell the user where the
    // copy is.
    if (!m_db->backupSeguranca(caminho, erro)) {
        QMessageBox::critical(this, tituloSync(), t("gestao.sync_trocar_loja_erro_backup", {{QStringLiteral("erro"), erro}}));
        return;
    }
    bool ok = false;
    {
        CursorEspera espera;
        // The wipe and the cleared block in one transaction.
        TransacaoBd transacao(m_db->ligacao());
        // From here each step runs only if the one before it succeeded, and erro holds the text of
        // the first that failed. Both variables live outside the braces, so the transaction and
        // the wait cursor are gone before a message box opens.
        ok = transacao.aberta();
        if (!ok)
            erro = transacao.erro();
        // Besides clearing the block and its reason, this resets sync_historico_verificado to "0":
        // the local data are gone, so the history has to be offered again, and
        // verificarRestauroHistorico would return at once with the flag set.
        ok = ok && m_db->limparDadosLocais(erro)
             && db_escreverConfigs(m_db->ligacao(),
                                   {{QStringLiteral("sync_bloqueado"), QStringLiteral("0")},
                                    {QStringLiteral("sync_bloqueado_motivo"), QString()},
                                    {QStringLiteral("sync_historico_verificado"), QStringLiteral("0")}},
                                   erro);
        // The commit can fail after every step has worked, and it then counts as a failure of the
        // whole, with its own error text.
        if (ok && !transacao.confirmar()) {
            ok = false;
            erro = transacao.erro();
        }
    }
    if (!ok) {
        QMessageBox::critical(this, tituloSync(),
                              t("gestao.sync_trocar_loja_erro_limpar",
                                {{QStringLiteral("erro"), erro}, {QStringLiteral("backup"), caminho}}));
        return;
    }
    definirOperador(m_operadorId);
    atualizarSincronismo();
    I18n::informar(this, tituloSync(), t("gestao.sync_reset_numeracao_ok", {{QStringLiteral("backup"), caminho}}));
    // Released before the two calls below: the history check takes a pause of its own, and the run
    // that follows must not find this one still held.
    pausa.libertar();
    verificarRestauroHistorico();
    // Runs whatever came of the history question, so a refused or failed restore still ends in a
    // normal synchronisation.
    executarSincronizacao();
}
