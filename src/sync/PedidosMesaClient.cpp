#include "sync/PedidosMesaClient.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/ConfigSync.h"
#include "sync/EnderecoServidor.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace {

const QString kCaminho = QStringLiteral("/api/sync/pedidos_mesa.php");

QString texto(const QJsonValue &v) { return v.isString() ? v.toString() : QString(); }

double numero(const QJsonValue &v) { return v.isDouble() ? v.toDouble() : 0.0; }

// A whole JSON number within the range of an int, else padrao.
int inteiro(const QJsonValue &v, int padrao)
{
    if (!v.isDouble())
        return padrao;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return padrao;
    return static_cast<int>(d);
}

QList<PedidoMesa> pedidosDe(const QJsonValue &v)
{
    QList<PedidoMesa> r;
    const QJsonArray a = v.toArray();
    for (const QJsonValue &e : a)
        r << pedidoMesaDeJson(e.toObject());
    return r;
}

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
        l.qtd = inteiro(o.value(QStringLiteral("qtd")), 1);
        l.preco_unit = numero(o.value(QStringLiteral("preco_unit")));
        l.extra = numero(o.value(QStringLiteral("extra")));
        const QJsonValue comentarios = o.value(QStringLiteral("comentarios"));
        if (comentarios.isArray()) {
            const QJsonArray c = comentarios.toArray();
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
    , m_rede(new QNetworkAccessManager(this))
{
    carregarConfig();
}

void PedidosMesaClient::carregarConfig()
{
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
    if (m_db && m_db->modoTerminalQml())
        return false;
    return !m_servidorUrl.isEmpty() && !m_apiKey.isEmpty() && m_lojaId > 0;
}

QUrl PedidosMesaClient::endereco() const
{
    return QUrl(m_servidorUrl + kCaminho, QUrl::TolerantMode);
}

void PedidosMesaClient::consultar()
{
    if (!configurado() || m_consultaEmCurso)
        return;
    QUrl url = endereco();
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("loja_id"), QString::number(m_lojaId));
    q.addQueryItem(QStringLiteral("acao"), QStringLiteral("pendentes"));
    q.addQueryItem(QStringLiteral("lanca_auto"), QStringLiteral("1"));
    url.setQuery(q);
    if (!enderecoAceite(url)) {
        qWarning().noquote() << "Pedidos mesa: endereço recusado (é preciso https)" << urlParaLog(url);
        const QString erro = I18n::t(QStringLiteral("sync.erro_endereco_inseguro"));
        // Reported from the event loop, like a reply.
        m_consultaEmCurso = true;
        QTimer::singleShot(0, this, [this, erro] {
            m_consultaEmCurso = false;
            emit falhaConsulta(erro);
        });
        return;
    }
    m_consultaEmCurso = true;
    QNetworkRequest pedido(url);
    pedido.setRawHeader("Authorization", QByteArray("Bearer ") + m_apiKey.toUtf8());
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    pedido.setTransferTimeout(m_limiteConsultaMs);
    QNetworkReply *resposta = m_rede->get(pedido);
    connect(resposta, &QNetworkReply::finished, this, [this, resposta, url] {
        m_consultaEmCurso = false;
        resposta->deleteLater();
        const QJsonObject o = objetoDe(resposta->readAll());
        const bool falhou = resposta->error() != QNetworkReply::NoError;
        const QJsonValue ok = o.value(QStringLiteral("ok"));
        if (falhou || !(ok.isBool() && ok.toBool())) {
            const QJsonValue e = o.value(QStringLiteral("erro"));
            emit falhaConsulta(e.isString() ? e.toString()
                                            : textoErroSemUrl(resposta->errorString(), url, urlSemCredenciais(url)));
            return;
        }
        const QJsonValue hora = o.value(QStringLiteral("servidor_hora"));
        const QList<PedidoMesa> pendentes = pedidosDe(o.value(QStringLiteral("pedidos")));
        const QList<PedidoMesa> porLancar = pedidosDe(o.value(QStringLiteral("por_lancar")));
        emit pendentesRecebidos(pendentes, hora.isString() ? hora.toString() : QString());
        emit porLancarRecebidos(porLancar);
    });
}

QNetworkReply *PedidosMesaClient::publicar(const QJsonObject &corpo)
{
    const QUrl url = endereco();
    if (!enderecoAceite(url)) {
        qWarning().noquote() << "Pedidos mesa: endereço recusado (é preciso https)" << urlParaLog(url);
        return nullptr;
    }
    QJsonObject copia = corpo;
    copia.insert(QStringLiteral("loja_id"), m_lojaId);
    QNetworkRequest pedido(url);
    pedido.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    pedido.setRawHeader("Authorization", QByteArray("Bearer ") + m_apiKey.toUtf8());
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    pedido.setTransferTimeout(m_limiteAcaoMs);
    return m_rede->post(pedido, QJsonDocument(copia).toJson(QJsonDocument::Compact));
}

void PedidosMesaClient::enviarAcao(const QJsonObject &corpo)
{
    if (!configurado())
        return;
    QNetworkReply *resposta = publicar(corpo);
    if (resposta)
        connect(resposta, &QNetworkReply::finished, resposta, &QObject::deleteLater);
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
    if (conflito)
        *conflito = false;
    if (!configurado()) {
        erro = I18n::t(QStringLiteral("sync.erro_nao_configurado"));
        return false;
    }
    QNetworkReply *resposta = publicar({{QStringLiteral("acao"), QStringLiteral("decidir")},
                                        {QStringLiteral("codigo"), codigo},
                                        {QStringLiteral("aceitar"), aceitar},
                                        {QStringLiteral("motivo"), motivo}});
    if (!resposta) {
        erro = I18n::t(QStringLiteral("sync.erro_endereco_inseguro"));
        return false;
    }
    QPointer<QNetworkReply> vigia(resposta);
    QPointer<PedidosMesaClient> eu(this);
    if (!resposta->isFinished()) {
        QEventLoop ciclo;
        connect(resposta, &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
        connect(resposta, &QObject::destroyed, &ciclo, &QEventLoop::quit);
        ciclo.exec();
    }
    if (!eu || !vigia) {
        erro = I18n::t(QStringLiteral("sync.erro_resposta_inesperada"));
        return false;
    }
    resposta->deleteLater();
    const int estado = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject o = objetoDe(resposta->readAll());
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    if (resposta->error() == QNetworkReply::NoError && ok.isBool() && ok.toBool())
        return true;
    if (conflito && estado == 409)
        *conflito = true;
    const QJsonValue e = o.value(QStringLiteral("erro"));
    const QUrl url = endereco();
    erro = e.isString() ? e.toString() : textoErroSemUrl(resposta->errorString(), url, urlSemCredenciais(url));
    return false;
}
