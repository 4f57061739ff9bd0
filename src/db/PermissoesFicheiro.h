#pragma once

#include <QString>

// Access rights of the shop database file. On POSIX the file and its "-wal"
// and "-shm" companions are owner-only: read-write while the program runs,
// read-only at rest. On Windows the read-only attribute of the file is
// toggled for everyone, as the file's users expect there.
bool db_permissoesEmUso(const QString &caminho);
bool db_permissoesEmRepouso(const QString &caminho);

// Whether the path names a regular file (not through a link) owned by the
// user running the program (POSIX); motivo says why not.
bool db_ficheiroDoUtilizador(const QString &caminho, QString *motivo);

// When an SQLite error (motivo) is a failed write or open and the folder of
// the database is the cause, the reason for the staff: the disk holding it
// is read-only, the folder cannot be written, or the disk is full. Empty
// otherwise (the error is then about the file itself).
QString db_textoDiscoSemEscrita(const QString &pasta, const QString &motivo);
