#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlQuery;
class QSqlRecord;
class QVariant;

// Helpers of the upload package: which tables go up, how a pending row is
// read and how it is written as JSON. They only read the database.

// The 24 keys of the upload package, in collection order.
const QStringList &db_tabelasPacoteSync();
// The config key of a movement table's cursor ("sync_cursor_docs"...); empty
// for a table acknowledged by its sync_pendente flag.
QString db_chaveCursorSync(const QString &tabela);
// The eleven cursor tables in acknowledgement order.
const QStringList &db_tabelasCursorSync();
// The 24 keys in acknowledgement order: the cursor tables, then the flag tables.
const QStringList &db_ordemConfirmacaoSync();
// A cursor's stored text as a number: 0 when missing or not a whole number.
qint64 db_cursorDeTexto(const QString &texto);

// One column value as JSON: integers and reals as numbers, text as strings,
// NULL as null, binary (a signature) as standard Base64 text.
QJsonValue db_valorJson(const QVariant &v);
// Every column of the current row under its name.
QJsonObject db_linhaJson(const QSqlQuery &q, const QSqlRecord &r);

// "SELECT * FROM tabela WHERE id > cursor <condicaoExtra> ORDER BY id LIMIT limite"
// as row objects; ok false (and an empty array) when the query fails.
QJsonArray db_pendentesPorCursor(const QSqlDatabase &db, const QString &tabela, qint64 cursor, int limite,
                                 const QString &condicaoExtra, bool *ok = nullptr);
// Stores under "linhas" of each parent row its child rows (every column, in
// id order), read with one query for the whole array; false when it fails
// (every parent then gets an empty "linhas").
bool db_anexarLinhas(const QSqlDatabase &db, QJsonArray &pais, const QString &tabelaLinhas, const QString &colunaPai);
// The pending rows of a flag table (sync_pendente = 1 and the table's own
// condition), with the table's columns and special rules, in id order, at most
// limite; with ids, only those rows (the re-read that checks a row is still
// what was sent). ok false (and an empty array) when a query fails.
QJsonArray db_pendentesPorFlag(const QSqlDatabase &db, const QString &tabela, int limite,
                               const QList<qint64> &ids = {}, bool *ok = nullptr);
// The lines table and parent column of a table whose rows carry "linhas";
// empty for the others.
QPair<QString, QString> db_linhasDaTabelaSync(const QString &tabela);
