#include "net/PedidoEmFundo.h"

#include "net/CanalRede.h"
#include "net/LinhasRede.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTimer>

namespace {

// The one request of the connection.
constexpr qint32 kId = 1;

// Why the connection could not be opened, in the terminal client's words.
QString motivoSemLigacao(const QSslSocket &s)
{
    const QString motivo = s.errorString();
    if (s.error() != QAbstractSocket::SslHandshakeFailedError)
        return motivo.isEmpty() ? QStringLiteral("sem ligação ao servidor") : motivo;
    if (CanalRede::semCifraComum(motivo))
        return QStringLiteral("o posto Servidor não fala a cifra desta versão (%1): atualize o outro posto para esta "
                              "versão")
            .arg(QLatin1String(CanalRede::kCifra));
    return QStringLiteral("chave de rede recusada pelo posto Servidor (%1)").arg(motivo);
}

} // namespace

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
                                const std::atomic<bool> &cancelar, bool &ok, QString &erro) const
{
    ok = false;
    erro.clear();
    if (m_host.isEmpty() || m_porta == 0) {
        erro = QStringLiteral("terminal sem servidor configurado");
        return {};
    }
    if (m_psk.isEmpty()) {
        erro = QStringLiteral("chave de rede não configurada");
        return {};
    }
    if (cancelar.load(std::memory_order_relaxed))
        return {};

    QSslSocket socket;
    socket.setSslConfiguration(CanalRede::configuracao());
    QEventLoop ciclo;
    QTimer prazo;
    prazo.setSingleShot(true);
    QTimer vigia;
    vigia.setInterval(kVigiaMs);
    BufferLinhas buffer;
    QJsonObject resposta;
    bool acabou = false;
    bool enviado = false;
    const auto acabar = [&](const QString &texto) {
        if (acabou)
            return;
        acabou = true;
        erro = texto;
        ciclo.quit();
    };
    const auto ler = [&] {
        if (acabou)
            return;
        if (!buffer.acrescentar(socket.readAll())) {
            qWarning().noquote() << QStringLiteral("Rede: resposta acima do limite — ligação fechada");
            acabar(QStringLiteral("ligação ao servidor perdida a meio do pedido"));
            return;
        }
        QByteArray linha;
        while (buffer.proximaLinha(linha)) {
            QJsonObject o;
            if (objetoDeLinha(linha, o) && jsonTexto(o, QStringLiteral("tipo")) == QLatin1String("resposta")
                && jsonInteiro(o, QStringLiteral("id")) == kId) {
                resposta = o;
                acabar(QString());
                return;
            }
        }
    };

    QObject::connect(&socket, &QSslSocket::preSharedKeyAuthenticationRequired, &socket,
                     [this](QSslPreSharedKeyAuthenticator *auth) {
                         auth->setIdentity(QByteArray(CanalRede::kIdentidade));
                         auth->setPreSharedKey(m_psk);
                     });
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] {
        const QByteArray pedido = linhaDePedido(kId, op, QJsonDocument(params).toJson(QJsonDocument::Compact));
        enviado = socket.write(pedido) == pedido.size();
        if (!enviado) {
            acabar(QStringLiteral("falha a enviar pedido ao servidor: ") + socket.errorString());
            return;
        }
        prazo.start(timeoutMs);
    });
    QObject::connect(&socket, &QIODevice::readyRead, &socket, [&] {
        prazo.start(timeoutMs);
        ler();
    });
    // An answer that came with the close is still taken.
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket, [&] {
        ler();
        acabar(enviado ? QStringLiteral("ligação ao servidor perdida a meio do pedido") : motivoSemLigacao(socket));
    });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [&] {
        ler();
        acabar(QStringLiteral("ligação ao servidor perdida a meio do pedido"));
    });
    QObject::connect(&prazo, &QTimer::timeout, &socket, [&] {
        ler();
        acabar(QStringLiteral("sem resposta do servidor (timeout)"));
    });
    QObject::connect(&vigia, &QTimer::timeout, &socket, [&] {
        if (cancelar.load(std::memory_order_relaxed))
            acabar(QString());
    });

    socket.connectToHostEncrypted(m_host, m_porta);
    prazo.start(timeoutMs);
    vigia.start();
    if (!acabou)
        ciclo.exec();
    socket.disconnect();
    socket.abort();
    if (resposta.isEmpty() || cancelar.load(std::memory_order_relaxed)) {
        if (cancelar.load(std::memory_order_relaxed))
            erro.clear();
        return {};
    }
    ok = jsonBooleano(resposta, QStringLiteral("ok"));
    if (!ok)
        erro = jsonTexto(resposta, QStringLiteral("erro"));
    return resposta.value(QStringLiteral("dados"));
}
