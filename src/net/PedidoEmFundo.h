#pragma once

#include "net/TrocaFundo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <atomic>

// An exchange with the serving station on a connection of its own, as a
// TrocaFundo driven on the thread that calls it: a work of EmFundo
// (app/EmFundo.h), never the window's thread. The window keeps answering and
// the terminal's own connection goes on with its requests meanwhile. The
// serving station answers a long one (the reports of a period) off the
// thread of its own window.
class PedidoEmFundo {
public:
    // How often a wait looks at the cancel flag.
    static constexpr int kVigiaMs = 50;

    // The way to the serving station, copied on the terminal client's thread.
    PedidoEmFundo(const QString &host, quint16 porta, const QByteArray &psk);
    ~PedidoEmFundo();
    PedidoEmFundo(const PedidoEmFundo &) = delete;
    PedidoEmFundo &operator=(const PedidoEmFundo &) = delete;

    // Connects and authenticates within timeoutMs, sends op with params and
    // waits for its answer, at most silencioMs after the last byte received
    // (timeoutMs when 0) and, with tetoMs, at most that long in all (then
    // FalhaRede::Lenta when the serving station was still sending).
    // ok and the result as RemoteDatabaseClient::pedido gives them; on
    // failure erro is the text to show (textoFalhaRede, or the serving
    // station's refusal). Once cancelar turns true the connection is dropped
    // and the call returns soon after, ok false and erro empty. Events on the
    // connection are read and left alone.
    QJsonValue pedir(const QString &op, const QJsonObject &params, int timeoutMs, const std::atomic<bool> &cancelar,
                     bool &ok, QString &erro, int silencioMs = 0, int tetoMs = 0) const;

    // Every request sent at once and their answers, within limites; once
    // cancelar turns true the connection is dropped and it returns soon
    // after, not ok.
    TrocaFundo::Resultado trocar(const QList<TrocaFundo::Pedido> &pedidos, TrocaFundo::Limites limites,
                                 const std::atomic<bool> &cancelar) const;

private:
    QString m_host;
    quint16 m_porta = 0;
    QByteArray m_psk;
};
