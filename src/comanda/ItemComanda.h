#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One line of an order: article, price, VAT, quantity, comments and options,
// and an optional discount (percentage wins over amount).
struct ItemComanda {
    int artigo_id = 0;
    QString codigo;
    QString designacao;
    double preco_unit = 0.0;  // with VAT, option surcharges included
    double iva = 23.0;        // percent
    double quantidade = 1.0;
    QStringList comentarios;  // free comments and "group: option" entries
    double desconto_pct = 0.0;
    double desconto_val = 0.0;
    QString iva_isencao;
    QString iva_isencao_mencao;

    // Discount in money: percentage of the gross when above 0, else the
    // amount; clamped to [0, gross] and rounded to cents half away from zero.
    double valorDesconto() const;
    // Gross minus the rounded discount; not rounded further.
    double totalLiquido() const;
};

// The lines with control and bidirectional-override characters dropped from
// their code, designation and comments (textoSemControlo), as every writer of
// a stored document takes them.
QList<ItemComanda> itensSemControlo(const QList<ItemComanda> &itens);

Q_DECLARE_TYPEINFO(ItemComanda, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(ItemComanda)
Q_DECLARE_METATYPE(QList<ItemComanda>)
