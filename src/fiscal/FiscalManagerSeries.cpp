/*
 * Converts series revisions between numbers and letters, checks validation codes, builds the ATCUD
 * text and gives the current date for series.
 */
#include "fiscal/FiscalManager.h"

#include "app/Relogio.h"

#include <QDate>
#include <QRegularExpression>

QString letrasRevisaoSerie(int revisao)
{
    int r = qMax(0, revisao);
    QString letras;
    for (;;) {
        letras.prepend(QChar(u'A' + r % 26));
        if (r <= 25)
            break;
        // No letter stands for zero, hence the minus one: 25 is Z, 26 gives A and then 26 / 26 - 1
        // = 0, another A, so AA.
        r = r / 26 - 1;
    }
    return letras;
}

int numeroRevisaoLetras(const QString &letras)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{1,2}")));
    if (!re.match(letras).hasMatch())
        return -1;
    if (letras.size() == 1)
        return letras.at(0).unicode() - u'A';
    // The inverse for two letters: AB gives 1 * 26 + 1 = 27, ZZ gives 701.
    return (letras.at(0).unicode() - u'A' + 1) * 26 + (letras.at(1).unicode() - u'A');
}

bool codigoValidacaoValido(const QString &codigo)
{
    // COD_VALIDACAO_PROVISORIO has seven characters, so the minimum of eight rejects it.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{8,16}")));
    return re.match(codigo.trimmed()).hasMatch();
}

QString textoAtcud(const QString &codValidacao, int numero)
{
    return codValidacao + QLatin1Char('-') + QString::number(numero);
}

QDate dataAtualSeries()
{
    return Relogio::hoje();
}
