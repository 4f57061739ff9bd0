/*
 * Builds, fills and saves the general settings page: company data, language, fiscal module and
 * this station's sales mode. Building creates the fields without stored values, the refresh loads
 * them from the database, and a successful save ends with another refresh. The company fields are
 * matched to AppFiscal::chavesLoja() by position, so all three steps depend on that list keeping
 * its order. On a terminal the company data and module are locked: a save there writes the
 * language locally and passes a changed sales mode on separately.
 */
#include "ui/gestao/GestaoWidget.h"

#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sync/ValoresCatalogo.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The fiscal modules in the combo: fixed texts, not translated.
const QList<QPair<QString, QString>> kModulos{{QStringLiteral("🇵🇹 Portugal"), QStringLiteral("PT")},
                                             {QStringLiteral("🇲🇿 Moçambique"), QStringLiteral("MZ")},
                                             {QStringLiteral("🇮🇪 Irlanda (Internacional)"), QStringLiteral("IE")},
                                             {QStringLiteral("🇳🇱 Países Baixos"), QStringLiteral("NL")}};

// The text of a failed sales-mode write: the database's when it left one.
QString textoFalhaModoVenda(DatabaseManager *db)
{
    // The fallback matters beyond the message: guardarConfigGeral takes an empty error text as
    // success, so a failure without text would otherwise go unnoticed.
    const QString erro = db->ultimoErro();
    return erro.isEmpty() ? I18n::t(QStringLiteral("pagamento.erro_gravar_titulo")) : erro;
}

// Selects by the stored code, not the visible text. A code that is not in the list gives -1 and
// falls back to the first entry, so an unknown module code shows as Portugal.
void selecionarDado(QComboBox *combo, const QString &dado)
{
    const int i = combo->findData(dado);
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

} // namespace

QWidget *GestaoWidget::construirConfigGeral()
{
    const PaginaRolavel rolavel =
        criarPaginaRolavel(QStringLiteral("paginaConfigGeral"), QStringLiteral("conteudoConfigGeral"));
    QWidget *pagina = rolavel.pagina;
    QVBoxLayout *v = rolavel.layout;

    // Adds a titled card to the page and returns its inner layout; the cards appear in the order
    // of the calls.
    const auto cartao = [&](const QString &chaveTitulo) {
        const CartaoConfig c = criarCartaoConfig(10);
        c.layout->addWidget(criarLabelI18n(chaveTitulo, estiloTituloSecaoConfig));
        c.layout->addWidget(criarSeparadorConfig());
        v->addWidget(c.cartao);
        return c.layout;
    };
    // Returns the label it was given, so it can wrap the expression that creates one.
    const auto dica = [&](QLabel *l) {
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        return l;
    };

    // Company data.
    QVBoxLayout *empresa = cartao(QStringLiteral("gestao.config_geral_empresa_titulo"));
    avisoEmpresa = dica(criarLabelI18n(QStringLiteral("gestao.config_geral_sync_aviso"), estiloDicaConfig));
    avisoEmpresa->setObjectName(QStringLiteral("avisoEmpresa"));
    empresa->addWidget(avisoEmpresa);
    auto *form = new QFormLayout;
    form->setSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Building again must not leave the fields of an earlier page in the list, since that would
    // shift the positions that tie each field to its key.
    camposEmpresa.clear();
    // One field per key, in the order of the list. A key "nome" gives the label key
    // "gestao.config_geral_nome" and the object name "campoLoja_nome".
    for (const QString &chave : AppFiscal::chavesLoja()) {
        const QString chaveRotulo = QStringLiteral("gestao.config_geral_") + chave;
        auto *campo = new QLineEdit;
        campo->setObjectName(QStringLiteral("campoLoja_") + chave);
        instalarTecladoAlfanumerico(campo, I18n::t(chaveRotulo), this, 60);
        form->addRow(criarLabelI18n(chaveRotulo, QStringLiteral("color: " COR_CINZA_300 "; font-size: 13px; "
                                                                "background: transparent; border: none;")),
                     campo);
        camposEmpresa << campo;
    }
    // Needs at least one key, and the shop name has to be the first, because its text is later
    // announced as the name. The pointer also tells the other two methods that the page has been
    // built.
    campoLojaNome = camposEmpresa.first();
    empresa->addLayout(form);

    // Language.
    QVBoxLayout *idioma = cartao(QStringLiteral("gestao.config_geral_idioma_titulo"));
    comboIdioma = new QComboBox;
    comboIdioma->setObjectName(QStringLiteral("comboIdioma"));
    const QMap<QString, QString> idiomas = I18n::idiomasDisponiveis();
    // The language's name is what the user sees; its code is the data that is stored and compared.
    for (auto it = idiomas.cbegin(); it != idiomas.cend(); ++it)
        comboIdioma->addItem(it.value(), it.key());
    idioma->addWidget(comboIdioma);
    idioma->addWidget(dica(criarLabelI18n(QStringLiteral("gestao.config_geral_idioma_aviso"), estiloDicaConfig)));

    // Fiscal module.
    QVBoxLayout *fiscal = cartao(QStringLiteral("gestao.config_geral_fiscal_titulo"));
    comboModuloFiscal = new QComboBox;
    comboModuloFiscal->setObjectName(QStringLiteral("comboModuloFiscal"));
    for (const auto &[texto, codigo] : kModulos)
        comboModuloFiscal->addItem(texto, codigo);
    fiscal->addWidget(comboModuloFiscal);
    avisoModuloFiscal = dica(new QLabel);
    avisoModuloFiscal->setObjectName(QStringLiteral("avisoModuloFiscal"));
    fiscal->addWidget(avisoModuloFiscal);

    // This station's sales mode.
    QVBoxLayout *venda = cartao(QStringLiteral("retalho.config_titulo"));
    comboModoVenda = new QComboBox;
    comboModoVenda->setObjectName(QStringLiteral("comboModoVenda"));
    // Both entries start without text. atualizarConfigGeral fills them in by index, so 0 must stay
    // restauracao and 1 retalho.
    comboModoVenda->addItem(QString(), QStringLiteral("restauracao"));
    comboModoVenda->addItem(QString(), QStringLiteral("retalho"));
    venda->addWidget(comboModoVenda);
    avisoModoVenda = dica(new QLabel);
    avisoModoVenda->setObjectName(QStringLiteral("avisoModoVenda"));
    avisoModoVenda->setStyleSheet(estiloDicaConfig);
    venda->addWidget(avisoModoVenda);

    botaoGuardarGeral = new QPushButton(I18n::t(QStringLiteral("gestao.config_geral_guardar")));
    botaoGuardarGeral->setObjectName(QStringLiteral("botaoGuardarGeral"));
    botaoGuardarGeral->setProperty("i18nKey", QStringLiteral("gestao.config_geral_guardar"));
    botaoGuardarGeral->setStyleSheet(estiloBotaoPrimario);
    botoesI18n << botaoGuardarGeral;
    v->addWidget(botaoGuardarGeral, 0, Qt::AlignLeft);
    connect(botaoGuardarGeral, &QPushButton::clicked, this, &GestaoWidget::guardarConfigGeral);
    return pagina;
}

// Overwrites every field and choice with the stored values, so edits that were not saved are lost.
void GestaoWidget::atualizarConfigGeral()
{
    if (!campoLojaNome || !m_db)
        return;
    const bool terminal = m_db->modoTerminalQml();
    // Runs before the values are read, so the fields below show what the resynchronisation
    // brought. Elsewhere the first test stops it.
    if (terminal && m_db->ressincronizarTerminal())
        emit nomeLojaAtualizado(m_db->configStr(QStringLiteral("loja_nome"), QString()));

    for (QLineEdit *campo : std::as_const(camposEmpresa)) {
        // A save on a terminal skips these fields, so typing in them is blocked. Both settings are
        // applied on each refresh, which also unlocks the fields when the mode is no longer
        // terminal.
        campo->setReadOnly(terminal);
        campo->setFocusPolicy(terminal ? Qt::NoFocus : Qt::StrongFocus);
    }
    const QString chaveAviso = terminal ? QStringLiteral("gestao.config_geral_terminal_aviso")
                                        : QStringLiteral("gestao.config_geral_sync_aviso");
    // The key changes along with the text, so the label does not keep the key of the other mode.
    avisoEmpresa->setProperty("i18nKey", chaveAviso);
    avisoEmpresa->setText(I18n::t(chaveAviso));
    // Field i reads the key at position i: with "nome" in position 0, the first field shows
    // loja_nome. A value that was never stored shows as empty.
    const QStringList chaves = AppFiscal::chavesLoja();
    for (int i = 0; i < camposEmpresa.size(); ++i)
        camposEmpresa.at(i)->setText(m_db->configStr(QStringLiteral("loja_") + chaves.at(i), QString()));

    selecionarDado(comboIdioma, m_db->configStr(QStringLiteral("idioma"), QStringLiteral("pt")));

    // The texts are set on each refresh, so they follow a change of language.
    comboModoVenda->setItemText(0, QStringLiteral("🍽  ") + I18n::t(QStringLiteral("retalho.modo_restauracao")));
    comboModoVenda->setItemText(1, QStringLiteral("🛒  ") + I18n::t(QStringLiteral("retalho.modo_retalho")));
    selecionarDado(comboModoVenda, m_db->modoVenda());
    avisoModoVenda->setText(I18n::t(QStringLiteral("retalho.config_aviso"), {{QStringLiteral("posto"), m_db->postoAtual()}}));

    selecionarDado(comboModuloFiscal, m_db->configStr(QStringLiteral("fiscal_modulo"), QStringLiteral("PT")));
    // A terminal never asks for the count: the module is the serving station's.
    const bool bloqueado = terminal || m_db->contarDocumentos();
    // A count of 0 leaves the choice open and any other value locks it. guardarConfigGeral reads
    // this enabled state to decide whether a module change is possible.
    comboModuloFiscal->setEnabled(!bloqueado);
    // The terminal case is tested first because bloqueado is true there as well, and the reason
    // shown would be the wrong one.
    avisoModuloFiscal->setText(I18n::t(terminal    ? QStringLiteral("gestao.config_geral_fiscal_terminal")
                                       : bloqueado ? QStringLiteral("gestao.config_geral_fiscal_bloqueado")
                                                   : QStringLiteral("gestao.config_geral_fiscal_aviso")));
    avisoModuloFiscal->setStyleSheet(
        QStringLiteral("font-size: 12px; background: transparent; border: none; color: %1;")
            .arg(bloqueado ? QStringLiteral(COR_VERMELHO_CLARO) : QStringLiteral(COR_AMBAR_ESCURO)));
}

// The text in erro steers the whole save: the first failure fills it, the later writes are skipped
// and the commit is not attempted.
void GestaoWidget::guardarConfigGeral()
{
    if (!campoLojaNome || !m_db)
        return;
    const QString titulo = I18n::t(QStringLiteral("gestao.config_tab_geral"));
    const bool terminal = m_db->modoTerminalQml();

    // The question comes before the transaction: no dialog runs while it is open.
    const QString moduloGuardado = m_db->configStr(QStringLiteral("fiscal_modulo"), QStringLiteral("PT"));
    const QString moduloEscolhido = comboModuloFiscal->currentData().toString();
    bool mudarModulo = false;
    // A disabled combo never leads to a change. Answering no only drops the module change; the
    // other settings are still saved.
    if (comboModuloFiscal->isEnabled() && moduloEscolhido != moduloGuardado) {
        const int i = comboModuloFiscal->findData(moduloGuardado);
        // A stored code that the combo does not list is shown to the user as it is.
        const QString de = i >= 0 ? comboModuloFiscal->itemText(i) : moduloGuardado;
        mudarModulo = I18n::perguntarSimNao(this, titulo,
                                            I18n::t(QStringLiteral("gestao.config_geral_fiscal_confirmar"),
                                                    {{QStringLiteral("de"), de},
                                                     {QStringLiteral("para"), comboModuloFiscal->currentText()}}),
                                            false);
    }
    const QString modoEscolhido = comboModoVenda->currentData().toString();
    const bool mudarModoVenda = modoEscolhido != m_db->modoVenda();
    const QString idioma = comboIdioma->currentData().toString();

    // Kept apart from erro because a refused module does not stop the save: the rest is committed
    // and the user is told afterwards.
    bool moduloRecusado = false;
    QString erro;
    {
        TransacaoBd transacao(m_db->ligacao());
        // Each write with the database's text when it fails.
        const auto gravar = [&](const QString &chave, const QString &valor) {
            if (erro.isEmpty())
                (void)db_escreverConfigs(m_db->ligacao(), {{chave, valor}}, erro);
        };
        if (!transacao.aberta())
            erro = transacao.erro();
        if (erro.isEmpty() && mudarModulo) {
            // The one rule of the module: refused once a document exists,
            // counted now, inside the transaction.
            const QVariantMap r = m_db->definirModuloFiscalQml(moduloEscolhido);
            // Here "bloqueado" is a code to compare, not a text for the user; other failures bring
            // a text that is shown.
            if (r.value(QStringLiteral("erro")).toString() == QLatin1String("bloqueado"))
                moduloRecusado = true;
            else if (!r.value(QStringLiteral("ok")).toBool())
                erro = r.value(QStringLiteral("erro")).toString();
        }
        // A terminal's mode goes to the serving station, after the commit.
        if (erro.isEmpty() && mudarModoVenda && !terminal && !m_db->definirModoVenda(modoEscolhido))
            erro = textoFalhaModoVenda(m_db);
        if (!terminal) {
            const QStringList chaves = AppFiscal::chavesLoja();
            for (int i = 0; i < camposEmpresa.size(); ++i)
                gravar(QStringLiteral("loja_") + chaves.at(i), camposEmpresa.at(i)->text().trimmed());
        }
        // A code outside the available languages, such as the empty one from a combo without a
        // selection, is not written.
        if (I18n::idiomasDisponiveis().contains(idioma))
            gravar(QStringLiteral("idioma"), idioma);
        if (erro.isEmpty() && !transacao.confirmar())
            erro = transacao.erro();
    }
    // The language has already been committed at this point, so a failure here is reported but
    // does not undo it.
    if (erro.isEmpty() && mudarModoVenda && terminal && !m_db->definirModoVenda(modoEscolhido))
        erro = textoFalhaModoVenda(m_db);
    // What is in force again from the database, whatever happened.
    AppFiscal::carregar(m_db);
    // Returns without a refresh, so what the user typed stays in the fields for another try.
    if (!erro.isEmpty()) {
        I18n::avisar(this, titulo, erro);
        return;
    }
    // Comes before the messages and the refresh below, so that their texts are looked up after the
    // change of language.
    I18n::definirIdiomaGlobal(m_db, idioma);
    if (moduloRecusado)
        I18n::avisar(this, titulo, I18n::t(QStringLiteral("gestao.config_geral_fiscal_bloqueado")));
    // On a terminal the name comes from the database, since the field cannot be edited; elsewhere
    // it is trimmed just as it was saved.
    emit nomeLojaAtualizado(terminal ? m_db->configStr(QStringLiteral("loja_nome"), QString())
                                     : campoLojaNome->text().trimmed());
    // Reading everything back shows the trimmed values and returns the module combo to the stored
    // code when the change was declined or refused.
    atualizarConfigGeral();
    I18n::informar(this, titulo, I18n::t(QStringLiteral("gestao.config_geral_guardar_ok")));
}
