/*
 * Shows modal message boxes: questions answered true or false, and notices with a single OK
 * button. Both questions go through perguntar and differ only in their caption keys and button
 * roles.
 */
#include "ui/i18n/I18nPerguntas.h"

#include "i18n/I18n.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

bool perguntar(QWidget *pai, const QString &titulo, const QString &texto, const char *chaveSim,
               QMessageBox::ButtonRole papelSim, const char *chaveNao, QMessageBox::ButtonRole papelNao,
               bool simPorDefeito)
{
    QMessageBox box(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, pai,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Without this Qt guesses the format, and a text such as "<b>x</b>" would lose its tags and
    // turn bold.
    box.setTextFormat(Qt::PlainText);
    QPushButton *sim = box.addButton(I18n::t(QLatin1String(chaveSim)), papelSim);
    QPushButton *nao = box.addButton(I18n::t(QLatin1String(chaveNao)), papelNao);
    // The default button is the one Enter presses, so callers pass false where a hasty Enter must
    // not confirm.
    box.setDefaultButton(simPorDefeito ? sim : nao);
    box.exec();
    // Compares the button itself, because exec() gives no standard button value for custom ones.
    // Anything but sim, Escape included, counts as false.
    return box.clickedButton() == sim;
}

} // namespace

namespace I18n {

bool perguntarSimNao(QWidget *pai, const QString &titulo, const QString &texto, bool simPorDefeito)
{
    return perguntar(pai, titulo, texto, "app.sim", QMessageBox::YesRole, "app.nao", QMessageBox::NoRole,
                     simPorDefeito);
}

bool confirmarOkCancelar(QWidget *pai, const QString &titulo, const QString &texto, bool okPorDefeito)
{
    return perguntar(pai, titulo, texto, "app.ok", QMessageBox::AcceptRole, "app.cancelar",
                     QMessageBox::RejectRole, okPorDefeito);
}

void avisar(QWidget *pai, const QString &titulo, const QString &texto)
{
    QMessageBox box(QMessageBox::Warning, titulo, texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void informar(QWidget *pai, const QString &titulo, const QString &texto)
{
    QMessageBox box(QMessageBox::Information, titulo, texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace I18n
