/*
 * Lets a station work alone, serve others or connect to a server as a terminal. The page has one
 * panel for serving and one for the terminal, and the mode chosen in the combo box decides which
 * is visible. Choosing a mode with a panel changes nothing yet: its button starts the server or
 * the connection, and the mode is stored only after that has worked. Choosing standalone acts at
 * once, stopping what runs. The refresh takes the mode from the stored settings and the button
 * texts from the live state, and the actions call it to bring the page back in line.
 */
#include "ui/gestao/GestaoWidget.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "net/EnderecoPosto.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/rede/DialogoChaveRede.h"
#include "ui/teclados/Teclados.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString t(const char *chave)
{
    return I18n::t(QString::fromLatin1(chave));
}

QString tituloRede()
{
    return t("gestao.config_rede_titulo");
}

// The indices follow the order in which the combo box is filled and are the ones tested when a
// panel is shown: 1 for "servidor", 2 for "terminal". An empty or unknown mode gives 0,
// standalone. All these places must change together.
int indiceModo(const QString &modo)
{
    if (modo == QLatin1String("servidor"))
        return 1;
    if (modo == QLatin1String("terminal"))
        return 2;
    return 0;
}

// A refresh can arrive while someone is typing; the field with the focus keeps its text and takes
// the stored value at a later refresh.
void definirSemFoco(QLineEdit *campo, const QString &texto)
{
    if (!campo->hasFocus())
        campo->setText(texto);
}

} // namespace

// Creates both panels, whatever the mode, and leaves states and button texts to atualizarRede. The
// signals of the combo box and the buttons are connected last, when all the widgets their slots
// touch exist.
QWidget *GestaoWidget::construirConfigRede()
{
    // Its own scroll area: the terminal panel is taller than a small screen.
    // The content is no wider than its card, so wrapped texts are measured at
    // the card's width (a wider measure left the rows too little height).
    const PaginaRolavel rolavel =
        criarPaginaRolavel(QStringLiteral("paginaConfigRede"), QStringLiteral("conteudoConfigRede"));
    QWidget *pagina = rolavel.pagina;
    QVBoxLayout *v = rolavel.layout;
    const int largura = 620;
    // The limit is the card plus the side margins of the layout: with margins of 20 on each side
    // it would be 620 + 20 + 20 = 660.
    rolavel.conteudo->setMaximumWidth(largura + v->contentsMargins().left() + v->contentsMargins().right());
    const CartaoConfig c = criarCartaoConfig(14, largura);
    v->addWidget(c.cartao);
    v->addStretch(1);
    c.layout->addWidget(criarLabelI18n(QStringLiteral("gestao.config_rede_titulo"), estiloTituloSecaoConfig));
    c.layout->addWidget(criarSeparadorConfig());
    QLabel *info = criarLabelI18n(QStringLiteral("gestao.config_rede_info"), estiloDicaConfig);
    info->setWordWrap(true);
    c.layout->addWidget(info);

    const auto legenda = [this](const char *chave) {
        return criarLabelI18n(QString::fromLatin1(chave), estiloLegendaConfig);
    };
    // A number (maximo > 0) on the digit keypad, other text on the alphanumeric one.
    const auto campo = [this](const char *nome, const QString &texto, int minimo, int maximo, const char *titulo) {
        auto *e = new QLineEdit(texto);
        e->setObjectName(QString::fromLatin1(nome));
        e->setMaximumWidth(180);
        e->setAlignment(Qt::AlignRight);
        if (maximo > 0) {
            // A validator still lets unfinished input stand, such as an empty field, so the port
            // and station number are checked again when a button uses them.
            e->setValidator(new QIntValidator(minimo, maximo, e));
            // The last argument is the number of digits of the maximum: 65535 gives 5 and 99 gives
            // 2.
            instalarTecladoTextoNumerico(e, t(titulo), this, int(QString::number(maximo).size()));
        } else {
            instalarTecladoAlfanumerico(e, t(titulo), this, 0);
        }
        return e;
    };
    const auto valor = [](const char *nome) {
        QLabel *l = criarValorConfig();
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    // Returns the layout rather than the panel, since rows are added to it; the caller gets the
    // panel back through parentWidget().
    const auto painel = [](const char *nome) {
        auto *p = new QWidget;
        p->setObjectName(QString::fromLatin1(nome));
        // The rule names the panel's own object, so the transparent background is not inherited by
        // the fields and buttons inside it.
        p->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(QLatin1String(nome)));
        auto *l = new QVBoxLayout(p);
        l->setContentsMargins(0, 4, 0, 0);
        l->setSpacing(10);
        return l;
    };

    campoDescricaoPosto = new QLineEdit;
    campoDescricaoPosto->setObjectName(QStringLiteral("campoDescricaoPosto"));
    campoDescricaoPosto->setMaximumWidth(180);
    c.layout->addWidget(criarLinhaConfig(legenda("gestao.config_rede_posto_descricao"), campoDescricaoPosto));
    connect(campoDescricaoPosto, &QLineEdit::editingFinished, this, &GestaoWidget::gravarDescricaoPosto);
    // Text set by code does not emit editingFinished, so the keypad gets its own callback to save
    // the description. The connection above covers typing on a real keyboard.
    instalarTecladoAlfanumerico(campoDescricaoPosto, t("gestao.config_rede_posto_descricao"), this, 60,
                                [this] { gravarDescricaoPosto(); });

    comboModoRede = new QComboBox;
    comboModoRede->setObjectName(QStringLiteral("comboModoRede"));
    comboModoRede->setMaximumWidth(220);
    // The order matters: indiceModo and the panel tests rely on standalone being 0, server 1 and
    // terminal 2.
    comboModoRede->addItems({t("gestao.config_rede_modo_standalone"), t("gestao.config_rede_modo_servidor"),
                             t("gestao.config_rede_modo_terminal")});
    c.layout->addWidget(criarLinhaConfig(legenda("gestao.config_rede_modo"), comboModoRede));

    // Serving station.
    QVBoxLayout *ls = painel("painelServidor");
    painelServidor = ls->parentWidget();
    rotuloIpPosto = valor("rotuloIpPosto");
    ls->addWidget(criarLinhaConfig(legenda("gestao.config_rede_servidor_ip"), rotuloIpPosto));
    campoPortaServidor = campo("campoPortaServidor", QStringLiteral("8790"), 1, 65535,
                               "gestao.config_rede_servidor_porta");
    ls->addWidget(criarLinhaConfig(legenda("gestao.config_rede_servidor_porta"), campoPortaServidor));
    rotuloEstadoServidor = valor("rotuloEstadoServidor");
    ls->addWidget(criarLinhaConfig(legenda("gestao.config_rede_estado"), rotuloEstadoServidor));
    rotuloClientesLigados = valor("rotuloClientesLigados");
    ls->addWidget(criarLinhaConfig(legenda("gestao.config_rede_servidor_clientes"), rotuloClientesLigados));
    ls->addSpacing(4);
    // Created without a text or a translation key, because the text switches between start and
    // stop; atualizarRede sets it from the state of the server.
    botaoServidor = new QPushButton;
    botaoServidor->setObjectName(QStringLiteral("botaoServidor"));
    botaoServidor->setStyleSheet(estiloBotaoPrimario);
    ls->addWidget(botaoServidor);
    // The key a terminal types: shown only in its own dialog, to super users.
    botaoChaveRede = new QPushButton(t("rede.chave_titulo"));
    botaoChaveRede->setObjectName(QStringLiteral("botaoChaveRede"));
    botaoChaveRede->setProperty("i18nKey", QStringLiteral("rede.chave_titulo"));
    botaoChaveRede->setStyleSheet(estiloBotao);
    botoesI18n << botaoChaveRede;
    ls->addWidget(botaoChaveRede);
    c.layout->addWidget(painelServidor);

    // Terminal.
    QVBoxLayout *lt = painel("painelTerminal");
    painelTerminal = lt->parentWidget();
    // A maximum of 0 means no validator and the alphanumeric keypad, so a host name can be typed
    // as well as an address.
    campoHostServidor = campo("campoHostServidor", QString(), 0, 0, "gestao.config_rede_terminal_ip_servidor");
    lt->addWidget(criarLinhaConfig(legenda("gestao.config_rede_terminal_ip_servidor"), campoHostServidor));
    campoPortaTerminal = campo("campoPortaTerminal", QStringLiteral("8790"), 1, 65535, "gestao.config_rede_terminal_porta");
    lt->addWidget(criarLinhaConfig(legenda("gestao.config_rede_terminal_porta"), campoPortaTerminal));
    campoNumeroPosto = campo("campoNumeroPosto", QStringLiteral("1"), 1, 99, "gestao.config_rede_terminal_posto");
    lt->addWidget(criarLinhaConfig(legenda("gestao.config_rede_terminal_posto"), campoNumeroPosto));
    campoChaveRede = campo("campoChaveRede", QString(), 0, 0, "rede.chave_rotulo");
    // The typed key is hidden, and atualizarRede does not fill this field, so a stored key is not
    // shown here.
    campoChaveRede->setEchoMode(QLineEdit::Password);
    campoChaveRede->setPlaceholderText(t("rede.chave_manter"));
    // Wide enough for its hint in every language.
    campoChaveRede->setMinimumWidth(250);
    campoChaveRede->setMaximumWidth(250);
    lt->addWidget(criarLinhaConfig(legenda("rede.chave_rotulo"), campoChaveRede));
    rotuloEstadoTerminal = valor("rotuloEstadoTerminal");
    lt->addWidget(criarLinhaConfig(legenda("gestao.config_rede_estado"), rotuloEstadoTerminal));
    lt->addSpacing(4);
    botaoTerminal = new QPushButton;
    botaoTerminal->setObjectName(QStringLiteral("botaoTerminal"));
    botaoTerminal->setStyleSheet(estiloBotaoPrimario);
    lt->addWidget(botaoTerminal);
    c.layout->addWidget(painelTerminal);

    // Connected only after the box has been filled: adding items to an empty combo box moves its
    // index from -1 to 0 and emits this signal, and index 0 would stop the server and store
    // standalone.
    connect(comboModoRede, &QComboBox::currentIndexChanged, this, &GestaoWidget::modoRedeAlterado);
    connect(botaoServidor, &QPushButton::clicked, this, &GestaoWidget::alternarServidor);
    connect(botaoTerminal, &QPushButton::clicked, this, &GestaoWidget::alternarTerminal);
    connect(botaoChaveRede, &QPushButton::clicked, this, &GestaoWidget::mostrarChaveRede);
    return pagina;
}

// Brings the whole page in line with the stored settings and the live state. It does nothing until
// the page is built, and writes nothing to the database, so it can follow any action, failed ones
// included.
void GestaoWidget::atualizarRede()
{
    if (!comboModoRede || !m_db)
        return;
    rotuloIpPosto->setText(escolherEnderecoPosto(interfacesDoPosto()));
    definirSemFoco(campoDescricaoPosto, m_db->configStr(QStringLiteral("posto_descricao"), QString()));
    const int indice = indiceModo(m_db->configStr(QStringLiteral("rede_modo"), QStringLiteral("standalone")));
    {
        // Without the blocker, setting the index would run modoRedeAlterado, and a refresh to
        // index 0 would stop a running server or terminal. As the slot does not run, the panels
        // are shown and hidden here.
        const QSignalBlocker bloqueio(comboModoRede);
        comboModoRede->setCurrentIndex(indice);
    }
    painelServidor->setVisible(indice == 1);
    painelTerminal->setVisible(indice == 2);
    definirSemFoco(campoPortaServidor, m_db->configStr(QStringLiteral("rede_servidor_porta"), QStringLiteral("8790")));
    definirSemFoco(campoHostServidor, m_db->configStr(QStringLiteral("rede_terminal_host"), QString()));
    definirSemFoco(campoPortaTerminal, m_db->configStr(QStringLiteral("rede_terminal_porta"), QStringLiteral("8790")));
    definirSemFoco(campoNumeroPosto, QString::number(m_db->postoAtual()));

    // The state comes from the server itself and not from the stored mode: the mode can be
    // "servidor" while the server is stopped, and then the button must offer to start it.
    const bool ativo = m_db->servidorAtivo();
    rotuloEstadoServidor->setText(t(ativo ? "gestao.config_rede_estado_ativo" : "gestao.config_rede_estado_parado"));
    rotuloClientesLigados->setText(QString::number(m_db->clientesLigados()));
    botaoServidor->setText(t(ativo ? "gestao.config_rede_parar" : "gestao.config_rede_iniciar"));
    const bool super = m_db->operadorEhSuperUser(m_operadorId);
    botaoChaveRede->setVisible(super);
    const bool terminal = m_db->modoTerminalQml();
    rotuloEstadoTerminal->setText(t(terminal ? "gestao.config_rede_estado_ligado" : "gestao.config_rede_estado_desligado"));
    botaoTerminal->setText(t(terminal ? "gestao.config_rede_desligar" : "gestao.config_rede_ligar"));
}

// Server and terminal only bring up their panel; the station goes on as before until the button in
// it is pressed. Standalone has no button, so it takes effect here.
void GestaoWidget::modoRedeAlterado(int indice)
{
    if (!m_db || !painelServidor)
        return;
    painelServidor->setVisible(indice == 1);
    painelTerminal->setVisible(indice == 2);
    if (indice != 0)
        return;
    // Both states are read before anything is stopped, as they decide afterwards whether the page
    // needs a refresh.
    const bool servia = m_db->servidorAtivo();
    const bool ligado = m_db->modoTerminalQml();
    if (servia)
        m_db->pararServidor();
    if (ligado)
        m_db->desligarTerminalQml();
    QString erro;
    // If the mode cannot be stored the user is told, and what was stopped above stays stopped.
    if (!m_db->gravarConfigs({{QStringLiteral("rede_modo"), QStringLiteral("standalone")}}, erro))
        I18n::avisar(this, tituloRede(), erro);
    // With nothing stopped, hiding the two panels was already the whole change.
    if (servia || ligado)
        atualizarRede();
}

// One button for both directions, chosen by whether the server is running. Stopping does not store
// another mode here; starting checks the port, starts the server and then stores mode and port.
void GestaoWidget::alternarServidor()
{
    if (!m_db || !campoPortaServidor)
        return;
    if (m_db->servidorAtivo()) {
        m_db->pararServidor();
        atualizarRede();
        return;
    }
    quint16 porta = 0;
    // The answer is a translation key for the refusal, or empty when the port is good; the parsed
    // number comes back in porta.
    const QString recusa = validarPortaServidor(campoPortaServidor->text(), porta);
    if (!recusa.isEmpty()) {
        I18n::avisar(this, tituloRede(), I18n::t(recusa));
        return;
    }
    QString erro;
    // Started before anything is stored, so a port that cannot be opened does not become the saved
    // setting.
    if (!m_db->iniciarServidor(porta, erro)) {
        I18n::avisar(this, tituloRede(), erro);
        return;
    }
    if (!m_db->gravarConfigs({{QStringLiteral("rede_modo"), QStringLiteral("servidor")},
                              {QStringLiteral("rede_servidor_porta"), QString::number(porta)}},
                             erro)) {
        // Not stored: not left serving either.
        m_db->pararServidor();
        I18n::avisar(this, tituloRede(), erro);
    }
    // Reached after a failed write too, so the button goes back to offering the start.
    atualizarRede();
}

// Disconnects when the station is already a terminal. Otherwise it checks the fields, connects and
// only then stores the settings; a failed write undoes the connection, so that what is stored and
// what is running do not drift apart.
void GestaoWidget::alternarTerminal()
{
    if (!m_db || !campoHostServidor)
        return;
    if (m_db->modoTerminalQml()) {
        m_db->desligarTerminalQml();
        atualizarRede();
        return;
    }
    const QString host = campoHostServidor->text().trimmed();
    quint16 porta = 0;
    int posto = 0;
    // Host, port and station number are checked together. As with the server port, the result is a
    // translation key or empty, and the parsed numbers come back by reference.
    const QString recusa =
        validarLigacaoTerminal(host, campoPortaTerminal->text(), campoNumeroPosto->text(), porta, posto);
    if (!recusa.isEmpty()) {
        I18n::avisar(this, tituloRede(), I18n::t(recusa));
        return;
    }
    QString erro;
    // The key is passed as typed, without the trimming the host gets.
    if (!m_db->ligarComoTerminal(host, porta, erro, 4000, campoChaveRede->text(), posto)) {
        I18n::avisar(this, tituloRede(), erro);
        return;
    }
    // Cleared as soon as the connection has worked, so the key does not linger in the field; after
    // a failed connection it stays there for another try.
    campoChaveRede->clear();
    if (!m_db->gravarConfigs({{QStringLiteral("rede_modo"), QStringLiteral("terminal")},
                              {QStringLiteral("rede_terminal_host"), host},
                              {QStringLiteral("rede_terminal_porta"), QString::number(porta)},
                              {QStringLiteral("sync_posto"), QString::number(posto)}},
                             erro)) {
        // Not stored: not left connected either.
        m_db->desligarTerminalQml();
        I18n::avisar(this, tituloRede(), erro);
        atualizarRede();
        return;
    }
    // The name is read again now that the station is connected, and announced to whatever listens
    // for it.
    emit nomeLojaAtualizado(m_db->configStr(QStringLiteral("loja_nome"), QString()));
    atualizarRede();
}

void GestaoWidget::mostrarChaveRede()
{
    // The button shows only to super users; the check is made again here.
    if (!m_db || !m_db->operadorEhSuperUser(m_operadorId)) {
        I18n::avisar(this, t("comum.erro"), t("gestao.config_util_super_admin_aviso"));
        return;
    }
    // The dialog is modal and lives on the stack, so it is gone when this method returns.
    DialogoChaveRede dialogo(m_db, this);
    dialogo.exec();
}
