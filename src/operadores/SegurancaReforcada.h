#pragma once

#include <QString>

class DatabaseManager;

// Stores "seguranca_reforcada" ("1" or "0"); switching it on also marks every
// active user with a PIN to change it at the next login, in the same
// transaction. On a terminal only the setting is stored (the users live on the
// serving station). False with erro: nothing was stored.
[[nodiscard]] bool definirSegurancaReforcada(DatabaseManager &db, bool ligar, QString &erro);
