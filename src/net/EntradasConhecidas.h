#pragma once

#include "db/Resultado.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QSqlDatabase;

// The station addresses each operator logged in from lately: the stations
// he works at. While wrong PINs from elsewhere keep an operator's (or the
// whole shop's) attempts waiting, these stations may still log in the
// operators known there, so that a stranger cannot keep them out.
//
// A known station is a peer address (as text, IPv4 peers in dotted form)
// from which the operator logged in with his own secret over a connection
// that proved the shop's network key. Once loaded from a shop database
// (carregar), every login is also written there (table postos_conhecidos),
// so the stations stay known across a restart; at most `maximo` pairs are
// kept, here and there alike.
class EntradasConhecidas {
public:
    // Milliseconds since the epoch; the default reads the program's clock
    // (app/Relogio.h), which is what the stored times are written in.
    using Relogio = std::function<qint64()>;

    static constexpr qint64 kValidadeMs = qint64(30) * 24 * 60 * 60 * 1000;
    // Pairs kept at most; past it the oldest login is forgotten.
    static constexpr int kMaximo = 4096;

    explicit EntradasConhecidas(Relogio relogio = {}, int maximo = kMaximo);

    // Takes the pairs kept in db, dropping there those past their validity
    // and those over the maximum (the oldest), and writes every later login
    // to it. A failure leaves this as it was, kept in memory only.
    [[nodiscard]] Feito carregar(const QSqlDatabase &db);
    // Known in memory in any case; the failure is that of the write.
    [[nodiscard]] Feito registar(const QString &endereco, int operadorId);
    bool conhecida(const QString &endereco, int operadorId) const;
    // The operators known at endereco, in no particular order.
    QList<int> operadores(const QString &endereco) const;

private:
    qint64 agora() const;
    // The oldest pair, forgotten here; false when there is none.
    bool esquecerMaisAntiga(QString &endereco, int &operador);
    void guardar(const QString &endereco, int operadorId, qint64 quando);
    Feito escrever(const QSqlDatabase &db, const QString &endereco, int operadorId, qint64 quando,
                   const QString &esquecido, int operadorEsquecido);

    Relogio m_relogio;
    int m_maximo;
    // Per address, per operator, when he last logged in from it.
    QHash<QString, QHash<int, qint64>> m_entradas;
    int m_total = 0;
    // The shop connection's name once loaded (a handle kept here would hold
    // the connection open past the shop's close).
    QString m_ligacao;
};
