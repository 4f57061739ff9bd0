/*
 * Builds a scrolling page of six settings cards and writes changes to the database with no
 * separate save step. The card builders read the stored values, set the controls and only then
 * connect them, so building the page stores nothing. Writes other than the PIN security switch go
 * through gravar, which warns on failure and returns false so that the caller can put the control
 * back. The van sales card also has a status line and a summary, which atualizarAutovenda
 * recomputes after edits, toggles and timer ticks. Labels made by rotulo are recorded with their
 * keys for retraduzir.
 */
#include "ui/gestao/PaginaConfigInterface.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "operadores/SegurancaReforcada.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString t(const char *chave)
{
    return I18n::t(QString::fromLatin1(chave));
}

const QString kEstiloTituloPagina = QStringLiteral("color: " COR_CINZA_400
                                                   "; font-size: 12px; font-weight: bold; letter-spacing: .5px;"
                                                   " background: transparent; border: none;");
const QString kEstiloTituloCartao =
    QStringLiteral("color: " COR_CINZA_100 "; font-size: 15px; font-weight: bold; background: transparent; border: none;");
const QString kEstiloDescricao =
    QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; background: transparent; border: none;");
const QString kEstiloRotuloLinha =
    QStringLiteral("color: " COR_CINZA_300 "; font-size: 14px; background: transparent; border: none;");
const QString kEstiloNota =
    QStringLiteral("color: " COR_CINZA_500 "; font-size: 11px; background: transparent; border: none;");
const QString kEstiloCaixa = QStringLiteral("QCheckBox { color: " COR_CINZA_100
                                            "; font-size: 14px; background: transparent; border: none;"
                                            " min-height: 44px; spacing: 10px; }")
    + estiloCaixasSelecaoGestao;

// Used when the stored time is not a number or not on offer. It has to be one of the values of
// temposPressaoLonga, or the combo box would start with nothing selected.
const int kTempoPorDefeito = 2000;

} // namespace

QList<int> temposPressaoLonga()
{
    return {500, 1000, 1500, 2000, 3000, 4000, 5000};
}

QString textoTempoPressao(int ms)
{
    // Whole seconds are shown without decimals and others with one, after a comma: 2000 gives "2
    // s", while 1500 gives "1.5" and then "1,5 s". A time such as 1250 would be shown rounded.
    const QString s = ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
    return QString(s).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" s");
}

PaginaConfigInterface::PaginaConfigInterface(DatabaseManager *db, QWidget *parent) : QScrollArea(parent), m_db(db)
{
    setObjectName(QStringLiteral("paginaConfigInterface"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto *conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("conteudoConfigInterface"));
    // The selector by object name keeps this background off the child widgets, which a bare
    // declaration would also reach.
    conteudo->setStyleSheet(QStringLiteral("#conteudoConfigInterface { background: " COR_FUNDO_BARRA "; }"));
    auto *v = new QVBoxLayout(conteudo);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    v->setAlignment(Qt::AlignTop);
    v->addWidget(rotulo("gestao.config_interface_titulo", kEstiloTituloPagina));
    auto *linha = new QFrame;
    linha->setFixedHeight(1);
    linha->setStyleSheet(QStringLiteral("background: " COR_CINZA_700 "; border: none;"));
    v->addWidget(linha);

    auto *grelha = new QGridLayout;
    grelha->setSpacing(14);
    grelha->setColumnStretch(0, 1);
    grelha->setColumnStretch(1, 1);

    QWidget *cPl = cartaoPressaoLonga();
    QWidget *cSc = cartaoScanner();
    QWidget *cTf = cartaoTalaoFecho();
    QWidget *cLogin = cartaoLogin();
    QWidget *cPag = cartaoComprasPag();
    // Fills m_cartaoAutovenda instead of returning a card, so it must run before that member is
    // placed in the grid.
    construirCartaoAutovenda();

    grelha->addWidget(cPl, 0, 0, Qt::AlignTop);
    grelha->addWidget(cSc, 1, 0, Qt::AlignTop);
    grelha->addWidget(cTf, 0, 1, Qt::AlignTop);
    grelha->addWidget(cLogin, 1, 1, Qt::AlignTop);
    grelha->addWidget(m_cartaoAutovenda, 2, 0, Qt::AlignTop);
    grelha->addWidget(cPag, 2, 1, Qt::AlignTop);
    v->addLayout(grelha);
    v->addStretch(1);
    // Comes last, since QScrollArea wants the content's layout in place before it takes the
    // widget, which it then owns.
    setWidget(conteudo);
}

QString PaginaConfigInterface::lerDefinicao(const char *chave, const char *def) const
{
    return m_db ? m_db->configStr(QString::fromLatin1(chave), QString::fromLatin1(def)) : QString::fromLatin1(def);
}

bool PaginaConfigInterface::definicaoNao0(const char *chave) const
{
    // For settings that are on by default: only "0" switches them off, so an empty or unknown
    // value counts as on.
    return lerDefinicao(chave, "1").trimmed() != QLatin1String("0");
}

bool PaginaConfigInterface::definicao1(const char *chave) const
{
    // The reverse rule, for settings that are off by default: only "1" counts as on, so "true" or
    // an empty value is off.
    return lerDefinicao(chave, "0").trimmed() == QLatin1String("1");
}

// Press and hold: on or off, and its time.
QWidget *PaginaConfigInterface::cartaoPressaoLonga()
{
    QWidget *cPl = criarCartao(QStringLiteral("cardInterface"), "gestao.config_interface_pl_titulo",
                               "gestao.config_interface_pl_desc");
    m_chkPressaoLonga = caixa("gestao.config_interface_pl_ativo", definicaoNao0("ui_pressao_longa_ativo"), false);
    m_chkPressaoLonga->setObjectName(QStringLiteral("chkPressaoLonga"));
    cPl->layout()->addWidget(m_chkPressaoLonga);
    auto *linhaTempo = new QHBoxLayout;
    linhaTempo->setContentsMargins(0, 0, 0, 0);
    linhaTempo->addWidget(rotulo("gestao.config_interface_pl_tempo", kEstiloRotuloLinha));
    m_tempoPressao = new QComboBox;
    m_tempoPressao->setObjectName(QStringLiteral("comboTempoPressao"));
    m_tempoPressao->setMinimumHeight(44);
    m_tempoPressao->setStyleSheet(estiloDialogo);
    for (int ms : temposPressaoLonga())
        m_tempoPressao->addItem(textoTempoPressao(ms), ms);
    bool numero = false;
    // toInt gives 0 for text that is no number, hence the flag. A stored 1500 selects index 2;
    // "abc" or an unlisted 2500 selects index 3, the 2000 ms entry. The stored value stays as it
    // is until a time is picked.
    const int guardado = lerDefinicao("ui_pressao_longa_ms", "2000").trimmed().toInt(&numero);
    int indice = m_tempoPressao->findData(numero ? guardado : kTempoPorDefeito);
    if (indice < 0)
        indice = m_tempoPressao->findData(kTempoPorDefeito);
    m_tempoPressao->setCurrentIndex(indice);
    m_tempoPressao->setEnabled(m_chkPressaoLonga->isChecked());
    linhaTempo->addWidget(m_tempoPressao);
    linhaTempo->addStretch(1);
    static_cast<QVBoxLayout *>(cPl->layout())->addLayout(linhaTempo);
    cPl->layout()->addWidget(rotulo("gestao.config_interface_pl_nota", kEstiloNota, true));
    // Connected before the slot below, and slots run in order of connection: a failed write has
    // already put the box back when that slot reads isChecked.
    ligarCaixa(m_chkPressaoLonga, QStringLiteral("ui_pressao_longa_ativo"));
    connect(m_chkPressaoLonga, &QCheckBox::toggled, m_tempoPressao, [this]() {
        m_tempoPressao->setEnabled(m_chkPressaoLonga->isChecked());
    });
    // activated fires only for a choice by the user, so putting the index back in code does not
    // write again.
    connect(m_tempoPressao, &QComboBox::activated, this, [this](int i) {
        const int anterior = m_tempoPressao->property("indiceGuardado").toInt();
        if (gravar(QStringLiteral("ui_pressao_longa_ms"), QString::number(m_tempoPressao->itemData(i).toInt())))
            m_tempoPressao->setProperty("indiceGuardado", i);
        else
            m_tempoPressao->setCurrentIndex(anterior);
    });
    // The index to return to if the first change fails; for an unlisted stored time it is that of
    // the default.
    m_tempoPressao->setProperty("indiceGuardado", indice);
    return cPl;
}

QWidget *PaginaConfigInterface::cartaoScanner()
{
    QWidget *cSc = criarCartao(QStringLiteral("cardScanner"), "gestao.config_interface_sc_titulo",
                               "gestao.config_interface_sc_desc");
    m_chkUsaScanner = caixa("gestao.config_interface_sc_ativo", definicaoNao0("ui_usa_scanner"), false);
    m_chkUsaScanner->setObjectName(QStringLiteral("chkUsaScanner"));
    cSc->layout()->addWidget(m_chkUsaScanner);
    ligarCaixa(m_chkUsaScanner, QStringLiteral("ui_usa_scanner"));
    return cSc;
}

// The cash-closing ticket's optional parts.
QWidget *PaginaConfigInterface::cartaoTalaoFecho()
{
    QWidget *cTf = criarCartao(QStringLiteral("cardTalaoFecho"), "gestao.config_interface_tf_titulo",
                               "gestao.config_interface_tf_desc");
    m_chkTalaoFechoArtigos = caixa("gestao.config_interface_tf_artigos", definicaoNao0("talao_fecho_artigos"), false);
    m_chkTalaoFechoArtigos->setObjectName(QStringLiteral("chkTalaoFechoArtigos"));
    m_chkTalaoFechoAnulacoes =
        caixa("gestao.config_interface_tf_anulacoes", definicaoNao0("talao_fecho_anulacoes"), false);
    m_chkTalaoFechoAnulacoes->setObjectName(QStringLiteral("chkTalaoFechoAnulacoes"));
    cTf->layout()->addWidget(m_chkTalaoFechoArtigos);
    cTf->layout()->addWidget(m_chkTalaoFechoAnulacoes);
    ligarCaixa(m_chkTalaoFechoArtigos, QStringLiteral("talao_fecho_artigos"));
    ligarCaixa(m_chkTalaoFechoAnulacoes, QStringLiteral("talao_fecho_anulacoes"));
    return cTf;
}

// Login screen and PIN security.
QWidget *PaginaConfigInterface::cartaoLogin()
{
    QWidget *cLogin = criarCartao(QStringLiteral("cardLogin"), "gestao.config_interface_login_titulo",
                                  "gestao.config_interface_login_desc");
    QCheckBox *chkLogin = caixa("gestao.config_interface_login_ativo",
                                m_db && m_db->loginModoQml() == QLatin1String("operador"), true);
    chkLogin->setObjectName(QStringLiteral("chkLoginOperador"));
    cLogin->layout()->addWidget(chkLogin);
    static_cast<QVBoxLayout *>(cLogin->layout())->addSpacing(6);
    cLogin->layout()->addWidget(rotulo("gestao.config_interface_seg_desc", kEstiloDescricao, true));
    QCheckBox *chkSeg = caixa("gestao.config_interface_seg_ativo", m_db && m_db->segurancaReforcada(), true);
    chkSeg->setObjectName(QStringLiteral("chkSegurancaReforcada"));
    cLogin->layout()->addWidget(chkSeg);
    // Not ligarCaixa, because this setting stores "operador" or "pin" rather than 1 or 0; the undo
    // on failure is the same.
    connect(chkLogin, &QCheckBox::toggled, this, [this, chkLogin](bool on) {
        if (!gravar(QStringLiteral("login_modo"), on ? QStringLiteral("operador") : QStringLiteral("pin"))) {
            const QSignalBlocker b(chkLogin);
            chkLogin->setChecked(!on);
        }
    });
    // Goes through definirSegurancaReforcada, which hands back its own error text, instead of
    // gravar, so the warning is given here. The box returns to its former state before the message
    // appears.
    connect(chkSeg, &QCheckBox::toggled, this, [this, chkSeg](bool on) {
        if (!m_db)
            return;
        QString erro;
        if (!definirSegurancaReforcada(*m_db, on, erro)) {
            const QSignalBlocker b(chkSeg);
            chkSeg->setChecked(!on);
            I18n::avisar(this, t("comum.erro"),
                         I18n::t(QStringLiteral("gestao.config_erro_gravar_definicao"), {{"erro", erro}}));
        }
    });
    return cLogin;
}

// Paying purchases from the drawer.
QWidget *PaginaConfigInterface::cartaoComprasPag()
{
    QWidget *cPag = criarCartao(QStringLiteral("cardComprasPag"), "cs.cfg_pag_titulo", "cs.cfg_pag_desc");
    QCheckBox *chkPag = caixa("cs.cfg_pag_caixa", !m_db || m_db->comprasPagCaixaPermitido(), true);
    chkPag->setObjectName(QStringLiteral("chkComprasPagCaixa"));
    cPag->layout()->addWidget(chkPag);
    ligarCaixa(chkPag, QStringLiteral("compras_pag_caixa"));
    return cPag;
}

// Van sales: the card, its settings as stored, and its refresh every 5 s.
void PaginaConfigInterface::construirCartaoAutovenda()
{
    m_cartaoAutovenda = criarCartao(QStringLiteral("cardAutovenda"), "gestao.config_interface_av_titulo",
                                    "gestao.config_interface_av_desc");
    construirAutovenda(m_cartaoAutovenda);
    // The stored values are loaded before the slots below are connected, so loading them neither
    // writes nor refreshes anything.
    m_avAtivo->setChecked(definicao1("autovenda_ativo"));
    m_avMatricula->setText(lerDefinicao("autovenda_matricula", ""));
    m_avMatricula->setEnabled(m_avAtivo->isChecked());
    m_avBloqSemGt->setChecked(definicao1("autovenda_bloq_sem_gt"));
    m_avBloqStock->setChecked(definicao1("autovenda_bloq_stock"));
    connect(m_avAtivo, &QCheckBox::toggled, this, [this](bool on) {
        if (!gravar(QStringLiteral("autovenda_ativo"), on ? QStringLiteral("1") : QStringLiteral("0"))) {
            const QSignalBlocker b(m_avAtivo);
            m_avAtivo->setChecked(!on);
        }
        // isChecked is read again instead of using the signal's argument, because a failed write
        // has just turned the box back.
        m_avMatricula->setEnabled(m_avAtivo->isChecked());
        if (m_avAtivo->isChecked() && m_avMatricula->text().trimmed().isEmpty())
            m_avMatricula->setFocus();
        atualizarAutovenda();
    });
    // Typed text is only upper-cased and judged here; storing waits for editingFinished. setText
    // does not emit textEdited, so the correction does not call this slot again.
    connect(m_avMatricula, &QLineEdit::textEdited, this, [this](const QString &texto) {
        const QString maiusculas = texto.toUpper();
        if (maiusculas != texto) {
            // setText moves the cursor to the end. Without restoring it, typing "b" in the middle
            // of a plate would send the next character to the end.
            const int cursor = m_avMatricula->cursorPosition();
            m_avMatricula->setText(maiusculas);
            m_avMatricula->setCursorPosition(cursor);
        }
        atualizarAutovenda();
    });
    connect(m_avMatricula, &QLineEdit::editingFinished, this, &PaginaConfigInterface::fimEdicaoMatricula);
    ligarCaixa(m_avBloqSemGt, QStringLiteral("autovenda_bloq_sem_gt"));
    ligarCaixa(m_avBloqStock, QStringLiteral("autovenda_bloq_stock"));
    // These come after ligarCaixa, so the refresh reads the database once the new value has been
    // written.
    connect(m_avBloqSemGt, &QCheckBox::toggled, this, &PaginaConfigInterface::atualizarAutovenda);
    connect(m_avBloqStock, &QCheckBox::toggled, this, &PaginaConfigInterface::atualizarAutovenda);
    atualizarAutovenda();
    m_avTimer = new QTimer(m_cartaoAutovenda);
    m_avTimer->setInterval(5000);
    connect(m_avTimer, &QTimer::timeout, this, &PaginaConfigInterface::aoTemporizadorAutovenda);
    m_avTimer->start();
}

// Makes a translated label. Its pointer goes into m_rotulos and is used by retraduzir without a
// check, so a label made here must live as long as the page.
QLabel *PaginaConfigInterface::rotulo(const char *chave, const QString &estilo, bool nota)
{
    auto *l = new QLabel(t(chave));
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(estilo);
    l->setProperty("i18nKey", QString::fromLatin1(chave));
    if (nota) {
        l->setWordWrap(true);
        l->installEventFilter(new AlturaPorLarguraFiltro(l));
    }
    m_rotulos.append({l, QString::fromLatin1(chave)});
    return l;
}

// Sets the state before a caller can connect to toggled, so the initial value is not taken for a
// change by the user. With traduzir the key is also kept on the box as i18nKey; the four boxes
// made without it get their text in retraduzir from its own list.
QCheckBox *PaginaConfigInterface::caixa(const char *chave, bool marcada, bool traduzir)
{
    auto *c = new QCheckBox(t(chave));
    c->setStyleSheet(kEstiloCaixa);
    c->setChecked(marcada);
    if (traduzir)
        c->setProperty("i18nKey", QString::fromLatin1(chave));
    return c;
}

QWidget *PaginaConfigInterface::criarCartao(const QString &nome, const char *chaveTitulo, const char *chaveDescricao)
{
    const CartaoConfig c = criarMolduraCartao(nome, QMargins(18, 16, 18, 16), 12);
    c.cartao->setMinimumWidth(320);
    c.layout->addWidget(rotulo(chaveTitulo, kEstiloTituloCartao));
    c.layout->addWidget(rotulo(chaveDescricao, kEstiloDescricao, true));
    return c.cartao;
}

// Stores one setting at once. True means the control may keep its new state, which includes the
// case of no database, where nothing is stored. On false the user has been warned and the caller
// must restore the control.
bool PaginaConfigInterface::gravar(const QString &chave, const QString &valor)
{
    if (!m_db)
        return true;
    QString erro;
    if (m_db->gravarConfigs({{chave, valor}}, erro))
        return true;
    I18n::avisar(this, t("comum.erro"), I18n::t(QStringLiteral("gestao.config_erro_gravar_definicao"), {{"erro", erro}}));
    return false;
}

// Stores "1" or "0" at each toggle of a box. Must be called after the stored state is set, or
// loading it would count as a change.
void PaginaConfigInterface::ligarCaixa(QCheckBox *c, const QString &chave)
{
    connect(c, &QCheckBox::toggled, this, [this, c, chave](bool on) {
        if (!gravar(chave, on ? QStringLiteral("1") : QStringLiteral("0"))) {
            // Without the blocker, setChecked would emit toggled and write again, and a lasting
            // failure would warn over and over.
            const QSignalBlocker b(c);
            c->setChecked(!on);
        }
    });
}

// Creates the van sales controls unchecked and empty; construirCartaoAutovenda loads and connects
// them. The card's layout must be a QVBoxLayout, as the cast is not checked.
void PaginaConfigInterface::construirAutovenda(QWidget *cartao)
{
    auto *v = static_cast<QVBoxLayout *>(cartao->layout());
    m_avAtivo = caixa("gestao.config_interface_av_ativo", false, true);
    m_avAtivo->setObjectName(QStringLiteral("chkAutovendaAtivo"));
    v->addWidget(m_avAtivo);
    auto *linha = new QHBoxLayout;
    linha->setContentsMargins(0, 0, 0, 0);
    linha->addWidget(rotulo("gestao.config_interface_av_matricula", kEstiloRotuloLinha));
    m_avMatricula = new QLineEdit;
    m_avMatricula->setObjectName(QStringLiteral("campoMatricula"));
    m_avMatricula->setPlaceholderText(QStringLiteral("AA-00-BB"));
    m_avMatricula->setMaxLength(10);
    // Text set in code emits neither textEdited nor editingFinished, so the callback does the
    // upper-casing, the refresh and the storing itself.
    instalarTecladoAlfanumerico(m_avMatricula, t("gestao.config_interface_av_matricula"), this, 10, [this] {
        m_avMatricula->setText(m_avMatricula->text().toUpper());
        atualizarAutovenda();
        fimEdicaoMatricula();
    });
    m_avMatricula->setMaximumWidth(180);
    m_avMatricula->setMinimumHeight(44);
    m_avMatricula->setStyleSheet(QStringLiteral("QLineEdit { background: " COR_FUNDO_CAMPO "; border: 1px solid " COR_CINZA_700
                                                "; border-radius: 6px; color: " COR_CINZA_100
                                                "; padding: 0 8px; font-size: 15px; font-weight: bold;"
                                                " letter-spacing: 1px; }"
                                                "QLineEdit:focus { border-color: " COR_AMBAR "; }"
                                                "QLineEdit:disabled { color: " COR_CINZA_500 "; }"));
    linha->addWidget(m_avMatricula);
    linha->addStretch(1);
    v->addLayout(linha);
    m_avEstado = new QLabel;
    m_avEstado->setObjectName(QStringLiteral("estadoMatricula"));
    m_avEstado->setTextFormat(Qt::PlainText);
    m_avEstado->setWordWrap(true);
    v->addWidget(m_avEstado);
    m_avResumo = new QLabel;
    m_avResumo->setObjectName(QStringLiteral("resumoAutovenda"));
    m_avResumo->setTextFormat(Qt::RichText);
    m_avResumo->setWordWrap(true);
    m_avResumo->setStyleSheet(QStringLiteral("QLabel { color: " COR_CINZA_300 "; font-size: 12px; background: " COR_FUNDO_CAMPO
                                             "; border: 1px solid " COR_CINZA_700
                                             "; border-radius: 6px; padding: 8px 10px; }"));
    v->addWidget(m_avResumo);
    m_avBloqSemGt = caixa("gestao.config_interface_av_bloq_sem_gt", false, true);
    m_avBloqSemGt->setObjectName(QStringLiteral("chkBloqSemGt"));
    m_avBloqStock = caixa("gestao.config_interface_av_bloq_stock", false, true);
    m_avBloqStock->setObjectName(QStringLiteral("chkBloqStock"));
    v->addWidget(m_avBloqSemGt);
    v->addWidget(m_avBloqStock);
}

// Settles the plate when editing ends. A text that normalizarMatricula accepts is stored and shown
// in its normal form; a blank one clears the stored plate; anything else is left in the field and
// not stored, and the status line reports it as invalid while van sales are on.
void PaginaConfigInterface::fimEdicaoMatricula()
{
    const QString texto = m_avMatricula->text();
    const QString normal = normalizarMatricula(texto);
    // Read before any write, so a failed write can bring back the plate that is still stored.
    const QString anterior = m_db ? m_db->configStr(QStringLiteral("autovenda_matricula")) : QString();
    if (!normal.isEmpty()) {
        if (gravar(QStringLiteral("autovenda_matricula"), normal))
            m_avMatricula->setText(normal);
        else
            m_avMatricula->setText(anterior);
    } else if (texto.trimmed().isEmpty()) {
        // Only a blank field clears the setting. A rejected text also has an empty normal form,
        // but it must not erase the stored plate.
        if (!gravar(QStringLiteral("autovenda_matricula"), QString()))
            m_avMatricula->setText(anterior);
    }
    atualizarAutovenda();
}

// Recomputes what the card shows and stores nothing. The summary follows the state given by the
// database, while the boxes and the status line follow the controls, so an unfinished plate is
// judged as typed.
void PaginaConfigInterface::atualizarAutovenda()
{
    const bool ligado = m_avAtivo->isChecked();
    m_avBloqSemGt->setEnabled(ligado);
    m_avBloqStock->setEnabled(ligado);

    const QVariantMap estado = m_db ? m_db->autovendaEstadoQml() : QVariantMap();
    const bool ativa = estado.value(QStringLiteral("ativa")).toBool();
    m_avResumo->setVisible(ativa);
    if (ativa) {
        const QString ok = QStringLiteral("<span style='color:" COR_VERDE "'>\u2714</span> ");
        const QString falta = QStringLiteral("<span style='color:" COR_LARANJA "'>\u26A0</span> ");
        // A missing id reads as 0 and counts as no warehouse. The texts are escaped because the
        // label shows rich text: a name with an ampersand or an angle bracket must appear as
        // written and not act as markup.
        const QString armazem = estado.value(QStringLiteral("armazemId")).toInt() < 1
            ? falta + t("gestao.config_interface_av_armazem_falta").toHtmlEscaped()
            : ok
                + I18n::t(QStringLiteral("gestao.config_interface_av_armazem_ok"),
                          {{"nome", estado.value(QStringLiteral("armazemNome")).toString()}})
                      .toHtmlEscaped();
        const QString gt = estado.value(QStringLiteral("gtGlobal")).toString();
        const QString guia = gt.isEmpty()
            ? falta + t("gestao.config_interface_av_gt_falta").toHtmlEscaped()
            : ok + I18n::t(QStringLiteral("gestao.config_interface_av_gt_ok"), {{"ref", gt}}).toHtmlEscaped();
        m_avResumo->setText(armazem + QStringLiteral("<br>") + guia);
    }

    QString cor;
    QString texto;
    if (ligado) {
        const QString normal = normalizarMatricula(m_avMatricula->text());
        if (!normal.isEmpty()) {
            cor = QStringLiteral(COR_VERDE);
            texto = t("gestao.config_interface_av_ok").arg(normal);
        } else {
            cor = QStringLiteral(COR_LARANJA);
            // An empty normal form covers two cases, told apart by the trimmed text: nothing
            // entered asks for a plate, anything else is reported as invalid.
            texto = m_avMatricula->text().trimmed().isEmpty() ? t("gestao.config_interface_av_falta")
                                                              : t("gestao.config_interface_av_invalida");
        }
    } else {
        cor = QStringLiteral(COR_CINZA_500);
        texto = t("gestao.config_interface_av_inativo");
    }
    m_avEstado->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;").arg(cor));
    m_avEstado->setText(texto);
}

void PaginaConfigInterface::aoTemporizadorAutovenda()
{
    // A tick on a hidden card would only cost a database read. While the field has the focus,
    // textEdited already refreshes at each edit.
    if (m_cartaoAutovenda->isVisible() && !m_avMatricula->hasFocus())
        atualizarAutovenda();
}

// Sets the recorded labels and four of the boxes again. The status line and the summary are not
// among them: atualizarAutovenda builds their text in the current language when it next runs.
void PaginaConfigInterface::retraduzir()
{
    for (const auto &[l, chave] : std::as_const(m_rotulos))
        l->setText(I18n::t(chave));
    const QList<QPair<QCheckBox *, const char *>> caixas{
        {m_chkPressaoLonga, "gestao.config_interface_pl_ativo"},
        {m_chkUsaScanner, "gestao.config_interface_sc_ativo"},
        {m_chkTalaoFechoArtigos, "gestao.config_interface_tf_artigos"},
        {m_chkTalaoFechoAnulacoes, "gestao.config_interface_tf_anulacoes"}};
    for (const auto &[c, chave] : caixas)
        c->setText(t(chave));
}
