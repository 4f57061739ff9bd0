#pragma once

#include <QString>

// How a column of the central catalogue is read. Numbers from the back office
// are checked before they reach a statement: a JSON number, a boolean (1/0)
// or a text holding a number, finite and within the column's bounds; null or
// a missing key is SQL NULL (a NOT NULL column then fails the write).
enum class TipoColunaCatalogo {
    Id,         // the row's own id: whole, 1 .. 2^53-1, never NULL
    Ref,        // another row's id: whole, 0 .. 2^53-1
    Texto,      // bound as the JSON type gives it (an array or object: NULL); a
                // string without control or bidi-override characters
    TextoLinhas, // as Texto, keeping tabs and line feeds (a note of several lines)
    Inteiro,    // whole, within the 32-bit range (flags, order, counts)
    Valor,      // an amount in euros: 0 .. 1,000,000
    Quantidade, // 0 .. 100,000
    Taxa,       // a VAT rate: 0 .. 100
    Medida,     // a label dimension: 0 .. 10,000
};

struct ColunaCatalogo {
    QString nome;
    TipoColunaCatalogo tipo;
};
