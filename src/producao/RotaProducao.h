#pragma once

#include <QString>

// Where the order lines of one article go in production: its section, the
// section's printer or screen, and the section's send mode.
struct RotaProducao {
    QString seccao;
    QString impressora;
    QString tipo;
    QString destino;
    QString codigo;
    QString designacao;
    QString modo = QStringLiteral("impressora");
};
