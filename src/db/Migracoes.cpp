#include "db/Migracoes.h"

// Placeholder list; replaced by the full list.
const Migracao MIGRACOES[] = {
    {1, "mesas.ativo", "mesas", "ativo", "ALTER TABLE mesas ADD COLUMN ativo TINYINT(1) NOT NULL DEFAULT 1"},
};
const std::size_t MIGRACOES_N = sizeof(MIGRACOES) / sizeof(MIGRACOES[0]);
