#pragma once

#include <QString>

// Tax Authority web services. For now only the cipher of the passwords kept
// on this station (AES-256-CBC, key given as the Base64 text of 32 bytes).
class ATSeriesWebService {
public:
    // Base64 of a fresh 16-byte IV followed by the ciphertext (PKCS#7 padding)
    // of the password's UTF-8 bytes. Empty when the password is empty, the key
    // is not 32 bytes or the cipher fails.
    static QString cifrarPassword(const QString &password, const QString &chaveB64);
    // The password back from the stored text; empty on any failure (wrong key,
    // bad padding, short data).
    static QString decifrarPassword(const QString &cifradoB64, const QString &chaveB64);
};
