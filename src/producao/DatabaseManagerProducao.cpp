#include "db/DatabaseManager.h"

#include "producao/RotaProducao.h"

// Production routes and sent quantities are not built yet: no article goes
// to production and there is nothing to forget.
QMap<int, RotaProducao> DatabaseManager::mapaProducao()
{
    return {};
}

void DatabaseManager::comandaEnviadaLimpar(int mesa_id)
{
    Q_UNUSED(mesa_id);
}
