#pragma once

#include <QSqlDatabase>
#include <QString>

// Work on a connection that is undone unless confirmed: leaving the scope
// without confirmar() rolls it back. Without a name it is a transaction of its
// own (BEGIN ... COMMIT); with a name a savepoint, which nests inside a
// caller's transaction and undoes only its own work, never the caller's.
//
// While a history restore holds the connection (ReservaEscrita) every other
// transaction or savepoint on it is refused with "sync.erro_escrita_em_curso",
// so nothing a timer or a network reply starts meanwhile mixes into the
// restore's transaction or slips under its upload cursors.
class TransacaoBd {
public:
    explicit TransacaoBd(const QSqlDatabase &db, const QString &savepoint = QString());
    // The restore's own transaction: opened even while the connection is reserved.
    struct DoRestauro {};
    TransacaoBd(const QSqlDatabase &db, DoRestauro);
    // A transaction of its own that takes the write lock at once (BEGIN
    // IMMEDIATE), waiting for another connection's write as its busy time-out
    // allows: on a connection of its own (db/EscritaPropria.h), a read before
    // the first write could not be followed by that write once the shop
    // connection had written in between.
    struct Imediata {};
    TransacaoBd(const QSqlDatabase &db, Imediata);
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
    void abrir(bool imediata = false);

    QSqlDatabase m_db;
    QString m_nome;
    bool m_aberta = false;
    QString m_erro;
};

// Holds a connection for a history restore while it lives: the first holder
// of a connection gets it (obtida()), a second one does not.
class ReservaEscrita {
public:
    explicit ReservaEscrita(const QSqlDatabase &db);
    ~ReservaEscrita();

    ReservaEscrita(const ReservaEscrita &) = delete;
    ReservaEscrita &operator=(const ReservaEscrita &) = delete;

    bool obtida() const { return m_obtida; }
    // Whether a restore holds the connection now.
    static bool ativa(const QSqlDatabase &db);

private:
    QString m_ligacao;
    bool m_obtida = false;
};
