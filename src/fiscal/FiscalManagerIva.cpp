#include "fiscal/FiscalManager.h"

#include "comanda/ItemComanda.h"
#include "fiscal/ResultadoVenda.h"

#include <QMap>
#include <QStringList>

#include <cmath>
#include <cstdint>

namespace {
const QString kConsumidorFinal = QStringLiteral("999999990");

qint64 chaveTaxa(double iva)
{
    return static_cast<qint64>(std::llround(iva * 100.0));
}

QString valorQr(double v)
{
    return QString::number(FiscalManager::arredondarCentimos(v), 'f', 2);
}
} // namespace

double FiscalManager::arredondarCentimos(double valor)
{
    const double x = valor * 100.0;
    const auto cent = static_cast<std::int64_t>(x + (x < 0.0 ? -0.5 : 0.5));
    return static_cast<double>(cent) / 100.0;
}

QList<ResumoIvaTaxa> FiscalManager::resumoIva(const QList<ItemComanda> &itens)
{
    struct Soma {
        double base = 0.0;
        double iva = 0.0;
    };
    QMap<qint64, Soma> porTaxa;
    for (const ItemComanda &it : itens) {
        const double liquido = it.totalLiquido();
        const double base = liquido / (1.0 + it.iva / 100.0);
        Soma &s = porTaxa[chaveTaxa(it.iva)];
        s.base += base;
        s.iva += liquido - base;
    }
    QList<ResumoIvaTaxa> r;
    r.reserve(porTaxa.size());
    for (auto i = porTaxa.cbegin(); i != porTaxa.cend(); ++i) {
        ResumoIvaTaxa e;
        e.taxa = static_cast<double>(i.key()) / 100.0;
        e.base = arredondarCentimos(i.value().base);
        e.iva = arredondarCentimos(i.value().iva);
        r.append(e);
    }
    return r;
}

QString FiscalManager::textoQrCode(const ResultadoVenda &venda, const QList<ResumoIvaTaxa> &resumo,
                                   const QString &dataDoc)
{
    double baseIsenta = 0.0;
    double baseReduzida = 0.0, ivaReduzida = 0.0;
    double baseIntermedia = 0.0, ivaIntermedia = 0.0;
    double baseNormal = 0.0, ivaNormal = 0.0;
    for (const ResumoIvaTaxa &e : resumo) {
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
    c << campo("A", venda.emit_nif.isEmpty() ? kConsumidorFinal : venda.emit_nif);
    c << campo("B", venda.adq_nif.isEmpty() ? kConsumidorFinal : venda.adq_nif);
    c << campo("C", QStringLiteral("PT"));
    c << campo("D", venda.doc_type);
    c << campo("E", QStringLiteral("N"));
    c << campo("F", dataDoc);
    c << campo("G", venda.doc_type + QLatin1Char(' ') + venda.doc_serie + QLatin1Char('/')
                        + QString::number(venda.numero));
    c << campo("H", venda.atcud);
    c << campo("I1", QStringLiteral("PT"));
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
