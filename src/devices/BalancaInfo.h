#pragma once

#include <QString>

// One scale of the shop, as kept in the balancas table.
struct BalancaInfo {
    int id = 0;
    QString nome;
    QString tipo; // "rede" or "serie"
    QString destino;
    QString protocolo = QStringLiteral("generico");
    QString modelo; // informative only
    int ordem = 0;
    bool ativo = true;
};
