#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The logins of the station network that a terminal may carry over to a new
// connection of its own (after the old one closed): one per login, held only
// in this process's memory under the hash of a random token that only the
// terminal holds. A token is taken back only from the address it was given
// to and lapses after kValidadeMs without use; the serving station drops it
// when the same connection logs in again, and forgets all of them when it
// stops.
class SessoesRede {
public:
    static constexpr qint64 kValidadeMs = qint64(24) * 60 * 60 * 1000;
    // Sessions kept at most; past it the one unused the longest goes.
    static constexpr int kMaximo = 1024;

    struct Emitida {
        QString token;   // for the terminal, never logged
        QByteArray chave; // what the connection keeps to drop it later
    };
    Emitida emitir(int operadorId, const QString &endereco);
    // The operator of token when it was given to endereco and has not
    // lapsed (its time restarts, *chave gets its key); 0 otherwise.
    int retomar(const QString &token, const QString &endereco, QByteArray *chave = nullptr);
    // For a terminal that carries no token over to its new connection: the
    // operator of the login given to endereco most recently that has not
    // lapsed, when it is operador, or, with no operador, when every login
    // kept for endereco is that operator's (its time restarts, *chave gets
    // its key); 0 otherwise, with nothing changed.
    int ultimaDe(const QString &endereco, std::optional<int> operador, QByteArray *chave);
    void revogar(const QByteArray &chave);
    void limpar() { m_sessoes.clear(); }

private:
    struct Sessao {
        int operadorId = 0;
        QString endereco;
        qint64 usadaEm = 0;
    };
    static QByteArray chaveDe(const QString &token);

    QHash<QByteArray, Sessao> m_sessoes;
};
