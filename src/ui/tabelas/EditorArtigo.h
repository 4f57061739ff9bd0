#pragma once

#include <QList>
#include <QString>

class DatabaseManager;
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
// The barcode dialog's OK check for the entry at indice of lista (-1: a new
// one): the refusal text, empty when the typed values may be taken.
QString validarCodigoBarras(DatabaseManager &db, const QList<ArtigoBarcodeEdicao> &lista, int indice,
                            const QString &codigo, const QString &quantidade, bool precoFixo, const QString &preco);
// A typed number: surrounding blanks out, a comma read as the point; ok false when it is none.
double lerNumeroVirgula(const QString &texto, bool *ok);
