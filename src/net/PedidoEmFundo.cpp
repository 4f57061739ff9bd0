/*
 * Turns a callback-driven TrocaFundo into a call that blocks the calling thread until the exchange
 * ends or is cancelled. pedir checks address, key and cancel flag, hands its single request to
 * trocar and turns the outcome into ok, erro and a value. trocar runs a local event loop, left
 * either by the result callback or by a timer that sees the cancel flag.
 */
#include "net/PedidoEmFundo.h"

#include "net/FalhaRede.h"
#include "net/LinhasRede.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

PedidoEmFundo::PedidoEmFundo(const QString &host, quint16 porta, const QByteArray &psk)
    : m_host(host)
    , m_porta(porta)
    , m_psk(psk)
{
    // A copy of its own, wiped with it.
    m_psk.detach();
}

PedidoEmFundo::~PedidoEmFundo()
{
    m_psk.fill('\0');
}

QJsonValue PedidoEmFundo::pedir(const QString &op, const QJsonObject &params, int timeoutMs,
                                const std::atomic<bool> &cancelar, bool &ok, QString &erro, int silencioMs,
                                int tetoMs) const
{
    ok = false;
    erro.clear();
    if (m_host.isEmpty() || m_porta == 0) {
        erro = textoFalhaRede(FalhaRede::SemServidor, m_host, m_porta);
        return {};
    }
    if (m_psk.isEmpty()) {
        erro = textoFalhaRede(FalhaRede::SemChave, m_host, m_porta);
        return {};
    }
    if (cancelar.load(std::memory_order_relaxed))
        return {};
    // With silencioMs 0 the silence limit falls back to timeoutMs: 5000 and 0 give {5000, 5000,
    // tetoMs}.
    const TrocaFundo::Resultado resultado =
        trocar({{op, params}}, {timeoutMs, silencioMs > 0 ? silencioMs : timeoutMs, tetoMs}, cancelar);
    // A cancelled trocar returns a Resultado nobody filled in; without this second look it would
    // be reported as a network failure.
    if (cancelar.load(std::memory_order_relaxed))
        return {};
    if (!resultado.ok) {
        if (!resultado.textoSocket.isEmpty())
            qWarning().noquote() << QStringLiteral("Rede: %1 a %2 falhou (%3)")
                                        .arg(op, enderecoServidor(m_host, m_porta), resultado.textoSocket);
        erro = textoFalhaRede(resultado.falha, m_host, m_porta);
        return {};
    }
    // value(0) gives an empty object when the list has no answer, where at(0) would be out of
    // range.
    const QJsonObject resposta = resultado.respostas.value(0);
    ok = jsonBooleano(resposta, QStringLiteral("ok"));
    if (!ok)
        erro = jsonTexto(resposta, QStringLiteral("erro"));
    return resposta.value(QStringLiteral("dados"));
}

TrocaFundo::Resultado PedidoEmFundo::trocar(const QList<TrocaFundo::Pedido> &pedidos, TrocaFundo::Limites limites,
                                            const std::atomic<bool> &cancelar) const
{
    // The exchange runs on this thread's own event loop; the receiver takes
    // its outcome here, and nothing once this call has returned.
    QEventLoop ciclo;
    QObject receptor;
    bool acabou = false;
    TrocaFundo::Resultado resultado;
    // The QPointer turns null if the exchange is deleted during the loop, so the delete below
    // cannot hit it twice.
    QPointer<TrocaFundo> troca =
        new TrocaFundo(m_host, m_porta, m_psk, pedidos, limites, &receptor, [&](const TrocaFundo::Resultado &r) {
            resultado = r;
            acabou = true;
            ciclo.quit();
        });
    QTimer vigia;
    vigia.setInterval(kVigiaMs);
    QObject::connect(&vigia, &QTimer::timeout, &receptor, [&] {
        if (cancelar.load(std::memory_order_relaxed))
            ciclo.quit();
    });
    troca->iniciar();
    vigia.start();
    ciclo.exec();
    // Cancelled on the way: the connection goes with the exchange.
    if (!acabou && troca)
        delete troca.data();
    // Carries out the deletions pending on this thread while the locals captured by the callback
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return resultado;
}
