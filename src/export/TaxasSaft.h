#pragma once

#include <QList>
#include <QString>

class QXmlStreamWriter;
struct EstadoSaft;

// The tax table: one entry per rate the lines cite, with the code of the
// company's tax region.

// One rate of a tax region and its code.
struct TaxaRegiao {
    const char *codigo; // "NOR", "INT" or "RED"
    double taxa;        // percent
};
// The rates of a tax region ("PT-MA", "PT-AC"; any other is the mainland's
// "PT"), in the order codigoTaxa tries them.
const QList<TaxaRegiao> &taxasRegiao(const QString &regiao);
// "NOR", "INT" or "RED": the region's rate nearest to taxa (percent).
QString codigoTaxa(const QString &regiao, double taxa);
// The tax code of a rate (in hundredths and in percent, "ISE" for 0 %),
// entered in the tax table the first time.
QString registarTaxa(EstadoSaft &e, qint64 centesimos, double taxa);
// The TaxTable element, when there is a rate.
void escreverTabelaTaxas(QXmlStreamWriter &w, const EstadoSaft &e);
