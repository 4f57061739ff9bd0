#pragma once

#include <QJsonObject>
#include <QString>

// One sale line of a document in the management detail view. The field names
// are the keys of the map and JSON forms.
struct LinhaDocGestao {
    LinhaDocGestao() = default;
    // By field, in order; a field added later keeps its default.
    LinhaDocGestao(const QString &designacao, double quantidade, double preco_unit, double iva, double valor)
        : designacao(designacao), quantidade(quantidade), preco_unit(preco_unit), iva(iva), valor(valor)
    {
    }

    QString designacao;
    double quantidade = 0.0;
    double preco_unit = 0.0;
    double iva = 0.0; // rate in percent
    double valor = 0.0;

    QJsonObject paraJson() const;
    static LinhaDocGestao deJson(const QJsonObject &o);
};
