#pragma once

#include <QJsonArray>
#include <QSqlDatabase>

// The suppliers of a catalogue pull applied on db inside the caller's
// transaction, matched by uid (a supplier with a change waiting for its
// upload is left alone); with completo, those the pull did not name are
// marked as not of this shop. A failed row is logged and passed over.
void db_syncAplicarFornecedores(const QSqlDatabase &db, const QJsonArray &fornecedores, bool completo);
