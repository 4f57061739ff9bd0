/*
 * Maps VAT rates to tax codes per region and writes the resulting tax table. registarTaxa collects
 * each distinct rate in the shared EstadoSaft, using codigoTaxa for rates other than zero.
 * escreverTabelaTaxas then prints what was collected, so a rate has to be registered before the
 * table is written.
 */
#include "export/TaxasSaft.h"

#include "export/EstadoSaft.h"
#include "export/SaftFormatos.h"
#include "export/SaidaSaft.h"

#include <QXmlStreamWriter>

#include <cmath>

const QList<TaxaRegiao> &taxasRegiao(const QString &regiao)
{
    static const QList<TaxaRegiao> ma = {{"NOR", 22.0}, {"INT", 12.0}, {"RED", 5.0}, {"RED", 4.0}};
    static const QList<TaxaRegiao> ac = {{"NOR", 16.0}, {"INT", 9.0}, {"RED", 4.0}};
    static const QList<TaxaRegiao> pt = {{"NOR", 23.0}, {"INT", 13.0}, {"RED", 6.0}};
    return regiao == QLatin1String("PT-MA") ? ma : regiao == QLatin1String("PT-AC") ? ac : pt;
}

QString codigoTaxa(const QString &regiao, double taxa)
{
    // The nearest rate wins when none matches. The comparison is strict, so a tie keeps the
    // earlier entry: 18 in PT is 5 away from both 23 and 13 and gives NOR.
    double melhor = 1000000000.0;
    const char *codigo = "NOR";
    for (const TaxaRegiao &c : taxasRegiao(regiao)) {
        const double d = std::fabs(c.taxa - taxa);
        if (d < 0.001)
            return QLatin1String(c.codigo);
        if (d < melhor) {
            melhor = d;
            codigo = c.codigo;
        }
    }
    return QLatin1String(codigo);
}

QString registarTaxa(EstadoSaft &e, qint64 centesimos, double taxa)
{
    // The key holds only the rate, not the region, so e.regiao must be set before the first call
    // and stay the same.
    const auto vista = e.taxasVistas.constFind(centesimos);
    if (vista != e.taxasVistas.constEnd())
        return vista.value();
    // Zero is settled first; codigoTaxa would otherwise pick the nearest rate and call it RED.
    const QString codigo = std::fabs(taxa) < 0.0001 ? QStringLiteral("ISE") : codigoTaxa(e.regiao, taxa);
    e.taxasVistas.insert(centesimos, codigo);
    e.taxas.insert(QStringLiteral("%1|%2|%3").arg(e.regiao, codigo, QString::number(taxa, 'f', 2)),
                   EntradaTaxa{e.regiao, codigo, taxa});
    return codigo;
}

void escreverTabelaTaxas(QXmlStreamWriter &w, const EstadoSaft &e)
{
    // Without rates the TaxTable element is left out altogether.
    if (e.taxas.isEmpty())
        return;
    w.writeStartElement(QStringLiteral("TaxTable"));
    for (const EntradaTaxa &t : e.taxas) {
        w.writeStartElement(QStringLiteral("TaxTableEntry"));
        escreverElemento(w, "TaxType", QStringLiteral("IVA"));
        escreverElemento(w, "TaxCountryRegion", t.regiao);
        escreverElemento(w, "TaxCode", t.codigo);
        const QString desc = t.codigo == QLatin1String("NOR")   ? QStringLiteral("Taxa Normal")
                             : t.codigo == QLatin1String("INT") ? QStringLiteral("Taxa Intermédia")
                             : t.codigo == QLatin1String("RED") ? QStringLiteral("Taxa Reduzida")
                             : t.codigo == QLatin1String("ISE") ? QStringLiteral("Isenta")
                                                                : QStringLiteral("Taxa");
        escreverElemento(w, "Description", desc);
        escreverElemento(w, "TaxPercentage", saftDinheiro(std::fabs(t.taxa)));
        w.writeEndElement();
    }
    w.writeEndElement();
}
