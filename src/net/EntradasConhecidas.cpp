#include "net/EntradasConhecidas.h"

#include <chrono>

EntradasConhecidas::EntradasConhecidas(Relogio relogio)
    : m_relogio(std::move(relogio))
{
}

qint64 EntradasConhecidas::agora() const
{
    if (m_relogio)
        return m_relogio();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void EntradasConhecidas::registar(const QString &endereco, int operadorId)
{
    if (endereco.isEmpty() || operadorId <= 0)
        return;
    const auto e = m_entradas.constFind(endereco);
    const bool nova = e == m_entradas.cend() || !e->contains(operadorId);
    if (nova && m_total >= kMaximo)
        esquecerMaisAntiga();
    m_entradas[endereco].insert(operadorId, agora());
    if (nova)
        ++m_total;
}

void EntradasConhecidas::esquecerMaisAntiga()
{
    // Only logins that succeeded get here: the oldest one makes room.
    QString endereco;
    int operador = 0;
    qint64 quando = 0;
    bool achada = false;
    for (auto e = m_entradas.cbegin(); e != m_entradas.cend(); ++e)
        for (auto o = e->cbegin(); o != e->cend(); ++o)
            if (!achada || o.value() < quando) {
                achada = true;
                endereco = e.key();
                operador = o.key();
                quando = o.value();
            }
    if (!achada)
        return;
    auto e = m_entradas.find(endereco);
    e->remove(operador);
    if (e->isEmpty())
        m_entradas.erase(e);
    --m_total;
}

bool EntradasConhecidas::conhecida(const QString &endereco, int operadorId) const
{
    const auto e = m_entradas.constFind(endereco);
    if (e == m_entradas.cend())
        return false;
    const auto o = e->constFind(operadorId);
    return o != e->cend() && agora() - o.value() < kValidadeMs;
}

QList<int> EntradasConhecidas::operadores(const QString &endereco) const
{
    QList<int> r;
    const auto e = m_entradas.constFind(endereco);
    if (e == m_entradas.cend())
        return r;
    const qint64 t = agora();
    for (auto o = e->cbegin(); o != e->cend(); ++o)
        if (t - o.value() < kValidadeMs)
            r << o.key();
    return r;
}
