#pragma once

#include <QString>

// One barcode of an article, with its pack factor and optional fixed price.
struct ArtigoBarcode {
    int id = 0;
    QString uid;
    QString codigo;
    double quantidade = 1.0;    // base units per scan, always above 0
    bool temPrecoOverride = false;
    double precoOverride = 0.0;
};
