#pragma once

#include <QString>
#include <QVariantList>

class QSqlQuery;

// Prepares and runs sql with its values bound in order; on failure erro holds
// the database's text (never empty).
[[nodiscard]] bool correrSql(QSqlQuery &q, const QString &sql, const QVariantList &valores, QString &erro);
