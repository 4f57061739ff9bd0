#pragma once

#include "db/Resultado.h"

#include <QJsonObject>
#include <QString>

#include <functional>

class DatabaseManager;

// What a drawer write (opening, movement, close) answered.
struct RespostaCaixa {
    QJsonObject dados;
    // The answer of an earlier request with the same uid: nothing was
    // written now.
    bool repetida = false;
};

// A drawer write that a terminal names by its request uid ("pedido_uid"), so
// that a retry after a lost answer gets the first answer instead of a second
// write. Without a uid (this station's own screens, a terminal of an earlier
// version) escrever just runs. With one: a uid already answered for op gives
// that answer back (repetida); a new one is claimed, escrever runs and its
// answer is stored, all in one transaction, so the claim, the stored answer
// and the write commit or roll back together. A refused write stores
// nothing: its retry runs again. A uid that is not of a uid's form, or that
// names another operation, is refused and nothing runs.
Resultado<RespostaCaixa> escritaCaixaUnica(DatabaseManager &db, const QString &op, const QString &uid,
                                           const std::function<Resultado<QJsonObject>()> &escrever);
