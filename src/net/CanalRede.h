#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

// TLS settings of the station network: TLS 1.2 with an ECDHE pre-shared-key
// suite and no certificates. The ephemeral key exchange means a recorded
// session cannot be read later with the shop key alone. Only sockets of the
// station network use these settings; other peers keep certificate checks.
namespace CanalRede {

inline const char kIdentidade[] = "tarvelo-posto";
inline const char kCifra[] = "ECDHE-PSK-CHACHA20-POLY1305";

// Both ends: TLS 1.2 exactly (the PSK handshake fails under 1.3), the
// ECDHE-PSK suite only, no peer certificate.
QSslConfiguration configuracao();
// Empty when TLS with an ECDHE pre-shared key is available in this process.
QString indisponivel();
// Whether a failed handshake's error text says the two ends share no suite
// (the other station speaks an older version of the channel).
bool semCifraComum(const QString &erroSsl);

} // namespace CanalRede
