#pragma once

#include <QString>

// Filter of a series consultation; an empty field does not filter.
struct FiltroSeriesAT {
    QString serie;
    QString tipoSerie;
    QString classeDoc;
    QString tipoDoc;
    QString codValidacaoSerie;
    QString dataRegistoDe;  // yyyy-MM-dd
    QString dataRegistoAte; // yyyy-MM-dd
    QString estado;
    QString meioProcessamento;
};
