#pragma once

#include <QSqlDatabase>
#include <QString>

#include <atomic>

struct sqlite3;

// Stops the reads of a connection soon after *sinal turns true: the statement
// running then and every later one end with an "interrupted" error. sinal
// outlives the connection, or is taken off with a null pointer first.
void pararLeiturasCom(sqlite3 *bd, const std::atomic<bool> *sinal);

// A read-only connection of its own on the shop's file, for a job on another
// thread. Made, read and closed on the thread that reads it (a Qt SQL
// connection belongs to the thread that made it). Every query runs in one read
// transaction that starts in abrir(): all of them see the shop as it was then,
// while the shop connection goes on writing. The shop connection shares its
// file meanwhile (PartilhaLoja).
class LeituraPropria {
public:
    explicit LeituraPropria(const QString &caminho);
    ~LeituraPropria();
    LeituraPropria(const LeituraPropria &) = delete;
    LeituraPropria &operator=(const LeituraPropria &) = delete;

    // False with erro() when the file cannot be opened or read now. With
    // cancelar, its reads stop once *cancelar turns true.
    [[nodiscard]] bool abrir(const std::atomic<bool> *cancelar = nullptr);
    // Copies given out end before this object does.
    QSqlDatabase bd() const { return QSqlDatabase::database(m_nome, false); }
    const QString &erro() const { return m_erro; }

private:
    QString m_caminho;
    QString m_nome;
    QString m_erro;
};
