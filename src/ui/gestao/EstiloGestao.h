#pragma once

#include <QString>

// Style of the management screen's plain (secondary) buttons.
inline QString estiloBotaoSecundarioGestao()
{
    return QStringLiteral("QPushButton { background: #1f2937; border: 1px solid #374151; color: #d1d5db;"
                          " border-radius: 6px; font-size: 13px; padding: 7px 14px; }"
                          "QPushButton:hover { background: #374151; color: white; }");
}
