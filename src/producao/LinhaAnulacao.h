#pragma once

#include <QString>

// One quantity taken back after it was sent to production.
struct LinhaAnulacao {
    int artigo_id = 0;
    QString codigo;
    QString designacao;
    QString seccao;
    double qtd = 0.0;
    // Identity and time of the cancellation; empty: a new uid and the current time.
    QString uid;
    QString criado_em;
};
