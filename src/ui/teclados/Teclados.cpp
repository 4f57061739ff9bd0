#include "ui/teclados/Teclados.h"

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

#include <cmath>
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

class CliqueAbreTeclado : public QObject {
public:
    CliqueAbreTeclado(QLineEdit *campo, const QString &titulo, QWidget *pai, bool formatoLivre, int casasDecimais,
                      bool mostrarMoeda, bool permitirZero)
        : QObject(campo)
        , campo(campo)
        , titulo(titulo)
        , pai(pai)
        , formatoLivre(formatoLivre)
        , casasDecimais(casasDecimais)
        , mostrarMoeda(mostrarMoeda)
        , permitirZero(permitirZero)
    {
    }

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj == campo && ev->type() == QEvent::MouseButtonPress) {
            abrirTecladoNumerico(campo, titulo, pai, false, formatoLivre, casasDecimais, mostrarMoeda,
                                 permitirZero);
            return true;
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    QLineEdit *campo;
    QString titulo;
    QPointer<QWidget> pai;
    bool formatoLivre;
    int casasDecimais;
    bool mostrarMoeda;
    bool permitirZero;
};

class CliqueAbreTecladoTexto : public QObject {
public:
    CliqueAbreTecladoTexto(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos,
                           std::function<void()> aoConfirmar)
        : QObject(campo)
        , campo(campo)
        , titulo(titulo)
        , pai(pai)
        , maxDigitos(maxDigitos)
        , aoConfirmar(std::move(aoConfirmar))
    {
    }

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj == campo && ev->type() == QEvent::MouseButtonPress) {
            QPointer<QObject> vivo(this);
            if (abrirTecladoTextoNumerico(campo, titulo, pai, maxDigitos) && vivo && aoConfirmar)
                aoConfirmar();
            return true;
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    QLineEdit *campo;
    QString titulo;
    QPointer<QWidget> pai;
    int maxDigitos;
    std::function<void()> aoConfirmar;
};

class CliqueAbreTecladoAlfa : public QObject {
public:
    CliqueAbreTecladoAlfa(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres,
                          std::function<void()> aoConfirmar)
        : QObject(campo)
        , campo(campo)
        , titulo(titulo)
        , pai(pai)
        , maxCaracteres(maxCaracteres)
        , aoConfirmar(std::move(aoConfirmar))
    {
    }

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj == campo && ev->type() == QEvent::MouseButtonPress) {
            // A read-only field opens nothing and changes nothing.
            QPointer<QObject> vivo(this);
            if (!campo->isReadOnly() && abrirTecladoAlfanumerico(campo, titulo, pai, maxCaracteres) && vivo
                && aoConfirmar)
                aoConfirmar();
            return true;
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    QLineEdit *campo;
    QString titulo;
    QPointer<QWidget> pai;
    int maxCaracteres;
    std::function<void()> aoConfirmar;
};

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
            fazer();
            return true;
        }
        return ev->type() == QEvent::MouseButtonDblClick || QObject::eventFilter(obj, ev);
    }

private:
    QObject *alvo;
    std::function<void()> fazer;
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
        inteiro->setValue(int(std::lround(v)));
    else
        decimal->setValue(v);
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
    campo->installEventFilter(
        new CliqueAbreTeclado(campo, titulo, pai, formatoLivre, casasDecimais, mostrarMoeda, permitirZero));
}

bool abrirTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos)
{
    if (!campo)
        return false;
    QPointer<QLineEdit> guarda(campo);
    TextoNumericoDialog dlg(titulo, campo->text(), pai, maxDigitos, campoSecreto(campo));
    if (dlg.exec() != QDialog::Accepted || !guarda)
        return false;
    campo->setText(dlg.texto());
    return true;
}

void instalarTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos,
                                  std::function<void()> aoConfirmar)
{
    if (!campo)
        return;
    campo->installEventFilter(new CliqueAbreTecladoTexto(campo, titulo, pai, maxDigitos, std::move(aoConfirmar)));
}

bool abrirTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres)
{
    if (!campo)
        return false;
    QPointer<QLineEdit> guarda(campo);
    AlfanumericoKeypadDialog dlg(titulo, campo->text(), pai, maxCaracteres, campoSecreto(campo));
    if (dlg.exec() != QDialog::Accepted || !guarda)
        return false;
    campo->setText(dlg.texto());
    return true;
}

void instalarTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres,
                                 std::function<void()> aoConfirmar)
{
    if (!campo)
        return;
    campo->installEventFilter(new CliqueAbreTecladoAlfa(campo, titulo, pai, maxCaracteres, std::move(aoConfirmar)));
}

void instalarTecladoSpin(QAbstractSpinBox *spin, const QString &titulo, QWidget *pai)
{
    // The spin box's text is its line edit; the arrows are the spin box itself.
    auto *texto = spin ? spin->findChild<QLineEdit *>() : nullptr;
    if (!texto)
        return;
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
