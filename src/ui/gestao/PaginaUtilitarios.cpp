/*
 * Lays out a grid of maintenance cards and runs the action behind each one: backup, restore, new
 * series, demo mode, store wipe and logs. Database work goes through m_db, and what lies outside
 * the page goes through the callbacks in m_acoes. definirOperador() decides which controls the
 * current operator may use; the restore and the wipe check that right again when they run. Those
 * two replace data wholesale, so they also refuse to start during a sync or a reserved write. The
 * demo switch and the wipe end by calling definirOperador() again, so that the controls show what
 * is stored.
 */
#include "ui/gestao/PaginaUtilitarios.h"

#include "app/LogHandler.h"
#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "sync/SyncLogInfo.h"
#include "sync/ValoresCatalogo.h"
#include "sync/WebSyncClient.h"
#include "ui/CoresTema.h"
#include "ui/CursorEspera.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/layout/DelegadoMedidasGuardadas.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString t(const char *chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(QString::fromLatin1(chave), vars);
}

// A message box whose text, often holding paths or errors, is plain text.
void mensagem(QWidget *pai, QMessageBox::Icon icone, const QString &titulo, const QString &texto)
{
    // By default a message box guesses the format, and a path or error holding angle brackets
    // could be taken for rich text.
    QMessageBox m(icone, titulo, texto, QMessageBox::Ok, pai);
    m.setTextFormat(Qt::PlainText);
    m.exec();
}

const QString kEstiloTituloCartao =
    QStringLiteral("color: " COR_CINZA_100 "; font-size: 14px; font-weight: bold; background: transparent; border: none;");
const QString kEstiloDescricao =
    QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; background: transparent; border: none;");
const QString kEstiloCaixa = QStringLiteral("QCheckBox { color: " COR_CINZA_100
                                            "; font-size: 13px; background: transparent; border: none;"
                                            " min-height: 44px; spacing: 10px; }")
    + estiloCaixasSelecaoGestao;

// The wipe and the settings that lift the sync block, in one transaction:
// all or nothing.
bool limparLoja(DatabaseManager &db, QString &erro)
{
    // Nothing becomes permanent before confirmar(). The early returns skip it, so a wipe whose
    // settings could not be written is not kept, and erro carries the reason to the caller.
    TransacaoBd tr(db.ligacao());
    if (!tr.aberta()) {
        erro = tr.erro();
        return false;
    }
    if (!db.limparDadosLocais(erro))
        return false;
    // Inside this transaction: the writer that opens none of its own.
    if (!db_escreverConfigs(db.ligacao(), {{QStringLiteral("sync_bloqueado"), QStringLiteral("0")},
                                           {QStringLiteral("sync_bloqueado_motivo"), QStringLiteral("")},
                                           {QStringLiteral("sync_historico_verificado"), QStringLiteral("0")}},
                            erro))
        return false;
    // The commit can fail too, so success is reported only after it.
    if (!tr.confirmar()) {
        erro = tr.erro();
        return false;
    }
    return true;
}

} // namespace

PaginaUtilitarios::PaginaUtilitarios(DatabaseManager *db, AcoesUtilitarios acoes, QWidget *parent)
    : QWidget(parent), m_db(db), m_acoes(std::move(acoes))
{
    setObjectName(QStringLiteral("paginaUtilitarios"));
    // Only these two callbacks get a default, which is why they are called without a test. The
    // others may be empty and are tested before use; a new call to one of them needs the same
    // test.
    if (!m_acoes.terminar)
        m_acoes.terminar = []() { QCoreApplication::quit(); };
    if (!m_acoes.abrirUrl)
        m_acoes.abrirUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    v->setAlignment(Qt::AlignTop);
    auto *titulo = new QLabel(t("gestao.config_util_titulo"));
    titulo->setProperty("i18nKey", QStringLiteral("gestao.config_util_titulo"));
    titulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; font-weight: bold;"
                                         " letter-spacing: .5px; background: transparent; border: none;"));
    // The text's key stays on the label as a property. retraduzir() walks m_rotulos and looks each
    // text up again from it, so a label added to the list without the property would lose its
    // text.
    m_rotulos << titulo;
    v->addWidget(titulo);
    auto *linha = new QFrame;
    linha->setFixedHeight(1);
    linha->setStyleSheet(QStringLiteral("background: " COR_CINZA_700 "; border: none;"));
    v->addWidget(linha);

    m_grelha = new QGridLayout;
    m_grelha->setSpacing(14);
    // Equal stretch gives the three columns the same share of the width, whatever their cards
    // hold.
    for (int c = 0; c < 3; ++c)
        m_grelha->setColumnStretch(c, 1);
    int n = 0;
    // Fills the grid row by row in call order: the fifth card has n = 4 and lands in row 1, column
    // 1. Moving a colocar() call therefore moves its card and the ones after it.
    const auto colocar = [this, &n](QWidget *cartao) {
        m_grelha->addWidget(cartao, n / 3, n % 3);
        ++n;
    };

    QPushButton *bBackup = botao("gestao.config_util_backup_botao", true);
    bBackup->setObjectName(QStringLiteral("botaoBackup"));
    connect(bBackup, &QPushButton::clicked, this, &PaginaUtilitarios::fazerBackupLocal);
    colocar(criarCartao("gestao.config_util_backup", "gestao.config_util_backup_desc", {bBackup}));

    // Made by hand rather than with botao(): its text depends on the operator and not on one fixed
    // key, so definirOperador() writes it.
    m_botaoReporBackup = new QPushButton;
    m_botaoReporBackup->setObjectName(QStringLiteral("botaoReporBackup"));
    m_botaoReporBackup->setStyleSheet(estiloBotao);
    m_botaoReporBackup->setMinimumHeight(44);
    connect(m_botaoReporBackup, &QPushButton::clicked, this, &PaginaUtilitarios::reporBackupLocal);
    colocar(criarCartao("gestao.config_util_repor", "gestao.config_util_repor_desc", {m_botaoReporBackup}));

    m_botaoNovaSerie = botao("gestao.sync_nova_serie_botao");
    m_botaoNovaSerie->setObjectName(QStringLiteral("botaoNovaSerie"));
    connect(m_botaoNovaSerie, &QPushButton::clicked, this, &PaginaUtilitarios::iniciarNovaSerieManual);
    colocar(criarCartao("gestao.sync_nova_serie_titulo", "gestao.config_util_nova_serie_desc", {m_botaoNovaSerie}));

    m_chkModoDemo = new QCheckBox;
    m_chkModoDemo->setObjectName(QStringLiteral("chkModoDemo"));
    m_chkModoDemo->setStyleSheet(kEstiloCaixa);
    // Bound to clicked and not to toggled: definirOperador() calls setChecked() to show the stored
    // mode, which emits toggled but not clicked. With toggled, a mere refresh would start a change
    // of mode.
    connect(m_chkModoDemo, &QCheckBox::clicked, this, &PaginaUtilitarios::alternarModoDemo);
    colocar(criarCartao("demo.titulo", "demo.desc", {m_chkModoDemo}));

    m_rotuloCredenciaisAt = new QLabel;
    m_rotuloCredenciaisAt->setObjectName(QStringLiteral("rotuloCredenciaisAt"));
    m_rotuloCredenciaisAt->setTextFormat(Qt::PlainText);
    m_rotuloCredenciaisAt->setWordWrap(true);
    m_rotuloCredenciaisAt->installEventFilter(new AlturaPorLarguraFiltro(m_rotuloCredenciaisAt));
    m_rotuloCredenciaisAt->setStyleSheet(
        QStringLiteral("color: " COR_CINZA_500 "; font-size: 11px; background: transparent; border: none;"));
    QPushButton *bSeries = botao("gestao.config_util_series_at_botao");
    bSeries->setObjectName(QStringLiteral("botaoSeriesAt"));
    connect(bSeries, &QPushButton::clicked, this, [this]() {
        if (m_acoes.abrirSeriesAt)
            m_acoes.abrirSeriesAt();
    });
    colocar(criarCartao("gestao.config_util_series_at", "gestao.config_util_series_at_desc",
                        {m_rotuloCredenciaisAt, bSeries}));
    // First reading of the credentials line, possible once its label exists. Without a database
    // the line stays empty.
    atualizarEstadoCredenciaisAt();

    m_botaoReporLoja = botao("gestao.reset_loja_botao");
    m_botaoReporLoja->setObjectName(QStringLiteral("botaoReporLoja"));
    connect(m_botaoReporLoja, &QPushButton::clicked, this, &PaginaUtilitarios::reporLoja);
    colocar(criarCartao("gestao.reset_loja_titulo", "gestao.reset_loja_desc", {m_botaoReporLoja}));

    QPushButton *bLog = botao("gestao.config_util_synclog_botao");
    bLog->setObjectName(QStringLiteral("botaoLogSincronismo"));
    connect(bLog, &QPushButton::clicked, this, &PaginaUtilitarios::dialogoLogSincronismo);
    colocar(criarCartao("gestao.config_util_synclog", "gestao.config_util_synclog_desc", {bLog}));

    m_chkLogsDetalhados = new QCheckBox(t("gestao.config_util_logs_toggle"));
    m_chkLogsDetalhados->setObjectName(QStringLiteral("chkLogsDetalhados"));
    m_chkLogsDetalhados->setStyleSheet(kEstiloCaixa);
    m_chkLogsDetalhados->setMinimumHeight(44);
    // Set before the connection below, so that showing the stored state neither writes it back nor
    // touches the log.
    m_chkLogsDetalhados->setChecked(m_db
                                    && m_db->configStr(QStringLiteral("logs_detalhados_ativo"), QStringLiteral("0"))
                                        == QLatin1String("1"));
    connect(m_chkLogsDetalhados, &QCheckBox::toggled, this, &PaginaUtilitarios::gravarLogsDetalhados);
    QPushButton *bPasta = botao("gestao.config_util_logs_pasta_botao");
    bPasta->setObjectName(QStringLiteral("botaoPastaLogs"));
    connect(bPasta, &QPushButton::clicked, this, &PaginaUtilitarios::abrirPastaLogs);
    colocar(criarCartao("gestao.config_util_logs", "gestao.config_util_logs_desc", {m_chkLogsDetalhados, bPasta}));

    for (const auto &[chaveTitulo, chaveDescricao] :
         {std::pair{"gestao.config_util_diagnostico", "gestao.config_util_diagnostico_desc"},
          std::pair{"gestao.config_util_recalc_stock", "gestao.config_util_recalc_stock_desc"}}) {
        QPushButton *emBreve = botao("gestao.config_util_em_breve");
        emBreve->setEnabled(false);
        colocar(criarCartao(chaveTitulo, chaveDescricao, {emBreve}));
    }

    v->addLayout(m_grelha);
    v->addStretch(1);
    // No operator yet: id 0 fails the test in superUser(), so the restricted controls start
    // disabled until a real id is given. It must follow the creation of the cards, because it uses
    // their buttons and the demo box without testing them.
    definirOperador(0);
}

// The button joins m_botoes and gets its text again from its key at each language change, so this
// suits only buttons whose text hangs on a single key.
QPushButton *PaginaUtilitarios::botao(const char *chave, bool destaque)
{
    auto *b = new QPushButton(t(chave));
    b->setProperty("i18nKey", QString::fromLatin1(chave));
    b->setStyleSheet(destaque ? estiloBotaoPrimario : estiloBotao);
    // A floor for the cards' layout, which would otherwise squeeze the
    // button of a card holding two controls.
    b->setMinimumHeight(44);
    m_botoes << b;
    return b;
}

// The controls are passed in without a parent and become the card's children through its layout,
// stacked in the order of the list.
QWidget *PaginaUtilitarios::criarCartao(const char *chaveTitulo, const char *chaveDescricao,
                                         const QList<QWidget *> &widgets)
{
    const CartaoConfig c = criarMolduraCartao(QStringLiteral("cartaoUtilitario"), QMargins(16, 14, 16, 14), 8);
    QVBoxLayout *v = c.layout;
    auto *titulo = new QLabel(t(chaveTitulo));
    titulo->setProperty("i18nKey", QString::fromLatin1(chaveTitulo));
    titulo->setStyleSheet(kEstiloTituloCartao);
    auto *descricao = new QLabel(t(chaveDescricao));
    descricao->setProperty("i18nKey", QString::fromLatin1(chaveDescricao));
    descricao->setStyleSheet(kEstiloDescricao);
    descricao->setWordWrap(true);
    descricao->installEventFilter(new AlturaPorLarguraFiltro(descricao));
    m_rotulos << titulo << descricao;
    v->addWidget(titulo);
    // The description takes the spare height, which pushes the controls to the bottom edge; cards
    // of one row keep their buttons level even when their descriptions differ in length.
    v->addWidget(descricao, 1);
    for (QWidget *w : widgets)
        v->addWidget(w, 0);
    return c.cartao;
}

// Asks the database at each call instead of keeping the answer, so a change of rights counts at
// the next check. A true result also proves that m_db is set, and reporBackupLocal() and
// reporLoja() rely on that when they use it without another test.
bool PaginaUtilitarios::superUser()
{
    return m_db && m_operadorId > 0 && m_db->operadorEhSuperUser(m_operadorId);
}

// Two separate things can hold the database: a running sync, and a write reservation on this
// connection. Each has its own warning, shown here, so a caller only has to return on false. A
// missing sync client counts as no sync running.
bool PaginaUtilitarios::livreParaSubstituir()
{
    if (m_webSync && m_webSync->sincronizacaoEmCurso()) {
        I18n::avisar(this, t("comum.erro"), t("sync.erro_sincronizacao_em_curso"));
        return false;
    }
    if (m_db && ReservaEscrita::ativa(m_db->ligacao())) {
        I18n::avisar(this, t("comum.erro"), t("sync.erro_escrita_em_curso"));
        return false;
    }
    return true;
}

// Serves both to change the operator and to refresh: calling it with the current id reads the
// rights and the demo mode again.
void PaginaUtilitarios::definirOperador(int operadorId)
{
    m_operadorId = operadorId;
    const bool su = superUser();
    // The hint explains why a control is disabled; the empty one clears it again when a super user
    // comes in.
    const QString dica = su ? QString() : t("gestao.config_util_super_admin_aviso");
    m_botaoReporBackup->setEnabled(su);
    m_botaoReporBackup->setText(su ? t("gestao.config_util_repor_botao") : t("gestao.config_util_repor_bloqueado"));
    m_botaoReporBackup->setToolTip(dica);
    for (QPushButton *b : {m_botaoNovaSerie, m_botaoReporLoja}) {
        b->setEnabled(su);
        b->setToolTip(dica);
    }
    // Keys missing from the map read as false, so without a database the demo box is unticked and
    // disabled.
    const QVariantMap demo = m_db ? m_db->modoDemoInfoQml() : QVariantMap();
    const bool editavel = demo.value(QStringLiteral("editavel")).toBool();
    m_chkModoDemo->setText(t("demo.checkbox"));
    m_chkModoDemo->setChecked(demo.value(QStringLiteral("demo")).toBool());
    m_chkModoDemo->setEnabled(su && editavel);
    // The box can be disabled for two reasons, and the one that holds for everybody wins. A super
    // user facing a mode that is not editable sees "demo.definido_central"; another operator
    // facing an editable one sees the super user hint.
    m_chkModoDemo->setToolTip(editavel ? dica : t("demo.definido_central"));
}

void PaginaUtilitarios::retraduzir()
{
    for (QLabel *l : std::as_const(m_rotulos))
        l->setText(I18n::t(l->property("i18nKey").toString()));
    for (QPushButton *b : std::as_const(m_botoes))
        b->setText(I18n::t(b->property("i18nKey").toString()));
    // This text has a fixed key, but the box is in neither list, so it is set by hand.
    m_chkLogsDetalhados->setText(t("gestao.config_util_logs_toggle"));
    // Rewrites the texts that depend on state: the restore button, the demo box and the hints.
    definirOperador(m_operadorId);
}

void PaginaUtilitarios::atualizarEstadoCredenciaisAt()
{
    if (!m_rotuloCredenciaisAt || !m_db)
        return;
    m_rotuloCredenciaisAt->setText(
        m_db->atCredenciaisConfiguradas()
            ? t("gestao.config_util_at_credenciais_ok", {{"utilizador", m_db->atUtilizadorConfigurado()}})
            : t("gestao.config_util_at_credenciais_falta"));
}

void PaginaUtilitarios::fazerBackupLocal()
{
    if (!m_db)
        return;
    QInputDialog d(this);
    d.setObjectName(QStringLiteral("dialogoNomeBackup"));
    d.setWindowTitle(t("gestao.config_util_backup_nome_titulo"));
    d.setLabelText(t("gestao.config_util_backup_nome_label"));
    d.setOkButtonText(t("app.ok"));
    d.setCancelButtonText(t("app.cancelar"));
    d.setStyleSheet(estiloDialogo + QStringLiteral("QPushButton { min-height: 44px; min-width: 100px; }"));
    d.setMinimumWidth(420);
    // The input dialog creates its line edit on demand. Setting the button texts above has built
    // its layout, so the field can be found by now.
    instalarTecladoAlfanumerico(d.findChild<QLineEdit *>(), t("gestao.config_util_backup_nome_label"), &d, 0);
    if (d.exec() != QDialog::Accepted)
        return;
    QString caminho;
    QString erro;
    // The typed name is passed on as it is, even when empty; the path shown is the one handed back
    // in caminho.
    if (m_db->fazerBackupManual(d.textValue(), caminho, erro))
        mensagem(this, QMessageBox::Information, t("gestao.config_util_backup"),
                 t("gestao.config_util_backup_ok", {{"caminho", caminho}}));
    else
        mensagem(this, QMessageBox::Warning, t("comum.erro"), erro);
}

void PaginaUtilitarios::reporBackupLocal()
{
    // Tested here as well as on the button, whose state dates from the last definirOperador(): the
    // right may have changed since then.
    if (!superUser()) {
        I18n::avisar(this, t("comum.erro"), t("gestao.config_util_super_admin_aviso"));
        return;
    }
    if (!livreParaSubstituir())
        return;
    if (!I18n::perguntarSimNao(this, t("gestao.config_util_repor"), t("gestao.config_util_repor_confirmar1"), false))
        return;
    const QString ficheiro = EscolhaFicheiro::escolherFicheiro(
        this, t("gestao.config_util_repor_titulo_dialogo"), QStringLiteral("SQLite (*.sqlite)"),
        QFileInfo(m_db->caminhoBd()).absolutePath() + QStringLiteral("/backups"), QStringLiteral("dialogoEscolherBackup"));
    // A cancelled choice gives an empty path and stops here, before the second question, which
    // names the chosen file. Both questions must be answered yes before anything is replaced.
    if (ficheiro.isEmpty()
        || !I18n::perguntarSimNao(this, t("gestao.config_util_repor"),
                                  t("gestao.config_util_repor_confirmar2", {{"ficheiro", QFileInfo(ficheiro).fileName()}}),
                                  false))
        return;
    // The safety copy that the restore leaves beside the database is the
    // one file of its name pattern that was not there before.
    const QFileInfo bd(m_db->caminhoBd());
    // For a database called "loja.sqlite" the pattern is "loja.sqlite.bak_*". If
    // "loja.sqlite.bak_1" is there before and "loja.sqlite.bak_2" joins it, the second is the
    // safety copy. The listing in antes must therefore be taken before the restore.
    const QStringList padrao{bd.fileName() + QStringLiteral(".bak_*")};
    const QStringList antes = bd.dir().entryList(padrao, QDir::Files);
    QString erro;
    // A failed restore leaves the program running; only a successful one goes on to terminar().
    if (!m_db->reporBackup(ficheiro, erro)) {
        mensagem(this, QMessageBox::Warning, t("comum.erro"), erro);
        return;
    }
    QString copia;
    // bd.dir() makes a new QDir at each call, so this listing reads the folder again instead of
    // repeating the earlier one.
    for (const QString &nome : bd.dir().entryList(padrao, QDir::Files))
        if (!antes.contains(nome))
            copia = bd.dir().filePath(nome);
    mensagem(this, QMessageBox::Information, t("gestao.config_util_repor"),
             t("gestao.config_util_repor_ok") + QStringLiteral("\n\n")
                 + t("gestao.config_util_repor_copia", {{"backup", copia}}));
    // Comes after the message has been closed, because by default it quits the application. The
    // session thus does not carry on with what it had read before the restore.
    m_acoes.terminar();
}

void PaginaUtilitarios::iniciarNovaSerieManual()
{
    // A missing callback or a false result ends the action here, and the series step below is not
    // offered.
    if (!m_acoes.novaSerie || !m_acoes.novaSerie(false))
        return;
    // Read after novaSerie() has succeeded, so the list reflects the new state; the AT series
    // action opens only when something is still listed.
    if (m_db && !m_db->seriesEmFalta().isEmpty() && m_acoes.abrirSeriesAt)
        m_acoes.abrirSeriesAt();
}

// The click has already changed the box when this runs, so each path past the database test ends
// in definirOperador(), which puts the box back to the stored mode.
void PaginaUtilitarios::alternarModoDemo(bool ativar)
{
    if (!m_db)
        return;
    // Only turning the mode on asks for confirmation; turning it off goes straight to the
    // database.
    if (ativar && !I18n::perguntarSimNao(this, t("demo.titulo"), t("demo.confirmar_ativar"), false)) {
        definirOperador(m_operadorId);
        return;
    }
    // The answer is a map: "ok" tells whether the mode was changed and "erro" holds the text to
    // show. The refresh and estadoMudou follow in both cases.
    const QVariantMap r = m_db->definirModoDemoLocalQml(m_operadorId, ativar);
    if (!r.value(QStringLiteral("ok")).toBool())
        I18n::avisar(this, t("demo.titulo"), r.value(QStringLiteral("erro")).toString());
    definirOperador(m_operadorId);
    if (m_acoes.estadoMudou)
        m_acoes.estadoMudou();
}

void PaginaUtilitarios::reporLoja()
{
    if (!superUser()) {
        I18n::avisar(this, t("comum.erro"), t("gestao.config_util_super_admin_aviso"));
        return;
    }
    // The wipe ends by asking for a sync, so it is refused while no sync is configured: the
    // emptied store would have nowhere to refill from.
    if (!m_webSync || !m_webSync->configurado()) {
        I18n::informar(this, t("gestao.sync_titulo_msg"), t("gestao.sync_nao_configurado_msg"));
        return;
    }
    if (!livreParaSubstituir())
        return;
    // The second question appears only after a yes to the first, and a no to either leaves
    // everything untouched.
    if (!I18n::perguntarSimNao(this, t("gestao.reset_loja_titulo"), t("gestao.reset_loja_confirmar1"), false)
        || !I18n::perguntarSimNao(this, t("gestao.reset_loja_titulo"), t("gestao.reset_loja_confirmar2"), false))
        return;
    // No copy, no wipe. The path in copia is quoted in both the failure and the success message,
    // so the user knows where the earlier data is.
    QString copia;
    QString erro;
    if (!m_db->backupSeguranca(copia, erro)) {
        mensagem(this, QMessageBox::Critical, t("gestao.reset_loja_titulo"),
                 t("gestao.reset_loja_erro_backup", {{"erro", erro}}));
        return;
    }
    // Only the wipe runs under the wait cursor. Its result is kept and tested outside, so the
    // messages open with the normal cursor.
    const bool ok = CursorEspera::durante([&] { return limparLoja(*m_db, erro); });
    if (!ok) {
        mensagem(this, QMessageBox::Critical, t("gestao.reset_loja_titulo"),
                 t("gestao.reset_loja_erro_limpar", {{"backup", copia}, {"erro", erro}}));
        return;
    }
    // The database has just been emptied, so the operator's rights and the demo mode are read from
    // it again.
    definirOperador(m_operadorId);
    if (m_acoes.estadoMudou)
        m_acoes.estadoMudou();
    mensagem(this, QMessageBox::Information, t("gestao.reset_loja_titulo"), t("gestao.reset_loja_ok", {{"backup", copia}}));
    // limparLoja() has set "sync_historico_verificado" back to "0", and the history check comes
    // before the sync. Either step is skipped when its callback is empty.
    if (m_acoes.verificarRestauroHistorico)
        m_acoes.verificarRestauroHistorico();
    if (m_acoes.executarSincronizacao)
        m_acoes.executarSincronizacao();
}

void PaginaUtilitarios::dialogoLogSincronismo()
{
    // Without a database the list is empty, and the dialog still opens with its headers.
    const QList<SyncLogInfo> linhas = m_db ? m_db->syncLogListar(200) : QList<SyncLogInfo>();
    QDialog d(this);
    d.setObjectName(QStringLiteral("dialogoLogSincronismo"));
    d.setWindowTitle(t("gestao.synclog_titulo"));
    d.setMinimumWidth(620);
    d.setStyleSheet(QStringLiteral("QDialog { background: " COR_FUNDO_CAMPO "; } QLabel { color: " COR_CINZA_300 "; }"));
    auto *v = new QVBoxLayout(&d);
    v->setContentsMargins(18, 18, 18, 14);
    // The row count is fixed in advance because setItem() does not add rows.
    auto *tabela = new QTableWidget(int(linhas.size()), 5);
    tabela->setObjectName(QStringLiteral("tabelaLogSincronismo"));
    tabela->setHorizontalHeaderLabels({t("gestao.synclog_col_data"), t("gestao.synclog_col_operacao"),
                                       t("gestao.synclog_col_estado"), t("gestao.synclog_col_mensagem"),
                                       t("gestao.synclog_col_registos")});
    tabela->setStyleSheet(estiloTabela);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->verticalHeader()->setVisible(false);
    tabela->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // The state column's two pictographs are decoded at each measure.
    DelegadoMedidasGuardadas::instalar(tabela);
    for (int r = 0; r < linhas.size(); ++r) {
        const SyncLogInfo &l = linhas.at(r);
        auto *estado = new QTableWidgetItem(l.ok ? QStringLiteral("\u2705") : QStringLiteral("\u274C"));
        estado->setTextAlignment(Qt::AlignCenter);
        // A negative count means that there is none to show: -1 gives a dash, while 0 is a real
        // count and is shown as "0".
        auto *registos =
            new QTableWidgetItem(l.registos < 0 ? QStringLiteral("\u2014") : QString::number(l.registos));
        registos->setTextAlignment(Qt::AlignCenter);
        tabela->setItem(r, 0, new QTableWidgetItem(l.criado_em));
        tabela->setItem(r, 1, new QTableWidgetItem(l.operacao));
        tabela->setItem(r, 2, estado);
        auto *mensagem = new QTableWidgetItem(l.mensagem);
        // The column may cut a long message, so the hint holds all of it.
        mensagem->setToolTip(l.mensagem);
        tabela->setItem(r, 3, mensagem);
        tabela->setItem(r, 4, registos);
    }
    v->addWidget(tabela, 1);
    // Sized once, with the sheet applied: columns sized to their contents
    // would re-measure every row at each layout pass.
    tabela->ensurePolished();
    // Runs after the rows are filled, since it measures what they hold. The message column is in
    // stretch mode and takes the width that is left.
    tabela->resizeColumnsToContents();
    // Qt gives Close the reject role, so its click arrives as rejected and closes the dialog.
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Close);
    botoes->button(QDialogButtonBox::Close)->setText(t("comum.fechar"));
    botoes->button(QDialogButtonBox::Close)->setStyleSheet(estiloBotao);
    connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    v->addWidget(botoes);
    // Wide enough for the date and a message on one line.
    const QWidget *janela = window();
    // Nine tenths of the window's width and eight tenths of its height, with upper limits. A
    // window of 1000 x 700 gives 900 x 560; one of 1920 x 1080 would give 1728 x 864 and is held
    // to 1100 x 640.
    d.resize(qMin(1100, janela->width() * 9 / 10), qMin(640, janela->height() * 8 / 10));
    d.exec();
}

void PaginaUtilitarios::gravarLogsDetalhados(bool ligado)
{
    // The log changes first, so the switch works at once and, without a database, for this session
    // only. A failed write has to undo this step as well as the switch.
    definirLogDetalhado(ligado);
    QString erro;
    if (!m_db
        || m_db->gravarConfigs({{QStringLiteral("logs_detalhados_ativo"), ligado ? QStringLiteral("1") : QStringLiteral("0")}},
                               erro))
        return;
    // Not stored: the switch and the log go back to what is stored.
    definirLogDetalhado(!ligado);
    {
        // Without the block, setChecked() would emit toggled and enter this slot again, with a
        // second write and perhaps a second warning.
        const QSignalBlocker b(m_chkLogsDetalhados);
        m_chkLogsDetalhados->setChecked(!ligado);
    }
    I18n::avisar(this, t("comum.erro"), t("gestao.config_erro_gravar_definicao", {{"erro", erro}}));
}

void PaginaUtilitarios::abrirPastaLogs()
{
    // An empty path means that there is no folder to show, and the button then does nothing.
    const QString pasta = pastaLogs();
    if (pasta.isEmpty())
        return;
    // The folder may not exist yet and could not be opened then; mkpath() creates it with its
    // parents and changes nothing when it is already there.
    QDir().mkpath(pasta);
    m_acoes.abrirUrl(QUrl::fromLocalFile(pasta));
}
