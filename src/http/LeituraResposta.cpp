#include "http/LeituraResposta.h"

#include "http/EnderecoServidor.h"
#include "i18n/I18n.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace {

// The most of a body Qt reads ahead of this code; each read copies at most this.
constexpr qint64 kBlocoLeitura = 256 * 1024;
// What is kept of an HTTP error's body while the rest goes to a device.
constexpr qint64 kCorpoErroMax = 64 * 1024;

} // namespace

void lerResposta(QNetworkReply *resposta, const RegrasLeitura &regras, std::function<void(const LeituraFeita &)> fim)
{
    struct Estado {
        LeituraFeita f;
        bool parada = false; // aborted here: f.fim says why
    };
    auto e = std::make_shared<Estado>();
    e->f.regras = regras;
    auto *prazo = new QTimer(resposta);
    prazo->setSingleShot(true);
    auto *teto = new QTimer(resposta);
    teto->setSingleShot(true);

    // The bound on what Qt's HTTP thread reads ahead, before any byte can
    // come: Qt hands it to that thread only once the request has started
    // there, which for a request with a body is one event later and for a
    // redirect a new start; so it is given again in the event right after
    // each start, and when the socket starts connecting.
    const auto limitar = [resposta] { resposta->setReadBufferSize(kBlocoLeitura); };
    limitar();
    QMetaObject::invokeMethod(resposta, limitar, Qt::QueuedConnection);
    QObject::connect(resposta, &QNetworkReply::redirected, resposta,
                     [resposta, limitar] { QMetaObject::invokeMethod(resposta, limitar, Qt::QueuedConnection); });
    QObject::connect(resposta, &QNetworkReply::socketStartedConnecting, resposta, limitar);

    const auto parar = [resposta, e](LeituraFeita::Fim porque) {
        if (e->parada)
            return;
        e->parada = true;
        e->f.fim = porque;
        e->f.partes.clear();
        resposta->abort();
    };
    const int inatividadeMs = regras.inatividadeMs;
    const auto mexeu = [prazo, inatividadeMs] { prazo->start(inatividadeMs); };
    QObject::connect(prazo, &QTimer::timeout, resposta, [parar] { parar(LeituraFeita::Silencio); });
    QObject::connect(teto, &QTimer::timeout, resposta, [parar] { parar(LeituraFeita::Teto); });
    QObject::connect(resposta, &QNetworkReply::uploadProgress, resposta, mexeu);
    QObject::connect(resposta, &QNetworkReply::metaDataChanged, resposta, mexeu);

    // In pieces of at most kBlocoLeitura, the bound checked before each copy.
    const auto ler = [resposta, e, regras, mexeu, parar] {
        while (!e->parada && resposta->bytesAvailable() > 0) {
            const qint64 disponivel = resposta->bytesAvailable();
            if (e->f.recebidos + disponivel > regras.maxBytes) {
                e->f.recebidos += disponivel;
                parar(LeituraFeita::Excedeu);
                return;
            }
            // The block Qt filled comes whole, often with more room than
            // bytes (over TLS most of all); kept for the whole read, that
            // room would count against the bound: trimmed to its bytes.
            QByteArray bloco = resposta->read(qMin(disponivel, kBlocoLeitura));
            bloco.squeeze();
            if (bloco.isEmpty())
                return;
            mexeu();
            e->f.recebidos += bloco.size();
            if (!regras.destino) {
                e->f.partes.append(bloco);
            } else if (resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400) {
                const qint64 guardado = e->f.recebidos - bloco.size();
                if (guardado < kCorpoErroMax)
                    e->f.partes.append(bloco.left(kCorpoErroMax - guardado));
            } else if (regras.destino->write(bloco) != bloco.size()) {
                parar(LeituraFeita::FalhaEscrita);
            }
        }
    };
    QObject::connect(resposta, &QNetworkReply::readyRead, resposta, ler);
    QObject::connect(resposta, &QNetworkReply::finished, resposta, [resposta, e, prazo, teto, ler, fim] {
        prazo->stop();
        teto->stop();
        ler();
        LeituraFeita &f = e->f;
        f.estadoHttp = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        f.textoRede = resposta->errorString();
        f.erroRede = int(resposta->error());
        if (!e->parada) {
            const QNetworkReply::NetworkError erro = resposta->error();
            if (erro == QNetworkReply::NoError)
                f.fim = LeituraFeita::Completa;
            else if (erro == QNetworkReply::RemoteHostClosedError && f.estadoHttp > 0)
                f.fim = LeituraFeita::Cortada; // the status line came, the rest did not
            else
                f.fim = LeituraFeita::ErroRede;
        }
        resposta->deleteLater();
        fim(f);
    });
    prazo->start(inatividadeMs);
    if (regras.totalMs > 0)
        teto->start(regras.totalMs);
}

namespace {

// Why the network failed, in the operator's language.
QString motivoRede(const LeituraFeita &l, const QUrl &url, const QString &semCredenciais)
{
    switch (QNetworkReply::NetworkError(l.erroRede)) {
    case QNetworkReply::ConnectionRefusedError:
        return I18n::t(QStringLiteral("sync.motivo_ligacao_recusada"));
    case QNetworkReply::HostNotFoundError:
        return I18n::t(QStringLiteral("sync.motivo_endereco_desconhecido"));
    case QNetworkReply::RemoteHostClosedError:
        return I18n::t(QStringLiteral("sync.motivo_ligacao_fechada"));
    case QNetworkReply::TimeoutError:
        return I18n::t(QStringLiteral("sync.motivo_tempo_ligacao"));
    case QNetworkReply::SslHandshakeFailedError:
        return I18n::t(QStringLiteral("sync.motivo_ligacao_segura"));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return I18n::t(QStringLiteral("sync.motivo_sem_rede"));
    default:
        // Qt names the whole URL in its text: user info kept out.
        return I18n::t(QStringLiteral("sync.motivo_rede_outro"),
                       {{QStringLiteral("detalhe"), textoErroSemUrl(l.textoRede, url, semCredenciais)}});
    }
}

} // namespace

QString textoLeitura(const LeituraFeita &l, const QUrl &url)
{
    const RegrasLeitura &regras = l.regras;
    const QString semCredenciais = urlSemCredenciais(url);
    switch (l.fim) {
    case LeituraFeita::Silencio:
        return I18n::t(QStringLiteral("sync.erro_timeout_servidor"),
                       {{QStringLiteral("url"), semCredenciais},
                        {QStringLiteral("segundos"), QString::number(regras.inatividadeMs / 1000.0, 'g', 4)}});
    case LeituraFeita::Excedeu:
        return I18n::t(QStringLiteral("sync.erro_resposta_grande"),
                       {{QStringLiteral("url"), semCredenciais},
                        {QStringLiteral("limite"), regras.maxBytes / (1024 * 1024)}});
    case LeituraFeita::Cortada:
        return I18n::t(QStringLiteral("sync.erro_resposta_cortada"),
                       {{QStringLiteral("url"), semCredenciais}, {QStringLiteral("recebidos"), l.recebidos}});
    case LeituraFeita::Teto:
        return I18n::t(QStringLiteral("sync.erro_tempo_total_servidor"),
                       {{QStringLiteral("url"), semCredenciais},
                        {QStringLiteral("segundos"), QString::number(regras.totalMs / 1000.0, 'g', 4)}});
    case LeituraFeita::FalhaEscrita:
        return I18n::t(QStringLiteral("sync.erro_ficheiro_temporario"));
    case LeituraFeita::Recusado:
        return l.recusa;
    case LeituraFeita::Completa:
        // The peer answered, with a body its caller could not use (not JSON,
        // or without its fields): Qt's own text would be "Unknown error".
        return I18n::t(QStringLiteral("sync.erro_resposta_invalida"), {{QStringLiteral("url"), semCredenciais}});
    case LeituraFeita::ErroRede:
        break;
    }
    const QNetworkReply::NetworkError codigo = QNetworkReply::NetworkError(l.erroRede);
    if (codigo == QNetworkReply::InsecureRedirectError || codigo == QNetworkReply::TooManyRedirectsError)
        return I18n::t(QStringLiteral("sync.erro_redirecionamento"), {{QStringLiteral("url"), semCredenciais}});
    if (l.estadoHttp >= 400)
        return I18n::t(QStringLiteral("sync.erro_http_servidor"),
                       {{QStringLiteral("url"), semCredenciais}, {QStringLiteral("estado"), l.estadoHttp}});
    return I18n::t(QStringLiteral("sync.erro_rede_servidor"),
                   {{QStringLiteral("url"), semCredenciais}, {QStringLiteral("motivo"), motivoRede(l, url, semCredenciais)}});
}
