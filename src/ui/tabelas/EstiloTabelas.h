#pragma once

#include "ui/CoresTema.h"
#include "ui/gestao/EstiloGestao.h"

#include <QString>

// The master-data screen's own sheets; its buttons and tables use the shared
// back-office sheets of EstiloGestao.h (44 px buttons, tall enough for a finger).

// The header's back button: amber text on a round outline.
inline const QString kEstiloVoltarTabelas = QStringLiteral(
    "QPushButton { background: transparent; border: 1px solid " COR_CINZA_700 "; border-radius: 20px; color: " COR_AMBAR
    "; font-size: 13px; font-weight: bold; padding: 0 16px; min-height: 42px; }"
    "QPushButton:hover { background: " COR_CINZA_800 "; }");

// The search fields and the family filter of the list pages.
inline const QString kEstiloCampoTabelas = QStringLiteral(
    "QLineEdit, QComboBox { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px;"
    " color: " COR_CINZA_100 "; padding: 0 10px; font-size: 13px; min-height: 42px; }"
    "QLineEdit:focus, QComboBox:focus { border-color: " COR_AMBAR "; }");

// The editors' dialogs: fields tall enough for a finger, amber focus.
inline const QString kEstiloEditorTabelas = QStringLiteral(
    "QDialog { background: " COR_FUNDO_CAMPO "; }"
    "QLabel { color: " COR_CINZA_300 "; background: transparent; }"
    "QLineEdit, QDoubleSpinBox, QSpinBox, QComboBox { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
    "; border-radius: 6px; color: " COR_CINZA_100 "; padding: 0 7px; font-size: 14px; min-height: 42px; }"
    "QLineEdit:focus, QDoubleSpinBox:focus, QSpinBox:focus, QComboBox:focus { border-color: " COR_AMBAR "; }"
    // Arrows a finger can hit; a tap on the number opens the keypad.
    "QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button {"
    " width: 40px; }"
    "QCheckBox { color: " COR_CINZA_300 "; spacing: 8px; min-height: 44px; }"
    "QScrollArea { background: " COR_FUNDO_CAMPO "; border: none; }");
