/*
 * Runs the login screen: a fingerprint page or a grid of operators on the left, a PIN panel on the
 * right. Showing the screen resets the entry, reads the login mode and starts the reader; hiding
 * it stops the reader. On-screen and physical keys share the same handlers, which fill pinDigitado
 * until onConfirmar has the database check it. Both a correct PIN and a recognised finger end in
 * loginSucesso, but neither does while a PIN change is pending. In operator mode, covers over the
 * keypad and enter button ask for an operator first.
 */
#include "ui/login/LoginWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "operadores/OperadorLogin.h"
#include "ui/CoresTema.h"
#include "ui/layout/PainelEscalavelView.h"
#include "ui/login/AlterarPinObrigatorio.h"
#include "ui/login/FingerprintWidget.h"
#include "ui/login/VisorPin.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The limit on typing and the number of places in the display. onConfirmar refuses only an empty
// entry, so a shorter one is still sent to be checked.
const int kMaxDigitos = 6;

// Whether a refused login's text says the PIN belongs to several users; on a
// terminal it comes in the serving station's language.
bool pinPartilhado(const QString &motivo)
{
    const QString chave = QStringLiteral("erro.pin_ambiguo");
    // The whole text must match one of the three translations. The empty check comes first because
    // a table without the key would give an empty value, which an empty reason would match.
    return !motivo.isEmpty()
        && (motivo == I18n::tabelaPt().value(chave) || motivo == I18n::tabelaEn().value(chave)
            || motivo == I18n::tabelaNl().value(chave));
}
// Natural key height: comfortable for a finger; the panel shrinks as a whole
// when the window is too small.
const int kAlturaTecla = 56;

// The key has no focus, so the physical keyboard stays with LoginWidget. It is made without a
// parent; the grid it is added to gives it one.
QPushButton *criarTeclaPin(const QString &texto)
{
    auto *b = new QPushButton(texto);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setMinimumHeight(kAlturaTecla);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { font-size:22px; font-weight:bold; color:" COR_TEXTO_TECLA "; background:" COR_FUNDO_TECLA ";"
        " border:1px solid " COR_LINHA_TECLA "; border-radius:10px; }"
        " QPushButton:hover { background:" COR_LINHA_TECLA "; border-color:" COR_AZUL_REALCE "; }"
        " QPushButton:pressed { background:" COR_AZUL_PREMIDO "; color:" COR_AMBAR "; }"));
    return b;
}

// Plain text matters here because operator names and database messages are shown through these
// labels and must not be read as markup.
QLabel *rotulo(const QString &texto, const QString &estilo, QWidget *pai)
{
    auto *l = new QLabel(texto, pai);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(estilo);
    return l;
}

} // namespace

// Builds both halves, then connects the reader. The PIN panel's parts must all exist before
// construirVistaPin, which measures the panel once and sets the width of entrarBotao, and pinLabel
// must exist before atualizarVisorPin.
LoginWidget::LoginWidget(DatabaseManager *db, QWidget *parent)
    : QWidget(parent)
    , db(db)
{
    biometria = new BiometricManager(this);
    if (db)
        connect(db, &DatabaseManager::ligacaoServidorRetomada, this, [this] {
            // Reloads only when the last reading failed and the grid is in use; a hidden screen
            // reads the operators anyway when it is next shown in operator mode.
            if (m_operadoresPorLer && modoOperador && isVisible())
                carregarOperadores();
        });

    setObjectName(QStringLiteral("loginWidget"));
    // A subclass of QWidget paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#loginWidget { background:" COR_FUNDO_LOGIN "; }"));

    auto *raiz = new QHBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Left half: fingerprint page and operator page.
    paginas = new QStackedWidget(this);
    paginas->setObjectName(QStringLiteral("paginasLogin"));
    paginas->setStyleSheet(QStringLiteral("QStackedWidget#paginasLogin, QWidget#paginaBio, QWidget#paginaOperadores"
                                          " { background:" COR_FUNDO_NOITE "; }"));

    // The order of these two calls fixes the page numbers showEvent uses: 0 for the fingerprint, 1
    // for the operators.
    construirPaginaBio();
    construirPaginaOperadores();
    raiz->addWidget(paginas, 6);

    auto *separador = new QFrame(this);
    separador->setFixedWidth(1);
    separador->setStyleSheet(QStringLiteral("background:" COR_LINHA_ESCURA "; border:none;"));
    raiz->addWidget(separador);

    // Right half: the PIN panel at its natural size, scaled down when needed.
    auto *painel = new QWidget;
    painel->setObjectName(QStringLiteral("painelPin"));
    painel->setAttribute(Qt::WA_TranslucentBackground);
    painel->setStyleSheet(QStringLiteral("QWidget#painelPin { background:transparent; }"));
    auto *layPin = new QVBoxLayout(painel);
    layPin->setAlignment(Qt::AlignCenter);
    layPin->setContentsMargins(32, 14, 32, 10);
    layPin->setSpacing(0);

    construirCabecalhoPin(painel, layPin);
    construirTecladoPin(painel, layPin);
    construirBotoesPin(painel, layPin);
    construirVistaPin(painel, raiz);

    atualizarVisorPin();
    // The screen itself takes the focus, so physical keys arrive in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    connect(biometria, &BiometricManager::estadoMudou, this, &LoginWidget::onBioEstado);
    connect(biometria, &BiometricManager::impressaoDetectada, this, &LoginWidget::onImpressaoDetectada);
}

// The fingerprint page of the left half.
void LoginWidget::construirPaginaBio()
{
    auto *paginaBio = new QWidget;
    paginaBio->setObjectName(QStringLiteral("paginaBio"));
    auto *layBio = new QVBoxLayout(paginaBio);
    layBio->setAlignment(Qt::AlignCenter);
    layBio->setSpacing(18);
    impressao = new FingerprintWidget(paginaBio);
    layBio->addWidget(impressao, 0, Qt::AlignHCenter);
    layBio->addWidget(rotulo(I18n::t(QStringLiteral("login.bio_titulo")),
                             QStringLiteral("font-size:20px; font-weight:bold; color:" COR_TEXTO_TITULO "; background:transparent;"),
                             paginaBio));
    estadoBioLabel = rotulo(QString(), QString(), paginaBio);
    estadoBioLabel->setObjectName(QStringLiteral("estadoBioLabel"));
    // Shown until the reader reports its first state.
    mostrarEstadoBio(I18n::t(QStringLiteral("login.leitor_indisponivel")), QStringLiteral(COR_CINZA_600));
    layBio->addWidget(estadoBioLabel);
    paginas->addWidget(paginaBio);
}

// The operator page of the left half: the grid of operators, scrolled.
void LoginWidget::construirPaginaOperadores()
{
    auto *paginaOp = new QWidget;
    paginaOp->setObjectName(QStringLiteral("paginaOperadores"));
    auto *layOp = new QVBoxLayout(paginaOp);
    layOp->setContentsMargins(28, 28, 28, 28);
    layOp->setSpacing(14);
    layOp->addWidget(rotulo(I18n::t(QStringLiteral("login.escolha_operador")),
                            QStringLiteral("font-size:20px; font-weight:bold; color:" COR_TEXTO_TITULO "; background:transparent;"),
                            paginaOp));
    auto *scroll = new QScrollArea(paginaOp);
    scroll->setFrameShape(QFrame::NoFrame);
    // The grid is stretched to the width of the area, so the operator buttons share it and only
    // the surplus height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background:transparent; border:none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *interior = new QWidget;
    interior->setObjectName(QStringLiteral("grelhaOperadores"));
    interior->setStyleSheet(QStringLiteral("QWidget#grelhaOperadores { background:transparent; }"));
    operadoresGrid = new QGridLayout(interior);
    operadoresGrid->setSpacing(10);
    operadoresGrid->setContentsMargins(0, 0, 0, 0);
    // Keeps a few rows together at the top instead of spreading them over the height.
    operadoresGrid->setAlignment(Qt::AlignTop);
    scroll->setWidget(interior);
    layOp->addWidget(scroll, 1);
    paginas->addWidget(paginaOp);
}

// The PIN panel's logo, brand, operator name, PIN display and error line.
void LoginWidget::construirCabecalhoPin(QWidget *painel, QVBoxLayout *layPin)
{
    auto *logo = new QLabel(painel);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background:transparent;"));
    const QPixmap pm(QStringLiteral(":/icons/logo.png"));
    if (!pm.isNull())
        logo->setPixmap(pm.scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layPin->addWidget(logo, 0, Qt::AlignHCenter);
    layPin->addSpacing(4);

    layPin->addWidget(rotulo(AppFiscal::marca() + QStringLiteral(" POS"),
                             QStringLiteral("font-size:17px; font-weight:bold; color:" COR_AMBAR "; letter-spacing:2px;"
                                            " background:transparent;"),
                             painel));
    layPin->addSpacing(2);
    layPin->addWidget(rotulo(I18n::t(QStringLiteral("login.subtitulo")),
                             QStringLiteral("font-size:13px; color:" COR_CINZA_600 "; background:transparent;"), painel));
    layPin->addSpacing(8);

    operadorNomeLabel = rotulo(QString(), QStringLiteral("font-size:15px; font-weight:bold; color:" COR_TEXTO_TITULO ";"
                                                         " background:transparent;"),
                               painel);
    operadorNomeLabel->setObjectName(QStringLiteral("operadorNomeLabel"));
    // A fixed height, like that of the error line below: the panel is measured once while both are
    // empty, and a later text must not move the keys.
    operadorNomeLabel->setFixedHeight(22);
    layPin->addWidget(operadorNomeLabel);
    layPin->addSpacing(4);

    // One place per digit of a PIN, so the empty display shows how long a PIN is.
    pinLabel = new VisorPin(kMaxDigitos, painel);
    pinLabel->setObjectName(QStringLiteral("pinLabel"));
    pinLabel->setFixedHeight(44);
    pinLabel->setMinimumWidth(360);
    layPin->addWidget(pinLabel);
    layPin->addSpacing(4);

    erroLabel = rotulo(QString(), QStringLiteral("font-size:12px; color:" COR_VERMELHO "; background:transparent;"), painel);
    erroLabel->setObjectName(QStringLiteral("erroLabel"));
    erroLabel->setFixedHeight(16);
    layPin->addWidget(erroLabel);
    layPin->addSpacing(8);
}

// The PIN panel's digit keys and the erase key.
void LoginWidget::construirTecladoPin(QWidget *painel, QVBoxLayout *layPin)
{
    tecladoWidget = new QWidget(painel);
    tecladoWidget->setObjectName(QStringLiteral("tecladoPin"));
    tecladoWidget->setStyleSheet(QStringLiteral("QWidget#tecladoPin { background:transparent; }"));
    // The same 360 as the display's minimum and the enter button's maximum, so the three line up.
    tecladoWidget->setMaximumWidth(360);
    tecladoWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *grelha = new QGridLayout(tecladoWidget);
    grelha->setSpacing(7);
    grelha->setContentsMargins(0, 0, 0, 0);
    for (int k = 1; k <= 9; ++k) {
        QPushButton *b = criarTeclaPin(QString::number(k));
        const QString tecla = QString::number(k);
        connect(b, &QPushButton::clicked, this, [this, tecla]() { onTeclaPin(tecla); });
        // Three keys to a row: key 8 lands at row 7 / 3 = 2, column 7 % 3 = 1.
        grelha->addWidget(b, (k - 1) / 3, (k - 1) % 3);
    }
    auto *apagar = new QPushButton(QStringLiteral("⌫"));
    apagar->setObjectName(QStringLiteral("teclaApagar"));
    apagar->setFocusPolicy(Qt::NoFocus);
    apagar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    apagar->setMinimumHeight(kAlturaTecla);
    apagar->setStyleSheet(QStringLiteral(
        "QPushButton { font-size:18px; color:" COR_VERMELHO "; background:" COR_VERMELHO_NOITE "; border:1px solid " COR_VERMELHO_BORDA ";"
        " border-radius:10px; }"
        " QPushButton:hover { background:" COR_VERMELHO_BORDA "; }"
        " QPushButton:pressed { background:" COR_VERMELHO "; color:white; }"));
    connect(apagar, &QPushButton::clicked, this, &LoginWidget::onApagar);
    grelha->addWidget(apagar, 3, 0);
    QPushButton *zero = criarTeclaPin(QStringLiteral("0"));
    connect(zero, &QPushButton::clicked, this, [this]() { onTeclaPin(QStringLiteral("0")); });
    // Zero fills the two columns that the erase key leaves free in the last row.
    grelha->addWidget(zero, 3, 1, 1, 2);
    // Equal stretch for the three columns and four rows keeps the keys the same size when the pad
    // grows.
    for (int i = 0; i < 3; ++i)
        grelha->setColumnStretch(i, 1);
    for (int i = 0; i < 4; ++i)
        grelha->setRowStretch(i, 1);
    layPin->addWidget(tecladoWidget, 1);
    layPin->addSpacing(8);
}

// The PIN panel's enter and close buttons.
void LoginWidget::construirBotoesPin(QWidget *painel, QVBoxLayout *layPin)
{
    entrarBotao = new QPushButton(I18n::t(QStringLiteral("login.entrar")), painel);
    entrarBotao->setObjectName(QStringLiteral("entrarBotao"));
    entrarBotao->setFocusPolicy(Qt::NoFocus);
    entrarBotao->setFixedHeight(44);
    entrarBotao->setMaximumWidth(360);
    entrarBotao->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    entrarBotao->setStyleSheet(QStringLiteral(
        "QPushButton { color:" COR_VERDE_CLARO "; background:" COR_VERDE_NOITE "; border:1px solid " COR_VERDE "; border-radius:10px;"
        " font-size:16px; font-weight:bold; }"
        " QPushButton:hover { background:" COR_VERDE "; }"
        " QPushButton:pressed { background:" COR_VERDE_PREMIDO "; }"));
    connect(entrarBotao, &QPushButton::clicked, this, &LoginWidget::onConfirmar);
    layPin->addWidget(entrarBotao, 0, Qt::AlignHCenter);
    layPin->addSpacing(8);

    auto *fechar = new QPushButton(I18n::t(QStringLiteral("login.fechar_app")), painel);
    fechar->setObjectName(QStringLiteral("fecharApp"));
    fechar->setFocusPolicy(Qt::NoFocus);
    fechar->setFlat(true);
    fechar->setFixedHeight(24);
    fechar->setStyleSheet(QStringLiteral("QPushButton { font-size:12px; color:" COR_CINZA_APAGADO "; background:transparent;"
                                         " border:none; }"
                                         " QPushButton:hover { color:" COR_VERMELHO "; }"));
    connect(fechar, &QPushButton::clicked, this, []() { QCoreApplication::quit(); });
    layPin->addWidget(fechar, 0, Qt::AlignHCenter);
}

// The PIN panel at its natural size in a view that scales it down when needed.
void LoginWidget::construirVistaPin(QWidget *painel, QHBoxLayout *raiz)
{
    painel->adjustSize();
    // The larger of the preferred and minimum sizes, so the scene starts with nothing in the panel
    // cut off.
    const QSize natural = painel->sizeHint().expandedTo(painel->minimumSizeHint());
    painel->resize(natural);
    // The 64 is the panel layout's left and right margins, 32 each. A natural width of 424 gives
    // the full 360.
    entrarBotao->setFixedWidth(qMin(360, natural.width() - 64));

    auto *cena = new QGraphicsScene(this);
    cena->setBackgroundBrush(QBrush(QColor(QStringLiteral(COR_FUNDO_PROFUNDO))));
    // The scene embeds the panel through a proxy and takes it over, which requires a panel without
    // a parent; that is why the constructor creates it with none.
    cena->addWidget(painel);
    // PainelEscalavelView scales by this rectangle, so it must be the size the panel was given
    // above.
    cena->setSceneRect(0, 0, natural.width(), natural.height());
    auto *vista = new PainelEscalavelView(cena, nullptr, true);
    // Neither the view nor the keys inside it take the focus, so typing on a physical keyboard
    // does not depend on what was touched last.
    vista->setFocusPolicy(Qt::NoFocus);
    vista->setStyleSheet(QStringLiteral("background: " COR_FUNDO_PROFUNDO "; border: none;"));
    raiz->addWidget(vista, 4);
}

// The base destructors run when this class's members are already gone, so a late signal from the
// reader must find no connection to this object.
LoginWidget::~LoginWidget()
{
    // The manager stops in its own destructor; this screen is already going.
    biometria->disconnect(this);
}

void LoginWidget::onTeclaPin(QString tecla)
{
    // The cover stops touches only; a physical key arrives here directly, so the lock is checked
    // again, as in onApagar and onConfirmar.
    if (bloqueado()) {
        avisarSelecionarOperador();
        return;
    }
    // Further digits are ignored without a message, and an error stays visible until a digit is
    // accepted.
    if (pinDigitado.size() < kMaxDigitos) {
        pinDigitado += tecla;
        erroLabel->clear();
        atualizarVisorPin();
    }
}

void LoginWidget::onApagar()
{
    if (bloqueado()) {
        avisarSelecionarOperador();
        return;
    }
    if (!pinDigitado.isEmpty()) {
        pinDigitado.chop(1);
        atualizarVisorPin();
    }
}

void LoginWidget::onConfirmar()
{
    if (bloqueado()) {
        avisarSelecionarOperador();
        return;
    }
    if (pinDigitado.isEmpty()) {
        erroLabel->setText(I18n::t(QStringLiteral("login.pin_vazio")));
        return;
    }
    // Wrong PINs in a row make the screen wait before it checks another.
    const qint64 espera = limitador.esperaMs();
    if (espera > 0) {
        // The entry is dropped without being checked, so it must be typed again after the wait and
        // does not count as another failure.
        pinDigitado.clear();
        atualizarVisorPin();
        // Rounded up to whole seconds: 4200 ms gives 5199 / 1000 = 5, and a single millisecond
        // left still shows 1, never 0.
        erroLabel->setText(I18n::t(QStringLiteral("login.aguardar"),
                                   {{QStringLiteral("segundos"), (espera + 999) / 1000}}));
        return;
    }
    int id = 0;
    QString nome;
    // In operator mode the PIN is checked for the chosen operator; otherwise the PIN alone has to
    // identify the user. Both calls give back the id and name used from here on.
    const bool ok = modoOperador ? db->autenticarOperador(operadorSelecionadoId, pinDigitado, id, nome)
                                 : db->autenticar(pinDigitado, id, nome);
    if (!ok) {
        // Emptied for every kind of refusal, so the next attempt starts from nothing.
        pinDigitado.clear();
        atualizarVisorPin();
        // A serving station out of reach checked no PIN: no wrong PIN is counted.
        if (db->falhaDeLigacao()) {
            erroLabel->setText(db->ultimoErro());
            return;
        }
        // A PIN shared by several users counts as a failure too, although it gets its own message.
        limitador.registarFalha();
        // Only the shared-PIN reason is shown as the database gave it; other refusals get the same
        // wrong-PIN text.
        erroLabel->setText(pinPartilhado(db->ultimoErro()) ? db->ultimoErro()
                                                            : I18n::t(QStringLiteral("login.pin_incorreto")));
        return;
    }
    // Reported as soon as the PIN is right, even if the login then stops at a refused PIN change.
    limitador.registarSucesso();
    // The copy is for concluirLogin, which needs the old PIN to have it changed. The entry itself
    // is emptied first, so a cancelled dialog returns to a blank display.
    const QString pinAtual = pinDigitado;
    pinDigitado.clear();
    atualizarVisorPin();
    erroLabel->clear();
    concluirLogin(id, nome, pinAtual);
}

// The last gate of a PIN login: with a change pending, loginSucesso is emitted only after the
// dialog has saved the new PIN. If it is cancelled, the operator stays selected and a message
// explains why nothing happened.
void LoginWidget::concluirLogin(int id, const QString &nome, const QString &pinAtual)
{
    if (db->pinAlterarPendente(id)) {
        if (!dialogoAlterarPinObrigatorio(this, db, id, nome, pinAtual)) {
            erroLabel->setText(I18n::t(QStringLiteral("pin.alteracao_obrigatoria")));
            return;
        }
    }
    // Resets the selection before the signal, so whatever answers loginSucesso finds this screen
    // already prepared for the next person.
    bloquearDeNovo();
    emit loginSucesso(id, nome);
}

// Forgets the chosen operator after a login, so the next person has to choose again. Outside
// operator mode there is no selection to forget.
void LoginWidget::bloquearDeNovo()
{
    if (!modoOperador)
        return;
    // Zero stands for no operator chosen, as in showEvent.
    operadorSelecionadoId = 0;
    for (QPushButton *b : qAsConst(botoesOperador))
        b->setChecked(false);
    operadorNomeLabel->setText(I18n::t(QStringLiteral("login.escolha_operador")));
    atualizarBloqueioTeclado();
}

// An empty colour keeps the style set before; onBioEstado uses that when it only blanks the text.
void LoginWidget::mostrarEstadoBio(const QString &texto, const QString &cor)
{
    estadoBioLabel->setText(texto);
    if (!cor.isEmpty())
        estadoBioLabel->setStyleSheet(QStringLiteral("font-size:14px; background:transparent; color:%1;").arg(cor));
}

// Returns the drawing to its resting look. The phase goes back to 0, so the next animation starts
// from the beginning, and update() is needed because the fields repaint nothing.
void LoginWidget::pararDesenho()
{
    impressao->ativo = false;
    impressao->emErro = false;
    impressao->temporizador->stop();
    impressao->fase = 0;
    impressao->update();
}

// Turns reader states into drawing and text. Only Aguardar starts the animation; Lendo and
// ErroLeitura leave the timer and ativo as they are, so rings already moving go on, in blue or red
// according to emErro.
void LoginWidget::onBioEstado(BiometricManager::Estado estado, QString msg)
{
    switch (estado) {
    case BiometricManager::Aguardar:
        impressao->ativo = true;
        impressao->emErro = false;
        // One phase step every 40 ms, so 90 steps make a round of 3.6 seconds. Starting a running
        // timer only restarts its interval.
        impressao->temporizador->start(40);
        impressao->update();
        mostrarEstadoBio(msg, QStringLiteral(COR_AZUL_INFO));
        break;
    case BiometricManager::Lendo:
        impressao->emErro = false;
        impressao->update();
        mostrarEstadoBio(msg.isEmpty() ? I18n::t(QStringLiteral("login.a_processar")) : msg,
                         QStringLiteral(COR_AMBAR));
        break;
    case BiometricManager::ErroLeitura:
        impressao->emErro = true;
        impressao->update();
        mostrarEstadoBio(msg, QStringLiteral(COR_VERMELHO));
        break;
    case BiometricManager::NaoDisponivel:
        pararDesenho();
        // The fixed text is shown here and msg is not used.
        mostrarEstadoBio(I18n::t(QStringLiteral("login.leitor_indisponivel")), QStringLiteral(COR_CINZA_700));
        break;
    case BiometricManager::Inativo:
    // Success only stops the drawing; the login itself comes through impressaoDetectada.
    case BiometricManager::Sucesso:
        pararDesenho();
        mostrarEstadoBio(QString(), QString());
        break;
    }
}

// A finger stands in for the PIN only: the operator must pass the same checks
// as a PIN login, and one who still has to change the PIN must type it.
void LoginWidget::onImpressaoDetectada(int utilizador_id, QString)
{
    int id = 0;
    QString nome;
    // An id of zero or less is refused without asking the database. Otherwise the database decides
    // and fills id and nome, which are used from here on instead of the reader's values.
    if (utilizador_id <= 0 || !db->autenticarBiometria(utilizador_id, id, nome)) {
        impressao->emErro = true;
        impressao->update();
        mostrarEstadoBio(I18n::t(QStringLiteral("login.impressao_nao_reconhecida")), QStringLiteral(COR_VERMELHO));
        return;
    }
    // No login and no dialog here: the dialog needs the current PIN, which a finger does not give.
    // The reader is left running, and the message sends the operator to the keypad.
    if (db->pinAlterarPendente(id)) {
        pinDigitado.clear();
        atualizarVisorPin();
        erroLabel->setText(I18n::t(QStringLiteral("pin.alteracao_obrigatoria")));
        return;
    }
    // Stops the reader before the login is announced, so that no second finger is read while the
    // screen is being left.
    biometria->parar();
    pinDigitado.clear();
    atualizarVisorPin();
    erroLabel->clear();
    bloquearDeNovo();
    emit loginSucesso(id, nome);
}

// Rebuilds the grid from nothing, with one of three results: a notice that the reading failed, a
// notice that there are no operators, or a button for each operator.
void LoginWidget::carregarOperadores()
{
    for (QPushButton *b : qAsConst(botoesOperador))
        b->deleteLater();
    botoesOperador.clear();
    // takeAt hands over the layout item but not its widget, so both are disposed of. This loop
    // also catches a notice from an earlier call, which is not in botoesOperador; a button reached
    // by both loops is still deleted only once.
    while (QLayoutItem *item = operadoresGrid->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }

    bool lido = true;
    // The flag tells a failed reading from a list that is really empty.
    const QList<OperadorLogin> ops = db->operadoresLogin(&lido);
    QWidget *interior = operadoresGrid->parentWidget();
    // Remembered for the connection in the constructor, which tries again when the link to the
    // serving station returns.
    m_operadoresPorLer = !lido;
    if (!lido) {
        // Not "no operators": the reason, and another try once the serving station answers.
        auto *aviso = rotulo(I18n::t(QStringLiteral("login.erro_operadores"), {{QStringLiteral("erro"), db->ultimoErro()}}),
                             QStringLiteral("font-size:14px; font-weight:bold; color:" COR_AMBAR_CLARO
                                            "; background:transparent;"),
                             interior);
        aviso->setObjectName(QStringLiteral("operadoresPorLer"));
        aviso->setWordWrap(true);
        operadoresGrid->addWidget(aviso, 0, 0, 1, 3);
        return;
    }
    if (ops.isEmpty()) {
        auto *vazio = rotulo(I18n::t(QStringLiteral("login.sem_operadores")),
                             QStringLiteral("font-size:14px; color:" COR_CINZA_500 "; background:transparent;"), interior);
        vazio->setObjectName(QStringLiteral("semOperadores"));
        operadoresGrid->addWidget(vazio, 0, 0);
        return;
    }
    for (int i = 0; i < ops.size(); ++i) {
        const OperadorLogin op = ops.at(i);
        auto *b = new QPushButton(op.nome, interior);
        // Checkable only to show the choice. A click on the chosen button unchecks it first, and
        // selecionarOperador then checks it again, so the mark stays.
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(64);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(QStringLiteral(
            "QPushButton { font-size:16px; font-weight:bold; color:" COR_TEXTO_TECLA "; background:" COR_FUNDO_TECLA ";"
            " border:1px solid " COR_LINHA_TECLA "; border-radius:10px; padding:6px 10px; }"
            " QPushButton:hover { background:" COR_LINHA_TECLA "; }"
            " QPushButton:checked { color:" COR_AMBAR "; background:" COR_AMBAR_FUNDO "; border:2px solid " COR_AMBAR "; }"));
        // selecionarOperador compares this property with the chosen id to decide which button is
        // marked.
        b->setProperty("operadorId", op.id);
        // The operator is captured by value, because the list is gone when the button is clicked.
        connect(b, &QPushButton::clicked, this, [this, op]() { selecionarOperador(op.id, op.nome); });
        // Three to a row: the eighth operator, i = 7, lands at row 2, column 1.
        operadoresGrid->addWidget(b, i / 3, i % 3);
        botoesOperador.append(b);
    }
}

// Makes one operator the current one and unlocks the keypad. Digits typed for the operator chosen
// before are dropped, so they are never checked against the new one.
void LoginWidget::selecionarOperador(int id, const QString &nome)
{
    operadorSelecionadoId = id;
    for (QPushButton *b : qAsConst(botoesOperador))
        b->setChecked(b->property("operadorId").toInt() == id);
    operadorNomeLabel->setText(nome);
    pinDigitado.clear();
    erroLabel->clear();
    atualizarVisorPin();
    atualizarBloqueioTeclado();
    // Physical keys reach keyPressEvent only while the screen has the focus, so it is taken back
    // after a choice.
    setFocus(Qt::OtherFocusReason);
}

void LoginWidget::atualizarVisorPin()
{
    pinLabel->definirDigitos(int(pinDigitado.size()));
}

// Shows or hides a dark cover over the keypad and the enter button to match bloqueado(), and must
// be called after each change of the selection. The covers are created on the first call and kept.
// Index 0 belongs to the keypad and 1 to the enter button, an order eventFilter relies on.
void LoginWidget::atualizarBloqueioTeclado()
{
    QWidget *cobertos[2] = {tecladoWidget, entrarBotao};
    for (int i = 0; i < 2; ++i) {
        QWidget *w = cobertos[i];
        if (!w)
            continue;
        if (!coberturas[i]) {
            // A child of the widget it covers but in no layout, so its size has to be set by hand
            // here and followed in eventFilter.
            auto *c = new QPushButton(w);
            c->setObjectName(QStringLiteral("coberturaTeclado"));
            c->setFocusPolicy(Qt::NoFocus);
            c->setCursor(Qt::ForbiddenCursor);
            c->setFlat(true);
            c->setStyleSheet(QStringLiteral(
                "QPushButton, QPushButton:hover, QPushButton:pressed { background: rgba(8, 12, 20, 175);"
                " border:none; border-radius:10px; }"));
            // Being a button, the cover takes the touch itself, so the key beneath gets none and
            // the notice appears instead.
            connect(c, &QPushButton::clicked, this, &LoginWidget::avisarSelecionarOperador);
            w->installEventFilter(this);
            coberturas[i] = c;
        }
        coberturas[i]->setGeometry(w->rect());
        if (bloqueado()) {
            coberturas[i]->show();
            // Puts the cover above the keys, which are its siblings in the keypad.
            coberturas[i]->raise();
        } else {
            coberturas[i]->hide();
        }
    }
    // Once an operator is chosen the notice has no more to say, so it does not wait for its timer.
    if (!bloqueado() && avisoLabel && avisoLabel->isVisible())
        avisoLabel->hide();
}

// Shows a centred notice for 2.2 seconds, with a beep. Label and timer are created at the first
// need and reused; the size is worked out on each call, because the window may have changed.
void LoginWidget::avisarSelecionarOperador()
{
    if (!avisoLabel) {
        avisoLabel = new QLabel(this);
        avisoLabel->setTextFormat(Qt::PlainText);
        avisoLabel->setObjectName(QStringLiteral("avisoLabel"));
        avisoLabel->setAlignment(Qt::AlignCenter);
        avisoLabel->setWordWrap(true);
        // Touches pass through the notice, so an operator button beneath it can be chosen at once.
        avisoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        avisoLabel->setStyleSheet(QStringLiteral("font-size:20px; font-weight:bold; color:" COR_CINZA_50 "; background:" COR_CINZA_800 ";"
                                                 " border:2px solid " COR_AMBAR "; border-radius:14px; padding:22px 34px;"));
        avisoTimer = new QTimer(this);
        avisoTimer->setSingleShot(true);
        avisoTimer->setInterval(2200);
        connect(avisoTimer, &QTimer::timeout, avisoLabel, &QWidget::hide);
    }
    avisoLabel->setText(QStringLiteral("👤  ") + I18n::t(QStringLiteral("login.selecione_operador")));
    // Lifts the fixed width left by an earlier call, which would otherwise limit the new
    // measurement.
    avisoLabel->setMinimumWidth(0);
    avisoLabel->setMaximumWidth(QWIDGETSIZE_MAX);
    // Applies the style sheet now, so that the measurements below use its font, padding and
    // border.
    avisoLabel->ensurePolished();
    avisoLabel->adjustSize();
    // Preferred width: the text on one line, with the label's padding and border.
    const QMargins m = avisoLabel->contentsMargins();
    const int umaLinha = avisoLabel->fontMetrics().horizontalAdvance(avisoLabel->text()) + m.left() + m.right()
        + 2 * avisoLabel->margin() + 2;
    // At least 420 wide, but 20 free on each side of the window. A line of 380 becomes 420 in a
    // window 1024 wide, and 360 in one 400 wide, where the text wraps. Below 40 the result is
    // negative, which the next line raises to 0.
    const int largura = qMin(qMax(qMax(umaLinha, avisoLabel->sizeHint().width()), 420), width() - 40);
    avisoLabel->setFixedWidth(qMax(0, largura));
    // Measured again because the height depends on how the text wraps at the width just fixed;
    // centring has to wait for it.
    avisoLabel->adjustSize();
    centrarAviso();
    avisoLabel->show();
    avisoLabel->raise();
    // Restarts the 2.2 seconds if the notice was already showing, so repeated touches keep it
    // visible.
    avisoTimer->start();
    QApplication::beep();
}

void LoginWidget::centrarAviso()
{
    avisoLabel->move((width() - avisoLabel->width()) / 2, (height() - avisoLabel->height()) / 2);
}

// Keeps each cover as large as its widget when a layout resizes it. The event is only observed:
// the base class's answer lets it go on to the widget.
bool LoginWidget::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::Resize) {
        if (obj == tecladoWidget && coberturas[0])
            coberturas[0]->setGeometry(tecladoWidget->rect());
        else if (obj == entrarBotao && coberturas[1])
            coberturas[1]->setGeometry(entrarBotao->rect());
    }
    return QWidget::eventFilter(obj, ev);
}

// Sends physical keys through the handlers of the on-screen ones, so the lock, the digit limit and
// the wait apply to them too. Other keys go to QWidget, which leaves them for the parent.
void LoginWidget::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        onTeclaPin(QString::number(k - Qt::Key_0));
    } else if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
        onApagar();
    } else if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        onConfirmar();
    } else {
        QWidget::keyPressEvent(e);
    }
}

void LoginWidget::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // A hidden notice needs no move, since it is centred each time it is shown.
    if (avisoLabel && avisoLabel->isVisible())
        centrarAviso();
}

// Starts every showing from a blank state. The login mode is read again each time, so a changed
// setting takes effect without a new widget, and it must be known before the page, the operators
// and the name line are set.
void LoginWidget::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    pinDigitado.clear();
    erroLabel->clear();
    atualizarVisorPin();
    // Started in both modes, so a finger is also accepted while the operator page is showing.
    biometria->iniciar();
    modoOperador = db->loginModoQml() == QLatin1String("operador");
    operadorSelecionadoId = 0;
    paginas->setCurrentIndex(modoOperador ? 1 : 0);
    if (modoOperador)
        carregarOperadores();
    operadorNomeLabel->setText(modoOperador ? I18n::t(QStringLiteral("login.escolha_operador")) : QString());
    // Comes after the mode and the cleared selection, so the covers match the new state.
    atualizarBloqueioTeclado();
    setFocus(Qt::OtherFocusReason);
}

// The counterpart of showEvent: a hidden screen must not go on reading fingers. After a
// fingerprint login the reader was already told to stop, and this tells it again.
void LoginWidget::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    biometria->parar();
}
