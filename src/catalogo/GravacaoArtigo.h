#pragma once

#include "catalogo/ArtigoBarcodeEdicao.h"
#include "catalogo/ArtigoGestao.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the article editor saves in one go (DatabaseManager::gestaoSalvarArtigoEditor),
// and what came of the parts that may fail on their own.
struct GravacaoArtigo {
    ArtigoGestao artigo;                 // id 0 or less: a new article
    QList<ArtigoBarcodeEdicao> barcodes; // the editor's pending list
    std::optional<QList<int>> grupos;    // the ticked option groups, in display order; none: links kept

    // Filled by a save that succeeded.
    int id = 0;                 // the stored article's id
    QStringList errosBarcodes;  // "code: error" per barcode not written
    QString erroGrupos;         // why the option groups were not written
};
