#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>

QString db_lerRecursoTexto(const QString &recurso);
[[nodiscard]] bool db_executarScript(const QSqlDatabase &db, const QString &script, QString &erro);
// Creates the schema and the seed in one transaction: all or nothing. With
// limparIncompleto, the empty tables a broken earlier attempt left are
// dropped first, in the same transaction. Returns false when nothing was made.
bool db_provisionarSchemaSeVazio(const QSqlDatabase &db, const QString &caminho, QString *erro = nullptr,
                                 bool limparIncompleto = false);

// Names of the objects the shop's layout script creates.
struct ObjetosEsquema {
    QSet<QString> tabelas;
    QSet<QString> tabelasBase; // those no migration creates: every shop file has them
    QSet<QString> indices;
    QSet<QString> outros; // triggers and views
};
const ObjetosEsquema &db_objetosEsquema();

// What an existing file holds, read through its own connection that never
// waits for a lock and writes nothing (beyond SQLite's own crash recovery).
enum class EstadoFicheiroBd {
    Vazio,      // no objects: a new database
    Loja,       // a shop database (has `config`)
    Incompleto, // only empty tables and indexes of the shop layout, no `config`
    Estranho,   // another program's data
    Ilegivel,   // locked by another process, damaged or not SQLite
};
EstadoFicheiroBd db_classificarFicheiro(const QString &caminho, QString *motivo);
// Returns false when a pending migration failed at this run.
[[nodiscard]] bool db_autoMigrarSqlite(const QSqlDatabase &db, QString *erro = nullptr);
