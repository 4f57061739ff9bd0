/*
 * Sends requests to the back office and hands the outcome to callbacks. The path is layered: pedir
 * adds the configured address and key, pedirUrl checks them and sets the limits, acompanhar turns
 * the finished read into a RespostaWeb, and pedirJson parses the body on a worker and applies the
 * "ok"/"erro" convention. Requests refused before sending still answer through the callback, on a
 * later turn of the event loop. The blocking forms wait on the same calls in a local event loop,
 * so other events, including timers, run meanwhile.
 */
#include "sync/WebSyncClient.h"

#include "app/EmFundo.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "http/CabecalhoSeguro.h"
#include "http/EnderecoServidor.h"
#include "http/PedidoExterno.h"
#include "sync/EsperarLocal.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTimer>

#include <utility>

namespace {

// Reduces Qt's interfaces to the three facts macsDeInterfaces filters on, the same shape a source
// set by definirFonteInterfaces returns.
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
    // A body that is not a JSON object gives an empty string here, which tells the caller to keep
    // its own message.
    const QJsonValue e = QJsonDocument::fromJson(corpo).object().value(QStringLiteral("erro"));
    return e.isString() ? e.toString() : QString();
}

} // namespace

// A request to the back office with the key as bearer token and the device
// header, and the JSON type unless json is false (a multipart body).
PedidoExterno WebSyncClient::pedidoPara(const QString &metodo, const QUrl &url, const QString &chave,
                                        bool json) const
{
    PedidoExterno p;
    p.par = ParExterno::Central;
    // Only the exact text "POST" gives a POST; anything else is sent as a GET.
    p.metodo = metodo == QLatin1String("POST") ? QByteArray("POST") : QByteArray("GET");
    p.url = url;
    if (json)
        p.cabecalhos.emplaceBack("Content-Type", "application/json");
    // Without a key, or without a usable hardware address below, the header is left out rather
    // than sent empty.
    if (!chave.isEmpty())
        p.cabecalhos.emplaceBack("Authorization", QByteArray("Bearer ") + chave.toUtf8());
    const QString macs = macsDispositivo();
    if (!macs.isEmpty())
        p.cabecalhos.emplaceBack("X-Device-Mac", macs.toUtf8());
    return p;
}

// Joins the hardware addresses of the active interfaces with commas, in the order given. Two
// active interfaces reporting "aa:bb:cc:dd:ee:01" and "AA:BB:CC:DD:EE:01 " yield one entry,
// "AA:BB:CC:DD:EE:01".
QString macsDeInterfaces(const QList<InterfaceRede> &interfaces)
{
    QStringList macs;
    for (const InterfaceRede &i : interfaces) {
        if (i.loopback || !i.ativa)
            continue;
        // Normalised before the duplicate test below, which compares exact text.
        const QString mac = i.hardware.trimmed().toUpper();
        // The list becomes a header value, so an address that valorCabecalhoSeguro refuses is
        // dropped on its own and the others are still sent.
        if (mac.isEmpty() || mac == QLatin1String("00:00:00:00:00:00") || macs.contains(mac)
            || !valorCabecalhoSeguro(mac))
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
    // The timer runs from construction, every 10 seconds, so verificarMesasAbertas can be called
    // before any configuration is loaded.
    m_timerMesasAbertas->setInterval(10000);
    connect(m_timerMesasAbertas, &QTimer::timeout, this, &WebSyncClient::verificarMesasAbertas);
    m_timerMesasAbertas->start();
}

WebSyncClient::~WebSyncClient() = default;

void WebSyncClient::configurar(const QString &servidorUrl, const QString &apiKey, int lojaId)
{
    // Replaces address, key and shop together. A request already started keeps the address and key
    // it was built with; the next one takes the new values.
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
    // A missing shop setting is read as the text "0" and goes through the same conversion as a
    // stored one.
    configurar(m_db->configStr(QStringLiteral("sync_servidor_url")), m_db->configStr(QStringLiteral("sync_api_key")),
               lojaIdDeTexto(m_db->configStr(QStringLiteral("sync_loja_id"), QStringLiteral("0"))));
}

bool WebSyncClient::configurado() const
{
    // In terminal mode the client counts as not configured even with complete settings, so callers
    // that check recusa send nothing.
    if (m_db && m_db->modoTerminalQml())
        return false;
    return configSyncCompleta(m_config);
}

// Returns the reason not to start an operation, or an empty string to go ahead. Configuration is
// checked first, so a client lacking both settings and database reports the settings.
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
    // Using this as the timer's context drops the step if the client is destroyed before it runs.
    QTimer::singleShot(0, this, std::move(passo));
}

QString WebSyncClient::macsDispositivo() const
{
    // Read again for every request, so an interface going up or down shows in the next header. An
    // empty source falls back to the system's interfaces.
    return macsDeInterfaces(m_fonteInterfaces ? m_fonteInterfaces() : interfacesDoSistema());
}

void WebSyncClient::definirFonteInterfaces(std::function<QList<InterfaceRede>()> fonte)
{
    m_fonteInterfaces = std::move(fonte);
}

// ---- the call ----

void WebSyncClient::pedir(const QString &metodo, const QString &caminho, const QByteArray &corpo, int limiteMs,
                          std::function<void(const RespostaWeb &)> fim, qint64 maxBytes)
{
    // Address and path are joined as plain text, so the slash between them has to come from one of
    // the two, as in "/api/sync/ping.php".
    pedirUrl(metodo, QUrl(m_config.servidorUrl + caminho, QUrl::TolerantMode), m_config.apiKey, corpo, limiteMs,
             std::move(fim), maxBytes);
}

// Runs before the request is built, so neither the key nor the device header is prepared for an
// address that is not accepted. An empty string means the request may go. The log lines carry the
// address through urlParaLog and leave the key out.
QString WebSyncClient::recusaPedido(const QUrl &url, const QString &chave) const
{
    if (!enderecoAceite(url)) {
        qWarning().noquote() << "Sync: endereço recusado (é preciso https)" << urlParaLog(url);
        return I18n::t(QStringLiteral("sync.erro_endereco_inseguro"));
    }
    // Second guard: a key that slipped past its checks never becomes a header.
    if (!valorCabecalhoSeguro(chave)) {
        qWarning().noquote() << "Sync: chave com caracteres de controlo — pedido recusado" << urlParaLog(url);
        return I18n::t(QStringLiteral("sync.erro_valor_controlo"), {{QStringLiteral("campo"), QStringLiteral("sync_api_key")}});
    }
    return QString();
}

void WebSyncClient::pedirUrl(const QString &metodo, const QUrl &url, const QString &chave, const QByteArray &corpo,
                             int limiteMs, std::function<void(const RespostaWeb &)> fim, qint64 maxBytes)
{
    if (const QString recusada = recusaPedido(url, chave); !recusada.isEmpty()) {
        RespostaWeb r;
        r.erro = recusada;
        // Deferred so that fim does not run inside the caller's own call, before the caller has
        // finished setting up its state.
        adiar([fim = std::move(fim), r] { fim(r); });
        return;
    }
    PedidoExterno pedido = pedidoPara(metodo, url, chave);
    pedido.corpo = corpo;
    RegrasLeitura regras;
    // limiteMs bounds the silence between data, not the whole request: a slow reply that keeps
    // arriving may outlast it, up to totalMs.
    regras.inatividadeMs = limiteMs;
    regras.totalMs = m_limites.pedidoTetoMs;
    // Zero or a negative maxBytes selects the general limit for replies.
    regras.maxBytes = maxBytes > 0 ? maxBytes : m_limites.respostaMaxBytes;
    acompanhar(std::move(pedido), regras, std::move(fim));
}

void WebSyncClient::pedirParaFicheiro(const QString &caminho, QIODevice *destino, int limiteMs, qint64 maxBytes,
                                      std::function<void(const RespostaWeb &)> fim)
{
    // The body goes to destino, a bare pointer the caller has to keep valid until fim runs. A
    // refused request leaves it untouched.
    const QUrl url(m_config.servidorUrl + caminho, QUrl::TolerantMode);
    if (const QString recusada = recusaPedido(url, m_config.apiKey); !recusada.isEmpty()) {
        RespostaWeb r;
        r.erro = recusada;
        adiar([fim = std::move(fim), r] { fim(r); });
        return;
    }
    RegrasLeitura regras;
    regras.inatividadeMs = limiteMs;
    regras.totalMs = m_limites.restauroTetoMs;
    // Taken as given, without the fallback to the general limit that pedirUrl applies.
    regras.maxBytes = maxBytes;
    regras.destino = destino;
    acompanhar(pedidoPara(QStringLiteral("GET"), url, m_config.apiKey), regras, std::move(fim));
}

void WebSyncClient::acompanhar(PedidoExterno pedido, const RegrasLeitura &regras,
                               std::function<void(const RespostaWeb &)> fim)
{
    // Copied before pedido is moved into the call below, because the callback needs it for the
    // error text.
    const QUrl url = pedido.url;
    pedirExterno(this, std::move(pedido), regras, [this, url, fim](const LeituraFeita &l) {
        RespostaWeb r;
        r.ok = l.fim == LeituraFeita::Completa;
        // Both time limits, silence and total, are reported as expirou; going over the size limit
        // is reported separately.
        r.expirou = l.fim == LeituraFeita::Silencio || l.fim == LeituraFeita::Teto;
        r.excedeu = l.fim == LeituraFeita::Excedeu;
        if (!r.ok)
            r.erro = textoLeitura(l, url);
        // After a time or size limit the body may be cut short, so it is not passed on. A network
        // error goes on, since the server may have explained it in the body.
        if (l.fim != LeituraFeita::Completa && l.fim != LeituraFeita::ErroRede) {
            fim(r);
            return;
        }
        // One or two pieces are cheap enough to join here. A success or an empty body then ends at
        // once, while an error with a body still goes to the worker to be parsed.
        if (l.partes.size() <= 2) {
            r.corpo = l.partes.join();
            if (r.ok || r.corpo.isEmpty()) {
                fim(r);
                return;
            }
        }
        // A large body is joined there: copying megabytes into fresh memory
        // at once would hold the GUI thread for tens of milliseconds. An HTTP
        // error with a body: the server's own "erro" when it gives one.
        EmFundo::lancar<RespostaWeb>(
            this,
            [r, pecas = l.partes]() mutable {
                // Still empty only when there were more than two pieces; a short error body was
                // joined above.
                if (r.corpo.isEmpty())
                    r.corpo = pecas.join();
                if (!r.ok && !r.corpo.isEmpty()) {
                    const QString doServidor = erroDoCorpo(r.corpo);
                    // For an error reply with {"erro":"x"} the message becomes "x"; without such a
                    // text the one from textoLeitura stays.
                    if (!doServidor.isEmpty())
                        r.erro = doServidor;
                }
                return r;
            },
            fim);
    });
}

QString WebSyncClient::respostaInvalida(const QString &caminho) const
{
    // The address is shown to the user, so it goes through urlSemCredenciais first.
    return I18n::t(QStringLiteral("sync.erro_resposta_invalida"),
                   {{QStringLiteral("url"), urlSemCredenciais(QUrl(m_config.servidorUrl + caminho, QUrl::TolerantMode))}});
}

namespace {

// A body's top-level object, and whether it was one.
struct CorpoJson {
    // Tells a body of {} from one that is no object at all, as o is empty in both cases.
    bool objeto = false;
    QJsonObject o;
};

CorpoJson lerCorpoJson(const QByteArray &corpo)
{
    const QJsonDocument d = QJsonDocument::fromJson(corpo);
    return {d.isObject(), d.object()};
}

// Applies the reply convention. Only a JSON true counts as success, so "ok": 1 fails. On failure
// {"ok":false,"erro":"x"} gives "x", {"ok":false} gives the fallback text, and a body that is not
// an object, such as an HTML page, gives invalida. The parsed object is kept in resposta either
// way.
ResultadoWeb convencao(const CorpoJson &c, const QString &invalida, const QString &fallbackChave)
{
    ResultadoWeb r;
    r.resposta = c.o;
    r.ok = c.o.value(QStringLiteral("ok")).toBool(false);
    if (r.ok)
        return r;
    const QJsonValue e = c.o.value(QStringLiteral("erro"));
    r.erro = e.isString() ? e.toString() : c.objeto ? I18n::t(fallbackChave) : invalida;
    return r;
}

} // namespace

ResultadoWeb WebSyncClient::lerConvencao(const QByteArray &corpo, const QString &caminho,
                                         const QString &fallbackChave) const
{
    // Parses on the calling thread, unlike pedirJson, so a large body holds that thread.
    return convencao(lerCorpoJson(corpo), respostaInvalida(caminho), fallbackChave);
}

void WebSyncClient::pedirJson(const QString &metodo, const QString &caminho, const QByteArray &corpo, int limiteMs,
                              const QString &fallbackChave, std::function<void(const ResultadoWeb &)> fim)
{
    pedir(metodo, caminho, corpo, limiteMs, [this, caminho, fallbackChave, fim](const RespostaWeb &w) {
        // A transport failure skips parsing: resposta stays empty and the transport's message is
        // passed on.
        if (!w.ok) {
            ResultadoWeb r;
            r.erro = w.erro;
            fim(r);
            return;
        }
        EmFundo::lancar<CorpoJson>(
            this, [corpo = w.corpo] { return lerCorpoJson(corpo); },
            [this, caminho, fallbackChave, fim](const CorpoJson &c) {
                // The texts are chosen here and not on the worker, as they need the translations
                // and m_config.
                fim(convencao(c, respostaInvalida(caminho), fallbackChave));
            });
    });
}

QByteArray WebSyncClient::executarHttp(const QString &metodo, const QUrl &url, const QString &chave,
                                       const QByteArray &corpo, bool &ok, QString &erro, int limiteMs)
{
    // Capturing by reference works because pedirUrl is called before esperarLocal returns, while
    // the arguments still exist.
    const RespostaWeb r = esperarLocal<RespostaWeb>(this, [&](std::function<void(const RespostaWeb &)> fim) {
        pedirUrl(metodo, url, chave, corpo, limiteMs, std::move(fim));
    });
    ok = r.ok;
    // erro is written only on failure, so a text the caller already had there survives a success;
    // ok is set either way.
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
    // Asking the server for its state does not need the local database, so only the configuration
    // is checked.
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
                      // A count the reply leaves out becomes -1, not 0, because the callers below
                      // take 0 to mean the server holds none.
                      e.docs = r.resposta.value(QStringLiteral("docs_no_servidor")).toInt(-1);
                      e.zonas = r.resposta.value(QStringLiteral("zonas_no_servidor")).toInt(-1);
                      e.mesas = r.resposta.value(QStringLiteral("mesas_no_servidor")).toInt(-1);
                  }
                  fim(e);
              });
}

bool WebSyncClient::ping(QString &erro)
{
    // Blocks in a local event loop, so the caller must expect other events to be handled before
    // this returns.
    const EstadoServidor e = esperarLocal<EstadoServidor>(this, [this](auto fim) { consultarServidor(std::move(fim)); });
    if (!e.ok)
        erro = e.erro;
    return e.ok;
}

bool WebSyncClient::lojaVaziaNoServidor(bool &vazia, QString &nomeLoja, QString &erro)
{
    // Cleared first, so a failed query cannot be taken for an empty shop.
    vazia = false;
    const EstadoServidor e = esperarLocal<EstadoServidor>(this, [this](auto fim) { consultarServidor(std::move(fim)); });
    if (!e.ok) {
        erro = e.erro;
        return false;
    }
    nomeLoja = e.loja;
    // Only a reported 0 counts as empty: with "docs_no_servidor" missing, docs is -1 and vazia
    // stays false.
    vazia = e.docs == 0;
    return true;
}

QVariantMap WebSyncClient::lojaVaziaNoServidorQml()
{
    bool vazia = false;
    QString nome;
    QString erro;
    const bool ok = lojaVaziaNoServidor(vazia, nome, erro);
    // All four keys are present on success and failure alike, so QML has to test "ok" before
    // relying on "vazia".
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
    // Both counts must be reported as 0. With 0 zones and the tables count missing, mesas is -1
    // and vazio stays false.
    vazio = e.zonas == 0 && e.mesas == 0;
    return true;
}
