#pragma once

#include <cstddef>

// One row of the built-in translation tables. `nl` is nullptr for the keys
// that have no Dutch text.
struct LinhaTraducao {
    const char *chave;
    const char *pt;
    const char *en;
    const char *nl;
};

// A block of rows defined in one source file of this folder.
struct BlocoTraducoes {
    const LinhaTraducao *linhas;
    std::size_t n;
};

// The blocks in table order; rows later in the list replace earlier ones.
const BlocoTraducoes *blocosTraducoes(std::size_t &n);
