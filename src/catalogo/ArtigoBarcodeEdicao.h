#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DatabaseManager;

// One barcode as the article editor holds it until the article is saved.
struct ArtigoBarcodeEdicao {
    ArtigoBarcodeEdicao() = default;
    // By field, in order; a field added later keeps its default.
    ArtigoBarcodeEdicao(int id, const QString &codigo, double quantidade, bool temPrecoOverride, double precoOverride,
                        bool alterado, bool apagado)
        : id(id), codigo(codigo), quantidade(quantidade), temPrecoOverride(temPrecoOverride),
          precoOverride(precoOverride), alterado(alterado), apagado(apagado)
    {
    }

    int id = 0;                 // stored row; 0: added in this editor
    QString codigo;
    double quantidade = 1.0;
    bool temPrecoOverride = false;
    double precoOverride = 0.0;
    bool alterado = false;      // a stored barcode changed here
    bool apagado = false;       // a stored barcode removed here
};

// Writes the editor's barcodes of article artigoId in three passes, each in
// list order: removals, changes, additions (a removed code is free for the
// later passes). Each write runs under its own savepoint, so a failure undoes
// only itself; one line "code: error" per failure is returned.
QStringList gravarBarcodesArtigo(DatabaseManager &db, int artigoId, const QList<ArtigoBarcodeEdicao> &lista);
