#pragma once

#include <QByteArray>

class DatabaseManager;
struct sqlite3;

// While this lives, a statement on db's shop connection that reads the column
// tabela.coluna fails to prepare ("access to tabela.coluna is prohibited"),
// as a read that fails would; every other statement runs as before.
class LeituraRecusada {
public:
    LeituraRecusada(DatabaseManager &db, const char *tabela, const char *coluna);
    ~LeituraRecusada();
    LeituraRecusada(const LeituraRecusada &) = delete;
    LeituraRecusada &operator=(const LeituraRecusada &) = delete;

    bool valido() const { return m_bd != nullptr; }

private:
    static int autorizar(void *eu, int accao, const char *a, const char *b, const char *, const char *);

    sqlite3 *m_bd = nullptr;
    QByteArray m_tabela;
    QByteArray m_coluna;
};
