#pragma once

#include <QString>
#include <QVariantMap>

// One series as the Tax Authority's series service describes it.
struct InfoSerie {
    QString serie;
    QString tipoSerie;
    QString classeDoc;
    QString tipoDoc;
    qint64 numInicialSeq = 0;
    qint64 numFinalSeq = 0;
    QString dataInicioPrevUtiliz;
    qint64 seqUltimoDocEmitido = 0;
    QString meioProcessamento;
    int numCertSWFatur = 0;
    QString codValidacaoSerie;
    QString dataRegisto;
    QString estado;
    QString motivoEstado;
    QString justificacao;
    QString dataEstado;
    QString nifComunicou;

    // Stores the text of the reply element of that name; false for a name
    // that is no field.
    bool definirCampo(const QString &nome, const QString &texto);
};

QVariantMap infoSerieParaMapa(const InfoSerie &s);
