#pragma once

#include <QString>
#include <QVariantMap>

// Credentials of one Tax Authority call.
struct CredenciaisAT {
    int producao = 0; // 1 = production, 0 = test
    QString nif;      // "NIF/sub-user", sent as the WS-Security user name
    QString password; // in clear, memory only
    QString pfx;      // PKCS#12 container (file or resource path)
    QString pfxPass;
    QString pubKey;   // Tax Authority public key (file or resource path)

    // Completes missing key and (test environment only) container with the
    // embedded test material. No network, no database.
    void aplicarPadroes();
};

// Record from the map form ("ambiente", "nif", "password", "pfx", "pfxPass",
// "pubKey"), defaults applied.
CredenciaisAT credenciaisDeMapa(const QVariantMap &mapa);
