#pragma once

#include <QSqlDatabase>
#include <QString>

// Writes one audit row on db (inside the caller's transaction when one is
// open there, so it goes with what it records) and trims the trail to its
// newest rows. Never fails the caller: a failed write leaves a log warning.
void db_gravarAuditoria(const QSqlDatabase &db, const QString &tipo, int operadorId, const QString &entidade,
                        int entidadeId, const QString &valorAnterior, const QString &valorNovo,
                        const QString &detalhe);
