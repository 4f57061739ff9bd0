#include "sync/WebSyncClient.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "http/PedidoExterno.h"

#include <QJsonDocument>

// The back office's view of the tables open right now.

void WebSyncClient::verificarMesasAbertas()
{
    if (!m_db || m_db->modoTerminalQml() || !configSyncCompleta(m_config) || m_restauroEmCurso
        || m_pausas > 0 || m_envioMesasEmCurso)
        return;
    const QString assinatura = m_db->assinaturaMesasAbertas();
    const qint64 agora = Relogio::agoraMs();
    if (assinatura == m_assinaturaMesasEnviada && agora - m_mesasEnviadasEm < 60000)
        return;

    const QUrl url(m_config.servidorUrl + QStringLiteral("/api/sync/mesas_abertas.php"), QUrl::TolerantMode);
    if (!recusaPedido(url, m_config.apiKey).isEmpty()) {
        // Refused before connecting (the address, or a key that must not
        // become a header): counts as a failed report.
        m_mesasEnviadasEm = 0;
        return;
    }
    m_envioMesasEmCurso = true;
    // The accounts read and the body made off the GUI thread; sent from here.
    const int lojaId = m_config.lojaId;
    m_db->mesasAbertasJsonEmFundo(
        this,
        [lojaId](const QJsonArray &contas) {
            const QJsonObject corpo{{QStringLiteral("loja_id"), lojaId}, {QStringLiteral("contas"), contas}};
            return QJsonDocument(corpo).toJson(QJsonDocument::Compact);
        },
        [this, url, assinatura, agora](const QByteArray &corpo) { enviarMesasAbertas(url, corpo, assinatura, agora); });
}

void WebSyncClient::enviarMesasAbertas(const QUrl &url, const QByteArray &corpo, const QString &assinatura, qint64 agora)
{
    if (corpo.isEmpty()) {
        // The accounts were not read: nothing is reported as "no open tables",
        // and the next tick tries again.
        m_envioMesasEmCurso = false;
        m_mesasEnviadasEm = 0;
        return;
    }
    PedidoExterno pedido = pedidoPara(QStringLiteral("POST"), url, m_config.apiKey);
    pedido.corpo = corpo;
    RegrasLeitura regras;
    regras.inatividadeMs = m_limites.pedidoMs;
    regras.totalMs = m_limites.mesasAbertasTetoMs;
    regras.maxBytes = m_limites.mesasAbertasMaxBytes;
    pedirExterno(this, std::move(pedido), regras, [this, assinatura, agora](const LeituraFeita &l) {
        m_envioMesasEmCurso = false;
        const QJsonValue ok = l.fim == LeituraFeita::Completa
            ? QJsonDocument::fromJson(l.partes.join()).object().value(QStringLiteral("ok"))
            : QJsonValue();
        if (ok.toBool(false)) {
            m_assinaturaMesasEnviada = assinatura;
            m_mesasEnviadasEm = agora;
        } else {
            m_mesasEnviadasEm = 0;
        }
    });
}
