#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One written line of a waste record, valued at cost.
struct LinhaQuebra {
    LinhaQuebra() = default;
    // By field, in order; a field added later keeps its default.
    LinhaQuebra(const QString &designacao, double quantidade, double custo_unit, double valor)
        : designacao(designacao), quantidade(quantidade), custo_unit(custo_unit), valor(valor)
    {
    }

    QString designacao;
    double quantidade = 0.0;
    double custo_unit = 0.0;
    double valor = 0.0;
};

// Outcome of registering a waste record (QB). On failure only ok and erro count.
struct ResultadoQuebra {
    bool ok = false;
    QString erro;
    qint64 id = 0;
    int numero = 0;
    int posto = 0; // the station that numbered the record
    QString data;  // yyyy-MM-dd
    QString hora;  // HH:mm:ss
    QString motivo;
    double valor_total = 0.0;
    QList<LinhaQuebra> linhas;
    // Refused because the open account it names was paid or changed at
    // another station (nothing written).
    bool conta_alterada = false;

    // The nine keys that travel (posto stays on the station), and
    // "conta_alterada" when set.
    QJsonObject paraJson() const;
    static ResultadoQuebra deJson(const QJsonObject &o);
};

// Reason codes of a waste record, in display order.
QStringList motivosQuebra();
