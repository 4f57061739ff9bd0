#pragma once

#include <QSqlDatabase>
#include <QString>

// While it lives, connections of their own (on other threads too) can read
// the shop's file: the shop connection, which holds its file with an
// exclusive lock, gives the lock up and takes it back when the last
// PartilhaLoja of that connection ends. Made and destroyed on the thread of
// the shop connection, outside any transaction of it.
class PartilhaLoja {
public:
    explicit PartilhaLoja(const QSqlDatabase &loja);
    ~PartilhaLoja();
    PartilhaLoja(const PartilhaLoja &) = delete;
    PartilhaLoja &operator=(const PartilhaLoja &) = delete;

    // False for a database in memory, a file that is not there, or a shop
    // connection that keeps its lock (its WAL index lives in its own memory;
    // it keeps it until it leaves WAL mode).
    bool partilhada() const { return m_partilhada; }
    // The shop's file.
    const QString &caminho() const { return m_caminho; }

private:
    QSqlDatabase m_loja;
    QString m_caminho;
    bool m_partilhada = false;
};
