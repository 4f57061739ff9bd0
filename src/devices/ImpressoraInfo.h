#pragma once

#include <QString>

// One printer: a physical printer reached through its destination, or a screen.
struct ImpressoraInfo {
    int id = 0;
    QString nome;
    // "fisica" or "ecra".
    QString tipo = QStringLiteral("fisica");
    QString destino;
    int ordem = 0;
    bool ativo = true;
    // This station's default printer (local, never uploaded).
    bool por_defeito = false;
};
