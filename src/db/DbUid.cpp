/*
 * Makes, checks and derives row identities as lower-case UUID text; the random and the derived
 * ones both pass the check.
 */
#include "db/DbUid.h"

#include <QCryptographicHash>
#include <QUuid>

QString db_novoUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool db_uidValido(const QString &uid)
{
    if (uid.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = uid.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    // The variant's two top bits are 10, so this digit runs from 8 to b.
    const QChar variante = uid.at(19);
    return uid.at(14) == QLatin1Char('4')
        && (variante == QLatin1Char('8') || variante == QLatin1Char('9') || variante == QLatin1Char('a')
            || variante == QLatin1Char('b'));
}

QString db_uidDeTexto(const QString &texto)
{
    // A UUID takes 16 of the hash's 32 bytes. The next two lines overwrite six bits: a byte 6 of
    // 0xe7 becomes 0x47.
    QByteArray b = QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).left(16);
    b[6] = char((uchar(b[6]) & 0x0f) | 0x40); // version 4
    b[8] = char((uchar(b[8]) & 0x3f) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces);
}
