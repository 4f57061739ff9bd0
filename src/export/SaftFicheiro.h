#pragma once

#include "export/SaftResultado.h"

#include <QDate>
#include <QString>

class DatabaseManager;
class ExportacaoSaft;
class Progresso;

// The proposed name of a period's SAF-T file, "SAFT_<nif>_<yyyyMMdd>_<yyyyMMdd>.xml".
QString saftNomeFicheiro(DatabaseManager &db, const QDate &de, const QDate &ate);

// Exports the period straight into a temporary file beside caminho, renamed
// over it only when whole; on any failure the older file stays as it was.
[[nodiscard]] SaftResultado saftGravar(DatabaseManager &db, const QString &caminho, const QDate &de, const QDate &ate);
// The same for an export prepared on the shop connection's thread; runs on
// the thread that may run exportacao.escrever(). With progresso, a cancelled
// export is not renamed into place (the result is then a failure).
[[nodiscard]] SaftResultado saftGravar(ExportacaoSaft &exportacao, const QString &caminho,
                                       const Progresso *progresso = nullptr);
