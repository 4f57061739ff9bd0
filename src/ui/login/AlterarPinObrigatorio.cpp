/*
 * Runs a modal dialog that takes a new PIN twice and has the database replace the old one.
 * On-screen keys and the physical keyboard end in the same methods, which edit one entry,
 * digitado; the next button moves the first entry to novoPin and compares the second with it.
 * Whether novoPin is empty is the only record of the step. The dialog is accepted only after a
 * successful save, so each other way out returns false.
 */
#include "ui/login/AlterarPinObrigatorio.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/login/FiltroTeclasPin.h"
#include "ui/login/VisorPin.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Sets the places of the display, the limit on typing and the length the first entry must have.
const int kDigitosPin = 6;

// The dialog: the new PIN typed, then typed again, then saved.
class DialogoPinObrigatorio {
public:
    DialogoPinObrigatorio(QWidget *parent, DatabaseManager *db, int operadorId, const QString &nome,
                          const QString &pinAtual);
    // Blocks in the dialog's own event loop until it is closed; Cancel and Escape both reject it.
    bool executar() { return dlg.exec() == QDialog::Accepted; }

private:
    void construirTextos(QVBoxLayout *lay, const QString &nome);
    void construirTeclado(QVBoxLayout *lay);
    void construirBotoes(QVBoxLayout *lay);
    // The display gets only the number of digits, never the digits themselves.
    void redesenhar() { visor->definirDigitos(int(digitado.size())); }
    void premirDigito(QChar d);
    void apagar();
    void voltarAoInicio();
    void aoSeguinte();
    bool teclaFisica(QKeyEvent *e);

    QDialog dlg;
    DatabaseManager *db;
    int operadorId;
    // The PIN in use until now, handed to the database together with the new one when saving.
    QString pinAtual;
    // Empty during the first step; during the second it holds the complete first entry.
    QString novoPin;
    // The entry being typed in either step, never longer than kDigitosPin.
    QString digitado;
    QLabel *passo = nullptr;
    VisorPin *visor = nullptr;
    QLabel *erro = nullptr;
    QPushButton *cancelar = nullptr;
    QPushButton *seguinte = nullptr;
};

DialogoPinObrigatorio::DialogoPinObrigatorio(QWidget *parent, DatabaseManager *db, int operadorId,
                                             const QString &nome, const QString &pinAtual)
    : dlg(parent), db(db), operadorId(operadorId), pinAtual(pinAtual)
{
    dlg.setObjectName(QStringLiteral("dialogoAlterarPin"));
    dlg.setWindowTitle(I18n::t(QStringLiteral("pin.alterar_titulo")));
    dlg.setModal(true);
    dlg.setStyleSheet(QStringLiteral("QDialog { background:" COR_FUNDO_PROFUNDO "; } QLabel { background:transparent; }"));

    auto *lay = new QVBoxLayout(&dlg);
    lay->setContentsMargins(24, 20, 24, 18);
    lay->setSpacing(10);
    construirTextos(lay, nome);
    construirTeclado(lay);
    construirBotoes(lay);

    // The connections must follow the construir calls, which create the two buttons.
    QObject::connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(seguinte, &QPushButton::clicked, &dlg, [this]() { aoSeguinte(); });

    // Runs once all buttons exist. Without focus they leave the physical keys to the dialog, and
    // with auto-default off none of them becomes the button QDialog presses on Enter by itself.
    const QList<QPushButton *> botoes = dlg.findChildren<QPushButton *>();
    for (QPushButton *b : botoes) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }

    // The filter is a child of the dialog and goes with it. It sees only events sent to the dialog
    // itself, which is why the dialog takes the focus below.
    dlg.installEventFilter(new FiltroTeclasPin(&dlg, [this](QKeyEvent *e) { return teclaFisica(e); }));
    dlg.setFocusPolicy(Qt::StrongFocus);
    dlg.setFocus();
}

// The title, the explanation, the step, the PIN display and the error line.
void DialogoPinObrigatorio::construirTextos(QVBoxLayout *lay, const QString &nome)
{
    auto *titulo = new QLabel(I18n::t(QStringLiteral("pin.alterar_titulo")) + QStringLiteral(" — ") + nome, &dlg);
    titulo->setTextFormat(Qt::PlainText);
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setStyleSheet(QStringLiteral("font-size:18px; font-weight:bold; color:" COR_AMBAR ";"));
    lay->addWidget(titulo);

    auto *msg = new QLabel(I18n::t(QStringLiteral("pin.alterar_msg")), &dlg);
    msg->setTextFormat(Qt::PlainText);
    msg->setAlignment(Qt::AlignCenter);
    msg->setWordWrap(true);
    msg->setStyleSheet(QStringLiteral("font-size:13px; color:" COR_CINZA_400 ";"));
    lay->addWidget(msg);

    passo = new QLabel(I18n::t(QStringLiteral("pin.novo")), &dlg);
    passo->setTextFormat(Qt::PlainText);
    passo->setObjectName(QStringLiteral("pinPasso"));
    passo->setAlignment(Qt::AlignCenter);
    passo->setStyleSheet(QStringLiteral("font-size:15px; font-weight:bold; color:" COR_TEXTO_TITULO ";"));
    lay->addWidget(passo);

    visor = new VisorPin(kDigitosPin, &dlg);
    visor->setObjectName(QStringLiteral("pinVisor"));
    visor->setFixedHeight(46);
    visor->setMinimumWidth(320);
    lay->addWidget(visor);

    erro = new QLabel(&dlg);
    erro->setTextFormat(Qt::PlainText);
    erro->setObjectName(QStringLiteral("pinErro"));
    erro->setAlignment(Qt::AlignCenter);
    erro->setWordWrap(true);
    erro->setStyleSheet(QStringLiteral("font-size:12px; color:" COR_VERMELHO ";"));
    lay->addWidget(erro);
}

// The digit keys and the erase key.
void DialogoPinObrigatorio::construirTeclado(QVBoxLayout *lay)
{
    auto *grelha = new QGridLayout;
    grelha->setSpacing(7);
    grelha->setContentsMargins(0, 0, 0, 0);
    const QString estiloDigito = QStringLiteral(
        "QPushButton { font-size:22px; font-weight:bold; color:" COR_TEXTO_TECLA "; background:" COR_FUNDO_TECLA ";"
        " border:1px solid " COR_LINHA_TECLA "; border-radius:10px; min-height:52px; }"
        " QPushButton:pressed { background:" COR_AZUL_PREMIDO "; color:" COR_AMBAR "; }");
    for (int k = 1; k <= 9; ++k) {
        auto *b = new QPushButton(QString::number(k), &dlg);
        b->setStyleSheet(estiloDigito);
        // For k = 7 this is the character '7'. The lambda captures it by value, since the loop
        // variable is gone when the key is pressed.
        const QChar d = QChar(QLatin1Char(static_cast<char>('0' + k)));
        QObject::connect(b, &QPushButton::clicked, &dlg, [this, d]() { premirDigito(d); });
        // Three keys to a row: key 6 lands at row 5 / 3 = 1, column 5 % 3 = 2. Row 3 is left for
        // erase and a zero two columns wide.
        grelha->addWidget(b, (k - 1) / 3, (k - 1) % 3);
    }
    auto *bApagar = new QPushButton(QStringLiteral("⌫"), &dlg);
    bApagar->setStyleSheet(QStringLiteral("QPushButton { font-size:18px; color:" COR_VERMELHO "; background:" COR_VERMELHO_NOITE ";"
                                          " border:1px solid " COR_VERMELHO_BORDA "; border-radius:10px; min-height:52px; }"));
    QObject::connect(bApagar, &QPushButton::clicked, &dlg, [this]() { apagar(); });
    grelha->addWidget(bApagar, 3, 0);
    auto *bZero = new QPushButton(QStringLiteral("0"), &dlg);
    bZero->setStyleSheet(estiloDigito);
    QObject::connect(bZero, &QPushButton::clicked, &dlg, [this]() { premirDigito(QLatin1Char('0')); });
    grelha->addWidget(bZero, 3, 1, 1, 2);
    lay->addLayout(grelha);
}

// Cancel and next (save at the second step).
void DialogoPinObrigatorio::construirBotoes(QVBoxLayout *lay)
{
    auto *linha = new QHBoxLayout;
    linha->setSpacing(10);
    cancelar = new QPushButton(I18n::t(QStringLiteral("comum.cancelar")), &dlg);
    cancelar->setObjectName(QStringLiteral("pinCancelar"));
    cancelar->setStyleSheet(QStringLiteral("QPushButton { background:transparent; border:1px solid " COR_CINZA_700 ";"
                                           " border-radius:10px; font-size:14px; color:" COR_CINZA_400 ";"
                                           " min-height:44px; padding:0 16px; }"));
    seguinte = new QPushButton(I18n::t(QStringLiteral("pin.seguinte")), &dlg);
    seguinte->setObjectName(QStringLiteral("pinSeguinte"));
    seguinte->setStyleSheet(QStringLiteral("QPushButton { font-size:15px; font-weight:bold; color:" COR_VERDE_CLARO ";"
                                           " background:" COR_VERDE_NOITE "; border:1px solid " COR_VERDE "; border-radius:10px;"
                                           " min-height:44px; padding:0 16px; }"));
    linha->addWidget(cancelar);
    linha->addWidget(seguinte, 1);
    lay->addLayout(linha);
}

void DialogoPinObrigatorio::premirDigito(QChar d)
{
    // A seventh digit is ignored. The error line is cleared only by an accepted digit, so a
    // message stays readable until typing starts again.
    if (digitado.size() < kDigitosPin) {
        digitado += d;
        erro->clear();
        redesenhar();
    }
}

void DialogoPinObrigatorio::apagar()
{
    if (!digitado.isEmpty())
        digitado.chop(1);
    redesenhar();
}

// Clears both entries, which makes the next press count as the first step again. The error line is
// left alone, because aoSeguinte sets its message just before calling this.
void DialogoPinObrigatorio::voltarAoInicio()
{
    novoPin.clear();
    digitado.clear();
    redesenhar();
    passo->setText(I18n::t(QStringLiteral("pin.novo")));
    seguinte->setText(I18n::t(QStringLiteral("pin.seguinte")));
}

void DialogoPinObrigatorio::aoSeguinte()
{
    // First step: a complete entry is kept and the display emptied for the repetition.
    if (novoPin.isEmpty()) {
        if (digitado.size() == kDigitosPin) {
            novoPin = digitado;
            digitado.clear();
            redesenhar();
            passo->setText(I18n::t(QStringLiteral("pin.confirmar")));
            seguinte->setText(I18n::t(QStringLiteral("pin.gravar")));
        } else {
            // The short entry is kept, so the missing digits can simply be added.
            erro->setText(I18n::t(QStringLiteral("erro.pin_tamanho")));
        }
        return;
    }
    // No length check is needed here: novoPin has six digits, so a shorter repetition cannot equal
    // it.
    if (digitado == novoPin) {
        QString falha;
        if (db && db->alterarPinProprio(operadorId, pinAtual, novoPin, falha)) {
            dlg.accept();
            return;
        }
        // The text that the refused save left in falha.
        erro->setText(falha);
    } else {
        erro->setText(I18n::t(QStringLiteral("pin.nao_coincide")));
    }
    // Reached after a mismatch or a refused save; in both cases the new PIN must be typed twice
    // again.
    voltarAoInicio();
}

// A key of a physical keyboard: digits, erase and enter.
bool DialogoPinObrigatorio::teclaFisica(QKeyEvent *e)
{
    const int k = e->key();
    // Qt's digit key codes are consecutive and the keypad sends the same ones: Key_7 minus Key_0
    // is 7, which gives '7'.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        premirDigito(QChar(QLatin1Char(static_cast<char>('0' + (k - Qt::Key_0)))));
        return true;
    }
    if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
        apagar();
        return true;
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // Goes through the button, so Enter takes the same path as a touch.
        seguinte->click();
        return true;
    }
    // Other keys go on to the dialog, so Escape still cancels it.
    return false;
}

} // namespace

// The temporary object, and with it the dialog and the PINs it holds, lasts until executar has
// returned.
bool dialogoAlterarPinObrigatorio(QWidget *parent, DatabaseManager *db, int operadorId, const QString &nome,
                                  const QString &pinAtual)
{
    return DialogoPinObrigatorio(parent, db, operadorId, nome, pinAtual).executar();
}
