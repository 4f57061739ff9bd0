#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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
    // The layout a new shop ends with (script and every migration): table ->
    // column -> declared type (upper case).
    QHash<QString, QHash<QString, QString>> colunas;
    QSet<int> versoes;                                        // every migration this program knows
    QHash<int, QStringList> tabelasMigracao;                  // tables each migration creates
    QHash<int, QList<QPair<QString, QString>>> colunasMigracao; // (table, column) each one adds
};
const ObjetosEsquema &db_objetosEsquema();

// Column name -> declared type (trimmed, upper case) of a table; empty when
// the table does not exist.
QHash<QString, QString> db_colunasTabela(const QSqlDatabase &db, const QString &tabela);

// A shop file's tables against the layout this program ships, taken at the
// migrations the file records: every table it must have, with exactly the
// columns (name and declared type) it must have at that level.
enum class ColunasBd {
    Iguais,
    Diferentes,  // motivo names the table and the column
    MaisRecente, // it records a migration this program does not know
};
ColunasBd db_compararColunas(const QSqlDatabase &db, QString *motivo);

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
