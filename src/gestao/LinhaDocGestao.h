#pragma once

#include <QJsonObject>
#include <QString>

// One sale line of a document in the management detail view. The field names
// are the keys of the map and JSON forms.
struct LinhaDocGestao {
    QString designacao;
    double quantidade = 0.0;
    double preco_unit = 0.0;
    double iva = 0.0; // rate in percent
    double valor = 0.0;

    QJsonObject paraJson() const;
    static LinhaDocGestao deJson(const QJsonObject &o);
};
