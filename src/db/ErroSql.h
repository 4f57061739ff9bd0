#pragma once

#include <QString>

class QSqlDatabase;
class QSqlQuery;

// The driver's error text of a failed statement or connection, trimmed;
// a generic text when the driver gives none, so a failure never reads empty.
// A write refused because the disk of the database is full reads as the
// staff's full-disk text (db_causaDiscoCheio), in their language; one that
// found the file held by another connection as db_textoBdOcupada.
QString textoErroSql(const QSqlQuery &q);
QString textoErroSql(const QSqlDatabase &db);

// "Erro ao gravar: " and the cause, in the current language: a write that
// was refused as a whole (its transaction, its request record).
QString db_erroGravar(const QString &causa);

// "o disco da pasta … está cheio (… MB livres)" in the current language when
// the disk of pasta has less than precisa (and at least 1 MB) free; empty
// otherwise, or when its free room cannot be known.
QString db_causaDiscoCheio(const QString &pasta, qint64 precisa = 0);
// "o ficheiro da loja está ocupado — …" in the current language, naming what
// holds it (EscritaPropria::ocupante): what textoErroSql gives in place of
// SQLite's words when a write found the file held past its busy time.
QString db_textoBdOcupada();
bool db_eTextoBdOcupada(const QString &texto);

// Whether texto holds that full-disk text (in the current language), as
// textoErroSql gives it in place of SQLite's own words.
bool db_eTextoDiscoCheio(const QString &texto);
