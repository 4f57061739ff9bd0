#pragma once

class QLineEdit;

// A show/hide action at the trailing end of a password field; null: nothing.
void adicionarBotaoMostrarPassword(QLineEdit *campo);
