#pragma once

#include "db/TransacaoBd.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <memory>

class PartilhaLoja;
struct sqlite3;

// Where the SAF-T export reads: a read-only SQLite connection of its own on
// the shop's file, in one read transaction, or else the shop connection itself
// (an in-memory database, or a file that cannot be shared at the moment, such
// as while the shop connection is inside a transaction).
class FonteSaft {
public:
    // With cancelar, the reads of its own connection stop once *cancelar
    // turns true.
    explicit FonteSaft(const QSqlDatabase &loja, const std::atomic<bool> *cancelar = nullptr);
    ~FonteSaft();
    FonteSaft(const FonteSaft &) = delete;
    FonteSaft &operator=(const FonteSaft &) = delete;

    // Starts the read transaction: on a connection of its own when it can.
    void abrir();
    // The connection of its own, or null when the shop connection is read.
    sqlite3 *propria() const { return m_bd; }
    const QSqlDatabase &loja() const { return m_loja; }

private:
    bool abrirPropria();
    void fecharPropria();

    QSqlDatabase m_loja;
    sqlite3 *m_bd = nullptr;
    const std::atomic<bool> *m_cancelar = nullptr;
    // The shop connection's lock given up for the export.
    std::unique_ptr<PartilhaLoja> m_partilha;
    std::unique_ptr<TransacaoBd> m_leituraLoja;
};
