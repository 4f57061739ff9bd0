#pragma once

#include <QString>

// One article family as the management screens see it.
struct FamiliaGestao {
    int id = 0;
    QString nome;
    QString cor_hex;
    QString img;
    int familia_pai = 0;        // 0: top level
    bool ativo = true;
    int total_artigos = 0;      // articles not deleted
    int artigos_ativos = 0;     // of those, not deactivated
};
