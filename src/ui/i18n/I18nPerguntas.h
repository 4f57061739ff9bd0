#pragma once

#include <QString>

class QWidget;

namespace I18n {

// Modal two-button questions whose captions follow the current language.
bool perguntarSimNao(QWidget *pai, const QString &titulo, const QString &texto, bool simPorDefeito);
bool confirmarOkCancelar(QWidget *pai, const QString &titulo, const QString &texto, bool okPorDefeito);

} // namespace I18n
