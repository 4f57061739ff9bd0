#pragma once

#include "db/ColunaCatalogo.h"

#include <QList>
#include <QStringList>

// One column of artigos: its declaration as the schema writes it, and the
// forms of an article that carry it.
struct ColunaArtigo {
    enum Forma : unsigned {
        // The sales screens' read (Artigo: DatabaseManager::artigos, its map
        // and network forms): a column it shows or filters by. The change
        // notes of that read (artigosVendaAlterados) watch exactly these, so
        // tills and terminals see every change that reaches them.
        Venda = 1u << 0,
        // The management read (ArtigoGestao: gestaoArtigo, gestaoArtigos and
        // their map form): a column it shows or filters by.
        Gestao = 1u << 1,
        // Written from ArtigoGestao by the management save (gestaoSalvarArtigo).
        Gravar = 1u << 2,
        // Sent up to the back office, under its own name.
        Envio = 1u << 3,
        // With Envio: sent as omissao when NULL.
        EnvioSemNulo = 1u << 4,
        // Taken from the back office's catalogue, checked as catalogo.
        Receber = 1u << 5,
    };

    const char *nome;
    const char *tipo;     // declared type, as PRAGMA table_info gives it
    bool naoNulo;         // NOT NULL
    const char *omissao;  // DEFAULT as the schema writes it; nullptr: none
    unsigned formas;      // Forma flags
    TipoColunaCatalogo catalogo = TipoColunaCatalogo::Texto; // with Receber
};

// Every column of artigos, in the schema's order (sql/sqlite_schema.sql with
// its migrations). A new column is added here too, with the forms it goes
// into: the lists of columns below follow, and the tests hold the table
// against the schema and every form against the table.
const QList<ColunaArtigo> &colunasArtigo();

// The names of the columns that carry every flag of formas (0: every column),
// in table order.
QStringList colunasArtigo(unsigned formas);

// The columns the catalogue pull writes (Receber), with how each is checked.
QList<ColunaCatalogo> colunasCatalogoArtigo();
