#include "operadores/LimitadorTentativas.h"

#include <chrono>

LimitadorTentativas::LimitadorTentativas(Relogio relogio)
    : m_relogio(std::move(relogio))
{
}

qint64 LimitadorTentativas::agora() const
{
    if (m_relogio)
        return m_relogio();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 LimitadorTentativas::esperaMs(const QString &chave) const
{
    const auto it = m_estados.constFind(chave);
    if (it == m_estados.constEnd() || it->falhas < kFalhasLivres)
        return 0;
    qint64 espera = kEsperaInicialMs;
    for (int n = kFalhasLivres; n < it->falhas && espera < kEsperaMaximaMs; ++n)
        espera *= 2;
    espera = qMin(espera, kEsperaMaximaMs);
    const qint64 passou = agora() - it->ultimaFalha;
    return passou >= espera ? 0 : espera - passou;
}

void LimitadorTentativas::registarFalha(const QString &chave)
{
    Estado &e = m_estados[chave];
    ++e.falhas;
    e.ultimaFalha = agora();
}

void LimitadorTentativas::registarSucesso(const QString &chave)
{
    m_estados.remove(chave);
}

int LimitadorTentativas::falhas(const QString &chave) const
{
    return m_estados.value(chave).falhas;
}
