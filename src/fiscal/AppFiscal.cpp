/*
 * Answers questions about the fiscal module, currency, brand and store identity from one object in
 * memory. carregar() fills that object from the database settings; until it has run, the getters
 * give the "PT" defaults and an empty store identity. VAT rates and categories come from fixed
 * tables chosen by module code, so changing the module changes every rate looked up afterwards.
 * The formatting functions at the end use the loaded currency symbol and write decimals with a
 * comma.
 */
#include "fiscal/AppFiscal.h"

#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"

#include <QMap>
#include <QStringList>

namespace {

struct EstadoFiscal {
    QString modulo = QStringLiteral("PT");
    QString moeda = QStringLiteral("\u20AC");
    QString marca = QStringLiteral("Tarvelo");
    QMap<QString, QString> loja;
};

// Built at the first call, so the defaults are there even when carregar() has not run.
EstadoFiscal &estado()
{
    static EstadoFiscal e;
    return e;
}

// The tables are static, so the returned reference stays valid after the call.
const QList<CategoriaIva> &categoriasDe(const QString &modulo)
{
    static const QList<CategoriaIva> pt = {
        {QStringLiteral("normal"), QStringLiteral("Taxa normal"), 23.0},
        {QStringLiteral("intermedia"), QStringLiteral("Taxa intermédia"), 13.0},
        {QStringLiteral("reduzida"), QStringLiteral("Taxa reduzida"), 6.0},
        {QStringLiteral("isento"), QStringLiteral("Isento"), 0.0},
    };
    static const QList<CategoriaIva> mz = {
        {QStringLiteral("normal"), QStringLiteral("Taxa normal"), 16.0},
        {QStringLiteral("reduzida"), QStringLiteral("Taxa reduzida"), 5.0},
        {QStringLiteral("isento"), QStringLiteral("Isento"), 0.0},
    };
    static const QList<CategoriaIva> ie = {
        {QStringLiteral("normal"), QStringLiteral("Standard rate"), 23.0},
        {QStringLiteral("reduzida"), QStringLiteral("Reduced rate"), 13.5},
        {QStringLiteral("reduzida2"), QStringLiteral("Second reduced rate"), 9.0},
        {QStringLiteral("isento"), QStringLiteral("Zero rate"), 0.0},
    };
    static const QList<CategoriaIva> nl = {
        {QStringLiteral("normal"), QStringLiteral("Standaardtarief"), 21.0},
        {QStringLiteral("reduzida"), QStringLiteral("Verlaagd tarief"), 9.0},
        {QStringLiteral("isento"), QStringLiteral("Nultarief / vrijgesteld"), 0.0},
    };
    if (modulo == QLatin1String("MZ"))
        return mz;
    if (modulo == QLatin1String("IE"))
        return ie;
    if (modulo == QLatin1String("NL"))
        return nl;
    return pt;
}

} // namespace

namespace AppFiscal {

const QStringList &chavesLoja()
{
    static const QStringList chaves = {
        QStringLiteral("nome"),     QStringLiteral("nome_fiscal"), QStringLiteral("slogan"),
        QStringLiteral("nif"),      QStringLiteral("telefone"),    QStringLiteral("email"),
        QStringLiteral("site"),     QStringLiteral("morada"),      QStringLiteral("localidade"),
        QStringLiteral("cp"),       QStringLiteral("pais"),
    };
    return chaves;
}

void carregar(DatabaseManager *db)
{
    // Without a database the state loaded before stays as it is.
    if (!db)
        return;
    EstadoFiscal &e = estado();
    const QString mod = db->moduloFiscal();
    e.modulo = mod;
    // The space in "MT " is part of the symbol: fmtMoeda() puts the digits straight after it, and
    // moedaSufixo() trims it off.
    e.moeda = mod == QLatin1String("MZ") ? QStringLiteral("MT ") : QStringLiteral("\u20AC");
    // "PT" has the bare brand; another module adds its code, so "MZ" gives "TarveloMZ".
    e.marca = mod == QLatin1String("PT") ? QStringLiteral("Tarvelo") : QStringLiteral("Tarvelo") + mod;
    // Every key is written again, so a second call also empties the ones whose setting has gone.
    for (const QString &chave : chavesLoja())
        e.loja.insert(chave, db->configStr(QStringLiteral("loja_") + chave, QString()));
}

QString modulo()
{
    return estado().modulo;
}

QString moeda()
{
    return estado().moeda;
}

QString marca()
{
    return estado().marca;
}

QString moedaSufixo()
{
    const QString s = estado().moeda.trimmed();
    // A one-character symbol follows the number directly ("5€"); a longer one gets a space first
    // ("5 MT").
    return s.size() < 2 ? s : QLatin1Char(' ') + s;
}

QList<double> presetsNumerario()
{
    if (estado().modulo == QLatin1String("MZ"))
        return {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    return {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50};
}

// Amounts below one are labelled in cents with a "c"; from one up the label is the rounded whole
// number, without currency symbol.
QString rotuloNumerario(double valor)
{
    if (valor < 1.0)
        return QString::number(emCentimos(valor)) + QLatin1Char('c');
    return QString::number(qint64(arredondarCasas(valor, 0)));
}

QList<double> taxasIva()
{
    return taxasIvaDoModulo(estado().modulo);
}

QList<double> taxasIvaDoModulo(const QString &modulo)
{
    QList<double> taxas;
    for (const CategoriaIva &c : categoriasDe(modulo))
        taxas << c.taxa;
    return taxas;
}

QList<CategoriaIva> categoriasIva()
{
    return categoriasDe(estado().modulo);
}

QList<CategoriaIva> categoriasIvaDoModulo(const QString &modulo)
{
    return categoriasDe(modulo);
}

// Looks the code up in the current module's table. An empty code means "normal", and so does one
// the table lacks: "intermedia" under "MZ" gives 16, not 0. The 0.0 at the end would need a table
// without "normal", so a new table must have that entry.
double taxaPorCodigo(const QString &codigo)
{
    QString c = codigo.trimmed();
    if (c.isEmpty())
        c = QStringLiteral("normal");
    const QList<CategoriaIva> &cats = categoriasDe(estado().modulo);
    for (const CategoriaIva &cat : cats) {
        if (cat.codigo == c)
            return cat.taxa;
    }
    for (const CategoriaIva &cat : cats) {
        if (cat.codigo == QLatin1String("normal"))
            return cat.taxa;
    }
    return 0.0;
}

QString dadoLoja(const QString &chave)
{
    return estado().loja.value(chave);
}

QString fmtMoeda(double valor)
{
    QString n = QString::number(valor, 'f', 2);
    // An amount below half a cent is zero, not "-0,00"; a negative one has its
    // sign before the symbol, as receipts print a discount.
    const bool negativo = n.startsWith(QLatin1Char('-')) && n != QLatin1String("-0.00");
    // Both a real negative and "-0.00" lose their sign here; only the first gets it back, before
    // the symbol. So -2 goes "-2.00", "2.00", "2,00", "-€2,00".
    if (n.startsWith(QLatin1Char('-')))
        n.remove(0, 1);
    n.replace(QLatin1Char('.'), QLatin1Char(','));
    return (negativo ? QStringLiteral("-") : QString()) + estado().moeda + n;
}

QString fmtPercentagem(double valor)
{
    // The 'g' format drops trailing zeros, so 23.0 prints as "23"; negative zero comes out as "-0"
    // and is put right below.
    QString n = QString::number(valor, 'g', 4);
    if (n == QLatin1String("-0"))
        n = QStringLiteral("0");
    return n.replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char('%');
}

} // namespace AppFiscal
