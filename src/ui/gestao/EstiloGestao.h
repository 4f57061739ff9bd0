#pragma once

#include "ui/CoresTema.h"

#include <QString>

// The shared style sheets of the back-office screens (management, its
// configuration pages, the master-data and the stock screens), built once.
// Buttons are 44 px high, tall enough for a finger: the content height plus
// the 1 px borders.

// Tables and lists: dark rows, bold header, the selection in blue; no focus
// frame around the current cell (a native style draws one that looks like a
// loose text box over the row).
inline const QString estiloTabela = QStringLiteral(
    "QTableWidget, QListWidget { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_300 "; gridline-color: " COR_CINZA_800
    "; border: 1px solid " COR_CINZA_800 "; border-radius: 8px; font-size: 13px; outline: 0; }"
    "QHeaderView::section { background: " COR_CINZA_800 "; color: " COR_CINZA_400 "; padding: 8px; border: none;"
    " border-bottom: 1px solid " COR_CINZA_700 "; font-weight: bold; }"
    "QTableWidget::item, QListWidget::item { padding: 6px; }"
    "QTableWidget::item:selected, QListWidget::item:selected { background: " COR_AZUL_SELECAO "; color: white; }"
    "QTableWidget::item:focus, QListWidget::item:focus { border: none; outline: none; }");

// Ordinary buttons.
inline const QString estiloBotao = QStringLiteral(
    "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300
    "; border-radius: 6px; font-size: 13px; padding: 0 14px; min-height: 42px; }"
    "QPushButton:hover { background: " COR_CINZA_700 "; color: white; }"
    "QPushButton:disabled { color: " COR_CINZA_500 "; }");

// The button that does the page's main action.
inline const QString estiloBotaoPrimario = QStringLiteral(
    "QPushButton { background: " COR_AMBAR_AVISO "; border: 1px solid " COR_AMBAR_ESCURO "; color: white;"
    " border-radius: 6px; font-size: 13px; font-weight: bold; padding: 0 14px; min-height: 42px; }"
    "QPushButton:hover { background: " COR_AMBAR_ESCURO "; }");

// Dialogs of the back office and their fields.
inline const QString estiloDialogo = QStringLiteral(
    "QDialog { background: " COR_FUNDO_CAMPO "; }"
    "QLabel { color: " COR_CINZA_300 "; background: transparent; }"
    "QLineEdit, QSpinBox, QComboBox { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
    "; border-radius: 6px; color: " COR_CINZA_100 "; padding: 0 7px; font-size: 14px; min-height: 42px; }"
    "QLineEdit:focus, QSpinBox:focus, QComboBox:focus { border-color: " COR_AMBAR "; }"
    "QCheckBox { color: " COR_CINZA_300 "; background: transparent; }");

// Tab widgets inside the back-office pages.
inline const QString estiloSeparadores = QStringLiteral(
    "QTabWidget::pane { border: none; background: " COR_FUNDO_BARRA "; }"
    "QTabBar::tab { background: transparent; color: " COR_CINZA_400 "; padding: 10px 18px; font-size: 13px;"
    " border: none; border-bottom: 2px solid transparent; min-height: 22px; }"
    "QTabBar::tab:selected { color: " COR_AMBAR "; border-bottom: 2px solid " COR_AMBAR "; font-weight: bold; }"
    "QTabBar::tab:hover { color: " COR_CINZA_300 "; }");

// Check boxes large enough for a finger and visible on the dark theme.
inline const QString estiloCaixasSelecaoGestao = QStringLiteral(
    "QCheckBox::indicator { width: 26px; height: 26px; border: 2px solid " COR_CINZA_400 "; border-radius: 4px;"
    " background: " COR_FUNDO_PAINEL "; }"
    "QCheckBox::indicator:checked { background: " COR_VERDE_BOTAO_REALCE "; border-color: " COR_VERDE_BOTAO_REALCE "; }"
    "QCheckBox::indicator:disabled { border-color: " COR_CINZA_700 "; background: " COR_CINZA_800 "; }");


// Texts of the configuration pages: a section title inside a card, a hint
// under a field, a row's caption.
inline const QString estiloTituloSecaoConfig = QStringLiteral(
    "color: " COR_CINZA_400 "; font-size: 12px; font-weight: bold; letter-spacing: .5px; background: transparent;"
    " border: none;");
inline const QString estiloDicaConfig =
    QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px; background: transparent; border: none;");
inline const QString estiloLegendaConfig =
    QStringLiteral("color: " COR_CINZA_400 "; font-size: 13px; background: transparent; border: none;");

// Fields and combos of the configuration pages: 44 px high for a finger; a
// disabled combo's text is dimmed.
inline const QString estiloCampoConfig = QStringLiteral(
    "QLineEdit, QComboBox { background: " COR_FUNDO_CAMPO "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px;"
    " color: " COR_CINZA_100 "; padding: 0 7px; font-size: 13px; min-height: 42px; }"
    "QLineEdit:focus, QComboBox:focus { border-color: " COR_AMBAR "; }"
    "QComboBox:disabled, QLineEdit:read-only { color: " COR_CINZA_500 "; }");
