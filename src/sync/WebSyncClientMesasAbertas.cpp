#include "sync/WebSyncClient.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "sync/EnderecoServidor.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    if (!enderecoAceite(url)) {
        // Refused before connecting: counts as a failed report.
        m_mesasEnviadasEm = 0;
        return;
    }
    const QJsonObject corpo{{QStringLiteral("loja_id"), m_config.lojaId},
                            {QStringLiteral("contas"), m_db->mesasAbertasJson()}};
    if (!m_redeMesasAbertas)
        m_redeMesasAbertas = new QNetworkAccessManager(this);
    QNetworkRequest pedido = pedidoPara(url, m_config.apiKey, macsDispositivo());
    pedido.setTransferTimeout(15000);
    m_envioMesasEmCurso = true;
    QNetworkReply *resposta = m_redeMesasAbertas->post(pedido, QJsonDocument(corpo).toJson(QJsonDocument::Compact));
    connect(resposta, &QNetworkReply::finished, this, [this, resposta, assinatura, agora] {
        m_envioMesasEmCurso = false;
        const bool semErro = resposta->error() == QNetworkReply::NoError;
        const QJsonValue ok = QJsonDocument::fromJson(resposta->readAll()).object().value(QStringLiteral("ok"));
        if (semErro && ok.toBool(false)) {
            m_assinaturaMesasEnviada = assinatura;
            m_mesasEnviadasEm = agora;
        } else {
            m_mesasEnviadasEm = 0;
        }
        resposta->deleteLater();
    });
}
