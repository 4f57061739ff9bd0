#pragma once

#include <QString>

class QSqlDatabase;

// The next number of a stock document of a station, read inside the caller's
// transaction: one above the highest in tabela (compras, inventarios,
// liquidacoes, mov_armazem) for that station, and for that type when tipo is
// given; 1 when there is none yet. 0 when the number cannot be read, with the
// reason in *erro: a number is never guessed.
int proximoNumeroStock(const QSqlDatabase &db, const QString &tabela, int posto, const QString &tipo = QString(),
                       QString *erro = nullptr);
