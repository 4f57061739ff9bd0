/*
 * Normalizes the fiscal module code and applies its rules to tax numbers: the Portuguese check
 * digit, the kept form of a customer's number and the check of the shop's own number before
 * issuing. An unknown module code normalizes to an empty text, which the functions here then treat
 * like Portugal.
 */
#include "fiscal/ModuloFiscal.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"

QString moduloFiscalNormalizado(const QString &valor)
{
    const QString m = valor.trimmed().toUpper();
    if (m.isEmpty())
        return QStringLiteral("PT");
    if (m == QLatin1String("PT") || m == QLatin1String("MZ") || m == QLatin1String("IE") || m == QLatin1String("NL"))
        return m;
    return QString();
}

bool nifPortuguesValido(const QString &nif)
{
    if (nif.size() != 9)
        return false;
    int soma = 0;
    for (int i = 0; i < 9; ++i) {
        const QChar c = nif.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        if (i < 8)
            soma += (c.unicode() - u'0') * (9 - i);
    }
    // For 123456789 the weighted sum is 156, the remainder 2 and the digit 11 - 2 = 9, so it is
    // valid.
    const int resto = soma % 11;
    const int digito = resto < 2 ? 0 : 11 - resto;
    return nif.at(8).unicode() - u'0' == digito;
}

bool nifClienteSoDigitos(const QString &modulo)
{
    const QString m = moduloFiscalNormalizado(modulo);
    return m.isEmpty() || m == QLatin1String("PT") || m == QLatin1String("MZ");
}

QString nifClienteNormalizado(const QString &nif, const QString &modulo)
{
    if (nifClienteSoDigitos(modulo))
        return nif.trimmed();
    QString r;
    r.reserve(nif.size());
    for (const QChar c : nif) {
        if (!c.isSpace())
            r += c;
    }
    return r.toUpper();
}

QString DatabaseManager::moduloFiscal()
{
    const QString m = moduloFiscalNormalizado(configStr(QStringLiteral("fiscal_modulo"), QStringLiteral("PT")));
    return m.isEmpty() ? QStringLiteral("PT") : m;
}

QString DatabaseManager::verificarEmpresaEmissao()
{
    if (moduloFiscal() != QLatin1String("PT") || modoDemo())
        return QString();
    const QString nif = configStr(QStringLiteral("loja_nif")).trimmed();
    // The generic number needs its own test because it passes the check digit: its sum is 396, a
    // multiple of 11, which gives 0.
    if (nif == kNifGenerico || !nifPortuguesValido(nif))
        return I18n::t(QStringLiteral("fis.empresa_nif_incompleto_erro"));
    return QString();
}
