#pragma once

#include <QString>

#include <QStringList>

class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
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

// The numeric keypads' column on conteudo: the title, then the display
// (right-aligned, pxVisor), returned in visor.
QVBoxLayout *colunaNumerica(QWidget *conteudo, const QString &titulo, int pxVisor, QLabel *&visor);
// The numeric keypads' twelve keys, three to a row, in the order given.
QList<QPushButton *> grelhaNumerica(QGridLayout *grelha, const QStringList &ordem, QWidget *conteudo);
// The numeric keypads' Cancel and Confirm row: they reject and accept dialogo.
QHBoxLayout *linhaConfirmar(QDialog *dialogo, QWidget *conteudo);

// Fixes conteudo at its natural size, shows it through a scaling view as the
// dialog's only child and fixes the dialog to that size.
void montar(QDialog *dialogo, QWidget *conteudo, const QString &tituloJanela);

// "●" per character, joined by two blanks; a row of middle dots when empty.
QString mascarado(int n);

} // namespace TecladoMoldura
