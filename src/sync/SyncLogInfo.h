#pragma once

#include <QString>

// One sync_log row.
struct SyncLogInfo {
    int id = 0;
    QString criado_em;   // UTC, "yyyy-MM-dd HH:mm:ss"
    QString operacao;
    bool ok = false;
    QString mensagem;
    int registos = -1;   // -1: no count applies (NULL)
};
