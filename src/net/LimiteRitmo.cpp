/*
 * Keeps the times of recent events for each key and works out from them how long the next one must
 * wait. esperaMs only asks and registar only records, without refusing anything, so the caller
 * must ask first.
 */
#include "net/LimiteRitmo.h"

#include <chrono>
#include <iterator>

namespace {
// Keys kept before those with nothing left in the window are dropped.
constexpr int kChavesAntesDeLimpar = 1024;
} // namespace

LimiteRitmo::LimiteRitmo(int maximo, qint64 janelaMs, Relogio relogio)
    : m_maximo(qMax(maximo, 1))
    , m_janelaMs(qMax<qint64>(janelaMs, 1))
    , m_relogio(std::move(relogio))
{
}

void LimiteRitmo::definir(int maximo, qint64 janelaMs)
{
    m_maximo = qMax(maximo, 1);
    m_janelaMs = qMax<qint64>(janelaMs, 1);
}

qint64 LimiteRitmo::agora() const
{
    if (m_relogio)
        return m_relogio();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 LimiteRitmo::esperaMs(const QString &chave) const
{
    const auto it = m_eventos.constFind(chave);
    if (it == m_eventos.constEnd() || it->size() < m_maximo)
        return 0;
    // The one that must leave the window first for another to fit.
    const qint64 sai = it->at(it->size() - m_maximo) + m_janelaMs;
    const qint64 t = agora();
    return sai > t ? sai - t : 0;
}

void LimiteRitmo::registar(const QString &chave)
{
    const qint64 t = agora();
    // The sweep runs only when a new key arrives; keys still inside the window stay, even past
    // this number.
    if (m_eventos.size() >= kChavesAntesDeLimpar && !m_eventos.contains(chave)) {
        for (auto it = m_eventos.begin(); it != m_eventos.end();)
            it = t - it->constLast() >= m_janelaMs ? m_eventos.erase(it) : std::next(it);
    }
    QList<qint64> &l = m_eventos[chave];
    l.append(t);
    while (l.size() > m_maximo)
        l.removeFirst();
}
