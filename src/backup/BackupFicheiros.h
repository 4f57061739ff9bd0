#pragma once

#include <QSqlDatabase>
#include <QString>

// File-level helpers of the shop database backups.

// Backup name as typed by the user, reduced to ASCII letters, digits, "_"
// and "-" (blanks become "_"); "backup" when nothing is left. The result is
// always a plain file name.
QString db_nomeBackupLimpo(const QString &nome);

// Local date and time as "yyyyMMdd_HHmmss", the stamp of backup file names.
QString db_carimboBackup();

// Consistent copy of the open database into a new owner-only file, taken
// through the connection itself (works under its exclusive lock and with
// pages still in the write-ahead log). An existing destination is never
// overwritten. On failure the partial file is removed and motivo says why.
[[nodiscard]] bool db_copiarBdAberta(const QSqlDatabase &db, const QString &destino, QString *motivo);

// Byte copy of a file into a new owner-only file, every write checked and
// flushed to disk. An existing destination is never overwritten.
[[nodiscard]] bool db_copiarFicheiroNovo(const QString &origem, const QString &destino, QString *motivo);

// Whether the file is a sound shop database: opened read-only under its own
// connection, "PRAGMA quick_check" answers "ok", it has every table of the
// shop layout (`config` among them) and no trigger or view the layout lacks.
bool db_verificarBdLoja(const QString &caminho, QString *motivo);

// Renames de to para in one atomic step, replacing para when it exists.
bool db_substituirFicheiro(const QString &de, const QString &para);

// Removes the "-wal" and "-shm" companions of a database file.
void db_removerCompanheiros(const QString &caminho);
