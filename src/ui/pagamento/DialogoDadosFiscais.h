#pragma once

class QWidget;
struct Adquirente;

// The customer's optional tax data for a sale: name, tax number and, behind
// a button, address, postal code and town. True when finished with OK; only
// then is the buyer written (trimmed; the tax number as the fiscal module
// keeps it, a VAT number without blanks and in capitals). Nothing is
// checked: blank data mean the generic consumer.
bool dialogoDadosFiscais(QWidget *pai, Adquirente &adquirente);
