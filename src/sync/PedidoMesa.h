#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One line of an online table order.
struct LinhaPedidoMesa {
    QString uid;        // the article's uid
    QString designacao; // as ordered
    int qtd = 1;        // at least 1 in every line read from JSON
    double preco_unit = 0.0;
    double extra = 0.0; // kept, used by nothing
    QStringList comentarios;
};

// One order a customer placed at a table, as the back office sends it.
struct PedidoMesa {
    QString codigo;     // names the order in every action and across polls
    int mesa_id = 0;
    QString mesa_nome;
    double total = 0.0; // shown, never written
    QString nota;
    QString criado_em;  // the back office's "yyyy-MM-dd HH:mm:ss"
    QList<LinhaPedidoMesa> linhas;
};

Q_DECLARE_METATYPE(PedidoMesa)
Q_DECLARE_METATYPE(QList<PedidoMesa>)

// One order of a reply. Texts and numbers are taken only of their own JSON
// type; a line's "qtd" that is not a whole number reads 1, and lines of 0 or
// less are dropped.
PedidoMesa pedidoMesaDeJson(const QJsonObject &obj);
