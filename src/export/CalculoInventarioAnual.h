#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

class DatabaseManager;
class Progresso;

// The annual stock inventory in two steps. The constructor runs on the
// thread of the shop connection: the refusals, the settings and the
// warehouses. calcular() and gerarFicheiro() then read the stock through bd:
// the shop connection, or a read-only connection of its own on another
// thread. Their maps are those of DatabaseManager::inventarioAnualCalcular and
// DatabaseManager::inventarioAnualGerarFicheiro.
//
// With a Progresso: the step and the articles or lines done of the total; a
// cancelled one ends them with "ok" false.
class CalculoInventarioAnual {
public:
    CalculoInventarioAnual(DatabaseManager &db, const QVariantMap &opcoes);

    QVariantMap calcular(const QSqlDatabase &bd, Progresso *p = nullptr) const;
    QVariantMap gerarFicheiro(const QSqlDatabase &bd, Progresso *p = nullptr) const;

private:
    QVariantMap m_opcoes;
    bool m_terminal = false;
    bool m_aberta = false;
    QString m_modulo;         // "fiscal_modulo"
    QString m_nif;            // digits of "loja_nif"
    int m_principal = 0;      // main warehouse
    QMap<int, QString> m_nomes; // this shop's warehouses by id
};
