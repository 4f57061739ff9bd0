#pragma once

#include <QString>

// Packaging-deposit data of one article, kept in the deposit cache.
struct ArtigoDepositoSdr {
    bool taxaSdr = false;
    int sdrUnidades = 1;
    QString ivaTakeawayCodigo;
};
