#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

// A connection of its own that writes to the shop's file, for a write on
// another thread (one a window must not wait for). Made, used and closed on
// the thread that writes. The shop connection shares its file meanwhile
// (PartilhaLoja).
//
// The shop connection goes first: its writes (a sale, a table opened, a line
// added, a drawer movement) take the write lock as soon as they ask for it.
// A work run through correr() checks ceder() between its steps; once a write
// of the shop connection waits for the lock, ceder() turns true, the work
// stops and its transaction is undone (nothing of it stays), and correr()
// runs it again from the start once that write is through. A statement of the
// work that runs when the shop starts to wait is stopped there and then (the
// attempt gives way in the same manner). So the shop never waits for the
// work, and the work stays all or nothing.
// Once it has given way kCedenciasMaximas times, or for kCedenciaMaximaMs, the
// work runs to its end: the shop's writes then wait for it, as long as their
// busy time allows (a till that never pauses for as long as the work takes).
class EscritaPropria {
public:
    // descricao: what the work is, in the operator's language, for the text
    // of a write refused because the shop's file stayed held (textoErroSql).
    explicit EscritaPropria(const QString &caminho, const QString &descricao = QString());
    ~EscritaPropria();
    EscritaPropria(const EscritaPropria &) = delete;
    EscritaPropria &operator=(const EscritaPropria &) = delete;

    // False with erro() when the file cannot be opened for writing now.
    [[nodiscard]] bool abrir();
    // Copies given out end before this object does.
    QSqlDatabase bd() const { return QSqlDatabase::database(m_nome, false); }
    const QString &erro() const { return m_erro; }

    static constexpr int kCedenciasMaximas = 32;
    static constexpr int kCedenciaMaximaMs = 20000;

    // Runs tentativa on this thread until it ends without giving way (see
    // above); tentativa opens and ends its own transaction on bd().
    void correr(const std::function<void()> &tentativa);
    // How many times the last correr() gave way to the shop.
    int cedencias() const { return m_cedencias; }

    // For the work, between its steps: true when it must stop now and undo
    // what it wrote (a write of the shop connection waits); from then on
    // true until the attempt ends, and its transaction cannot be confirmed.
    // False outside correr() and on any other thread.
    static bool ceder();
    // Whether this thread's write gave way in the attempt running now.
    static bool cedeuNesta(const QSqlDatabase &bd);
    // Whether bd is the connection of the write correr() runs on this thread.
    static bool eDestaEscrita(const QSqlDatabase &bd);

    // What holds the shop's file now, in the operator's language: the writes
    // of their own that run (on another thread than the caller's), else
    // another program.
    static QString ocupante();

    // Called once on the writing thread the first time ceder() is asked while
    // it may give way; tests hold the work there, with the lock taken.
    static void definirAoCeder(std::function<void()> f);

private:
    // SQLite's progress handler on this connection: stops the running
    // statement when the attempt may give way and the shop waits.
    static int interromper(void *escrita);
    // SQLite's commit hook on this connection: a commit of an attempt that
    // gave way becomes a rollback.
    static int recusarConfirmacao(void *escrita);
    // Virtual machine steps between two calls of interromper.
    static constexpr int kPassosEntreVerificacoes = 1000;

    QString m_caminho;
    QString m_nome;
    sqlite3 *m_sqlite = nullptr; // the connection's handle, for interromper
    QString m_descricao;
    QString m_erro;
    bool m_podeCeder = false;
    bool m_cedeu = false;
    int m_cedencias = 0;
};

// The shop connection waits for the write lock while this lives (its BEGIN
// IMMEDIATE): a write of its own running meanwhile gives way.
class EsperaDaLoja {
public:
    EsperaDaLoja();
    ~EsperaDaLoja();
    EsperaDaLoja(const EsperaDaLoja &) = delete;
    EsperaDaLoja &operator=(const EsperaDaLoja &) = delete;

    // Whether a write of the shop connection waits for the lock now.
    static bool ativa();
};

// The shop connection's wait for the write lock: up to ms, every wait made
// known to the writes of their own (EsperaDaLoja::ativa). Where SQLite's
// handle cannot be reached, its plain busy time-out of ms.
void db_esperarComoLoja(const QSqlDatabase &loja, int ms);
