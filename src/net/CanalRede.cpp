/*
 * Builds the one TLS configuration that every station connection uses and reports when it cannot
 * work: indisponivel() tests this process, semCifraComum() reads the error text of a handshake
 * that failed.
 */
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
    // A TLS library built without this suite gives a null cipher. The list then stays empty, and
    // indisponivel() takes that as its last reason to refuse.
    const QSslCipher cifra(QString::fromLatin1(kCifra), QSsl::TlsV1_2);
    if (!cifra.isNull())
        cifras << cifra;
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
        return QStringLiteral("TLS sem a cifra %1 neste posto").arg(QLatin1String(kCifra));
    return QString();
}

bool semCifraComum(const QString &erroSsl)
{
    // OpenSSL's reasons: "no shared cipher" on the side that chooses, an
    // "alert handshake failure" on the side that offered.
    return erroSsl.contains(QLatin1String("no shared cipher"), Qt::CaseInsensitive)
        || erroSsl.contains(QLatin1String("handshake failure"), Qt::CaseInsensitive);
}

} // namespace CanalRede
