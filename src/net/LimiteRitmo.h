#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// At most `maximo` events per key within any `janelaMs`: the pace a person
// keeps, not a machine. Never sleeps: callers ask how long is left before the
// next one may happen and refuse it meanwhile.
class LimiteRitmo {
public:
    // Monotonic milliseconds; the default reads a steady clock.
    using Relogio = std::function<qint64()>;

    LimiteRitmo(int maximo, qint64 janelaMs, Relogio relogio = {});

    // Milliseconds before one more event of the key fits; 0 when it fits now.
    qint64 esperaMs(const QString &chave) const;
    void registar(const QString &chave);
    void definir(int maximo, qint64 janelaMs);

private:
    qint64 agora() const;

    int m_maximo;
    qint64 m_janelaMs;
    Relogio m_relogio;
    QHash<QString, QList<qint64>> m_eventos; // per key, the newest, oldest first
};
