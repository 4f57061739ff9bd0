#pragma once

#include <QString>

struct Cliente;

// The buyer a sale is issued to, as the operator gave it. All empty is the
// generic consumer: the document stores "Consumidor Final" and "999999990".
// An invoice on credit needs the stored customer of nif, complete.
struct Adquirente {
    QString nif;
    QString nome;
    QString morada;
    QString cod_postal;
    QString localidade;
};

// The customer's tax data as a sale's buyer.
Adquirente adquirenteDe(const Cliente &c);
