#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DatabaseManager;
class PartilhaLoja;
struct sqlite3;

// Watches the shop connection wait for the write lock (its busy handler,
// replaced while this lives): esperas() counts the waits, and antes runs at
// the first one, then the connection retries (for up to a minute, never the
// 5 s of its own time-out: a loaded machine does not break the test).
class EsperaTrinco {
public:
    explicit EsperaTrinco(DatabaseManager &db, std::function<void()> antes = {});
    ~EsperaTrinco();
    EsperaTrinco(const EsperaTrinco &) = delete;
    EsperaTrinco &operator=(const EsperaTrinco &) = delete;

    bool valido() const { return m_bd != nullptr; }
    int esperas() const { return m_esperas; }

private:
    static int esperar(void *eu, int vezes);

    sqlite3 *m_bd = nullptr;
    std::function<void()> m_antes;
    int m_esperas = 0;
};

// A second writer on the shop's file (the shop connection shares it while
// this lives): it writes its statements in a transaction it holds open, and
// commits only when the shop connection waits for the lock. Its write thus
// falls between what the shop connection read before asking for the lock and
// what it writes after.
class EscritorEntre {
public:
    explicit EscritorEntre(DatabaseManager &db);
    ~EscritorEntre();
    EscritorEntre(const EscritorEntre &) = delete;
    EscritorEntre &operator=(const EscritorEntre &) = delete;

    // The statements, in a transaction that holds the write lock; false
    // (with erro()) when one fails.
    [[nodiscard]] bool escrever(const QStringList &sql);
    // Whether it committed (the shop connection waited for it).
    bool confirmado() const { return m_confirmado; }
    int esperas() const { return m_espera ? m_espera->esperas() : 0; }
    const QString &erro() const { return m_erro; }

private:
    bool correr(const QString &sql);

    std::unique_ptr<PartilhaLoja> m_partilha;
    sqlite3 *m_bd = nullptr;
    std::unique_ptr<EsperaTrinco> m_espera;
    DatabaseManager &m_loja;
    bool m_confirmado = false;
    QString m_erro;
};
