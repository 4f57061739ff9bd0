#pragma once

#include <QString>

class QWidget;

// The customer's optional tax data for a sale: name, tax number and, behind
// a button, address, postal code and town. True when finished with OK; only
// then are the five outputs written (trimmed; the tax number as the fiscal
// module keeps it, a VAT number without blanks and in capitals). Nothing is
// checked: blank data mean the generic consumer.
bool dialogoDadosFiscais(QWidget *pai, QString &nome, QString &nif, QString &morada, QString &cod_postal,
                         QString &localidade);
