#include "net/CanalRede.h"

#include <QSslCipher>
#include <QSslSocket>

namespace CanalRede {

QSslConfiguration configuracao()
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_2);
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    QList<QSslCipher> cifras;
    for (const char *nome : {"PSK-AES128-GCM-SHA256", "PSK-AES256-GCM-SHA384"}) {
        const QSslCipher cifra(QString::fromLatin1(nome), QSsl::TlsV1_2);
        if (!cifra.isNull())
            cifras << cifra;
    }
    c.setCiphers(cifras);
    return c;
}

QString indisponivel()
{
    if (!QSslSocket::supportsSsl())
        return QStringLiteral("TLS indisponível neste posto");
    if (!QSslSocket::isFeatureSupported(QSsl::SupportedFeature::Psk))
        return QStringLiteral("TLS sem chave pré-partilhada neste posto");
    if (configuracao().ciphers().isEmpty())
        return QStringLiteral("TLS sem cifras PSK neste posto");
    return QString();
}

} // namespace CanalRede
