#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// How shelf labels sit on paper: a grid on an A4 sheet, or one label per page
// of a thermal roll. Sizes in mm.
struct ModeloEtiqueta {
    int id = 0;
    QString nome;
    QString tipo = QStringLiteral("a4");            // "a4" or "rolo"
    QString desenho = QStringLiteral("prateleira"); // "prateleira", "compacta" or "preco"
    double largura = 70.0;
    double altura = 37.0;
    int colunas = 1;
    int linhas = 1;
    double margem_sup = 0;
    double margem_esq = 0;
    double espaco_h = 0;
    double espaco_v = 0;
    bool cortes = false;
    bool barcode = true;

    bool rolo() const { return tipo == QLatin1String("rolo"); }
    // Labels per page: 1 on a roll, the grid on a sheet.
    int porFolha() const { return rolo() ? 1 : colunas * linhas; }
};

// The seven templates offered while the shop has no active template row.
const QList<ModeloEtiqueta> &modelosEtiquetaEmbutidos();
// A template from a row map, with bad values repaired.
ModeloEtiqueta modeloEtiquetaDeMapa(const QVariantMap &m);
// The 14 fields under their own names and "por_folha".
QVariantMap modeloEtiquetaParaMapa(const ModeloEtiqueta &m);
