/*
 * Registers an SQL function without arguments that ends the process on the spot; the registration
 * belongs to this one connection and is gone when it closes.
 */
#include "MorteNoSql.h"

#include "db/DatabaseManager.h"
#include "db/LigacaoSqlite.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <cstdlib>

namespace {

void morrer(sqlite3_context *, int, sqlite3_value **)
{
    std::_Exit(kCodigoMorteNoSql);
}

} // namespace

bool instalarMorteNoSql(DatabaseManager &db)
{
    sqlite3 *h = db_ligacaoSqlite(db.ligacao().driver());
    return h && sqlite3_create_function(h, "morrer", 0, SQLITE_UTF8, nullptr, &morrer, nullptr, nullptr) == SQLITE_OK;
}
