#pragma once

#include <QSqlDatabase>
#include <QString>

class Progresso;

// What closing a stock count did: on success its reference, its lines and
// the adjustments written; otherwise why not (a translated refusal or the
// database's text), with nothing written.
struct FechoInventario {
    bool ok = false;
    bool cancelado = false;     // stopped on Cancel
    bool escritaFalhou = false; // erro is a stock movement's failed write
    QString erro;
    QString ref;                // "IV <station>/<number>"
    qint64 contados = 0;        // lines of the count
    int ajustados = 0;          // movements written
};

// Closes count id on db: every line gets the warehouse stock it is compared
// with and its difference, each difference of 0.0005 or more one "inventario"
// movement (operador's), the count its end and the trail its "inventario"
// row. All in one transaction that takes the write lock first (a savepoint
// inside a caller's transaction, which it never ends); the lines and the
// movements are each written by one statement over all rows. With progresso,
// Cancel before one of those statements undoes it all; so does giving way to
// the shop (EscritaPropria::ceder), after which the caller runs it again.
FechoInventario db_fecharInventario(const QSqlDatabase &db, qlonglong id, int operador, Progresso *progresso);
