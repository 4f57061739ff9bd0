#pragma once

#include "db/Resultado.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The live barcode row that holds a code.
struct BarcodeEmUso {
    int id = 0;
    QString artigo; // its article's designation; "?" when the article is gone
};

// The row holding codigo (trimmed), none when the code is free, or why it
// could not be read: a check that cannot run never reads as "free".
Resultado<std::optional<BarcodeEmUso>> db_barcodeEmUso(const QSqlDatabase &db, const QString &codigo);
