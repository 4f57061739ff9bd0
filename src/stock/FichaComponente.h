#pragma once

#include <QString>

// One ingredient of the recipe version in force of an article.
struct FichaComponente {
    int ingrediente_id = 0;
    QString codigo;
    QString designacao;
    double quantidade = 0.0;  // for `rendimento` units of the product
    bool baixa_stock = false;
};
