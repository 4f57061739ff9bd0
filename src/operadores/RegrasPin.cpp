/*
 * Checks PINs by form, guessability and match, without keeping state. The form checks build on
 * soAlgarismos, which refuses an empty PIN.
 */
#include "operadores/RegrasPin.h"

#include <QChar>

namespace RegrasPin {

bool soAlgarismos(const QString &pin)
{
    if (pin.isEmpty())
        return false;
    for (const QChar c : pin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool formaValida(const QString &pin)
{
    return pin.size() == kTamanhoPin && soAlgarismos(pin);
}

QString recusaForma(const QString &pin)
{
    // An empty PIN skips this test, so it is refused for its length.
    if (!pin.isEmpty() && !soAlgarismos(pin))
        return QStringLiteral("erro.pin_numerico");
    if (pin.size() != kTamanhoPin)
        return QStringLiteral("erro.pin_tamanho");
    return QString();
}

bool formaAtribuivel(const QString &pin)
{
    return pin.size() <= kTamanhoPin && soAlgarismos(pin);
}

bool fraco(const QString &pin)
{
    // The array below needs exactly six digits, so any other form returns false, meaning "not
    // judged" rather than "strong".
    if (!formaValida(pin))
        return false;
    int d[kTamanhoPin];
    for (int i = 0; i < kTamanhoPin; ++i)
        d[i] = pin.at(i).unicode() - u'0';
    bool iguais = true, sobe = true, desce = true;
    for (int i = 1; i < kTamanhoPin; ++i) {
        // All three flags compare neighbours or the first digit: 123456 keeps only sobe, while
        // 890123 loses it at 9 to 0.
        iguais = iguais && d[i] == d[0];
        sobe = sobe && d[i] == d[i - 1] + 1;
        desce = desce && d[i] == d[i - 1] - 1;
    }
    return iguais || sobe || desce;
}

QString formaGuardada(const QString &pin)
{
    return pin;
}

bool confere(const QString &guardado, const QString &digitado)
{
    return !guardado.isEmpty() && guardado == formaGuardada(digitado);
}

} // namespace RegrasPin
