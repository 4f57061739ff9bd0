#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

class QSqlQuery;

// A customer, keyed by tax number. `saldo` is not stored: it is the open
// amount of the customer's invoices, filled by the list and the wrappers.
struct Cliente {
    int id = 0;
    QString contribuinte;
    QString nome;
    QString morada;
    QString cod_postal;
    QString localidade;
    QString telefone;
    QString email;
    double limite_credito = 0.0;  // 0 = no limit
    bool ativo = true;
    bool sincronizado = false;
    double saldo = 0.0;
};

Q_DECLARE_METATYPE(Cliente)

// Customer from the current row of a query on `clientes` (by column name);
// `saldo` stays 0.
Cliente clienteDeQuery(const QSqlQuery &q);

// Map with the record's fields plus "completo" (address, postal code and
// town all filled in).
QVariantMap clienteParaMapa(const Cliente &c);
