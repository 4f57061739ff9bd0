#include "ui/teclados/Teclados.h"

#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "ui/teclados/TextoNumericoDialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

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
    CliqueAbreTecladoTexto(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos)
        : QObject(campo)
        , campo(campo)
        , titulo(titulo)
        , pai(pai)
        , maxDigitos(maxDigitos)
    {
    }

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj == campo && ev->type() == QEvent::MouseButtonPress) {
            abrirTecladoTextoNumerico(campo, titulo, pai, maxDigitos);
            return true;
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    QLineEdit *campo;
    QString titulo;
    QPointer<QWidget> pai;
    int maxDigitos;
};

class CliqueAbreTecladoAlfa : public QObject {
public:
    CliqueAbreTecladoAlfa(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres)
        : QObject(campo)
        , campo(campo)
        , titulo(titulo)
        , pai(pai)
        , maxCaracteres(maxCaracteres)
    {
    }

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj == campo && ev->type() == QEvent::MouseButtonPress) {
            // A read-only field opens nothing and changes nothing.
            if (!campo->isReadOnly())
                abrirTecladoAlfanumerico(campo, titulo, pai, maxCaracteres);
            return true;
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    QLineEdit *campo;
    QString titulo;
    QPointer<QWidget> pai;
    int maxCaracteres;
};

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

void instalarTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos)
{
    if (!campo)
        return;
    campo->installEventFilter(new CliqueAbreTecladoTexto(campo, titulo, pai, maxDigitos));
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

void instalarTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres)
{
    if (!campo)
        return;
    campo->installEventFilter(new CliqueAbreTecladoAlfa(campo, titulo, pai, maxCaracteres));
}
