#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// Throttles repeated wrong secrets (PINs) per key: the first kFalhasLivres
// failures are free, then each attempt must wait a delay that starts at 1 s
// and doubles with every further failure, up to 60 s. Never sleeps: callers
// ask how long is left and refuse the attempt meanwhile. A success clears
// the key.
//
// With a window, only the failures of the last janelaMs count, so a key
// that no success ever clears (a station's address) comes back to the free
// attempts after a quiet spell, and no mix of successes lets it guess more.
class LimitadorTentativas {
public:
    // Monotonic milliseconds; the default reads a steady clock.
    using Relogio = std::function<qint64()>;

    static constexpr int kFalhasLivres = 5;
    static constexpr qint64 kEsperaInicialMs = 1000;
    static constexpr qint64 kEsperaMaximaMs = 60000;

    explicit LimitadorTentativas(Relogio relogio = {}, qint64 janelaMs = 0);

    // Milliseconds before the key may try again; 0 when it may now.
    qint64 esperaMs(const QString &chave = QString()) const;
    bool permitido(const QString &chave = QString()) const { return esperaMs(chave) == 0; }
    void registarFalha(const QString &chave = QString());
    void registarSucesso(const QString &chave = QString());
    // Failures that count now (inside the window, when there is one).
    int falhas(const QString &chave = QString()) const;

private:
    struct Estado {
        int falhas = 0;
        qint64 ultimaFalha = 0;
        QList<qint64> instantes; // with a window: the newest failures, oldest first
    };
    qint64 agora() const;
    int contar(const Estado &e, qint64 agora) const;
    void esquecerAntigas(qint64 agora);

    Relogio m_relogio;
    qint64 m_janelaMs = 0;
    QHash<QString, Estado> m_estados;
};
