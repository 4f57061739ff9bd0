#pragma once

#include "db/ColunaCatalogo.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class QSqlDatabase;

// The value to bind for v read as tipo; false when the back office sent a
// value the column must not take (nothing to bind).
bool db_valorCatalogo(const QJsonValue &v, TipoColunaCatalogo tipo, QVariant &valor);

// The values of linha for colunas in order; false with campo set to the first
// refused column.
bool db_valoresCatalogo(const QJsonObject &linha, const QList<ColunaCatalogo> &colunas, QVariantList &valores,
                        QString &campo);

QStringList db_nomesColunas(const QList<ColunaCatalogo> &colunas);

// "INSERT INTO tabela (c1,c2,..) VALUES (?,?,..) ON CONFLICT(id) DO UPDATE SET
// c=excluded.c,.. WHERE c IS NOT excluded.c OR .." (every column but "id"):
// a row equal to the stored one is left unwritten.
QString db_sqlUpsertPorId(const QString &tabela, const QStringList &colunas);

// Writes one row by its id (insert, or update of the listed columns of the row
// with that id), the values checked by db_valoresCatalogo. False with erro:
// the refusal text of a value, or the statement's error text.
bool db_upsertPorId(const QSqlDatabase &db, const QString &tabela, const QList<ColunaCatalogo> &colunas,
                    const QJsonObject &linha, QString &erro);

// Upserts settings of the config table, in order, on the caller's transaction
// (a value that is not a text: SQL NULL). False with the statement's error
// text at the first that fails.
bool db_escreverConfigs(const QSqlDatabase &db, const QList<QPair<QString, QVariant>> &pares, QString &erro);
