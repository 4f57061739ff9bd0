#pragma once

#include <QString>
#include <QVariantMap>

// What one shelf label shows of an article, and how many copies.
struct DadosEtiqueta {
    int id = 0;
    QString codigo;
    QString designacao;
    QString conteudo; // net content text, "750 ml"; empty when unknown
    QString ean;      // barcode digits; empty: labels encode codigo
    double preco = 0;
    bool tem_pu = false;
    double pu = 0;    // price per reference unit, cents
    QString pu_ref;   // "L", "kg", "m" or "un"
    int copias = 1;   // 1..999
    double iva = -1;  // rate in percent; -1 unknown
};

// The options of one output run.
struct OpcoesEtiqueta {
    QString moeda;    // written after prices
    bool barcode = true;
    QString loja;     // store name to print; empty: none
};

QVariantMap dadosEtiquetaParaMapa(const DadosEtiqueta &d);

// ---- texts shared by every label output ----

// Price per reference unit (cents) of a price for a net content; false when
// the quantity or unit give none (outputs untouched then).
bool precoPorUnidade(double preco, double quantidade, const QString &unidade, double *pu, QString *puRef);
// "750 ml", "1,5 L"; empty without a quantity or unit.
QString textoConteudo(double quantidade, const QString &unidade);
// The description, with the content appended unless it already names one.
QString designacaoComConteudo(const DadosEtiqueta &d);
// "IVA incl. 23%" (short) or "(IVA incluído à taxa 23%)"; without the rate
// when it is below 0.
QString textoIvaEtiqueta(double taxa, bool curta);
// "2.500,50 €": cents, decimal comma, thousands points, currency after.
QString formatarPrecoEtiqueta(double valor, const OpcoesEtiqueta &opcoes);
