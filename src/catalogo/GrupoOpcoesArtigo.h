#pragma once

#include <QList>
#include <QString>

// One option of an option group.
struct OpcaoGrupo {
    int id = 0;
    QString nome;
    double preco_extra = 0.0;   // surcharge per unit when chosen
    bool padrao = false;        // chosen when the dialog opens
};

// An option group with its options in their order.
struct GrupoOpcoesArtigo {
    int id = 0;
    QString nome;
    int selecao_min = 0;
    int selecao_max = 1;
    QList<OpcaoGrupo> itens;
    int n_artigos = 0;          // article links; management list only
};
