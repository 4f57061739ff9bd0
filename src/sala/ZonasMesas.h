#pragma once

#include <QString>

// One zone of the shop as the configuration pages list it.
struct ZonaInfo {
    int id = 0;
    QString nome;
    int ordem = 0;
    bool ativo = true;
    int n_mesas = 0; // tables of the zone, active or not
    bool cobra_sdr = false;
    bool takeaway = false;
};

// One table as the configuration pages list it.
struct MesaInfo {
    int id = 0;
    QString nome;
    int lugares = 4;
    int zona_id = 0;
    QString zona_nome; // empty when no zone has zona_id
    int ordem = 0;
    bool ativo = true;
    bool multi_conta = false;
};

// One zone of the first-run layout: its name as typed and how many tables it gets.
struct ZonaInicial {
    ZonaInicial() = default;
    // By field, in order; a field added later keeps its default.
    ZonaInicial(const QString &nome, int mesas) : nome(nome), mesas(mesas) {}

    QString nome;
    int mesas = 0;
};
