#include "fiscal/TextoTalao.h"

QString fmtDecimalVirgula(double valor)
{
    return QString::number(valor, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

namespace TextoTalao {

namespace {
EnvioTalao g_envio = nullptr;
} // namespace

QString centrada(const QString &texto)
{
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

void definirEnvioTalao(EnvioTalao envio)
{
    g_envio = envio;
}

EnvioTalao envioTalao()
{
    return g_envio;
}

} // namespace TextoTalao
