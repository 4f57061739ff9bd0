/*
 * Gives each distinct byte string a number, 0, 1, 2 and so on, through an open-addressed hash
 * table. A search starts at the hash's slot and steps onward, wrapping round, until it meets the
 * key or a free slot to put it in.
 */
#include "export/IndiceChaves.h"

#include <algorithm>
#include <functional>

quint32 IndiceChaves::procurarOuJuntar(std::string_view chave, bool &novo)
{
    // Growing first keeps at least half the slots free, so the search below ends. With 1024 slots,
    // the first call with 512 keys held doubles them.
    if (2 * (size_t(m_n) + 1) > m_slots.size())
        crescer();
    const quint32 h = hashDe(chave);
    const size_t mascara = m_slots.size() - 1;
    for (size_t i = h & mascara;; i = (i + 1) & mascara) {
        Slot &s = m_slots[i];
        if (s.hash == 0) {
            s = Slot{h, m_n};
            m_inicio.push_back(m_chaves.size());
            m_chaves.append(chave);
            novo = true;
            return m_n++;
        }
        if (s.hash == h && chaveDe(s.numero) == chave) {
            novo = false;
            return s.numero;
        }
    }
}

void IndiceChaves::limpar()
{
    std::vector<Slot>().swap(m_slots);
    std::string().swap(m_chaves);
    std::vector<size_t>().swap(m_inicio);
    m_n = 0;
}

quint32 IndiceChaves::hashDe(std::string_view s)
{
    const quint32 h = quint32(std::hash<std::string_view>()(s));
    // Hash 0 would read as a free slot.
    return h ? h : 1;
}

std::string_view IndiceChaves::chaveDe(quint32 k) const
{
    const size_t de = m_inicio[k], ate = k + 1 < m_n ? m_inicio[k + 1] : m_chaves.size();
    return std::string_view(m_chaves).substr(de, ate - de);
}

void IndiceChaves::crescer()
{
    // Sizes stay powers of two, as the mask needs.
    std::vector<Slot> novos(std::max<size_t>(1024, 2 * m_slots.size()));
    const size_t mascara = novos.size() - 1;
    for (const Slot &s : m_slots) {
        if (s.hash == 0)
            continue;
        size_t i = s.hash & mascara;
        while (novos[i].hash != 0)
            i = (i + 1) & mascara;
        novos[i] = s;
    }
    m_slots.swap(novos);
}
