#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Result of one SAF-T export. On a refusal or failure only ok (false) and
// erro are set.
struct SaftResultado {
    bool ok = false;
    QString erro;
    QByteArray xml;        // the whole file in Windows-1252 (empty when streamed)
    QString nomeFicheiro;  // "SAFT_<nif>_<yyyyMMdd>_<yyyyMMdd>.xml"
    QStringList avisos;    // in order of first occurrence, no repeats
    QVariantMap resumo;    // faturas, anulados, total_credito, total_debito, cm, recibos, clientes, artigos
};

Q_DECLARE_METATYPE(SaftResultado)
