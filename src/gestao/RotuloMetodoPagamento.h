#pragma once

#include <QString>

// Dashboard label of a payment method code (-1 on credit, -2 account receipts).
QString rotuloMetodoPagamento(int codigo);
