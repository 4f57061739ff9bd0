#pragma once

#include <QString>

// One preparation comment of the catalogue.
struct Comentario {
    Comentario() = default;
    // By field, in order; a field added later keeps its default.
    Comentario(int id, const QString &descricao) : id(id), descricao(descricao) {}

    int id = 0;
    QString descricao;
};
