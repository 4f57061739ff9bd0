#pragma once

#include <QList>
#include <QPair>
#include <QString>

// What the first-run wizard stores for a new shop.
struct DadosAssistente {
    QString idioma;                            // "pt", "en" or "nl"
    QString moduloFiscal;                      // "PT", "MZ", "IE" or "NL"
    QList<QPair<QString, QString>> loja;       // ("loja_nome", text) ... in the order written
    QString adminNome;
    QString adminPin;
    QList<QPair<QString, int>> zonas;          // (zone name, number of tables), in order
};

// Step of the wizard a refusal belongs to.
enum class PassoAssistente { Nenhum = 0, Administrador = 2, Zonas = 3 };
