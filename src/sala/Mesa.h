#pragma once

#include <QMetaType>
#include <QString>

// A table of the shop floor with its zone and a summary of its open accounts.
struct Mesa {
    int id = 0;
    QString nome;
    int lugares = 4;
    int zona_id = 0;            // 0: no zone
    QString zona_nome;
    int n_contas = 0;
    double total_aberto = 0.0;
    bool multi_conta = false;
    QString ultimo_operador;    // operator of the most recently updated account
    QString ultima_atividade;   // latest contas_abertas.atualizado_em
    bool zona_cobra_sdr = false;
    bool zona_takeaway = false;
};

Q_DECLARE_TYPEINFO(Mesa, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(Mesa)
