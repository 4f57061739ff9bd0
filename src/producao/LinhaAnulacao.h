#pragma once

#include <QString>

// One quantity taken back after it was sent to production.
struct LinhaAnulacao {
    int artigo_id = 0;
    QString codigo;
    QString designacao;
    QString seccao;
    double qtd = 0.0;
};
