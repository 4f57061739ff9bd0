#pragma once

#include <QString>

// Today's takings of one payment method on the dashboard.
struct EstatisticaMetodo {
    QString metodo; // label shown: emoji and translated method name
    int n = 0;      // payments, documents or receipts
    double total = 0.0;
};
