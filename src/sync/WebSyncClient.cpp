#include "sync/WebSyncClient.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/EnderecoServidor.h"
#include "sync/Trabalhador.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

namespace {

// The most of a reply body kept unread at a time; each read copies at most this.
constexpr qint64 kBlocoLeitura = 256 * 1024;

QList<InterfaceRede> interfacesDoSistema()
{
    QList<InterfaceRede> r;
    const QList<QNetworkInterface> todas = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : todas)
        r.append({i.hardwareAddress(), i.flags().testFlag(QNetworkInterface::IsUp),
                  i.flags().testFlag(QNetworkInterface::IsLoopBack)});
    return r;
}

// The reply's "erro" when the body is a JSON object holding a non-empty one.
QString erroDoCorpo(const QByteArray &corpo)
{
    const QJsonValue e = QJsonDocument::fromJson(corpo).object().value(QStringLiteral("erro"));
    return e.isString() ? e.toString() : QString();
}

} // namespace

// A request with the JSON type (on a GET too), the key as bearer token and
// the device header.
QNetworkRequest WebSyncClient::pedidoPara(const QUrl &url, const QString &chave, const QString &macs)
{
    QNetworkRequest pedido(url);
    pedido.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!chave.isEmpty())
        pedido.setRawHeader("Authorization", QByteArray("Bearer ") + chave.toUtf8());
    if (!macs.isEmpty())
        pedido.setRawHeader("X-Device-Mac", macs.toUtf8());
    // A redirect to another origin would carry the key away.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return pedido;
}

QString macsDeInterfaces(const QList<InterfaceRede> &interfaces)
{
    QStringList macs;
    for (const InterfaceRede &i : interfaces) {
        if (i.loopback || !i.ativa)
            continue;
        const QString mac = i.hardware.trimmed().toUpper();
        if (mac.isEmpty() || mac == QLatin1String("00:00:00:00:00:00") || macs.contains(mac))
            continue;
        macs << mac;
    }
    return macs.join(QLatin1Char(','));
}

WebSyncClient::WebSyncClient(DatabaseManager *db, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_timerMesasAbertas(new QTimer(this))
{
    m_timerMesasAbertas->setInterval(10000);
    connect(m_timerMesasAbertas, &QTimer::timeout, this, &WebSyncClient::verificarMesasAbertas);
    m_timerMesasAbertas->start();
}

WebSyncClient::~WebSyncClient() = default;

void WebSyncClient::configurar(const QString &servidorUrl, const QString &apiKey, int lojaId)
{
    m_config = configSync(servidorUrl, apiKey, lojaId);
}

void WebSyncClient::configurarQml(const QString &servidorUrl, const QString &apiKey, int lojaId)
{
    configurar(servidorUrl, apiKey, lojaId);
}

void WebSyncClient::carregarConfigDaBd()
{
    if (!m_db)
        return;
    configurar(m_db->configStr(QStringLiteral("sync_servidor_url")), m_db->configStr(QStringLiteral("sync_api_key")),
               lojaIdDeTexto(m_db->configStr(QStringLiteral("sync_loja_id"), QStringLiteral("0"))));
}

bool WebSyncClient::configurado() const
{
    if (m_db && m_db->modoTerminalQml())
        return false;
    return configSyncCompleta(m_config);
}

QString WebSyncClient::recusa(bool precisaBd) const
{
    if (!configurado())
        return I18n::t(QStringLiteral("sync.erro_nao_configurado"));
    if (precisaBd && !m_db)
        return I18n::t(QStringLiteral("sync.erro_sem_bd_local"));
    return QString();
}

void WebSyncClient::adiar(std::function<void()> passo)
{
    QTimer::singleShot(0, this, std::move(passo));
}

QString WebSyncClient::macsDispositivo() const
{
    return macsDeInterfaces(m_fonteInterfaces ? m_fonteInterfaces() : interfacesDoSistema());
}

void WebSyncClient::definirFonteInterfaces(std::function<QList<InterfaceRede>()> fonte)
{
    m_fonteInterfaces = std::move(fonte);
}

// ---- the call ----

void WebSyncClient::pedir(const QString &metodo, const QString &caminho, const QByteArray &corpo, int limiteMs,
                          std::function<void(const RespostaWeb &)> fim)
{
    pedirUrl(metodo, QUrl(m_config.servidorUrl + caminho, QUrl::TolerantMode), m_config.apiKey, corpo, limiteMs,
             std::move(fim));
}

void WebSyncClient::pedirUrl(const QString &metodo, const QUrl &url, const QString &chave, const QByteArray &corpo,
                             int limiteMs, std::function<void(const RespostaWeb &)> fim)
{
    if (!enderecoAceite(url)) {
        qWarning().noquote() << "Sync: endereço recusado (é preciso https)" << urlParaLog(url);
        RespostaWeb r;
        r.erro = I18n::t(QStringLiteral("sync.erro_endereco_inseguro"));
        adiar([fim = std::move(fim), r] { fim(r); });
        return;
    }
    const QNetworkRequest pedido = pedidoPara(url, chave, macsDispositivo());

    // One manager per request: nothing is shared between calls, and a
    // client that goes away takes its requests with it.
    auto *rede = new QNetworkAccessManager(this);
    QNetworkReply *resposta =
        metodo == QLatin1String("POST") ? rede->post(pedido, corpo) : rede->get(pedido);
    acompanhar(rede, resposta, url, limiteMs, std::move(fim));
}

void WebSyncClient::pedirParaFicheiro(const QString &caminho, QIODevice *destino, int limiteMs,
                                      std::function<void(const RespostaWeb &)> fim)
{
    const QUrl url(m_config.servidorUrl + caminho, QUrl::TolerantMode);
    if (!enderecoAceite(url)) {
        qWarning().noquote() << "Sync: endereço recusado (é preciso https)" << urlParaLog(url);
        RespostaWeb r;
        r.erro = I18n::t(QStringLiteral("sync.erro_endereco_inseguro"));
        adiar([fim = std::move(fim), r] { fim(r); });
        return;
    }
    auto *rede = new QNetworkAccessManager(this);
    QNetworkReply *resposta = rede->get(pedidoPara(url, m_config.apiKey, macsDispositivo()));
    auto *prazo = new QTimer(rede);
    prazo->setSingleShot(true);
    auto expirou = std::make_shared<bool>(false);
    auto falhaEscrita = std::make_shared<bool>(false);
    connect(prazo, &QTimer::timeout, resposta, [resposta, expirou] {
        *expirou = true;
        resposta->abort();
    });
    // The body goes to the file as it comes; an HTTP error's body is kept
    // (small) for its "erro".
    auto erroHttp = std::make_shared<QByteArray>();
    const auto escoar = [resposta, destino, prazo, limiteMs, falhaEscrita, erroHttp] {
        const QByteArray bloco = resposta->readAll();
        if (bloco.isEmpty())
            return;
        prazo->start(limiteMs);
        const int estado = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (estado >= 400) {
            if (erroHttp->size() < (1 << 16))
                erroHttp->append(bloco.left((1 << 16) - erroHttp->size()));
            return;
        }
        if (!*falhaEscrita && destino->write(bloco) != bloco.size()) {
            *falhaEscrita = true;
            resposta->abort();
        }
    };
    connect(resposta, &QNetworkReply::readyRead, this, escoar);
    connect(resposta, &QNetworkReply::finished, this,
            [this, rede, resposta, prazo, url, expirou, falhaEscrita, erroHttp, escoar, fim] {
                prazo->stop();
                RespostaWeb r;
                if (!*expirou && !*falhaEscrita)
                    escoar();
                rede->deleteLater();
                if (*expirou) {
                    r.expirou = true;
                    r.erro = I18n::t(QStringLiteral("sync.erro_timeout_servidor"),
                                     {{QStringLiteral("url"), urlSemCredenciais(url)}});
                    qWarning().noquote() << "Sync: sem resposta de" << urlParaLog(url);
                } else if (*falhaEscrita) {
                    r.erro = I18n::t(QStringLiteral("sync.erro_ficheiro_temporario"));
                } else {
                    r.ok = resposta->error() == QNetworkReply::NoError;
                    if (!r.ok) {
                        r.corpo = *erroHttp;
                        const QString doServidor = erroDoCorpo(r.corpo);
                        r.erro = doServidor.isEmpty()
                            ? textoErroSemUrl(resposta->errorString(), url, urlSemCredenciais(url))
                            : doServidor;
                    }
                }
                fim(r);
            });
    prazo->start(limiteMs);
}

void WebSyncClient::acompanhar(QNetworkAccessManager *rede, QNetworkReply *resposta, const QUrl &url, int limiteMs,
                               std::function<void(const RespostaWeb &)> fim)
{
    auto *prazo = new QTimer(rede);
    prazo->setSingleShot(true);
    auto expirou = std::make_shared<bool>(false);
    connect(prazo, &QTimer::timeout, resposta, [resposta, expirou] {
        *expirou = true;
        resposta->abort();
    });
    // The body is taken a block at a time as it arrives and kept in its
    // pieces; a large one is joined on a worker. Copying megabytes into fresh
    // memory at once would hold the GUI thread for tens of milliseconds.
    auto partes = std::make_shared<QByteArrayList>();
    resposta->setReadBufferSize(kBlocoLeitura);
    connect(resposta, &QNetworkReply::readyRead, this, [resposta, partes] {
        const QByteArray bloco = resposta->readAll();
        if (!bloco.isEmpty())
            partes->append(bloco);
    });
    connect(resposta, &QNetworkReply::finished, this, [this, rede, resposta, prazo, url, expirou, partes, fim] {
        prazo->stop();
        RespostaWeb r;
        if (*expirou) {
            r.expirou = true;
            r.erro = I18n::t(QStringLiteral("sync.erro_timeout_servidor"), {{QStringLiteral("url"), urlSemCredenciais(url)}});
            qWarning().noquote() << "Sync: sem resposta de" << urlParaLog(url);
            rede->deleteLater();
            fim(r);
            return;
        }
        const QByteArray resto = resposta->readAll();
        if (!resto.isEmpty())
            partes->append(resto);
        r.ok = resposta->error() == QNetworkReply::NoError;
        if (!r.ok)
            r.erro = textoErroSemUrl(resposta->errorString(), url, urlSemCredenciais(url));
        rede->deleteLater();
        if (partes->size() <= 2) {
            r.corpo = partes->join();
            partes->clear();
            if (r.ok || r.corpo.isEmpty()) {
                fim(r);
                return;
            }
        }
        // A large body is joined there; an HTTP error with a body: the
        // server's own "erro" when it gives one.
        emTrabalhador<RespostaWeb>(
            this,
            [r, pecas = std::exchange(*partes, {})]() mutable {
                if (!pecas.isEmpty())
                    r.corpo = pecas.join();
                if (!r.ok && !r.corpo.isEmpty()) {
                    const QString doServidor = erroDoCorpo(r.corpo);
                    if (!doServidor.isEmpty())
                        r.erro = doServidor;
                }
                return r;
            },
            fim);
    });
    prazo->start(limiteMs);
}

void WebSyncClient::pedirJson(const QString &metodo, const QString &caminho, const QByteArray &corpo, int limiteMs,
                              const QString &fallbackChave, std::function<void(const ResultadoWeb &)> fim)
{
    pedir(metodo, caminho, corpo, limiteMs, [this, fallbackChave, fim](const RespostaWeb &w) {
        if (!w.ok) {
            ResultadoWeb r;
            r.erro = w.erro;
            fim(r);
            return;
        }
        emTrabalhador<QJsonObject>(
            this, [corpo = w.corpo] { return QJsonDocument::fromJson(corpo).object(); },
            [fallbackChave, fim](const QJsonObject &o) {
                ResultadoWeb r;
                r.resposta = o;
                r.ok = o.value(QStringLiteral("ok")).toBool(false);
                if (!r.ok)
                    r.erro = o.value(QStringLiteral("erro")).isString() ? o.value(QStringLiteral("erro")).toString()
                                                                        : I18n::t(fallbackChave);
                fim(r);
            });
    });
}

QByteArray WebSyncClient::executarHttp(const QString &metodo, const QUrl &url, const QString &chave,
                                       const QByteArray &corpo, bool &ok, QString &erro, int limiteMs)
{
    const RespostaWeb r = esperarLocal<RespostaWeb>(this, [&](std::function<void(const RespostaWeb &)> fim) {
        pedirUrl(metodo, url, chave, corpo, limiteMs, std::move(fim));
    });
    ok = r.ok;
    if (!r.ok)
        erro = r.erro;
    return r.corpo;
}

QByteArray WebSyncClient::httpPost(const QString &caminho, const QByteArray &corpo, bool &ok, QString &erro,
                                   int limiteMs)
{
    return executarHttp(QStringLiteral("POST"), QUrl(m_config.servidorUrl + caminho, QUrl::TolerantMode),
                        m_config.apiKey, corpo, ok, erro, limiteMs);
}

QByteArray WebSyncClient::httpGet(const QString &caminho, bool &ok, QString &erro, int limiteMs)
{
    return executarHttp(QStringLiteral("GET"), QUrl(m_config.servidorUrl + caminho, QUrl::TolerantMode),
                        m_config.apiKey, QByteArray(), ok, erro, limiteMs);
}

// ---- server state ----

void WebSyncClient::consultarServidor(std::function<void(const EstadoServidor &)> fim)
{
    const QString recusada = recusa(false);
    if (!recusada.isEmpty()) {
        EstadoServidor e;
        e.erro = recusada;
        adiar([fim, e] { fim(e); });
        return;
    }
    pedirJson(QStringLiteral("GET"), QStringLiteral("/api/sync/ping.php"), QByteArray(), m_limites.pedidoMs,
              QStringLiteral("sync.erro_resposta_inesperada"), [fim](const ResultadoWeb &r) {
                  EstadoServidor e;
                  e.ok = r.ok;
                  e.erro = r.erro;
                  if (r.ok) {
                      e.loja = r.resposta.value(QStringLiteral("loja")).toString();
                      e.docs = r.resposta.value(QStringLiteral("docs_no_servidor")).toInt(-1);
                      e.zonas = r.resposta.value(QStringLiteral("zonas_no_servidor")).toInt(-1);
                      e.mesas = r.resposta.value(QStringLiteral("mesas_no_servidor")).toInt(-1);
                  }
                  fim(e);
              });
}

bool WebSyncClient::ping(QString &erro)
{
    const EstadoServidor e = esperarLocal<EstadoServidor>(this, [this](auto fim) { consultarServidor(std::move(fim)); });
    if (!e.ok)
        erro = e.erro;
    return e.ok;
}

bool WebSyncClient::lojaVaziaNoServidor(bool &vazia, QString &nomeLoja, QString &erro)
{
    vazia = false;
    const EstadoServidor e = esperarLocal<EstadoServidor>(this, [this](auto fim) { consultarServidor(std::move(fim)); });
    if (!e.ok) {
        erro = e.erro;
        return false;
    }
    nomeLoja = e.loja;
    vazia = e.docs == 0;
    return true;
}

QVariantMap WebSyncClient::lojaVaziaNoServidorQml()
{
    bool vazia = false;
    QString nome;
    QString erro;
    const bool ok = lojaVaziaNoServidor(vazia, nome, erro);
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("vazia"), vazia},
            {QStringLiteral("nomeLoja"), nome},
            {QStringLiteral("erro"), erro}};
}

bool WebSyncClient::zonasMesasNoServidor(bool &vazio, QString &erro)
{
    vazio = false;
    const EstadoServidor e = esperarLocal<EstadoServidor>(this, [this](auto fim) { consultarServidor(std::move(fim)); });
    if (!e.ok) {
        erro = e.erro;
        return false;
    }
    vazio = e.zonas == 0 && e.mesas == 0;
    return true;
}
