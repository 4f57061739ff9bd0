/*
 * Splits gross line totals into VAT base and tax per rate and writes the text of the document's QR
 * code. Amounts are gathered in whole cents per rate, each rate's base is rounded once and the tax
 * is what remains, so base plus tax gives back the gross for a rate and for the document. The QR
 * text takes that per-rate summary and sorts it into exempt, reduced, intermediate and normal
 * bands.
 */
#include "fiscal/FiscalManager.h"

#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "fiscal/ModuloFiscal.h"
#include "fiscal/ResultadoVenda.h"

#include <QMap>
#include <QStringList>

#include <cstdint>

namespace {

// The rate in hundredths of a percent (23.0 gives 2300), so that doubles differing only by
// floating-point noise share one map key.
qint64 chaveTaxa(double iva)
{
    return static_cast<qint64>(arredondarCasas(iva * 100.0, 0));
}

QString valorQr(double v)
{
    // QString::number ignores the locale, so the decimal mark is a point.
    return QString::number(arredondarCentimos(v), 'f', 2);
}
} // namespace

qint64 FiscalManager::baseCentimos(qint64 totalCentimos, double taxa)
{
    // Written as a negation so that NaN ends here too. At -100 or below the divisor would be zero
    // or negative; the whole total then counts as base.
    if (!(taxa > -100.0))
        return totalCentimos;
    // The total includes the tax: 1230 cents at 23 give 1230 * 100 / 123 = 1000; 1000 cents give
    // 813.008, rounded to 813.
    return static_cast<qint64>(arredondarCasas(static_cast<double>(totalCentimos) * 100.0 / (100.0 + taxa), 0));
}

TotaisDocumento FiscalManager::totaisDocumento(const QList<ItemComanda> &itens)
{
    // Whole cents from the printed line totals on: nothing is lost in between.
    QMap<qint64, qint64> totalPorTaxa;
    qint64 desconto = 0;
    for (const ItemComanda &it : itens) {
        totalPorTaxa[chaveTaxa(it.iva)] += emCentimos(it.totalLiquido());
        desconto += emCentimos(it.valorDesconto());
    }
    TotaisDocumento r;
    r.resumo.reserve(totalPorTaxa.size());
    qint64 total = 0;
    qint64 base = 0;
    // QMap iterates by ascending key, so the summary runs from the lowest rate to the highest.
    for (auto i = totalPorTaxa.cbegin(); i != totalPorTaxa.cend(); ++i) {
        ResumoIvaTaxa e;
        e.taxa = static_cast<double>(i.key()) / 100.0;
        const qint64 b = baseCentimos(i.value(), e.taxa);
        e.base = static_cast<double>(b) / 100.0;
        // The remainder, never rounded on its own: 1000 cents at 23 leave 1000 - 813 = 187.
        e.iva = static_cast<double>(i.value() - b) / 100.0;
        r.resumo.append(e);
        total += i.value();
        base += b;
    }
    r.total = static_cast<double>(total) / 100.0;
    r.base = static_cast<double>(base) / 100.0;
    // Uses the bases already rounded per rate, so the document's figures agree with the sum of its
    // summary rows.
    r.iva = static_cast<double>(total - base) / 100.0;
    r.desconto = static_cast<double>(desconto) / 100.0;
    return r;
}

QList<ResumoIvaTaxa> FiscalManager::resumoIva(const QList<ItemComanda> &itens)
{
    return totaisDocumento(itens).resumo;
}

QString FiscalManager::textoQrCode(const ResultadoVenda &venda, const QList<ResumoIvaTaxa> &resumo,
                                   const QString &dataDoc)
{
    double baseIsenta = 0.0;
    double baseReduzida = 0.0, ivaReduzida = 0.0;
    double baseIntermedia = 0.0, ivaIntermedia = 0.0;
    double baseNormal = 0.0, ivaNormal = 0.0;
    for (const ResumoIvaTaxa &e : resumo) {
        // Bands, not exact rates: 6 counts as reduced, 13 as intermediate and 23 as normal. The
        // upper limits are exclusive, so 9 is already intermediate and 17 normal.
        if (e.taxa <= 0.01) {
            baseIsenta += e.base;
        } else if (e.taxa < 9.0) {
            baseReduzida += e.base;
            ivaReduzida += e.iva;
        } else if (e.taxa < 17.0) {
            baseIntermedia += e.base;
            ivaIntermedia += e.iva;
        } else {
            baseNormal += e.base;
            ivaNormal += e.iva;
        }
    }

    const auto campo = [](const char *codigo, const QString &valor) {
        return QLatin1String(codigo) + QLatin1Char(':') + valor;
    };
    QStringList c;
    c << campo("A", venda.emit_nif.isEmpty() ? kNifGenerico : venda.emit_nif);
    c << campo("B", venda.adq_nif.isEmpty() ? kNifGenerico : venda.adq_nif);
    c << campo("C", QStringLiteral("PT"));
    c << campo("D", venda.doc_type);
    c << campo("E", QStringLiteral("N"));
    c << campo("F", dataDoc);
    c << campo("G", venda.doc_type + QLatin1Char(' ') + venda.doc_serie + QLatin1Char('/')
                        + QString::number(venda.numero));
    c << campo("H", venda.atcud);
    c << campo("I1", QStringLiteral("PT"));
    // A band without a positive base leaves its fields out; in the taxed bands the base and its
    // tax go in or stay out together.
    if (baseIsenta > 0.0)
        c << campo("I2", valorQr(baseIsenta));
    if (baseReduzida > 0.0)
        c << campo("I3", valorQr(baseReduzida)) << campo("I4", valorQr(ivaReduzida));
    if (baseIntermedia > 0.0)
        c << campo("I5", valorQr(baseIntermedia)) << campo("I6", valorQr(ivaIntermedia));
    if (baseNormal > 0.0)
        c << campo("I7", valorQr(baseNormal)) << campo("I8", valorQr(ivaNormal));
    c << campo("N", valorQr(ivaReduzida + ivaIntermedia + ivaNormal));
    c << campo("O", valorQr(venda.total));
    c << campo("Q", venda.key_chrs);
    c << campo("R", venda.nr_cert >= 1 ? QString::number(venda.nr_cert) : QStringLiteral("9999"));
    return c.join(QLatin1Char('*'));
}
