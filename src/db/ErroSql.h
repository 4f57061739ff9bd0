#pragma once

#include <QString>

class QSqlDatabase;
class QSqlQuery;

// The driver's error text of a failed statement or connection, trimmed;
// a generic text when the driver gives none, so a failure never reads empty.
QString textoErroSql(const QSqlQuery &q);
QString textoErroSql(const QSqlDatabase &db);
