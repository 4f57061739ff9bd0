#pragma once

#include <QSqlDatabase>
#include <QString>

QString db_lerRecursoTexto(const QString &recurso);
[[nodiscard]] bool db_executarScript(const QSqlDatabase &db, const QString &script, QString &erro);
// Returns false when the schema could not be created whole.
bool db_provisionarSchemaSeVazio(const QSqlDatabase &db, const QString &caminho, QString *erro = nullptr);
// Returns false when a pending migration failed at this run.
[[nodiscard]] bool db_autoMigrarSqlite(const QSqlDatabase &db, QString *erro = nullptr);
