#pragma once

#include "db/TransacaoBd.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>

class QSqlQuery;

// A write of several statements that stands or falls as one (a transaction,
// or a savepoint when named), every failure reported the same way: its text
// goes into the caller's erro and to registar (the manager's last error).
// Leaving the scope without confirmar() undoes the work.
//
//   EscritaBd e(m_db, erro, registar);
//   if (!e.aberta())                         -> false, erro says why
//   if (!e.correr(sql, {a, b}))              -> false, erro says why
//   if (!q.exec()) return e.falhar(q);
//   if (!e.confirmar())                      -> false, erro says why
class EscritaBd {
public:
    using Registar = std::function<void(const QString &)>;

    // A transaction that cannot be started is reported here. A transaction
    // of its own (also a savepoint outside any transaction) holds the write
    // lock from its start (TransacaoBd), so what a write checks after it
    // opens stays as read until it ends: no other writer comes between.
    EscritaBd(const QSqlDatabase &db, QString &erro, Registar registar, const QString &savepoint = QString());

    EscritaBd(const EscritaBd &) = delete;
    EscritaBd &operator=(const EscritaBd &) = delete;

    bool aberta() const { return m_t.aberta(); }
    // Undoes the work now (a refusal that records something after it).
    void desfazer() { m_t.desfazer(); }
    // Reports the failure of q, or a text of the caller's; always false.
    bool falhar(const QSqlQuery &q);
    bool falhar(const QString &texto);
    // Prepares and runs sql with valores bound in order (on q, when the caller
    // reads it afterwards: lastInsertId()); a failure is reported.
    [[nodiscard]] bool correr(const QString &sql, const QVariantList &valores);
    [[nodiscard]] bool correr(QSqlQuery &q, const QString &sql, const QVariantList &valores);
    // Commits; a failure is reported (the work is then undone).
    [[nodiscard]] bool confirmar();

private:
    QSqlDatabase m_db;
    TransacaoBd m_t;
    QString &m_erro;
    Registar m_registar;
};
