#pragma once

#include <QString>

// Result of one transport-document communication.
struct ResultadoDocTransporteAT {
    bool ok = false;
    int returnCode = -99999;
    QString returnMessage;
    QString atDocCodeId;
    QString erro;
    QString respostaBruta; // first 4000 bytes of the reply
};
