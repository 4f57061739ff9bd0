#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

// TLS settings of the station network: TLS 1.2 with a pre-shared-key suite
// and no certificates. Only sockets of the station network use them; other
// peers keep certificate checks.
namespace CanalRede {

inline const char kIdentidade[] = "tarvelo-posto";

// Both ends: TLS 1.2 exactly (the PSK handshake fails under 1.3), the PSK
// AES-GCM suites only, no peer certificate.
QSslConfiguration configuracao();
// Empty when TLS with a pre-shared key is available in this process.
QString indisponivel();

} // namespace CanalRede
