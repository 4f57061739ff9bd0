#pragma once

#include <QString>

class QWidget;

namespace I18n {

// Modal two-button questions whose captions follow the current language.
bool perguntarSimNao(QWidget *pai, const QString &titulo, const QString &texto, bool simPorDefeito);
bool confirmarOkCancelar(QWidget *pai, const QString &titulo, const QString &texto, bool okPorDefeito);
// Modal warning whose text, often holding data, is shown as plain text.
void avisar(QWidget *pai, const QString &titulo, const QString &texto);
// The same with the information icon, for results that hold data.
void informar(QWidget *pai, const QString &titulo, const QString &texto);

} // namespace I18n
