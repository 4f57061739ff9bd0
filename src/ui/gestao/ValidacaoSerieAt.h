#pragma once

#include <QString>

class QTableWidgetItem;

// A validation code once trimmed: 8 to 16 letters and digits.
bool codigoValidacaoSerieValido(const QString &codigo);
// Marks a validity cell: green check mark when valid, empty grey otherwise.
void marcarCelulaValidacao(QTableWidgetItem *item, bool valido);
// Environment label that ends the series dialogs' titles (1 = production).
QString rotuloAmbienteAt(int producao);
