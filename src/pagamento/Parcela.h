#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One payment part of a sale.
struct Parcela {
    Parcela() = default;
    // By field, in order; a field added later keeps its default.
    Parcela(const QString &metodo, double valor, double recebido) : metodo(metodo), valor(valor), recebido(recebido) {}

    QString metodo;        // code of a method of metodosPagamento() ("mb"); other codes carried unchanged
    double valor = 0.0;    // amount applied to the document
    double recebido = 0.0; // amount tendered; above valor only for cash
};

Q_DECLARE_TYPEINFO(Parcela, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(Parcela)
