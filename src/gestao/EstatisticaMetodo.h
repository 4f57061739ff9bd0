#pragma once

#include <QString>

// Today's takings of one payment method on the dashboard.
struct EstatisticaMetodo {
    EstatisticaMetodo() = default;
    // By field, in order; a field added later keeps its default.
    EstatisticaMetodo(const QString &metodo, int n, double total) : metodo(metodo), n(n), total(total) {}

    QString metodo; // label shown: emoji and translated method name
    int n = 0;      // payments, documents or receipts
    double total = 0.0;
};
