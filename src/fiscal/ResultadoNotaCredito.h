#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Outcome of issuing a credit note. On a refusal only ok and erro count.
struct ResultadoNotaCredito {
    bool ok = false;
    QString erro;
    qint64 nc_id = 0;
    QString ref;        // "NC <series>/<number>"
    QString ref_origem; // "<doc_type> <series>/<number>" of the credited document
    double total = 0.0;     // credited amount, positive
    double devolvido = 0.0; // refunded to the customer
    double abatido = 0.0;   // taken off the invoice's pending amount

    QJsonObject paraJson() const;
    static ResultadoNotaCredito deJson(const QJsonObject &o);
};

// Reason codes of a credit note, in display order.
QStringList motivosNotaCredito();
