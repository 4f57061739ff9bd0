#pragma once

#include <QString>

// One preparation comment of the catalogue.
struct Comentario {
    int id = 0;
    QString descricao;
};
