#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The sales report of a period read through any connection: the shop's, or a
// read-only one of its own on another thread. posto is the station whose
// documents count (DatabaseManager::postoDocumentosCaixa); de and ate are
// "yyyy-MM-dd", both included.

// The map of DatabaseManager::relatorioVendasQml; "ok" false with "erro" when
// a read failed.
QVariantMap relatorioVendasPeriodo(const QSqlDatabase &db, int posto, const QString &de, const QString &ate);
// The list of DatabaseManager::relatorioVendasDiario; ok false with erro when
// the days could not be read.
QVariantList relatorioVendasPorDia(const QSqlDatabase &db, int posto, const QString &de, const QString &ate, bool &ok,
                                   QString &erro);
