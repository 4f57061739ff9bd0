#pragma once

#include <QSqlDatabase>
#include <QString>

// Work on a connection that is undone unless confirmed: leaving the scope
// without confirmar() rolls it back. Without a name it is a transaction of its
// own (BEGIN ... COMMIT); with a name a savepoint, which nests inside a
// caller's transaction and undoes only its own work, never the caller's.
class TransacaoBd {
public:
    explicit TransacaoBd(const QSqlDatabase &db, const QString &savepoint = QString());
    ~TransacaoBd();

    TransacaoBd(const TransacaoBd &) = delete;
    TransacaoBd &operator=(const TransacaoBd &) = delete;

    // False when it could not be started; erro() says why, nothing to undo.
    bool aberta() const { return m_aberta; }
    QString erro() const { return m_erro; }
    // Commits or releases. False with erro() when that fails; the work is
    // then undone here at once.
    [[nodiscard]] bool confirmar();
    // Undoes the work now (also done by the destructor).
    void desfazer();

private:
    QSqlDatabase m_db;
    QString m_nome;
    bool m_aberta = false;
    QString m_erro;
};
