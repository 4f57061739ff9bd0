/*
 * Carries the outcome of a series call, which counts as failed with code -1 until it is filled in.
 */
#pragma once

#include "at/InfoSerie.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// Result of one series operation.
struct ResultadoSerieAT {
    bool ok = false;
    QString codValidacao;
    QString erro;
    int codResultOper = -1;
    QString msgResultOper;
    QList<InfoSerie> series;
};

QVariantMap resultadoSerieParaMapa(const ResultadoSerieAT &r);
