#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The station addresses each operator logged in from lately: the stations
// he works at. While wrong PINs from elsewhere keep an operator's (or the
// whole shop's) attempts waiting, these stations may still log in the
// operators known there, so that a stranger cannot keep them out.
class EntradasConhecidas {
public:
    // Monotonic milliseconds; the default reads a steady clock.
    using Relogio = std::function<qint64()>;

    static constexpr qint64 kValidadeMs = qint64(30) * 24 * 60 * 60 * 1000;
    // Pairs kept at most; past it the oldest login is forgotten.
    static constexpr int kMaximo = 4096;

    explicit EntradasConhecidas(Relogio relogio = {});

    void registar(const QString &endereco, int operadorId);
    bool conhecida(const QString &endereco, int operadorId) const;
    // The operators known at endereco, in no particular order.
    QList<int> operadores(const QString &endereco) const;

private:
    qint64 agora() const;
    void esquecerMaisAntiga();

    Relogio m_relogio;
    // Per address, per operator, when he last logged in from it.
    QHash<QString, QHash<int, qint64>> m_entradas;
    int m_total = 0;
};
