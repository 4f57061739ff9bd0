#pragma once

#include "stock/TotaisCompra.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DatabaseManager;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Small helpers of the stock and purchasing screen: its list tables, its
// number, money and date texts and its reading of typed numbers.

// A read-only list table: whole-row single selection, 38 px rows, no row
// header, sections sized to their contents.
QTableWidget *criarTabelaLista(const QStringList &cabecalhos);
QTableWidgetItem *criarItemTabela(const QString &texto, bool alinharDireita);
// "yyyy-MM-dd…" as "dd/MM/yyyy"; any other text unchanged.
QString textoData(const QString &texto);
// Up to 3 decimals, trailing zeros dropped, decimal comma.
QString textoQuantidade(double quantidade);
// A typed number: blanks dropped, comma read as point; 0 when not a finite number.
double lerNumero(const QString &texto);
// Asks a quantity on the numeric keypad: the value above 0, 0 when zero is
// allowed and confirmed, else -1 (cancelled included).
double pedirQuantidade(QWidget *pai, const QString &titulo, bool permiteZero);
// arredondarCasas, with a value that is not finite (an overflowed product, a
// stored infinity) read as 0.
double arredondarOuZero(double valor, int casas);
// Cost with 4 decimals and a decimal comma.
QString textoCusto(double valor);
// VAT rate with up to 4 significant digits and a decimal comma.
QString textoTaxa(double valor);

// One line of the purchase and warehouse-document editor.
struct LinhaDocumentoStock {
    LinhaDocumentoStock() = default;
    // By field, in order; a field added later keeps its default.
    LinhaDocumentoStock(int artigo_id, const QString &designacao, double quantidade, double custo, double iva)
        : artigo_id(artigo_id), designacao(designacao), quantidade(quantidade), custo(custo), iva(iva)
    {
    }

    int artigo_id = 0;
    QString designacao;
    double quantidade = 0.0;
    double custo = 0.0; // with VAT while costs are shown with VAT; 4 decimals
    double iva = 0.0;   // percent
};

// The amounts a line is saved with: a cost or rate below 0 counts as 0, and so
// does a value that is not finite; the cost keeps 4 decimals.
double custoLinhaGravado(const LinhaDocumentoStock &l);
double ivaLinhaGravado(const LinhaDocumentoStock &l);
// The quantity as the purchase stores it (3 decimals); 0 when not finite.
double quantidadeLinhaGravada(const LinhaDocumentoStock &l);
// A line's money as the purchase save computes it (TotaisCompra) from the
// quantity and custoLinhaGravado: a net cost, or a cost typed with VAT whose
// gross is quantity x cost.
TotaisCompra::Linha valoresLinha(const LinhaDocumentoStock &l, bool custosComIva);
// Unit cost without VAT as the purchase stores it: the typed cost to 4
// decimals, or the net of a line typed with VAT divided by its quantity.
double custoUnitSemIva(const LinhaDocumentoStock &l, bool custosComIva);

struct TotaisDocumentoStock {
    QList<double> totalLinha; // the line-total column: with VAT when costs are typed with VAT
    bool linhaSdr = false;    // the automatic deposit row is shown
    double sdrQtd = 0.0;
    double sdrValor = 0.0;
    double sdrTotal = 0.0;
    QString sdrDesignacao;
    double semIva = 0.0;
    double iva = 0.0;
    double total = 0.0;
};

// The totals of a document, as the purchase save computes them from the lines
// it is sent (those with a quantity above 0); sdr is the deposit answer of
// compraSdrQml (empty when the deposit box is off or the document is not a
// purchase).
TotaisDocumentoStock calcularTotaisDocumento(const QList<LinhaDocumentoStock> &linhas, bool custosComIva,
                                             const QVariantMap &sdr);
