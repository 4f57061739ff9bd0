#pragma once

#include "ui/CoresTema.h"

// The dark style sheet of the transport-document list, form, picker and
// van-sales screen. Everything a finger taps is 44 px high: fields, buttons,
// tick boxes and, in 48-px table rows, a row's editors and remove button.
// Object names pick the special rules: "compacto" (buttons beside a heading),
// "linhaX" (a table row's remove button), "primario" (the main action),
// "perigo" (a destructive action), "aviso" (a warning label).
// The selected-item rule is explicit so that a whole row is painted, not a
// focus stripe.
#define CSS_GUIAS \
    "QDialog { background: " COR_FUNDO_CAMPO "; }" \
    "QLabel { color: " COR_CINZA_300 "; background: transparent; }" \
    "QGroupBox { color: " COR_CINZA_100 "; font-weight: bold; border: 1px solid " COR_CINZA_700 "; border-radius: 8px;" \
    " margin-top: 14px; padding: 10px 8px 8px 8px; }" \
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }" \
    "QLineEdit, QComboBox, QDateTimeEdit, QDateEdit { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 ";" \
    " border-radius: 6px; color: " COR_CINZA_100 "; padding: 6px 8px; font-size: 13px; min-height: 30px; }" \
    "QComboBox { padding-right: 24px; }" /* the arrow sits in the padding, not over the text */ \
    "QLineEdit:focus, QComboBox:focus { border-color: " COR_AMBAR "; }" \
    "QLineEdit:disabled { color: " COR_CINZA_500 "; }" \
    "QComboBox QAbstractItemView { background: " COR_CINZA_800 "; color: " COR_CINZA_100 ";" \
    " selection-background-color: " COR_AZUL_SELECAO "; }" \
    "QCheckBox { color: " COR_CINZA_200 "; font-size: 13px; spacing: 8px; min-height: 44px; }" \
    "QTableWidget { background: " COR_FUNDO_CABECALHO "; color: " COR_CINZA_200 "; gridline-color: " COR_CINZA_800 ";" \
    " border: 1px solid " COR_CINZA_700 "; font-size: 13px; outline: 0; }" \
    "QTableWidget::item { padding: 4px; }" \
    "QTableWidget::item:selected { background: " COR_AZUL_SELECAO "; color: " COR_BRANCO "; }" \
    "QTableWidget::item:focus { border: none; outline: none; }" \
    "QTableWidget QLineEdit, QTableWidget QComboBox { padding: 2px 4px; min-height: 38px; }" \
    "QHeaderView::section { background: " COR_CINZA_800 "; color: " COR_CINZA_400 "; border: none; padding: 6px;" \
    " font-size: 11px; }" \
    "QListWidget { background: " COR_FUNDO_CABECALHO "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px;" \
    " color: " COR_CINZA_200 "; font-size: 14px; }" \
    "QListWidget::item { padding: 9px 8px; border-bottom: 1px solid " COR_CINZA_800 "; }" \
    "QListWidget::item:selected { background: " COR_AZUL_SELECAO "; color: " COR_BRANCO "; }" \
    "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_200 ";" \
    " border-radius: 8px; padding: 9px 14px; font-size: 13px; min-height: 24px; }" \
    "QPushButton:hover { background: " COR_CINZA_700 "; border-color: " COR_AMBAR "; }" \
    "QPushButton:disabled { color: " COR_CINZA_600 "; border-color: " COR_CINZA_800 "; }" \
    "QPushButton#compacto { padding: 4px 12px; min-height: 34px; max-height: 34px; }" \
    "QPushButton#linhaX { padding: 0; min-width: 42px; max-width: 42px; min-height: 42px; max-height: 42px;" \
    " font-size: 13px;" \
    " color: " COR_VERMELHO_PALIDO "; }" \
    "QPushButton#primario { background: " COR_VERDE_BOTAO_REALCE "; border: none; color: " COR_BRANCO "; font-weight: bold;" \
    " min-height: 26px; }" /* no border: 2 px more of its own */ \
    "QPushButton#primario:hover { background: " COR_VERDE_BOTAO "; }" \
    "QPushButton#primario:disabled { background: " COR_CINZA_800 "; color: " COR_CINZA_600 "; }" \
    "QPushButton#perigo { color: " COR_VERMELHO_PALIDO "; }" \
    "QPushButton#perigo:disabled { color: " COR_CINZA_600 "; }" /* grey like every disabled button */ \
    "QLabel#aviso { color: " COR_AMBAR_CLARO "; font-size: 12px; background: " COR_AVISO_FUNDO ";" \
    " border: 1px solid " COR_AVISO_BORDA "; border-radius: 6px; padding: 6px 10px; }"

// Small grey note under a block.
#define CSS_GUIAS_NOTA "color: " COR_CINZA_400 "; font-size: 12px;"
