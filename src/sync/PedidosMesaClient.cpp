/*
 * Talks to the back office about orders placed online at tables: it polls for them, posts actions
 * on them and turns replies into PedidoMesa values. Requests pass the same stages: recusaPedido()
 * checks address and key, pedidoPara() builds the request, and pedirExterno() sends it and reports
 * how the read ended. A poll answers through signals, decidir() waits for its reply, and the
 * marcar methods ignore theirs. A reply is a success when it was read completely and its "ok" is
 * the JSON value true.
 */
#include "sync/PedidosMesaClient.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "http/CabecalhoSeguro.h"
#include "http/EnderecoServidor.h"
#include "http/PedidoExterno.h"
#include "sync/ConfigSync.h"
#include "sync/EsperarLocal.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace {

const QString kCaminho = QStringLiteral("/api/sync/pedidos_mesa.php");
// The most a reply of this endpoint may take: a shop's waiting orders are kilobytes.
constexpr qint64 kMaxResposta = 16LL * 1024 * 1024;

QString texto(const QJsonValue &v) { return v.isString() ? v.toString() : QString(); }

double numero(const QJsonValue &v) { return v.isDouble() ? v.toDouble() : 0.0; }

// A whole JSON number within the range of an int, else padrao.
int inteiro(const QJsonValue &v, int padrao)
{
    if (!v.isDouble())
        return padrao;
    // JSON numbers arrive as doubles: 3.0 gives 3, while 2.5 and 1e10 give padrao. The range is
    // tested before the cast because casting a double that does not fit an int is undefined
    // behaviour.
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return padrao;
    return static_cast<int>(d);
}

// An absent or mistyped list reads as an empty one, so it does not turn the reply into a failure.
QList<PedidoMesa> pedidosDe(const QJsonValue &v)
{
    QList<PedidoMesa> r;
    const QJsonArray a = v.toArray();
    for (const QJsonValue &e : a)
        r << pedidoMesaDeJson(e.toObject());
    return r;
}

// A body that is not JSON, or not an object at the top, gives an empty object. Its "ok" is then
// undefined, so the callers take it for a failure.
QJsonObject objetoDe(const QByteArray &corpo) { return QJsonDocument::fromJson(corpo).object(); }

} // namespace

PedidoMesa pedidoMesaDeJson(const QJsonObject &obj)
{
    PedidoMesa p;
    p.codigo = texto(obj.value(QStringLiteral("codigo")));
    p.mesa_id = inteiro(obj.value(QStringLiteral("mesa_id")), 0);
    p.mesa_nome = texto(obj.value(QStringLiteral("mesa_nome")));
    p.total = numero(obj.value(QStringLiteral("total")));
    p.nota = texto(obj.value(QStringLiteral("nota")));
    p.criado_em = texto(obj.value(QStringLiteral("criado_em")));
    const QJsonArray linhas = obj.value(QStringLiteral("linhas")).toArray();
    for (const QJsonValue &e : linhas) {
        const QJsonObject o = e.toObject();
        LinhaPedidoMesa l;
        l.uid = texto(o.value(QStringLiteral("uid")));
        l.designacao = texto(o.value(QStringLiteral("designacao")));
        // A qtd of 3 stays 3, and 2.5, "2" or none at all read 1. Whole numbers such as 0 and -1
        // come through unchanged, for the test below to drop the line.
        l.qtd = inteiro(o.value(QStringLiteral("qtd")), 1);
        l.preco_unit = numero(o.value(QStringLiteral("preco_unit")));
        l.extra = numero(o.value(QStringLiteral("extra")));
        const QJsonValue comentarios = o.value(QStringLiteral("comentarios"));
        if (comentarios.isArray()) {
            const QJsonArray c = comentarios.toArray();
            // A comment that is not a text becomes an empty entry, so the others keep their
            // positions.
            for (const QJsonValue &t : c)
                l.comentarios << texto(t);
        }
        if (l.qtd > 0)
            p.linhas << l;
    }
    return p;
}

PedidosMesaClient::PedidosMesaClient(DatabaseManager *db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
    carregarConfig();
}

void PedidosMesaClient::carregarConfig()
{
    // Without a database the fields keep their defaults, an empty address and key and shop 0, so
    // configurado() answers false.
    if (!m_db)
        return;
    const ConfigSync c = configSync(m_db->configStr(QStringLiteral("sync_servidor_url")),
                                    m_db->configStr(QStringLiteral("sync_api_key")),
                                    lojaIdDeTexto(m_db->configStr(QStringLiteral("sync_loja_id"), QStringLiteral("0"))));
    m_servidorUrl = c.servidorUrl;
    m_apiKey = c.apiKey;
    m_lojaId = c.lojaId;
}

bool PedidosMesaClient::configurado() const
{
    // A terminal sends nothing itself, even with full settings: consultar(), enviarAcao() and
    // decidir() all ask here first.
    if (m_db && m_db->modoTerminalQml())
        return false;
    return !m_servidorUrl.isEmpty() && !m_apiKey.isEmpty() && m_lojaId > 0;
}

QUrl PedidosMesaClient::endereco() const
{
    return QUrl(m_servidorUrl + kCaminho, QUrl::TolerantMode);
}

// Call recusaPedido() first: the key goes into a header value here without another check.
PedidoExterno PedidosMesaClient::pedidoPara(const QByteArray &metodo, const QUrl &url, const QString &acao) const
{
    PedidoExterno p;
    p.par = ParExterno::Central;
    p.metodo = metodo;
    p.url = url;
    p.acao = acao;
    if (metodo == "POST")
        p.cabecalhos.emplaceBack("Content-Type", "application/json");
    p.cabecalhos.emplaceBack("Authorization", QByteArray("Bearer ") + m_apiKey.toUtf8());
    return p;
}

void PedidosMesaClient::consultar()
{
    // The flag is set on both paths below and cleared when the outcome arrives, so calls made in
    // between do nothing.
    if (!configurado() || m_consultaEmCurso)
        return;
    QUrl url = endereco();
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("loja_id"), QString::number(m_lojaId));
    q.addQueryItem(QStringLiteral("acao"), QStringLiteral("pendentes"));
    q.addQueryItem(QStringLiteral("lanca_auto"), QStringLiteral("1"));
    url.setQuery(q);
    const QString recusada = recusaPedido(url);
    if (!recusada.isEmpty()) {
        // Reported from the event loop, like a reply.
        m_consultaEmCurso = true;
        // With this as context, the timer is dropped if the client is destroyed first, and the
        // lambda never touches a dead object.
        QTimer::singleShot(0, this, [this, recusada] {
            m_consultaEmCurso = false;
            emit falhaConsulta(recusada);
        });
        return;
    }
    m_consultaEmCurso = true;
    RegrasLeitura regras;
    // Two clocks run: one for silence and one for the whole request. With the defaults, a reply
    // that stalls ends after 10 s, and one that keeps trickling ends at 60 s.
    regras.inatividadeMs = m_limiteConsultaMs;
    regras.totalMs = kTetoMs;
    regras.maxBytes = kMaxResposta;
    pedirExterno(this, pedidoPara("GET", url, QStringLiteral("pendentes")), regras,
                 [this, url](const LeituraFeita &l) {
        // Cleared before a signal goes out, so that a slot may start the next poll at once.
        m_consultaEmCurso = false;
        const QJsonObject o = objetoDe(l.partes.join());
        const QJsonValue ok = o.value(QStringLiteral("ok"));
        if (l.fim != LeituraFeita::Completa || !(ok.isBool() && ok.toBool())) {
            // The back office's own message is preferred; textoLeitura() serves when the reply
            // carries none.
            const QJsonValue e = o.value(QStringLiteral("erro"));
            emit falhaConsulta(e.isString() ? e.toString() : textoLeitura(l, url));
            return;
        }
        const QJsonValue hora = o.value(QStringLiteral("servidor_hora"));
        // Both lists are read before the first signal, and both signals go out even for empty
        // lists, so a receiver also learns that nothing is waiting.
        const QList<PedidoMesa> pendentes = pedidosDe(o.value(QStringLiteral("pedidos")));
        const QList<PedidoMesa> porLancar = pedidosDe(o.value(QStringLiteral("por_lancar")));
        emit pendentesRecebidos(pendentes, hora.isString() ? hora.toString() : QString());
        emit porLancarRecebidos(porLancar);
    });
}

QString PedidosMesaClient::recusaPedido(const QUrl &url) const
{
    if (!enderecoAceite(url)) {
        qWarning().noquote() << "Pedidos mesa: endereço recusado (é preciso https)" << urlParaLog(url);
        return I18n::t(QStringLiteral("sync.erro_endereco_inseguro"));
    }
    // The key ends up in the Authorization header, where a line break would end the header early.
    // The log names the problem without the key's value.
    if (!valorCabecalhoSeguro(m_apiKey)) {
        qWarning().noquote() << "Pedidos mesa: chave com caracteres de controlo — pedido recusado";
        return I18n::t(QStringLiteral("sync.erro_valor_controlo"), {{QStringLiteral("campo"), QStringLiteral("sync_api_key")}});
    }
    return QString();
}

// Does not ask configurado(), so callers must. A refusal reaches fim from the event loop, after
// this call has returned, marked as ErroRede so that it cannot pass for a complete reply.
void PedidosMesaClient::publicar(const QJsonObject &corpo, std::function<void(const LeituraFeita &, const QString &)> fim)
{
    const QUrl url = endereco();
    const QString recusada = recusaPedido(url);
    if (!recusada.isEmpty()) {
        QTimer::singleShot(0, this, [fim, recusada] {
            LeituraFeita l;
            l.fim = LeituraFeita::ErroRede;
            fim(l, recusada);
        });
        return;
    }
    QJsonObject copia = corpo;
    // Inserted into the copy last, so the client's own shop id replaces a "loja_id" already in
    // corpo.
    copia.insert(QStringLiteral("loja_id"), m_lojaId);
    PedidoExterno pedido = pedidoPara("POST", url, corpo.value(QStringLiteral("acao")).toString());
    pedido.corpo = QJsonDocument(copia).toJson(QJsonDocument::Compact);
    RegrasLeitura regras;
    regras.inatividadeMs = m_limiteAcaoMs;
    regras.totalMs = kTetoMs;
    regras.maxBytes = kMaxResposta;
    pedirExterno(this, std::move(pedido), regras,
                 [url, fim](const LeituraFeita &l) { fim(l, textoLeitura(l, url)); });
}

void PedidosMesaClient::enviarAcao(const QJsonObject &corpo)
{
    if (!configurado())
        return;
    // The outcome is dropped: neither a refusal nor a failed reply reaches the caller, and nothing
    // is repeated here.
    publicar(corpo, [](const LeituraFeita &, const QString &) {});
}

void PedidosMesaClient::marcarLancado(const QString &codigo)
{
    enviarAcao({{QStringLiteral("acao"), QStringLiteral("lancado")}, {QStringLiteral("codigo"), codigo}});
}

void PedidosMesaClient::marcarFalha(const QString &codigo, const QString &erro)
{
    enviarAcao({{QStringLiteral("acao"), QStringLiteral("falha_lancar")},
                {QStringLiteral("codigo"), codigo},
                {QStringLiteral("erro"), erro.left(200)}});
}

bool PedidosMesaClient::decidir(const QString &codigo, bool aceitar, const QString &motivo, QString &erro,
                                bool *conflito)
{
    // Reset before anything can return, so it is true on leaving only after a 409.
    if (conflito)
        *conflito = false;
    if (!configurado()) {
        erro = I18n::t(QStringLiteral("sync.erro_nao_configurado"));
        return false;
    }
    // Joins the two arguments of publicar()'s callback, since the wait yields a single value. An
    // empty texto is how a wait without an answer shows below.
    struct Fim {
        LeituraFeita l;
        QString texto;
    };
    // Other slots can run during the wait, even a second decidir(), so callers must not assume
    // their state is unchanged afterwards. The captured references stay valid because this frame
    // remains on the stack.
    const Fim f = esperarLocal<Fim>(this, [this, &codigo, aceitar, &motivo](std::function<void(const Fim &)> fim) {
        publicar({{QStringLiteral("acao"), QStringLiteral("decidir")},
                  {QStringLiteral("codigo"), codigo},
                  {QStringLiteral("aceitar"), aceitar},
                  {QStringLiteral("motivo"), motivo}},
                 [fim](const LeituraFeita &l, const QString &texto) { fim({l, texto}); });
    });
    // No member is used from here on: the client may have been destroyed during the wait, so the
    // rest works from f and the arguments.
    const QJsonObject o = objetoDe(f.l.partes.join());
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    if (f.l.fim == LeituraFeita::Completa && ok.isBool() && ok.toBool())
        return true;
    if (conflito && f.l.estadoHttp == 409)
        *conflito = true;
    const QJsonValue e = o.value(QStringLiteral("erro"));
    // First choice is the back office's message, then a general text if no answer came, then the
    // text on how the read ended. A 409 with an "erro" text therefore sets conflito and still
    // gives staff that text.
    erro = e.isString() ? e.toString()
        : f.texto.isEmpty() ? I18n::t(QStringLiteral("sync.erro_resposta_inesperada")) // the client went away
                            : f.texto;
    return false;
}
