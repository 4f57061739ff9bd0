#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Throttles repeated wrong secrets (PINs) per key: the first kFalhasLivres
// failures are free, then each attempt must wait a delay that starts at 1 s
// and doubles with every further failure, up to 60 s. Never sleeps: callers
// ask how long is left and refuse the attempt meanwhile. A success clears
// the key.
class LimitadorTentativas {
public:
    // Monotonic milliseconds; the default reads a steady clock.
    using Relogio = std::function<qint64()>;

    static constexpr int kFalhasLivres = 5;
    static constexpr qint64 kEsperaInicialMs = 1000;
    static constexpr qint64 kEsperaMaximaMs = 60000;

    explicit LimitadorTentativas(Relogio relogio = {});

    // Milliseconds before the key may try again; 0 when it may now.
    qint64 esperaMs(const QString &chave = QString()) const;
    bool permitido(const QString &chave = QString()) const { return esperaMs(chave) == 0; }
    void registarFalha(const QString &chave = QString());
    void registarSucesso(const QString &chave = QString());
    int falhas(const QString &chave = QString()) const;

private:
    struct Estado {
        int falhas = 0;
        qint64 ultimaFalha = 0;
    };
    qint64 agora() const;

    Relogio m_relogio;
    QHash<QString, Estado> m_estados;
};
