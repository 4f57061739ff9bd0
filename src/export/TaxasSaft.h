#pragma once

#include <QString>

class QXmlStreamWriter;
struct EstadoSaft;

// The tax table: one entry per rate the lines cite, with the code of the
// company's tax region.

// "NOR", "INT" or "RED": the region's rate nearest to taxa (percent).
QString codigoTaxa(const QString &regiao, double taxa);
// The tax code of a rate (in hundredths and in percent, "ISE" for 0 %),
// entered in the tax table the first time.
QString registarTaxa(EstadoSaft &e, qint64 centesimos, double taxa);
// The TaxTable element, when there is a rate.
void escreverTabelaTaxas(QXmlStreamWriter &w, const EstadoSaft &e);
