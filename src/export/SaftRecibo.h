#pragma once

#include <QList>
#include <QString>

// One settled document of a receipt.
struct SaftReciboLinha {
    QString documentoOrigem;
    QString dataFatura;
    double valorAlocado = 0.0;
};

// One receipt as the SAF-T file writes it.
struct SaftRecibo {
    QString numeroRecibo;
    QString atcudRecibo;
    QString dataTransacao;
    QString situacaoRecibo;
    QString dataSistemaRecibo;
    QString operadorRecibo;
    QString mecanismoPagamento;
    QString clienteRecibo;
    int periodoRecibo = 0;
    double valorRecibo = 0.0;
    QList<SaftReciboLinha> linhasRecibo;
};
