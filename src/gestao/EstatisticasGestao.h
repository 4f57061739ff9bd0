#pragma once

#include "gestao/EstatisticaMetodo.h"

#include <QJsonObject>
#include <QList>
#include <QVariantMap>

// The management dashboard's figures. The field names are the keys of the map
// and JSON forms.
struct EstatisticasGestao {
    double vendas_hoje = 0.0;
    double vendas_ontem = 0.0;
    double vendas_mes = 0.0;
    int docs_hoje = 0;
    int mesas_abertas = 0;
    int artigos_ativos = 0;
    QList<EstatisticaMetodo> por_metodo; // largest total first

    QVariantMap paraMapa() const;
    QJsonObject paraJson() const;
    // Missing keys read as zero; por_metodo in array order.
    static EstatisticasGestao deJson(const QJsonObject &o);
};
