#pragma once

class QSqlDriver;
struct sqlite3;

// The SQLite handle under a Qt SQL driver, or null. Only where Qt's driver
// runs on the same SQLite library as this program (the system's); elsewhere
// null, and the callers do without it.
sqlite3 *db_ligacaoSqlite(const QSqlDriver *driver);
