#pragma once

#include <QByteArrayList>
#include <QString>

#include <functional>

class QIODevice;
class QNetworkReply;
class QUrl;

// How a reply from an outside peer is read (the back office, its online
// orders, the central monitor, the Tax Authority). The time limit counts from
// the last byte that moved either way, from the request's start until the
// first one: a slow link that keeps delivering is not cut for being slow, a
// silent peer is; the ceiling ends even a peer that keeps a trickle going.
// The body is kept within a bound, or written to a device as it comes;
// passing the bound, or a failed write, aborts the reply at once.
struct RegrasLeitura {
    int inatividadeMs = 15000;
    int totalMs = 0; // the ceiling from the request's start; 0: none
    qint64 maxBytes = 64LL * 1024 * 1024;
    // The body goes there instead of memory; an HTTP error's body is kept in
    // memory all the same (its first 64 KiB), for its "erro".
    QIODevice *destino = nullptr;
};

// How a reply ended.
struct LeituraFeita {
    enum Fim {
        Completa,     // no network or HTTP error
        ErroRede,     // the network layer's error (an HTTP status of 400 or above included)
        Silencio,     // nothing moved for inatividadeMs
        Teto,         // the reply had not ended totalMs after the start
        Excedeu,      // the body passed maxBytes
        Cortada,      // the connection closed in the middle of the reply
        FalhaEscrita, // destino refused a block
        Recusado,     // never sent (see recusa)
    };
    Fim fim = Completa;
    QByteArrayList partes; // the body kept in memory, in the blocks it came in
    qint64 recebidos = 0;  // body bytes received
    int estadoHttp = 0;    // 0 when no status line came
    int erroRede = 0;      // ErroRede: the network layer's code (QNetworkReply::NetworkError)
    QString textoRede;     // the network layer's text (its "Unknown error" when there was none)
    QString recusa;        // Recusado: why, as told to staff
    RegrasLeitura regras;  // the rules it was read by
};

// Follows resposta until it ends, then calls fim once, from the event loop,
// and schedules the reply for deletion. Nothing is delivered when the reply
// is destroyed first (its manager went away). Called by the road
// (http/PedidoExterno.h) on the reply it has just issued, before the event
// loop runs again.
void lerResposta(QNetworkReply *resposta, const RegrasLeitura &regras, std::function<void(const LeituraFeita &)> fim);

// The text for staff of a reply that ended as l says, from the back office at
// url: the time waited, the bound passed, how much of a cut reply came, the
// refusal, that a complete reply was not valid (its caller could not use its
// body), the HTTP error's status, a redirect refused, or why the network
// failed, in the operator's language; the address without user info.
QString textoLeitura(const LeituraFeita &l, const QUrl &url);
