#pragma once

#include <QList>
#include <QString>

class QLabel;
class QTableWidget;
struct ArtigoBarcodeEdicao;

// Helpers of the article editor, shared with its picture and barcode handlers.

// The value with that many decimals and a decimal comma.
QString numeroComVirgula(double valor, int casas);
// Refills the barcode table with the entries not removed; indice maps each
// row to its entry's position in lista.
void preencherTabelaBarcodes(QTableWidget *t, const QList<ArtigoBarcodeEdicao> &lista, QList<int> &indice);
// The picture of the data folder's images/nome scaled into the label, or "no picture".
void atualizarPreviewImagem(QLabel *rotulo, const QString &nome);
