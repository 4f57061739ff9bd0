#include "ui/teclados/Teclados.h"

#include "db/Arredondamento.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "ui/teclados/TextoNumericoDialog.h"

#include <QAbstractSpinBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>

#include <algorithm>
#include <functional>

namespace {

bool campoSecreto(const QLineEdit *campo)
{
    return campo->echoMode() != QLineEdit::Normal;
}

// 1.5 -> "1,5", 2 -> "2", 0.125 -> "0,125".
QString formatoLivreTexto(double v)
{
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// Runs fazer on a mouse press (touches come as presses) on alvo, swallowing
// the press and the double click that may follow it.
class CliqueFaz : public QObject {
public:
    CliqueFaz(QObject *alvo, QObject *dono, std::function<void()> fazer)
        : QObject(dono)
        , alvo(alvo)
        , fazer(std::move(fazer))
    {
        alvo->installEventFilter(this);
    }

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj != alvo)
            return QObject::eventFilter(obj, ev);
        if (ev->type() == QEvent::MouseButtonPress) {
            // A disabled field takes no input: its keypad does not open.
            const auto *w = qobject_cast<const QWidget *>(alvo);
            if (!w || w->isEnabled())
                fazer();
            return true;
        }
        return ev->type() == QEvent::MouseButtonDblClick || QObject::eventFilter(obj, ev);
    }

private:
    QObject *alvo;
    std::function<void()> fazer;
};

constexpr int kLarguraSeta = 44;

// Lays a spin box's arrows out for a finger: down at the left end, up at the
// right, each kLarguraSeta wide and the whole height, over whatever the
// screen's sheet says of them. Qt sizes a spin box for one arrow beside its
// text: it is held one arrow wider, so its number stays in view, from its
// polish on, or at once when it was polished already (Qt's print dialog
// polishes its fields while it is built).
class SetasToque : public QObject {
public:
    explicit SetasToque(QAbstractSpinBox *spin) : QObject(spin)
    {
        // A sheet of bare declarations is read as "* { … }": so it stays.
        QString proprio = spin->styleSheet();
        if (!proprio.isEmpty() && !proprio.contains(QLatin1Char('{')))
            proprio = QStringLiteral("* {") + proprio + QLatin1Char('}');
        spin->setStyleSheet(proprio
                            + QStringLiteral(
                                "QAbstractSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right;"
                                " position: absolute; top: 0; bottom: 0; right: 0; width: %1px; }"
                                "QAbstractSpinBox::down-button { subcontrol-origin: border; subcontrol-position: top left;"
                                " position: absolute; top: 0; bottom: 0; left: 0; width: %1px; }")
                                  .arg(kLarguraSeta));
        spin->installEventFilter(this);
        if (spin->testAttribute(Qt::WA_WState_Polished))
            alargar(spin);
    }

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::Polish)
            alargar(static_cast<QAbstractSpinBox *>(obj));
        return QObject::eventFilter(obj, ev);
    }

private:
    static void alargar(QAbstractSpinBox *spin)
    {
        spin->setMinimumWidth(qMax(spin->minimumWidth(), spin->sizeHint().width() + kLarguraSeta));
    }
};

void abrirTecladoSpin(QAbstractSpinBox *spin, const QString &titulo, QWidget *pai)
{
    if (spin->isReadOnly() || !spin->isEnabled())
        return;
    QPointer<QAbstractSpinBox> guarda(spin);
    auto *inteiro = qobject_cast<QSpinBox *>(spin);
    auto *decimal = qobject_cast<QDoubleSpinBox *>(spin);
    if (!inteiro && !decimal)
        return;
    const double minimo = inteiro ? inteiro->minimum() : decimal->minimum();
    const double maximo = inteiro ? inteiro->maximum() : decimal->maximum();
    const double atual = inteiro ? inteiro->value() : decimal->value();
    NumericKeypadDialog dlg(titulo, atual, pai, false, inteiro ? 0 : decimal->decimals(), minimo <= 0.0);
    if (dlg.exec() != QDialog::Accepted || !guarda)
        return;
    const double v = qBound(minimo, dlg.valor(), maximo);
    if (inteiro)
        inteiro->setValue(int(arredondarCasas(v, 0)));
    else
        decimal->setValue(v);
}

// Opens Dialogo (a text keypad) on campo's text; the confirmed text replaces it.
template <class Dialogo>
bool abrirTecladoTexto(QLineEdit *campo, const QString &titulo, QWidget *pai, int maximo)
{
    if (!campo)
        return false;
    QPointer<QLineEdit> guarda(campo);
    Dialogo dlg(titulo, campo->text(), pai, maximo, campoSecreto(campo));
    if (dlg.exec() != QDialog::Accepted || !guarda)
        return false;
    campo->setText(dlg.texto());
    return true;
}

} // namespace

bool abrirTecladoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, bool comecarVazio,
                          bool formatoLivre, int casasDecimais, bool mostrarMoeda, bool permitirZero)
{
    if (!campo)
        return false;
    QPointer<QLineEdit> guarda(campo);
    if (formatoLivre) {
        NumericKeypadDialog dlg(titulo, 0.0, pai, false, 3, permitirZero);
        if (dlg.exec() != QDialog::Accepted || !guarda)
            return false;
        campo->setText(formatoLivreTexto(dlg.valor()));
        return true;
    }
    double inicial = 0.0;
    if (!comecarVazio) {
        bool ok = false;
        inicial = campo->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            inicial = 0.0;
    }
    NumericKeypadDialog dlg(titulo, inicial, pai, mostrarMoeda, casasDecimais, permitirZero);
    if (dlg.exec() != QDialog::Accepted || !guarda)
        return false;
    campo->setText(QString::number(dlg.valor(), 'f', qMax(0, casasDecimais)).replace(QLatin1Char('.'),
                                                                                      QLatin1Char(',')));
    return true;
}

void instalarTecladoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, bool formatoLivre,
                             int casasDecimais, bool mostrarMoeda, bool permitirZero)
{
    if (!campo)
        return;
    QPointer<QWidget> janela(pai);
    new CliqueFaz(campo, campo, [=] {
        abrirTecladoNumerico(campo, titulo, janela, false, formatoLivre, casasDecimais, mostrarMoeda, permitirZero);
    });
}

bool abrirTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos)
{
    return abrirTecladoTexto<TextoNumericoDialog>(campo, titulo, pai, maxDigitos);
}

// The field (and the filter, its child) alive after a confirmed keypad: the
// keypad returns false once the field is gone.
void instalarTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos,
                                  std::function<void()> aoConfirmar)
{
    if (!campo)
        return;
    QPointer<QWidget> janela(pai);
    new CliqueFaz(campo, campo, [=] {
        if (abrirTecladoTextoNumerico(campo, titulo, janela, maxDigitos) && aoConfirmar)
            aoConfirmar();
    });
}

bool abrirTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres)
{
    return abrirTecladoTexto<AlfanumericoKeypadDialog>(campo, titulo, pai, maxCaracteres);
}

void instalarTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres,
                                 std::function<void()> aoConfirmar)
{
    if (!campo)
        return;
    QPointer<QWidget> janela(pai);
    // A read-only field opens nothing and changes nothing.
    new CliqueFaz(campo, campo, [=] {
        if (!campo->isReadOnly() && abrirTecladoAlfanumerico(campo, titulo, janela, maxCaracteres) && aoConfirmar)
            aoConfirmar();
    });
}

void instalarTecladoNif(QLineEdit *campo, const QString &titulo, QWidget *pai, int maximo,
                        std::function<void()> aoConfirmar)
{
    if (!campo)
        return;
    const QString modulo = AppFiscal::modulo();
    const bool soDigitos = nifClienteSoDigitos(modulo);
    QPointer<QWidget> janela(pai);
    new CliqueFaz(campo, campo, [=] {
        // A number the digits keypad cannot hold (letters typed on a keyboard,
        // or a stored customer's) opens the letters keypad: nothing of it is
        // dropped.
        const QString atual = campo->text();
        const bool digitos =
            soDigitos && std::all_of(atual.cbegin(), atual.cend(), [](QChar c) { return c.isDigit() || c.isSpace(); });
        if (campo->isReadOnly())
            return;
        if (digitos) {
            if (abrirTecladoTextoNumerico(campo, titulo, janela, maximo) && aoConfirmar)
                aoConfirmar();
            return;
        }
        if (!abrirTecladoAlfanumerico(campo, titulo, janela, maximo))
            return;
        campo->setText(nifClienteNormalizado(campo->text(), modulo));
        if (aoConfirmar)
            aoConfirmar();
    });
}

void instalarTecladoSpin(QAbstractSpinBox *spin, const QString &titulo, QWidget *pai)
{
    // The spin box's text is its line edit; the arrows are the spin box itself.
    auto *texto = spin ? spin->findChild<QLineEdit *>() : nullptr;
    if (!texto)
        return;
    if (spin->buttonSymbols() != QAbstractSpinBox::NoButtons)
        new SetasToque(spin);
    QPointer<QWidget> janela(pai);
    new CliqueFaz(texto, spin, [spin, titulo, janela] { abrirTecladoSpin(spin, titulo, janela); });
}

void instalarTecladoAlfanumericoTexto(QPlainTextEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres)
{
    if (!campo)
        return;
    QPointer<QWidget> janela(pai);
    new CliqueFaz(campo->viewport(), campo, [campo, titulo, janela, maxCaracteres] {
        if (campo->isReadOnly())
            return;
        QPointer<QPlainTextEdit> guarda(campo);
        AlfanumericoKeypadDialog dlg(titulo, campo->toPlainText(), janela, maxCaracteres);
        if (dlg.exec() == QDialog::Accepted && guarda)
            campo->setPlainText(dlg.texto());
    });
}

void instalarTecladoDataHora(QDateTimeEdit *campo, const QString &titulo, QWidget *pai)
{
    auto *texto = campo ? campo->findChild<QLineEdit *>() : nullptr;
    if (!texto)
        return;
    QPointer<QWidget> janela(pai);
    new CliqueFaz(texto, campo, [campo, titulo, janela] {
        if (campo->isReadOnly() || !campo->isEnabled())
            return;
        QString atual = campo->text();
        int n = 0;
        for (const QChar c : std::as_const(atual))
            n += c.isDigit() ? 1 : 0;
        QPointer<QDateTimeEdit> guarda(campo);
        TextoNumericoDialog dlg(titulo, atual, janela, n);
        if (dlg.exec() != QDialog::Accepted || !guarda || dlg.texto().size() != n)
            return;
        const QString digitos = dlg.texto();
        int i = 0;
        for (QChar &c : atual)
            if (c.isDigit())
                c = digitos.at(i++);
        const QDateTime lido = QDateTime::fromString(atual, campo->displayFormat());
        if (lido.isValid())
            campo->setDateTime(lido);
    });
}
