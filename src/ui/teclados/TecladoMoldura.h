#pragma once

#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// Look and frame shared by the three touch keypads.
namespace TecladoMoldura {

// A key without keyboard focus, so the dialog keeps the keyboard.
QPushButton *tecla(const QString &texto, int px, QWidget *pai);
QPushButton *teclaConfirmar(const QString &texto, int px, QWidget *pai);
QPushButton *teclaCancelar(const QString &texto, int px, QWidget *pai);
QString estiloTecla(int px);
QLabel *titulo(const QString &texto, int px, QWidget *pai);
QLabel *visor(int px, QWidget *pai);

// Fixes conteudo at its natural size, shows it through a scaling view as the
// dialog's only child and fixes the dialog to that size.
void montar(QDialog *dialogo, QWidget *conteudo, const QString &tituloJanela);

// "●" per character, joined by two blanks; a row of middle dots when empty.
QString mascarado(int n);

} // namespace TecladoMoldura
