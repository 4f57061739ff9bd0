#pragma once

#include "comanda/ItemComanda.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One open account of a table (mesa_id -1: a parked counter sale).
struct ContaAberta {
    int id = 0;
    int mesa_id = 0;
    QString label;
    double total = 0.0;
    QList<ItemComanda> itens;
    int versao = 0;         // raised by every write of the lines
};

Q_DECLARE_TYPEINFO(ContaAberta, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(ContaAberta)
