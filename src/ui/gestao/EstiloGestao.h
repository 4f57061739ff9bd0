#pragma once

#include "ui/CoresTema.h"

#include <QString>

// Style of the management screen's plain (secondary) buttons.
inline QString estiloBotaoSecundarioGestao()
{
    return QStringLiteral("QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300 ";"
                          " border-radius: 6px; font-size: 13px; padding: 7px 14px; }"
                          "QPushButton:hover { background: " COR_CINZA_700 "; color: white; }");
}

// Check boxes large enough for a finger and visible on the dark theme.
inline QString estiloCaixasSelecaoGestao()
{
    return QStringLiteral(
        "QCheckBox::indicator { width: 26px; height: 26px; border: 2px solid " COR_CINZA_400 "; border-radius: 4px;"
        " background: " COR_FUNDO_PAINEL "; }"
        "QCheckBox::indicator:checked { background: " COR_VERDE_BOTAO_REALCE "; border-color: " COR_VERDE_BOTAO_REALCE "; }"
        "QCheckBox::indicator:disabled { border-color: " COR_CINZA_700 "; background: " COR_CINZA_800 "; }");
}
