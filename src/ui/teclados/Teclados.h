#pragma once

#include <QString>

#include <functional>

class QAbstractSpinBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Bind the touch keypads to line edits. The open functions run the keypad
// once for a field and write the confirmed result back (true when confirmed);
// the install functions make a press on the field open its keypad.
// A field in a password echo mode is a secret: its keypad opens empty and
// shows "●" per character.
// permitirZero lets a numeric field be confirmed with 0. aoConfirmar runs
// after a confirmed keypad has written the field (what Enter or leaving the
// field does when it is typed into).

bool abrirTecladoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, bool comecarVazio,
                          bool formatoLivre, int casasDecimais, bool mostrarMoeda, bool permitirZero = false);
void instalarTecladoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, bool formatoLivre,
                             int casasDecimais, bool mostrarMoeda, bool permitirZero = false);

bool abrirTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos);
void instalarTecladoTextoNumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxDigitos,
                                  std::function<void()> aoConfirmar = {});

bool abrirTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres);
void instalarTecladoAlfanumerico(QLineEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres,
                                 std::function<void()> aoConfirmar = {});

// A customer's tax number: in a module whose numbers are digits only (the
// NIF, the NUIT) the digit keypad of at most maximo digits, unless the field
// holds something else already (letters), which the alphanumeric keypad
// keeps; elsewhere the alphanumeric keypad of at most maximo characters,
// whose confirmed text the field keeps trimmed, without blanks and in
// capitals (a VAT number). A read-only field opens nothing.
void instalarTecladoNif(QLineEdit *campo, const QString &titulo, QWidget *pai, int maximo,
                        std::function<void()> aoConfirmar = {});

// A press on the text of a spin box opens the numeric keypad (the spin box's
// decimals, no currency symbol; 0 confirmable when the range allows it) and
// sets the confirmed value, held within the range. The arrows stay, laid out
// for a finger: down at the left end, up at the right, each 44 px wide and
// the spin box's whole height.
void instalarTecladoSpin(QAbstractSpinBox *spin, const QString &titulo, QWidget *pai);

// A press on a multi-line text field opens the alphanumeric keypad on its text.
void instalarTecladoAlfanumericoTexto(QPlainTextEdit *campo, const QString &titulo, QWidget *pai, int maxCaracteres);

// A press on a date and time field opens the digit keypad on the digits of
// its text ("14/03/2026 12:34" gives 140320261234); the confirmed digits are
// put back into the field's display format, and a date or time that does not
// exist leaves the field unchanged.
void instalarTecladoDataHora(QDateTimeEdit *campo, const QString &titulo, QWidget *pai);
