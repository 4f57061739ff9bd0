#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

// Byte strings numbered in their order of arrival, in one flat table: the
// keys lie side by side in one buffer and each slot holds a key's hash and
// number, so a lookup reads one slot and compares bytes only when the hashes
// agree.
class IndiceChaves {
public:
    // The number of chave; a new key takes the next one (novo true).
    quint32 procurarOuJuntar(std::string_view chave, bool &novo);
    // Lets go of every key and of the memory.
    void limpar();

private:
    struct Slot {
        quint32 hash = 0; // 0: free
        quint32 numero = 0;
    };
    static quint32 hashDe(std::string_view s);
    std::string_view chaveDe(quint32 k) const;
    void crescer();

    std::vector<Slot> m_slots;
    std::string m_chaves;
    std::vector<size_t> m_inicio;
    quint32 m_n = 0;
};
