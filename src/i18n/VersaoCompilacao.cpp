/*
 * Turns the compiler's date and time texts into a short build stamp.
 */
#include "i18n/VersaoCompilacao.h"

#include <QDate>
#include <QLocale>

QString versaoCompilacao(const char *data, const char *hora)
{
    // __DATE__ pads a one-digit day with a second space; simplified() reduces it to one, as the
    // format expects.
    const QString texto = QString::fromLatin1(data).simplified();
    // The compiler writes month names in English whatever the system's language.
    const QDate d = QLocale(QLocale::English).toDate(texto, QStringLiteral("MMM d yyyy"));
    if (!d.isValid())
        return QString();
    const QString h = QString::fromLatin1(hora);
    // "Jan  5 2024" and "14:07:33" give "0501241407".
    return d.toString(QStringLiteral("ddMMyy")) + h.left(2) + h.mid(3, 2);
}
