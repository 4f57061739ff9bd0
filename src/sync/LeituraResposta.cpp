/*
 * Reads a network reply block by block, into memory or straight to a device, and reports once how
 * it ended. Signals from the reply and a silence timer share one state object; whichever limit is
 * hit first records its reason and aborts, and the finished handler then delivers the result. A
 * second step turns that result into text for the user, with credentials kept out of the URL.
 */
#include "sync/LeituraResposta.h"

#include "i18n/I18n.h"
#include "sync/EnderecoServidor.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace {

// The most of a body kept unread at a time; each read copies at most this.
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
    auto *prazo = new QTimer(resposta);
    prazo->setSingleShot(true);
    resposta->setReadBufferSize(kBlocoLeitura);

    const auto parar = [resposta, e](LeituraFeita::Fim porque) {
        if (e->parada)
            return;
        // The reason must be set before abort(), which emits finished at once: that handler would
        // otherwise take the abort for a network error.
        e->parada = true;
        e->f.fim = porque;
        e->f.partes.clear();
        resposta->abort();
    };
    const int inatividadeMs = regras.inatividadeMs;
    // Each sign of activity restarts the timer, so it limits the silence between two signs and not
    // the whole transfer.
    const auto mexeu = [prazo, inatividadeMs] { prazo->start(inatividadeMs); };
    QObject::connect(prazo, &QTimer::timeout, resposta, [parar] { parar(LeituraFeita::Silencio); });
    QObject::connect(resposta, &QNetworkReply::uploadProgress, resposta, mexeu);
    QObject::connect(resposta, &QNetworkReply::metaDataChanged, resposta, mexeu);

    const auto ler = [resposta, e, regras, mexeu, parar] {
        if (e->parada)
            return;
        const QByteArray bloco = resposta->readAll();
        if (bloco.isEmpty())
            return;
        mexeu();
        e->f.recebidos += bloco.size();
        // A body of exactly maxBytes still passes. With a limit of 1000, a block of 200 after 900
        // makes 1100 and stops the reading before that block is kept.
        if (e->f.recebidos > regras.maxBytes) {
            parar(LeituraFeita::Excedeu);
            return;
        }
        if (regras.destino) {
            // An error's body must not end up in the destination, so its start is kept in memory:
            // with 60 KiB already received, a block of 10 KiB adds just 4.
            if (resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400) {
                const qint64 guardado = e->f.recebidos - bloco.size();
                if (guardado < kCorpoErroMax)
                    e->f.partes.append(bloco.left(kCorpoErroMax - guardado));
            } else if (regras.destino->write(bloco) != bloco.size()) {
                parar(LeituraFeita::FalhaEscrita);
            }
            return;
        }
        e->f.partes.append(bloco);
    };
    QObject::connect(resposta, &QNetworkReply::readyRead, resposta, ler);
    QObject::connect(resposta, &QNetworkReply::finished, resposta, [resposta, e, prazo, ler, fim] {
        prazo->stop();
        // Collects what is still buffered before the outcome is decided, as this last read can
        // itself exceed the limit or fail to write.
        ler();
        LeituraFeita &f = e->f;
        f.estadoHttp = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        f.textoRede = resposta->errorString();
        if (!e->parada) {
            // Qt reports statuses such as 404 as errors too, so they end as ErroRede, with the
            // status in estadoHttp.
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
}

QString textoLeitura(const LeituraFeita &l, const QUrl &url, const RegrasLeitura &regras)
{
    const QString semCredenciais = urlSemCredenciais(url);
    switch (l.fim) {
    case LeituraFeita::Silencio:
        // Dividing by 1000.0 keeps fractions of a second: 1500 ms is told as 1.5.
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
    case LeituraFeita::FalhaEscrita:
        return I18n::t(QStringLiteral("sync.erro_ficheiro_temporario"));
    case LeituraFeita::Completa:
    case LeituraFeita::ErroRede:
        break;
    }
    // Qt names the whole URL in its text: user info kept out.
    return textoErroSemUrl(l.textoRede, url, semCredenciais);
}
