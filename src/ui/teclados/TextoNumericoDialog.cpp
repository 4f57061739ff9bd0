/*
 * Collects a string of decimal digits from on-screen keys or the keyboard and shows it in a
 * display, as typed or masked. m_texto holds the real digits; a key changes it and atualizarVisor
 * then redraws the display from it. Both ways of adding a digit go through acrescentar, which
 * keeps the length limit. texto() gives the digits and textoVisor() what is shown, so the two
 * differ in a masked keypad.
 */
#include "ui/teclados/TextoNumericoDialog.h"

#include "i18n/I18n.h"
#include "ui/teclados/TecladoMoldura.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TextoNumericoDialog::TextoNumericoDialog(const QString &titulo, const QString &inicial, QWidget *pai,
                                         int maxDigitos, bool mascarar)
    : QDialog(pai)
    , maxDigitos(qMax(0, maxDigitos))
    , mascarar(mascarar)
{
    // Characters that are not digits are dropped and the rest cut at the limit: "PT 12-34" with a
    // limit of 3 gives 123. digitValue turns digits of other scripts into 0 to 9.
    if (!mascarar) {
        for (const QChar c : inicial) {
            if (m_texto.size() >= this->maxDigitos)
                break;
            if (c.isDigit())
                m_texto += QString::number(c.digitValue());
        }
    }

    auto *conteudo = new QWidget;
    QVBoxLayout *lay = TecladoMoldura::colunaNumerica(conteudo, titulo, 26, visor);

    auto *grelha = new QGridLayout;
    const QStringList ordem = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                               QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                               QStringLiteral("C"), QStringLiteral("0"), I18n::t(QStringLiteral("caixa.apagar"))};
    const QList<QPushButton *> teclas = TecladoMoldura::grelhaNumerica(grelha, ordem, conteudo);
    for (int i = 0; i < ordem.size(); ++i) {
        QPushButton *b = teclas.at(i);
        // Keys 9 and 11 are told apart by position because the label of the delete key is
        // translated.
        if (i == 9) {
            connect(b, &QPushButton::clicked, this, [this]() {
                m_texto.clear();
                atualizarVisor();
            });
        } else if (i == 11) {
            connect(b, &QPushButton::clicked, this, [this]() {
                m_texto.chop(1);
                atualizarVisor();
            });
        } else {
            const QChar d = ordem.at(i).at(0);
            connect(b, &QPushButton::clicked, this, [this, d]() { acrescentar(d); });
        }
    }
    // Equal columns, each wide enough for the widest key.
    int largura = 0;
    for (int i = 0; i < grelha->count(); ++i)
        largura = qMax(largura, grelha->itemAt(i)->widget()->sizeHint().width());
    for (int i = 0; i < grelha->count(); ++i)
        grelha->itemAt(i)->widget()->setMinimumWidth(largura);
    for (int c = 0; c < 3; ++c)
        grelha->setColumnStretch(c, 1);
    lay->addLayout(grelha);

    lay->addLayout(TecladoMoldura::linhaConfirmar(this, conteudo));

    // Sized for the longest entry in either form.
    const QString zeros(this->maxDigitos, QLatin1Char('0'));
    const QString pontos = TecladoMoldura::mascarado(this->maxDigitos);
    // The placeholder is the form with more characters, and the window is sized around it in
    // montar. atualizarVisor must come after that, or the placeholder would stay on show.
    visor->setText(mascarar && pontos.size() > zeros.size() ? pontos : zeros);
    TecladoMoldura::montar(this, conteudo, titulo);
    atualizarVisor();
}

QString TextoNumericoDialog::textoVisor() const
{
    return visor->text();
}

void TextoNumericoDialog::acrescentar(QChar d)
{
    // A digit past the limit is ignored; with a limit of 0 no digit is taken.
    if (m_texto.size() < maxDigitos) {
        m_texto += d;
        atualizarVisor();
    }
}

void TextoNumericoDialog::atualizarVisor()
{
    visor->setText(mascarar ? TecladoMoldura::mascarado(m_texto.size()) : m_texto);
}

void TextoNumericoDialog::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        acrescentar(QChar(QLatin1Char(static_cast<char>('0' + (k - Qt::Key_0)))));
    } else if (k == Qt::Key_Delete) {
        m_texto.clear();
        atualizarVisor();
    } else if (k == Qt::Key_Backspace) {
        m_texto.chop(1);
        atualizarVisor();
    } else if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // Confirms whatever is there, even an empty text.
        accept();
    } else if (k == Qt::Key_Escape) {
        reject();
    } else {
        // Returns before the accept below, so QDialog decides whether an unknown key was handled.
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
}
