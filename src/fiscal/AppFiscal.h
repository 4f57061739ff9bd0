#pragma once

#include <QList>
#include <QString>

class DatabaseManager;

// One VAT category of a fiscal module.
struct CategoriaIva {
    QString codigo;    // code stored with articles and order lines
    QString descricao; // name shown to the user, in the module's language
    double taxa = 0.0; // rate in percent
};

// Fiscal module ("PT", "MZ", "IE", "NL"), VAT, currency, brand and store
// identity. Process-wide state filled by carregar(); GUI thread only.
namespace AppFiscal {

void carregar(DatabaseManager *db);

QString modulo();
QString moeda();
QString marca();
QString moedaSufixo();
QList<double> presetsNumerario();
QString rotuloNumerario(double valor);
QList<double> taxasIva();
// The VAT rates of the given module code ("PT" for an unknown one).
QList<double> taxasIvaDoModulo(const QString &modulo);
QList<CategoriaIva> categoriasIva();
// The VAT categories of the given module code ("PT" for an unknown one).
QList<CategoriaIva> categoriasIvaDoModulo(const QString &modulo);
double taxaPorCodigo(const QString &codigo);
QString dadoLoja(const QString &chave);
// Money as every screen, report, receipt and slip shows it: the currency
// symbol, then the amount with two decimals and a decimal comma, no thousands
// separator; a negative amount has its minus sign in front ("€1500,25",
// "MT 3,50", "-€2,00", "-MT 2,00"; below half a cent "€0,00").
QString fmtMoeda(double valor);
// A percentage as receipts print it: at most 4 significant digits, decimal
// comma, "%" (23 -> "23%", 13.5 -> "13,5%", 12.345 -> "12,35%").
QString fmtPercentagem(double valor);

// The short keys of the store identity, in their fixed order; each is stored
// as the setting "loja_" + key.
const QStringList &chavesLoja();

} // namespace AppFiscal
