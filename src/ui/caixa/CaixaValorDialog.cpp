/*
 * Shows a modal keypad for entering an amount and, on request, a reason. The amount is kept in
 * parts: a whole number, a string of up to two decimals, and a flag telling which of the two the
 * next key changes. Screen keys and physical keys call the same methods, so the same limits hold
 * for both, and each change ends by redrawing the display. Confirming goes through accept(), which
 * closes the dialog only when its checks pass; valor() and motivo() work out their results from
 * the current state whenever they are called.
 */
#include "ui/caixa/CaixaValorDialog.h"

#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/layout/PainelEscalavelView.h"
#include "ui/teclados/Teclados.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Both limits are tested on the whole part before the key is applied: 9999998 still takes one more
// digit and 9999999 takes none, while 99998 still takes a double zero (giving 9999800) and 99999
// does not.
constexpr qint64 kMaxDigito = 9999998;
constexpr qint64 kMaxDuploZero = 99998;
constexpr int kPressaoLongaMs = 450;

// The colour names must be macros for string literals: the compiler joins adjacent literals, so a
// variable would not build here.
const char *kEstiloTecla = "QPushButton { background: " COR_FUNDO_PAINEL "; border: 1px solid " COR_AZUL_BORDA
                           "; border-radius: 8px; font-size: 20px;"
                           " font-weight: bold; color: " COR_TEXTO "; }"
                           "QPushButton:pressed { background: " COR_CARMIM "; color: white; }";

QPushButton *tecla(const QString &texto)
{
    auto *b = new QPushButton(texto);
    b->setMinimumHeight(52);
    // Without focus, a tapped key leaves the keyboard focus where it was, and the physical
    // keyboard keeps working as before.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QLatin1String(kEstiloTecla));
    return b;
}

} // namespace

CaixaValorDialog::CaixaValorDialog(const QString &titulo, const QString &subtitulo, bool pedirMotivo, QWidget *parent,
                                   bool permitirZero)
    : QDialog(parent)
    , pedirMotivo(pedirMotivo)
    , permitirZero(permitirZero)
{
    setModal(true);
    setMinimumWidth(320);
    setWindowTitle(titulo);

    // Created without a parent because a graphics scene only embeds top-level widgets; the scene
    // takes it over in addWidget() below.
    auto *conteudo = new QWidget;
    conteudo->setAttribute(Qt::WA_TranslucentBackground);
    conteudo->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *l = new QVBoxLayout(conteudo);
    l->setContentsMargins(18, 18, 18, 18);
    l->setSpacing(10);

    auto *tituloLbl = new QLabel(titulo);
    // Plain text, so a title with characters such as < is shown as written and not read as markup.
    tituloLbl->setTextFormat(Qt::PlainText);
    tituloLbl->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: " COR_TEXTO ";"));
    l->addWidget(tituloLbl);
    if (!subtitulo.isEmpty()) {
        auto *sub = new QLabel(subtitulo);
        sub->setTextFormat(Qt::PlainText);
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("font-size: 12px; color: " COR_CINZA_400 ";"));
        l->addWidget(sub);
    }
    visor = new QLabel;
    visor->setObjectName(QStringLiteral("visor"));
    visor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    visor->setStyleSheet(
        QStringLiteral("font-size: 30px; font-weight: bold; color: white; background: " COR_FUNDO_BARRA ";"
                       " border: 1px solid " COR_CINZA_700 "; border-radius: 8px; padding: 12px 16px;"));
    l->addWidget(visor);
    // The field exists only when a reason is asked for; otherwise campoMotivo stays null, which
    // motivo() and accept() test.
    if (pedirMotivo) {
        campoMotivo = new QLineEdit;
        campoMotivo->setObjectName(QStringLiteral("campoMotivo"));
        campoMotivo->setMaxLength(255);
        campoMotivo->setPlaceholderText(I18n::t(QStringLiteral("caixa.motivo_placeholder")));
        campoMotivo->setStyleSheet(QStringLiteral("QLineEdit { background: " COR_FUNDO_BARRA "; color: " COR_TEXTO ";"
                                                  " border: 1px solid " COR_CINZA_700 "; border-radius: 8px; padding: 10px;"
                                                  " font-size: 15px; min-height: 22px; }"
                                                  " QLineEdit:focus { border-color: " COR_CARMIM "; }"));
        instalarTecladoAlfanumerico(campoMotivo, I18n::t(QStringLiteral("caixa.motivo_placeholder")), this, 60);
        l->addWidget(campoMotivo);
    }

    auto *grelha = new QGridLayout;
    grelha->setSpacing(6);
    const QStringList teclas = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                QStringLiteral("9"), QStringLiteral("."), QStringLiteral("0"), QStringLiteral("00")};
    for (int i = 0; i < teclas.size(); ++i) {
        const QString &t = teclas.at(i);
        QPushButton *b = tecla(t);
        b->setObjectName(QStringLiteral("tecla_") + t);
        // Three keys to a row: index 9 (the point) lands in row 3, column 0, and index 11 (the
        // double zero) in row 3, column 2.
        grelha->addWidget(b, i / 3, i % 3);
        if (t == QLatin1String(".")) {
            // One flag shared by press, timer and release: a hold clears, a tap is the decimal point.
            auto segurado = std::make_shared<bool>(false);
            auto *temporizador = new QTimer(b);
            temporizador->setSingleShot(true);
            temporizador->setInterval(kPressaoLongaMs);
            // The flag is reset on each press; otherwise the tap after a hold would still count as
            // held and be ignored.
            connect(b, &QPushButton::pressed, this, [segurado, temporizador]() {
                *segurado = false;
                temporizador->start();
            });
            // Fires while the key is still down, so the amount clears at 450 ms without waiting
            // for the release.
            connect(temporizador, &QTimer::timeout, this, [this, segurado]() {
                *segurado = true;
                limpar();
            });
            // Stopping the timer first keeps a short tap from clearing later. A release at 200 ms
            // finds the flag false and enters the decimals; one at 600 ms finds it true and does
            // nothing more.
            connect(b, &QPushButton::released, this, [this, segurado, temporizador]() {
                temporizador->stop();
                if (!*segurado)
                    premirVirgula();
            });
        } else if (t == QLatin1String("00")) {
            connect(b, &QPushButton::clicked, this, &CaixaValorDialog::premirDuploZero);
        } else {
            const int d = t.toInt();
            connect(b, &QPushButton::clicked, this, [this, d]() { premirDigito(d); });
        }
    }
    QPushButton *apagarBtn = tecla(I18n::t(QStringLiteral("caixa.apagar")));
    apagarBtn->setObjectName(QStringLiteral("tecla_apagar"));
    // Row 4 lies just below the four rows filled by the loop, and the key spans their three
    // columns.
    grelha->addWidget(apagarBtn, 4, 0, 1, 3);
    connect(apagarBtn, &QPushButton::clicked, this, &CaixaValorDialog::apagar);
    l->addLayout(grelha);

    auto *fundo = new QHBoxLayout;
    auto *cancelar = new QPushButton(I18n::t(QStringLiteral("caixa.cancelar")));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    auto *confirmar = new QPushButton(I18n::t(QStringLiteral("caixa.confirmar")));
    confirmar->setObjectName(QStringLiteral("btnConfirmar"));
    for (QPushButton *b : {cancelar, confirmar}) {
        b->setMinimumHeight(46);
        b->setFocusPolicy(Qt::NoFocus);
    }
    confirmar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_VERDE_ESCURO
                                            "; color: white; font-weight: bold;"
                                            " font-size: 15px; border: none; border-radius: 8px; }"));
    cancelar->setStyleSheet(
        QStringLiteral("QPushButton { background: " COR_FUNDO_PAINEL "; border: 1px solid " COR_AZUL_BORDA ";"
                       " color: " COR_CINZA_400 "; font-size: 14px; border-radius: 8px; padding: 0 14px; }"));
    fundo->addWidget(cancelar);
    fundo->addWidget(confirmar, 1);
    l->addLayout(fundo);
    connect(confirmar, &QPushButton::clicked, this, &CaixaValorDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto *cena = new QGraphicsScene(this);
    cena->setBackgroundBrush(QColor(QStringLiteral(COR_FUNDO_PAINEL)));
    auto *vista = new PainelEscalavelView(cena, this, true);
    vista->setStyleSheet(QStringLiteral("background:" COR_FUNDO_PAINEL ";border:none;"));
    raiz->addWidget(vista);

    // Sized once, for the widest amount.
    visor->setText(AppFiscal::fmtMoeda(9999999.99));
    // The order matters: the size is computed with the wide sample text in place, and the scene
    // rectangle and the fixed dialog size are then read from it.
    conteudo->adjustSize();
    cena->addWidget(conteudo);
    cena->setSceneRect(0, 0, conteudo->width(), conteudo->height());
    setFixedSize(conteudo->size());
    // Replaces the sample amount with the real starting value, zero.
    atualizarVisor();
}

double CaixaValorDialog::valor() const
{
    // Pads on the right, since the first decimal typed is tenths: 12 with "5" becomes "50" and
    // gives 12.5, not 12.05. No decimals become "00".
    const QString d = decimais.leftJustified(2, QLatin1Char('0'));
    return static_cast<double>(inteiro) + d.toInt() / 100.0;
}

QString CaixaValorDialog::motivo() const
{
    return campoMotivo ? campoMotivo->text().trimmed() : QString();
}

void CaixaValorDialog::atualizarVisor()
{
    // Decimals appear as typed, so the user sees where the next digit goes: 12 reads "12,00", then
    // "12," after the point and "12,5" after a 5.
    visor->setText(AppFiscal::moeda() + QString::number(inteiro) + QLatin1Char(',')
                   + (modoDecimal ? decimais : QStringLiteral("00")));
}

void CaixaValorDialog::premirDigito(int d)
{
    if (d < 0 || d > 9)
        return;
    // In decimal mode a third digit is dropped without a message. Otherwise the digit is appended
    // on the right: 12 and then 3 gives 123, and leading zeros vanish because 0 * 10 + 7 is 7.
    if (modoDecimal) {
        if (decimais.size() < 2)
            decimais += QString::number(d);
    } else if (inteiro <= kMaxDigito) {
        inteiro = inteiro * 10 + d;
    }
    atualizarVisor();
}

void CaixaValorDialog::premirDuploZero()
{
    // In decimal mode it only fills what is empty: "" becomes "00", "5" becomes "50", and two
    // digits stay as they are.
    if (modoDecimal)
        decimais = decimais.leftJustified(2, QLatin1Char('0'));
    else if (inteiro <= kMaxDuploZero)
        inteiro *= 100;
    atualizarVisor();
}

void CaixaValorDialog::premirVirgula()
{
    // Pressing it again has no effect, as the decimals already typed are kept.
    modoDecimal = true;
    atualizarVisor();
}

void CaixaValorDialog::apagar()
{
    // Undoes one step at a time. From 12,5 it goes to "12,", then leaves decimal mode (shown as
    // 12,00), then gives 1, then 0, where it stays.
    if (!modoDecimal)
        inteiro /= 10;
    else if (!decimais.isEmpty())
        decimais.chop(1);
    else
        modoDecimal = false;
    atualizarVisor();
}

void CaixaValorDialog::limpar()
{
    // Resets the amount only; a reason already typed remains.
    inteiro = 0;
    decimais.clear();
    modoDecimal = false;
    atualizarVisor();
}

void CaixaValorDialog::accept()
{
    // Zero is refused unless the creator allowed it. Each refusal returns before
    // QDialog::accept(), so the dialog stays open with everything typed so far.
    if (!permitirZero && valor() <= 0.0) {
        QMessageBox::warning(this, I18n::t(QStringLiteral("caixa.valor_titulo")), I18n::t(QStringLiteral("caixa.valor_msg")),
                             QMessageBox::Ok);
        return;
    }
    // motivo() is trimmed, so a reason made only of spaces counts as missing.
    if (pedirMotivo && motivo().isEmpty()) {
        QMessageBox::warning(this, I18n::t(QStringLiteral("caixa.motivo_titulo")),
                             I18n::t(QStringLiteral("caixa.motivo_msg")), QMessageBox::Ok);
        if (campoMotivo) {
            // The field lives in the scene: the view takes the focus first.
            if (auto *vista = findChild<QGraphicsView *>())
                vista->setFocus();
            campoMotivo->setFocus();
        }
        return;
    }
    QDialog::accept();
}

void CaixaValorDialog::keyPressEvent(QKeyEvent *event)
{
    const int k = event->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        // The Qt codes of the digit keys are consecutive, so the difference is the digit itself:
        // Key_7 - Key_0 is 7.
        premirDigito(k - Qt::Key_0);
    } else if (k == Qt::Key_Comma || k == Qt::Key_Period) {
        premirVirgula();
    } else if (k == Qt::Key_C || k == Qt::Key_Delete) {
        limpar();
    } else if (k == Qt::Key_Backspace) {
        apagar();
    } else if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // Calls the overridden accept(), so Enter goes through the same checks as the confirm
        // button.
        accept();
    } else if (k == Qt::Key_Escape) {
        reject();
    } else {
        // Other keys go to the base class, which decides whether to accept the event; returning
        // here keeps the accept() below from marking them as handled.
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}
