#pragma once

#include <QString>

// Result of a barcode lookup: the article and the pack the code stands for.
struct BarcodeArtigo {
    bool encontrado = false;
    int artigo_id = 0;
    QString codigo;             // the article's own code, not the barcode
    QString designacao;
    double iva = 23.0;
    QString iva_codigo;
    double quantidade = 1.0;    // base units per scan, always above 0
    double preco = 0.0;         // price of one scan (the whole pack)
};
