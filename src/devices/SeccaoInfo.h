#pragma once

#include <QString>

// One production section (kitchen, bar, ...) and where its tickets go.
struct SeccaoInfo {
    int id = 0;
    QString nome;
    // Name of the section's printer; "—" without a printer or when its row is gone.
    QString impressora;
    int impressora_id = 0;
    int ordem = 0;
    bool ativo = true;
    // "impressora", "monitor" or "ambos".
    QString modo_envio = QStringLiteral("impressora");
};
