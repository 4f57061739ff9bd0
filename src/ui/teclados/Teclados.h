#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Bind the touch keypads to line edits. The open functions run the keypad
// once for a field and write the confirmed result back (true when confirmed);
// the install functions make a press on the field open its keypad.
// A field in a password echo mode is a secret: its keypad opens empty and
// shows "●" per character.
// permitirZero lets a numeric field be confirmed with 0.

bool abrirTecladoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, bool comecarVazio,
                          bool formatoLivre, int casasDecimais, bool mostrarMoeda, bool permitirZero = false);
void instalarTecladoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, bool formatoLivre,
                             int casasDecimais, bool mostrarMoeda, bool permitirZero = false);

bool abrirTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos);
void instalarTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos);

bool abrirTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres);
void instalarTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres);
