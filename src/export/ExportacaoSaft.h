#pragma once

#include "export/SaftResultado.h"

#include <QDate>
#include <QString>

#include <memory>

class DatabaseManager;
class Progresso;
class QIODevice;

// One SAF-T export in two steps. The constructor runs on the thread of the
// shop connection: the refusals, the company data and settings, and the read
// transaction that every later read of the export sees (on a connection of
// its own when the shop's file can be shared). escrever() then reads the
// period and writes the file: on another thread only when lePropria() (the
// shop connection is not read). The object ends on the constructor's thread.
//
// With a Progresso: the step and the documents written of the total, and
// reads that stop once it is cancelled (the result is then a failure).
class ExportacaoSaft {
public:
    ExportacaoSaft(DatabaseManager &db, const QDate &de, const QDate &ate, Progresso *progresso = nullptr);
    ~ExportacaoSaft();
    ExportacaoSaft(const ExportacaoSaft &) = delete;
    ExportacaoSaft &operator=(const ExportacaoSaft &) = delete;

    // Why the export is refused, or empty.
    const QString &recusa() const;
    bool lePropria() const;
    // The file into saida (null: only counted); once.
    SaftResultado escrever(QIODevice *saida);

private:
    struct Dados;
    std::unique_ptr<Dados> d;
};
