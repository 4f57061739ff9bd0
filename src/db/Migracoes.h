#pragma once

#include <cstddef>

// One numbered change of the shop database layout. When `tabela` already has
// the column `coluna`, the change counts as done and `sql` is not run.
struct Migracao {
    int versao;
    const char *descricao; // UTF-8
    const char *tabela;    // nullptr when the record has no check column
    const char *coluna;    // nullptr when the record has no check column
    const char *sql;       // statements separated by ";"
};

// The built-in list, in ascending versions.
extern const Migracao MIGRACOES[];
extern const std::size_t MIGRACOES_N;
