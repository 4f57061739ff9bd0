/*
 * Builds SQLite expressions and statements as text. Apart from the driver check, the functions
 * ignore the connection they receive.
 */
#include "db/DbDialeto.h"

#include <QSqlDriver>

bool db_ehSqlite(const QSqlDatabase &db)
{
    return db.driverName().contains(QLatin1String("SQLITE"));
}

QString db_sqlHoje(const QSqlDatabase &) { return QStringLiteral("date('now','localtime')"); }
QString db_sqlOntem(const QSqlDatabase &) { return QStringLiteral("date('now','localtime','-1 day')"); }
QString db_sqlAgora(const QSqlDatabase &) { return QStringLiteral("datetime('now','localtime')"); }
QString db_sqlHoraAtual(const QSqlDatabase &) { return QStringLiteral("time('now','localtime')"); }

QString db_sqlAnoMes(const QSqlDatabase &, const QString &expr)
{
    return QStringLiteral("strftime('%Y-%m', ") + expr + QLatin1Char(')');
}

QString db_sqlAnoMesAtual(const QSqlDatabase &) { return QStringLiteral("strftime('%Y-%m','now','localtime')"); }
// Empty because SQLite has no SELECT ... FOR UPDATE; appending it leaves a query unchanged.
QString db_sqlForUpdate(const QSqlDatabase &) { return QString(); }
QString db_sqlInsertIgnore(const QSqlDatabase &) { return QStringLiteral("INSERT OR IGNORE"); }

QString db_sqlDataHora(const QSqlDatabase &, const QString &data, const QString &hora)
{
    // Arguments d and h give (d || ' ' || h). The result is NULL if either side is.
    return QStringLiteral("(") + data + QStringLiteral(" || ' ' || ") + hora + QLatin1Char(')');
}

QString db_sqlUpsertStock(const QSqlDatabase &)
{
    // The bare stock is the row's current value, so the third parameter is a change, not a total:
    // 5 with -2 becomes 3.
    return QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (?, ?, ?) "
                          "ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET stock = stock + excluded.stock");
}
