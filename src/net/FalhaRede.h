#pragma once

#include <QAbstractSocket>
#include <QString>

// Why the terminal could not talk to the serving station. The cashier reads
// it in the operator's language with the serving station's address; the
// socket's own (English) text goes only to the log.
enum class FalhaRede {
    SemServidor,          // no host or port configured on this terminal
    SemChave,             // no shop network key on this terminal
    ChaveRecusada,        // the serving station refused the key
    SemCifraComum,        // the other station speaks an older channel
    LigacaoRecusada,      // nothing listens at that address and port
    EnderecoDesconhecido, // the host name does not resolve
    SemRede,              // no route to the serving station
    Fechada,              // the serving station closed the connection
    SemResposta,          // no answer within the time limit
    FalhaEnvio,           // the request could not be written
    PerdidaAMeio,         // the connection dropped while the answer was awaited
    Lenta,                // still working (bytes coming) when the wait's ceiling passed
    Outra,
};

// A failed connection attempt. chavePedida: the handshake got as far as the
// key; a serving station that refuses the key closes the connection there.
FalhaRede falhaDaLigacao(QAbstractSocket::SocketError erro, const QString &textoSocket, bool chavePedida);

// "host:porta", an IPv6 address in brackets.
QString enderecoServidor(const QString &host, quint16 porta);

// The text for the cashier, in the current language.
QString textoFalhaRede(FalhaRede falha, const QString &host, quint16 porta);
