/*
 * Lays out receipt text in lines of LARGURA characters and holds the function that sends receipts,
 * shared by the whole program.
 */
#include "fiscal/TextoTalao.h"

#include "devices/PrinterManager.h"

#include <algorithm>

QString fmtDecimalVirgula(double valor)
{
    return QString::number(valor, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

namespace TextoTalao {

namespace {
// Null until definirEnvioTalao sets it, so callers of envioTalao must allow for null.
EnvioTalao g_envio = nullptr;
} // namespace

QString centrada(const QString &texto)
{
    // Cut first, so that the number of blanks cannot be negative.
    const QString t = texto.left(LARGURA);
    return QString((LARGURA - t.size()) / 2, QLatin1Char(' ')) + t;
}

QString regra()
{
    return QString(LARGURA, QLatin1Char('-'));
}

QString aDireita(const QString &texto)
{
    return texto.rightJustified(LARGURA, QLatin1Char(' '));
}

QString cortada(const QString &texto)
{
    return texto.left(LARGURA);
}

QString dobrada(const QString &texto)
{
    return PrinterManager::normalizarTexto(texto);
}

QString centrarLinha(const QString &texto)
{
    return centrada(dobrada(texto));
}

QString linhaValor(const QString &rotulo, const QString &valor)
{
    const QString v = dobrada(valor);
    // The value stays whole and the label gives way, leaving room for one blank between them.
    // Sizes are taken after dobrada, on the text as it will appear.
    const QString r = dobrada(rotulo).left(std::max<int>(0, LARGURA - 1 - int(v.size())));
    const int brancos = std::max<int>(1, LARGURA - int(r.size()) - int(v.size()));
    return r + QString(brancos, QLatin1Char(' ')) + v;
}

void definirEnvioTalao(EnvioTalao envio)
{
    g_envio = envio;
}

EnvioTalao envioTalao()
{
    return g_envio;
}

} // namespace TextoTalao
