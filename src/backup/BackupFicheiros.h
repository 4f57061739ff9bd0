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

// Makes a copy of a backup, beside the live database, ready to be renamed
// over it. The copy is checked under its own connection: "PRAGMA
// quick_check" answers "ok", it has every table of the shop layout
// (`config` among them), no trigger or view the layout lacks, and each
// table's columns (name and declared type) are those the program ships for
// the migrations the file records. Then the missing migrations run on the
// copy, the columns are checked again at this program's level, and the
// states a restored shop must have are written into it (the back-office
// synchronisation blocked, reason "backup"). The copy is left closed,
// without companions and synced to disk. motivo says why it was refused.
enum class ReposicaoPreparada {
    Pronta,
    Invalida,
    MaisRecente, // made by a newer program: it records migrations this one lacks
};
ReposicaoPreparada db_prepararReposicao(const QString &copia, QString *motivo);

// Renames de to para in one atomic step, replacing para when it exists, and
// syncs the folder so that the rename survives a power cut.
[[nodiscard]] bool db_substituirFicheiro(const QString &de, const QString &para);

// Removes the "-wal" and "-shm" companions of a database file.
void db_removerCompanheiros(const QString &caminho);

// Removes what a backup or a restore killed half-way left beside the database
// file caminhoBd: the prepared copy of a restore (".reposicao_<stamp>") and
// the copy that puts the old shop back (".volta"), both only while the
// database itself is there, and unfinished copies (".bak_<stamp>.parcial",
// "backups/<name>.sqlite.parcial"), each with its companions. The database,
// its companions and the finished safety copies (".bak_<stamp>") stay. Only
// while this program holds the data folder's lock. The names removed.
QStringList db_limparRestosReposicao(const QString &caminhoBd);
