#pragma once

#include <QString>

// One line of a production ticket.
struct LinhaProducao {
    QString designacao;
    double qtd = 0.0;
    QString comentarios;
};
