#pragma once

#include <QList>
#include <QString>

// One option of an option group.
struct OpcaoGrupo {
    OpcaoGrupo() = default;
    // By field, in order; a field added later keeps its default.
    OpcaoGrupo(int id, const QString &nome, double preco_extra, bool padrao)
        : id(id), nome(nome), preco_extra(preco_extra), padrao(padrao)
    {
    }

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
