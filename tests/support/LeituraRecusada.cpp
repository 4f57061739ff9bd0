/*
 * Refuses reads of one column through SQLite's authorizer callback, set in the constructor and
 * removed in the destructor. A connection has a single authorizer, so this replaces one set
 * earlier, and the connection must still be open when this object goes.
 */
#include "LeituraRecusada.h"

#include "db/DatabaseManager.h"
#include "db/LigacaoSqlite.h"

#include <QSqlDriver>

#include <sqlite3.h>

LeituraRecusada::LeituraRecusada(DatabaseManager &db, const char *tabela, const char *coluna)
    : m_tabela(tabela)
    , m_coluna(coluna)
{
    sqlite3 *h = db_ligacaoSqlite(db.ligacao().driver());
    if (h && sqlite3_set_authorizer(h, &LeituraRecusada::autorizar, this) == SQLITE_OK)
        m_bd = h;
}

LeituraRecusada::~LeituraRecusada()
{
    if (m_bd)
        sqlite3_set_authorizer(m_bd, nullptr, nullptr);
}

int LeituraRecusada::autorizar(void *eu, int accao, const char *a, const char *b, const char *, const char *)
{
    const auto *r = static_cast<const LeituraRecusada *>(eu);
    // For SQLITE_READ, a is the table and b the column; other actions may pass null, hence the
    // checks.
    const bool recusar = accao == SQLITE_READ && a && b && r->m_tabela == a && r->m_coluna == b;
    return recusar ? SQLITE_DENY : SQLITE_OK;
}
