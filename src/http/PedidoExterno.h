#pragma once

#include "http/LeituraResposta.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QHttpMultiPart;
class QObject;

// The road of every request the program makes to an outside peer: the one
// place that issues them (no other file creates a network access manager).
// Before anything leaves, the request must be of a kind in rotasExternas(),
// its address must pass enderecoAceite and every header must be a plain
// token with a value without control characters (valorCabecalhoSeguro);
// otherwise it is refused and nothing is sent. The reply is then read by
// the rules given (lerResposta): Qt's read-ahead bounded before the first
// byte can come, the body read in capped pieces and aborted as soon as it
// passes its bound, the time limit counted from the last byte, the ceiling
// from the start. Redirects: only to the same origin, except for the Tax
// Authority (the network layer's default).

// The outside peers.
enum class ParExterno {
    Central, // the shop's back office: synchronisation, pictures, online table orders
    Monitor, // the central production monitor
    AT,      // the Tax Authority's SOAP services
};

// One kind of request. A request is of this kind when its peer, method and
// action are these and its URL's path ends with caminho; a caminho that ends
// in "/" takes one more path segment (a picture's name).
struct RotaExterna {
    QString nome;
    ParExterno par = ParExterno::Central;
    QByteArray metodo;
    QString caminho;
    QString acao; // empty for the kinds that have none
};

// Every kind of request the program makes to an outside peer.
const QList<RotaExterna> &rotasExternas();

// One request. A POST sends formulario when given (the road owns it from
// here), else corpo; a GET sends no body.
struct PedidoExterno {
    ParExterno par = ParExterno::Central;
    QByteArray metodo = "GET";
    QUrl url;
    QString acao;
    QList<QPair<QByteArray, QByteArray>> cabecalhos;
    QByteArray corpo;
    QHttpMultiPart *formulario = nullptr;
    std::optional<QSslConfiguration> tls; // a client certificate (the Tax Authority)
};

// Sends pedido and reports how its reply ended, once, from the event loop
// (never before returning; a refusal too), unless dono is destroyed first,
// which takes the request with it. Every refusal or abnormal end is logged
// with the kind and the address (without user info and query).
void pedirExterno(QObject *dono, PedidoExterno pedido, RegrasLeitura regras,
                  std::function<void(const LeituraFeita &)> fim);
// The same, waiting in a local event loop (the screens stay live).
LeituraFeita esperarPedidoExterno(PedidoExterno pedido, const RegrasLeitura &regras);

// Tests: ajuste changes the rules of every request after its caller set
// them (shorter limits, smaller bounds); empty: the callers' own.
void definirRegrasParaTestes(std::function<void(const RotaExterna &, RegrasLeitura &)> ajuste);
// The kinds asked for since the program started (refused ones included),
// in the order first asked.
QStringList rotasPedidas();
