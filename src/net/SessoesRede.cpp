/*
 * Issues, resumes and drops terminal logins kept in a hash table whose key is the SHA-256 of the
 * token. Each use restarts a session's time, which is measured on a monotonic clock so that
 * changing the system time neither lapses nor prolongs it. Lapsed entries leave when emitir sweeps
 * the table or when retomar meets one.
 */
#include "net/SessoesRede.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <iterator>

namespace {

// Monotonic milliseconds.
qint64 agora()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

QByteArray SessoesRede::chaveDe(const QString &token)
{
    return QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256);
}

SessoesRede::Emitida SessoesRede::emitir(int operadorId, const QString &endereco)
{
    const qint64 t = agora();
    // erase already returns the next entry, so the iterator advances by only one of the two ways.
    // An age of exactly 86400000 ms counts as lapsed.
    for (auto it = m_sessoes.begin(); it != m_sessoes.end();)
        it = t - it->usadaEm >= kValidadeMs ? m_sessoes.erase(it) : std::next(it);
    while (m_sessoes.size() >= kMaximo) {
        auto antiga = m_sessoes.begin();
        for (auto it = m_sessoes.begin(); it != m_sessoes.end(); ++it)
            if (it->usadaEm < antiga->usadaEm)
                antiga = it;
        m_sessoes.erase(antiga);
    }
    quint32 aleatorio[8];
    // Eight 32-bit values make 256 random bits, written below as 64 hexadecimal characters.
    QRandomGenerator::system()->fillRange(aleatorio);
    Emitida e;
    e.token = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(aleatorio), sizeof aleatorio).toHex());
    e.chave = chaveDe(e.token);
    m_sessoes.insert(e.chave, Sessao{operadorId, endereco, t});
    return e;
}

int SessoesRede::retomar(const QString &token, const QString &endereco, QByteArray *chave)
{
    if (token.isEmpty())
        return 0;
    const QByteArray k = chaveDe(token);
    const auto it = m_sessoes.find(k);
    // A wrong address leaves the session as it was, so its rightful terminal can still resume it.
    if (it == m_sessoes.end() || it->endereco != endereco)
        return 0;
    const qint64 t = agora();
    if (t - it->usadaEm >= kValidadeMs) {
        m_sessoes.erase(it);
        return 0;
    }
    it->usadaEm = t;
    if (chave)
        *chave = k;
    return it->operadorId;
}

int SessoesRede::ultimaDe(const QString &endereco, std::optional<int> operador, QByteArray *chave)
{
    const qint64 t = agora();
    auto ultima = m_sessoes.end();
    bool variosOperadores = false;
    for (auto it = m_sessoes.begin(); it != m_sessoes.end(); ++it) {
        if (it->endereco != endereco || t - it->usadaEm >= kValidadeMs)
            continue;
        // Comparing with the latest one found so far is enough: the first entry of a second
        // operator always meets one of the first.
        if (ultima != m_sessoes.end() && ultima->operadorId != it->operadorId)
            variosOperadores = true;
        if (ultima == m_sessoes.end() || it->usadaEm > ultima->usadaEm)
            ultima = it;
    }
    if (ultima == m_sessoes.end() || (operador ? *operador != ultima->operadorId : variosOperadores))
        return 0;
    ultima->usadaEm = t;
    *chave = ultima.key();
    return ultima->operadorId;
}

void SessoesRede::revogar(const QByteArray &chave)
{
    if (!chave.isEmpty())
        m_sessoes.remove(chave);
}
