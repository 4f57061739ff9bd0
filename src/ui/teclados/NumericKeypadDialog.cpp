/*
 * Holds a number as an integer part plus a string of typed decimals, so that edits work digit by
 * digit, and joins them into a double only in valor(). On-screen and physical keys call the same
 * edit methods, which redraw the display when done. While substituir is set, the starting value is
 * untouched and the next digit replaces it, whereas the decimal and delete keys keep it for
 * editing. Confirm button and Enter both go through accept(), which can refuse the value.
 */
#include "ui/teclados/NumericKeypadDialog.h"

#include "db/Arredondamento.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/teclados/TecladoMoldura.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Called with 0 to 6 places, so the result runs from 1 to 1000000.
qint64 potencia10(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}
} // namespace

NumericKeypadDialog::NumericKeypadDialog(const QString &titulo, double valorInicial, QWidget *pai,
                                         bool mostrarMoeda, int casasDecimais, bool permitirZero)
    : QDialog(pai)
    , mostrarMoeda(mostrarMoeda)
    , casasDecimais(qBound(0, casasDecimais, 6))
    , permitirZero(permitirZero)
{
    // A starting value of zero or below is dropped and the keypad opens at 0. The this-> below
    // matters: the parameter of the same name has not been clamped to 0..6.
    if (valorInicial > 0) {
        const qint64 p = potencia10(this->casasDecimais);
        // Scales and rounds before splitting, so a carry reaches the integer part: 1.999 with two
        // places becomes 200, then 2 and no decimals.
        const qint64 n = static_cast<qint64>(arredondarCasas(valorInicial * static_cast<double>(p), 0));
        parteInteira = n / p;
        const qint64 r = n % p;
        if (r > 0) {
            emDecimal = true;
            // Left zeros must be restored: 3.05 leaves a remainder of 5, stored as "05"; a bare
            // "5" would read as 3,50.
            decimais = QString::number(r).rightJustified(this->casasDecimais, QLatin1Char('0'));
        }
        substituir = true;
    }

    auto *conteudo = new QWidget;
    QVBoxLayout *lay = TecladoMoldura::colunaNumerica(conteudo, titulo, 30, visor);

    auto *grelha = new QGridLayout;
    const QStringList ordem = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                               QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                               QStringLiteral("."), QStringLiteral("0"), QStringLiteral("00")};
    const QList<QPushButton *> teclas = TecladoMoldura::grelhaNumerica(grelha, ordem, conteudo);
    for (int i = 0; i < ordem.size(); ++i) {
        const QString k = ordem.at(i);
        QPushButton *b = teclas.at(i);
        // The point key has two actions, decided on release: a short press enters the decimals,
        // and holding it for 450 ms clears the value.
        if (k == QLatin1String(".")) {
            pontoLongo = new QTimer(this);
            pontoLongo->setSingleShot(true);
            pontoLongo->setInterval(450);
            connect(pontoLongo, &QTimer::timeout, this, [this]() {
                // Tells the release handler that this hold has already cleared the value;
                // otherwise letting go would also switch to decimals.
                pontoLongoDisparou = true;
                limpar();
            });
            connect(b, &QPushButton::pressed, this, [this]() {
                pontoLongoDisparou = false;
                pontoLongo->start();
            });
            connect(b, &QPushButton::released, this, [this]() {
                pontoLongo->stop();
                if (!pontoLongoDisparou)
                    entrarDecimal();
                pontoLongoDisparou = false;
            });
        } else if (k == QLatin1String("00")) {
            connect(b, &QPushButton::clicked, this, [this]() { duploZero(); });
        } else {
            const int d = k.toInt();
            connect(b, &QPushButton::clicked, this, [this, d]() { digito(d); });
        }
    }
    QPushButton *apagarB = TecladoMoldura::tecla(I18n::t(QStringLiteral("caixa.apagar")), 20, conteudo);
    apagarB->setMinimumHeight(52);
    connect(apagarB, &QPushButton::clicked, this, [this]() { apagar(); });
    grelha->addWidget(apagarB, 4, 0, 1, 3);
    lay->addLayout(grelha);

    lay->addLayout(TecladoMoldura::linhaConfirmar(this, conteudo));

    // Wide enough for the largest amount, whatever the currency setting.
    QString largo = AppFiscal::moeda() + QStringLiteral("9999999");
    if (this->casasDecimais > 0)
        largo += QLatin1Char(',') + QString(this->casasDecimais, QLatin1Char('0'));
    // This text is there only to be measured: montar() fixes the dialog's size from it, for
    // example with "9999999,00" after the currency. The real value replaces it straight
    // afterwards, so keep these three calls in order.
    visor->setText(largo);
    TecladoMoldura::montar(this, conteudo, titulo);
    atualizarVisor();
}

// Decimals are padded on the right before parsing: 12 with "5" and two places gives 12 + 50/100 =
// 12.5. No typed decimals count as zeros.
double NumericKeypadDialog::valor() const
{
    double v = static_cast<double>(parteInteira);
    if (casasDecimais > 0) {
        const QString frac = decimais.leftJustified(casasDecimais, QLatin1Char('0'), true);
        v += static_cast<double>(frac.toLongLong()) / static_cast<double>(potencia10(casasDecimais));
    }
    return v;
}

QString NumericKeypadDialog::textoVisor() const
{
    return visor->text();
}

void NumericKeypadDialog::digito(int d)
{
    // First digit over an untouched starting value: with 12,50 showing, pressing 7 gives 7, not
    // 127.
    if (substituir) {
        parteInteira = 0;
        decimais.clear();
        emDecimal = false;
        substituir = false;
        parteInteira = d;
    } else if (emDecimal) {
        // Once all decimal places are filled, further digits are ignored.
        if (decimais.size() < casasDecimais)
            decimais += QString::number(d);
    } else if (parteInteira <= 9999998) {
        parteInteira = parteInteira * 10 + d;
    }
    atualizarVisor();
}

void NumericKeypadDialog::duploZero()
{
    // Over an untouched starting value, "00" simply resets to 0.
    if (substituir) {
        parteInteira = 0;
        decimais.clear();
        emDecimal = false;
        substituir = false;
    } else if (emDecimal) {
        // Fills whatever places remain: "5" becomes "50", and an empty string becomes "00".
        decimais = decimais.leftJustified(casasDecimais, QLatin1Char('0'), true);
    } else if (parteInteira <= 99998) {
        parteInteira *= 100;
    }
    atualizarVisor();
}

// Keeps the number shown, so on a starting value of 12 the point followed by 5 gives 12,50.
void NumericKeypadDialog::entrarDecimal()
{
    substituir = false;
    emDecimal = true;
    atualizarVisor();
}

// Removes one step per press. From 12 with "5" typed, the first press drops the 5, the second
// leaves decimal mode and the third turns 12 into 1.
void NumericKeypadDialog::apagar()
{
    substituir = false;
    if (emDecimal) {
        if (!decimais.isEmpty())
            decimais.chop(1);
        else
            emDecimal = false;
    } else {
        parteInteira /= 10;
    }
    atualizarVisor();
}

void NumericKeypadDialog::limpar()
{
    parteInteira = 0;
    decimais.clear();
    emDecimal = false;
    substituir = false;
    atualizarVisor();
}

// Pads the decimals to full length, so 12 shows as "12,00" whether or not decimal entry has begun.
void NumericKeypadDialog::atualizarVisor()
{
    QString s = QString::number(parteInteira);
    if (casasDecimais > 0)
        s += QLatin1Char(',') + decimais.leftJustified(casasDecimais, QLatin1Char('0'), true);
    if (mostrarMoeda)
        s.prepend(AppFiscal::moeda());
    visor->setText(s);
}

void NumericKeypadDialog::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        // Qt's digit key codes are consecutive, so the difference is the digit itself.
        digito(k - Qt::Key_0);
    } else if (k == Qt::Key_Comma || k == Qt::Key_Period) {
        entrarDecimal();
    } else if (k == Qt::Key_Backspace) {
        apagar();
    } else if (k == Qt::Key_C || k == Qt::Key_Delete) {
        limpar();
    } else if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        accept();
    } else if (k == Qt::Key_Escape) {
        reject();
    } else {
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
}

// Overrides the slot that the Confirm button is connected to, so a tap and Enter meet the same
// check. A refused value shows a warning and leaves the dialog open with the entry intact.
void NumericKeypadDialog::accept()
{
    if (valor() > 0 || permitirZero) {
        QDialog::accept();
        return;
    }
    QMessageBox::warning(this, I18n::t(QStringLiteral("caixa.valor_titulo")), I18n::t(QStringLiteral("caixa.valor_msg")),
                         QMessageBox::Ok);
}
