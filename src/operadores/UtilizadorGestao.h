#pragma once

#include <QList>
#include <QString>

// One user as the management screens and the first-run wizard see it. Lists
// carry no PIN, only whether one is stored.
struct UtilizadorGestao {
    int id = 0;                 // below 1: a new user
    QString nome;
    QString email;
    QString pin_code;           // input only: the new PIN as typed; empty keeps the stored one
    bool tem_pin = false;       // output only
    QString idioma;             // empty: the shop's language
    bool ativo = true;
    bool usa_pos = true;
    bool gestor_pos = false;
    bool super_user = false;
    QString papel;
    QList<int> zonas_acesso;    // empty: all zones
    bool zonas_definidas = false; // the save writes zonas_acesso only when set
};
