#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>

// The stock-screen record of the article each code names (a barcode of an
// article that is not deleted, else an article code), with "encontrado" and the
// pack quantity of the barcode in "quantidade" (1 for an article code). Each
// distinct code is looked up once; all of them in two reads. When a read
// fails, *erro (if given) gets its reason and no code counts as found.
QHash<QString, QVariantMap> db_artigosPorCodigos(const QSqlDatabase &db, const QStringList &codigos,
                                                 QString *erro = nullptr);
