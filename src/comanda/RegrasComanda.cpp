/*
 * Holds the calculations behind the order screen: reading settings, matching sent quantities to
 * lines, writing quantities, sharing a discount and merging comments. They work on their arguments
 * alone, with no shared state. The discount is shared in whole cents, so the parts add up exactly
 * to the amount asked.
 */
#include "comanda/RegrasComanda.h"

#include "db/Arredondamento.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

// Keeps the result within 300 to 10000: "500" gives 500 and "20000" gives 10000. Text that is not
// an int, including a number too large for one, gives 300.
int pressaoLongaMsDeTexto(const QString &valor)
{
    bool ok = false;
    const int v = valor.trimmed().toInt(&ok);
    if (!ok || v <= 300)
        return 300;
    return v > 10000 ? 10000 : v;
}

// Only a "0" turns the setting off; an empty or missing value counts as on.
bool ligadoSalvoZero(const QString &valor)
{
    return valor.trimmed() != QLatin1String("0");
}

QList<double> repartirEnviados(const QList<ItemComanda> &itens, const QMap<int, double> &enviadas)
{
    // What is left per article, used up in line order: with 4 sent of an article on lines of 2 and
    // 3, the first gets 2 and the second 2.
    QMap<int, double> resto = enviadas;
    QList<double> r;
    r.reserve(itens.size());
    for (const ItemComanda &it : itens) {
        const double disp = resto.value(it.artigo_id, 0.0);
        const double enviado = std::max(0.0, std::min(it.quantidade, disp));
        if (enviado > 0.0)
            resto[it.artigo_id] = disp - enviado;
        r << enviado;
    }
    return r;
}

QString textoQuantidadeLinha(double quantidade, bool medida)
{
    if (medida)
        return QString::number(quantidade, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','));
    QString t = QString::number(quantidade, 'f', 3);
    // Strips "1.500" to "1.5" and "2.000" to "2". Testing for the point stops the loop there, so
    // "10.000" ends as "10" and not "1".
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

bool unidadeMedida(const QString &unidade)
{
    const QString u = unidade.trimmed().toLower();
    return u == QLatin1String("kg") || u == QLatin1String("l") || u == QLatin1String("m");
}

namespace {

// The most a line's discount can be: its gross rounded to cents (valorDesconto
// clamps to the gross before it rounds); nothing for a line without gross.
qint64 capacidadeCentimos(const ItemComanda &it)
{
    const double bruto = it.preco_unit * it.quantidade;
    if (!(bruto > 0.0))
        return 0;
    return emCentimos(bruto);
}

} // namespace

double descontoMaximoRepartivel(const QList<ItemComanda> &itens)
{
    qint64 soma = 0;
    for (const ItemComanda &it : itens)
        soma += capacidadeCentimos(it);
    return static_cast<double>(soma) / 100.0;
}

// Shares v over the lines in proportion to their gross. The lines are written only at the end, so
// a false result leaves them untouched; v of 0 clears their discounts.
bool repartirDescontoValor(QList<ItemComanda> &itens, double v)
{
    if (itens.isEmpty() || !std::isfinite(v) || v < 0.0)
        return false;
    const qint64 total = emCentimos(v);
    double g = 0.0;
    for (const ItemComanda &it : itens)
        g += std::max(0.0, it.preco_unit * it.quantidade);
    if (!(g > 0.0))
        return false;

    struct Parte {
        int indice;
        qint64 centimos;
        qint64 capacidade;
        double cortado; // the part of the share rounded away
        double bruto;
    };
    QList<Parte> partes;
    partes.reserve(itens.size());
    qint64 resto = total;
    for (int i = 0; i < itens.size(); ++i) {
        const double bruto = std::max(0.0, itens.at(i).preco_unit * itens.at(i).quantidade);
        const double quota = static_cast<double>(total) * bruto / g;
        const qint64 capacidade = capacidadeCentimos(itens.at(i));
        // Rounding down leaves a few cents over, handed out below. Sharing 10.00 over three lines
        // of 10.00 gives 333 cents each and 1 left, which goes to the first line: 3.34, 3.33,
        // 3.33.
        const qint64 c = std::min(capacidade, static_cast<qint64>(std::floor(quota)));
        partes.append({i, c, capacidade, quota - static_cast<double>(c), bruto});
        resto -= c;
    }
    // Only the order of this copy is used; the cents are counted in partes, reached through
    // indice. The largest cut comes first, then the larger gross, and the stable sort leaves full
    // ties in line order.
    QList<Parte> ordem = partes;
    std::stable_sort(ordem.begin(), ordem.end(), [](const Parte &a, const Parte &b) {
        if (a.cortado != b.cortado)
            return a.cortado > b.cortado;
        return a.bruto > b.bruto;
    });
    bool mudou = true;
    // Each round gives at most one cent to each line with room; a round that places none means all
    // are full, and ends the loop.
    while (resto > 0 && mudou) {
        mudou = false;
        for (const Parte &o : std::as_const(ordem)) {
            Parte &p = partes[o.indice];
            if (resto == 0)
                break;
            if (p.centimos < p.capacidade) {
                ++p.centimos;
                --resto;
                mudou = true;
            }
        }
    }
    if (resto != 0)
        return false;
    for (const Parte &p : std::as_const(partes)) {
        // The percentage must be cleared, as valorDesconto would prefer it to the amount.
        itens[p.indice].desconto_pct = 0.0;
        itens[p.indice].desconto_val = static_cast<double>(p.centimos) / 100.0;
    }
    return true;
}

QStringList comentariosAposDialogo(const QStringList &atuais, const QStringList &catalogo,
                                   const QStringList &marcados)
{
    // Keeps the free comments and replaces the catalogue ones by the ticked: "A", "x" with
    // catalogue "A", "B" and "B" ticked gives "x", "B".
    QStringList r;
    for (const QString &c : atuais)
        if (!catalogo.contains(c))
            r << c;
    return r + marcados;
}
