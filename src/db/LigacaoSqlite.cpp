/*
 * Takes the sqlite3 pointer out of a Qt driver's handle, after checking the type name that the
 * QVariant reports.
 */
#include "db/LigacaoSqlite.h"

#include <QSqlDriver>
#include <QVariant>

sqlite3 *db_ligacaoSqlite(const QSqlDriver *driver)
{
#ifdef Q_OS_WIN
    Q_UNUSED(driver);
    return nullptr;
#else
    const QVariant v = driver ? driver->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
#endif
}
