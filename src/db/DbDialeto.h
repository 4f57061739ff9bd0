#pragma once

#include <QSqlDatabase>
#include <QString>

// SQL fragments of the shop database (SQLite). Arguments are put in place
// verbatim, without quoting: callers pass SQL expressions, never data.
bool db_ehSqlite(const QSqlDatabase &db);
QString db_sqlHoje(const QSqlDatabase &db);
QString db_sqlOntem(const QSqlDatabase &db);
QString db_sqlAgora(const QSqlDatabase &db);
QString db_sqlHoraAtual(const QSqlDatabase &db);
QString db_sqlAnoMes(const QSqlDatabase &db, const QString &expr);
QString db_sqlAnoMesAtual(const QSqlDatabase &db);
QString db_sqlForUpdate(const QSqlDatabase &db);
QString db_sqlInsertIgnore(const QSqlDatabase &db);
QString db_sqlDataHora(const QSqlDatabase &db, const QString &data, const QString &hora);
QString db_sqlUpsertStock(const QSqlDatabase &db);
