#pragma once

#include <QSqlDatabase>
#include <QString>

// DatabaseManager::limparDadosLocais on db, inside the caller's transaction:
// the documents, movements and local settings of the reset go; false with
// erro (the statement's text and its table) at the first failure.
bool db_limparDadosLocais(const QSqlDatabase &db, QString &erro);
