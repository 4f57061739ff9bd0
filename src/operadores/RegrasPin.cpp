#include "operadores/RegrasPin.h"

#include <QChar>
#include <QList>

namespace RegrasPin {

namespace {
// Code points, so that a digit outside the BMP counts as one character.
QList<uint> codigos(const QString &pin)
{
    return pin.toUcs4();
}
} // namespace

bool formaValida(const QString &pin)
{
    const QList<uint> cp = codigos(pin);
    if (cp.size() != kTamanhoPin)
        return false;
    for (uint c : cp) {
        if (!QChar::isDigit(char32_t(c)))
            return false;
    }
    return true;
}

bool fraco(const QString &pin)
{
    const QList<uint> cp = codigos(pin);
    if (cp.size() != kTamanhoPin)
        return false;
    int d[kTamanhoPin];
    for (int i = 0; i < kTamanhoPin; ++i) {
        d[i] = QChar::digitValue(char32_t(cp.at(i)));
        if (d[i] < 0)
            return false;
    }
    bool iguais = true, sobe = true, desce = true;
    for (int i = 1; i < kTamanhoPin; ++i) {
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
