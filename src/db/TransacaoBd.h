#pragma once

#include <QSqlDatabase>
#include <QString>

// Work on a connection that is undone unless confirmed: leaving the scope
// without confirmar() rolls it back. Without a name it is a transaction of its
// own; with a name a savepoint, which nests inside a caller's transaction and
// undoes only its own work, never the caller's (outside one it is a
// transaction of its own).
//
// A transaction of its own takes the write lock at once (BEGIN IMMEDIATE),
// waiting for another connection's write as its busy time allows: a
// transaction that read first could not write once another connection had
// written in between, and SQLite would refuse it at once instead of waiting.
// On the shop connection the wait is made known to the writes of their own
// that run meanwhile, which give way (EscritaPropria).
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
    // A read of one moment (never confirmed): takes no lock, so every query
    // in it sees the rows as they were at its first read.
    struct Leitura {};
    TransacaoBd(const QSqlDatabase &db, Leitura);
    ~TransacaoBd();

    TransacaoBd(const TransacaoBd &) = delete;
    TransacaoBd &operator=(const TransacaoBd &) = delete;

    // False when it could not be started; erro() says why, nothing to undo.
    bool aberta() const { return m_aberta; }
    QString erro() const { return m_erro; }
    // Commits or releases. False with erro() when that fails (also when the
    // write of its own it belongs to gave way to the shop); the work is then
    // undone here at once.
    [[nodiscard]] bool confirmar();
    // Undoes the work now (also done by the destructor). When the database
    // already undid it (a failed statement that ends the transaction) there
    // is nothing left to roll back and nothing is logged.
    void desfazer();

private:
    enum class Modo { Escrita, Leitura };
    void abrir(Modo modo = Modo::Escrita);
    bool comecar(const QString &sql);

    QSqlDatabase m_db;
    QString m_nome;
    bool m_aberta = false;
    QString m_erro;
    QString m_codigoErro; // SQLite's code of a start that failed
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
