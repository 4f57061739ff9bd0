/*
 * Keeps one Estado per key in m_estados and derives the remaining wait from it on demand, so no
 * timer runs. registarFalha adds to a key's state, registarSucesso removes it, and esperaMs and
 * falhas read it through contar. A key without an entry has no failures.
 */
#include "operadores/LimitadorTentativas.h"

#include <chrono>

namespace {
// Enough failures to reach the longest delay; older ones change nothing.
constexpr int kInstantesGuardados = 16;
// Keys kept before those with nothing left in the window are dropped.
constexpr int kChavesAntesDeLimpar = 1024;
} // namespace

LimitadorTentativas::LimitadorTentativas(Relogio relogio, qint64 janelaMs)
    : m_relogio(std::move(relogio))
    , m_janelaMs(janelaMs > 0 ? janelaMs : 0)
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

int LimitadorTentativas::contar(const Estado &e, qint64 t) const
{
    // Without a window, failures never expire and instantes stays empty, so the plain counter
    // answers.
    if (m_janelaMs == 0)
        return e.falhas;
    int n = 0;
    for (qint64 i : e.instantes) {
        // A failure exactly m_janelaMs old no longer counts.
        if (t - i < m_janelaMs)
            ++n;
    }
    return n;
}

qint64 LimitadorTentativas::esperaMs(const QString &chave) const
{
    const auto it = m_estados.constFind(chave);
    if (it == m_estados.constEnd())
        return 0;
    const qint64 t = agora();
    const int n = contar(*it, t);
    if (n < kFalhasLivres)
        return 0;
    qint64 espera = kEsperaInicialMs;
    // Five failures wait 1000 ms, six 2000, and eleven reach 64000, cut to 60000 below. Stopping
    // at the maximum also keeps a large count from overflowing espera.
    for (int i = kFalhasLivres; i < n && espera < kEsperaMaximaMs; ++i)
        espera *= 2;
    espera = qMin(espera, kEsperaMaximaMs);
    const qint64 passou = t - it->ultimaFalha;
    return passou >= espera ? 0 : espera - passou;
}

void LimitadorTentativas::registarFalha(const QString &chave)
{
    const qint64 t = agora();
    // Only a new key can grow the hash. The sweep comes before the reference below is taken, since
    // erasing could invalidate it.
    if (m_janelaMs > 0 && m_estados.size() >= kChavesAntesDeLimpar && !m_estados.contains(chave))
        esquecerAntigas(t);
    Estado &e = m_estados[chave];
    ++e.falhas;
    e.ultimaFalha = t;
    if (m_janelaMs > 0) {
        e.instantes.append(t);
        while (e.instantes.size() > kInstantesGuardados)
            e.instantes.removeFirst();
    }
}

void LimitadorTentativas::registarSucesso(const QString &chave)
{
    m_estados.remove(chave);
}

int LimitadorTentativas::falhas(const QString &chave) const
{
    const auto it = m_estados.constFind(chave);
    return it == m_estados.constEnd() ? 0 : contar(*it, agora());
}

void LimitadorTentativas::esquecerAntigas(qint64 t)
{
    for (auto it = m_estados.begin(); it != m_estados.end();) {
        if (contar(*it, t) == 0)
            it = m_estados.erase(it);
        else
            ++it;
    }
}
