/*
 * Matches each outside HTTP request against a fixed table of routes, sends those that fit and
 * answers the rest with a refusal. pedirExterno finds the route, lets a test hook adjust the
 * reading rules and asks recusaDe for a reason to stop; it then either queues a LeituraFeita
 * marked Recusado or builds the request and hands its reply to lerResposta. Both ways end in the
 * same callback, so a caller handles a refusal like another kind of ending. esperarPedidoExterno
 * is the waiting form built on top. The test hook and the list of routes asked for are shared by
 * all calls.
 */
#include "http/PedidoExterno.h"

#include "http/CabecalhoSeguro.h"
#include "http/EnderecoServidor.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

namespace {

// While this is empty, pedirExterno uses the caller's rules as given.
std::function<void(const RotaExterna &, RegrasLeitura &)> g_ajusteTestes;
// Names of matched routes, each once; pedirExterno appends, so the order is that of the first
// request.
QStringList g_pedidas;

RotaExterna rota(const char *nome, ParExterno par, const char *metodo, const char *caminho, const char *acao = "")
{
    return {QString::fromLatin1(nome), par, QByteArray(metodo), QString::fromLatin1(caminho),
            QString::fromLatin1(acao)};
}

// Compares by ending, so a server installed under a folder still matches:
// "/loja/api/sync/ping.php" fits "/api/sync/ping.php".
bool caminhoDe(const RotaExterna &r, const QString &caminho)
{
    if (!r.caminho.endsWith(QLatin1Char('/')))
        return caminho.endsWith(r.caminho);
    const int barra = caminho.lastIndexOf(QLatin1Char('/'));
    // The last segment must not be empty, and what precedes it must end in the row's path. For
    // "/images/", the path "/loja/images/a.png" is cut after its last slash to "/loja/images/" and
    // fits; "/images/" alone and "/images/x/a.png" do not.
    return barra >= 0 && barra + 1 < caminho.size() && caminho.left(barra + 1).endsWith(r.caminho);
}

// Peer, method, action and path must all agree, since several rows share a path and differ only in
// method or action. The method is compared with its case, so "post" finds nothing. The pointer
// refers to the static list in rotasExternas() and stays valid after the call.
const RotaExterna *rotaDe(const PedidoExterno &p)
{
    const QString caminho = p.url.path();
    for (const RotaExterna &r : rotasExternas())
        if (r.par == p.par && r.metodo == p.metodo && r.acao == p.acao && caminhoDe(r, caminho))
            return &r;
    return nullptr;
}

// A header name is a token: letters, digits and "-".
bool nomeCabecalhoValido(const QByteArray &nome)
{
    // Without this an empty name would pass, as the loop would have nothing to reject.
    if (nome.isEmpty())
        return false;
    for (const char c : nome)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

// Makes a rejected header name fit for a one-line message: each byte outside printable ASCII
// becomes "?", so a name with a line break in it reads "X?Y".
QString semControlo(const QByteArray &nome)
{
    QString r = QString::fromLatin1(nome);
    for (QChar &c : r)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            c = QLatin1Char('?');
    return r;
}

// Why pedido may not leave; empty when it may.
QString recusaDe(const PedidoExterno &p, const RotaExterna *r)
{
    const QString endereco = urlParaLog(p.url);
    if (!r)
        return I18n::t(QStringLiteral("sync.erro_pedido_nao_previsto"), {{QStringLiteral("url"), endereco}});
    if (!enderecoAceite(p.url))
        return I18n::t(QStringLiteral("sync.erro_endereco_inseguro"));
    // The message names the header but leaves out its value, which may be a key.
    for (const auto &c : p.cabecalhos)
        if (!nomeCabecalhoValido(c.first) || !valorCabecalhoSeguro(QString::fromUtf8(c.second)))
            return I18n::t(QStringLiteral("sync.erro_cabecalho_controlo"),
                           {{QStringLiteral("cabecalho"), semControlo(c.first)}, {QStringLiteral("url"), endereco}});
    return QString();
}

// What happened, for the log (the texts for staff are the callers').
QString motivoParaLog(const LeituraFeita &l, const RegrasLeitura &regras)
{
    switch (l.fim) {
    case LeituraFeita::Silencio:
        return QStringLiteral("nada chegou em %1 ms").arg(regras.inatividadeMs);
    case LeituraFeita::Teto:
        return QStringLiteral("não acabou em %1 ms (teto)").arg(regras.totalMs);
    case LeituraFeita::Excedeu:
        return QStringLiteral("passou o limite de %1 bytes").arg(regras.maxBytes);
    case LeituraFeita::Cortada:
        return QStringLiteral("cortada após %1 bytes").arg(l.recebidos);
    case LeituraFeita::FalhaEscrita:
        return QStringLiteral("a escrita do corpo falhou após %1 bytes").arg(l.recebidos);
    case LeituraFeita::Recusado:
        return QStringLiteral("recusado antes de sair — ") + l.recusa;
    // These two endings have no text here; pedirExterno filters them out before it logs.
    case LeituraFeita::Completa:
    case LeituraFeita::ErroRede:
        break;
    }
    return QString();
}

} // namespace

// A request without a row here is refused, so a new kind of call needs its row first. The list is
// built on the first call and then stays unchanged, which lets rotaDe hand out pointers into it.
const QList<RotaExterna> &rotasExternas()
{
    using P = ParExterno;
    static const QList<RotaExterna> rotas = {
        rota("central.ping", P::Central, "GET", "/api/sync/ping.php"),
        rota("central.numeracao", P::Central, "GET", "/api/sync/verificar_numeracao.php"),
        rota("central.envio", P::Central, "POST", "/api/sync/push.php"),
        rota("central.catalogo", P::Central, "GET", "/api/sync/pull.php"),
        rota("central.restauro", P::Central, "GET", "/api/sync/restaurar.php"),
        rota("central.nova_serie", P::Central, "POST", "/api/sync/nova_serie.php"),
        rota("central.serie_info", P::Central, "GET", "/api/sync/serie_info.php"),
        rota("central.perfil_loja", P::Central, "POST", "/api/sync/enviar_perfil_loja.php"),
        rota("central.config_postos", P::Central, "GET", "/api/sync/posto_config.php"),
        rota("central.config_posto", P::Central, "POST", "/api/sync/posto_config.php"),
        rota("central.zonas_mesas", P::Central, "POST", "/api/sync/zonas_mesas.php"),
        rota("central.imagem", P::Central, "GET", "/images/"),
        rota("central.envio_imagem", P::Central, "POST", "/api/sync/upload_imagem.php"),
        rota("central.mesas_abertas", P::Central, "POST", "/api/sync/mesas_abertas.php"),
        rota("pedidos_mesa.pendentes", P::Central, "GET", "/api/sync/pedidos_mesa.php", "pendentes"),
        rota("pedidos_mesa.decidir", P::Central, "POST", "/api/sync/pedidos_mesa.php", "decidir"),
        rota("pedidos_mesa.lancado", P::Central, "POST", "/api/sync/pedidos_mesa.php", "lancado"),
        rota("pedidos_mesa.falha_lancar", P::Central, "POST", "/api/sync/pedidos_mesa.php", "falha_lancar"),
        rota("monitor.info", P::Monitor, "GET", "/api/sync/ementa_monitor.php", "info"),
        rota("monitor.abertos", P::Monitor, "GET", "/api/sync/ementa_monitor.php", "abertos"),
        rota("monitor.estado", P::Monitor, "POST", "/api/sync/ementa_monitor.php", "estado"),
        rota("monitor.recuperar", P::Monitor, "POST", "/api/sync/ementa_monitor.php", "recuperar"),
        rota("monitor.decidir", P::Monitor, "POST", "/api/sync/ementa_monitor.php", "decidir"),
        rota("monitor.pin", P::Monitor, "POST", "/api/sync/ementa_monitor.php", "pin"),
        rota("at.registar_serie", P::AT, "POST", "/SeriesWSService", "registarSerie"),
        rota("at.consultar_series", P::AT, "POST", "/SeriesWSService", "consultarSeries"),
        rota("at.finalizar_serie", P::AT, "POST", "/SeriesWSService", "finalizarSerie"),
        rota("at.anular_serie", P::AT, "POST", "/SeriesWSService", "anularSerie"),
        rota("at.documento_transporte", P::AT, "POST", "/sgdtws/documentosTransporte", "envioDocumentoTransporte"),
    };
    return rotas;
}

void pedirExterno(QObject *dono, PedidoExterno pedido, RegrasLeitura regras,
                  std::function<void(const LeituraFeita &)> fim)
{
    const RotaExterna *r = rotaDe(pedido);
    // The log needs a name even when no row matched.
    const QString nome = r ? r->nome : QStringLiteral("(não prevista)");
    if (r) {
        // Noted before the refusal tests, so a known route with a bad address or header still
        // counts as asked for.
        if (!g_pedidas.contains(r->nome))
            g_pedidas << r->nome;
        // Changes this call's own copy of the rules; the caller's are untouched.
        if (g_ajusteTestes)
            g_ajusteTestes(*r, regras);
    }
    const QString endereco = urlParaLog(pedido.url);
    const QString recusa = recusaDe(pedido, r);
    if (!recusa.isEmpty()) {
        // Ownership of the form came with the request, and here there is no reply to hand it to,
        // so it is freed now.
        delete pedido.formulario;
        LeituraFeita l;
        l.fim = LeituraFeita::Recusado;
        l.recusa = recusa;
        l.regras = regras;
        qWarning().noquote() << "Rede externa:" << nome << endereco << "—" << motivoParaLog(l, regras);
        // Queued rather than called directly, so fim runs after this function has returned. With
        // dono as context, the call is dropped if dono is destroyed first.
        QTimer::singleShot(0, dono, [fim = std::move(fim), l] { fim(l); });
        return;
    }

    QNetworkRequest pedidoRede(pedido.url);
    for (const auto &c : pedido.cabecalhos)
        pedidoRede.setRawHeader(c.first, c.second);
    // A redirect to another origin would carry the key away.
    if (pedido.par != ParExterno::AT)
        pedidoRede.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Without a value, the request keeps Qt's default TLS configuration.
    if (pedido.tls)
        pedidoRede.setSslConfiguration(*pedido.tls);

    // One manager per request: nothing is shared between requests, and an
    // owner that goes away takes its request with it.
    auto *rede = new QNetworkAccessManager(dono);
    QNetworkReply *resposta = nullptr;
    // Whatever is not "POST" goes out as a GET. That holds because the table has only these two
    // methods and an unmatched request was refused above; a third method needs its own branch
    // here.
    if (pedido.metodo != "POST") {
        resposta = rede->get(pedidoRede);
    } else if (pedido.formulario) {
        resposta = rede->post(pedidoRede, pedido.formulario);
        // Qt reads the form while it sends, so it must live as long as the reply; as its child it
        // is deleted with it.
        pedido.formulario->setParent(resposta);
    } else {
        resposta = rede->post(pedidoRede, pedido.corpo);
    }
    lerResposta(resposta, regras, [rede, nome, endereco, fim = std::move(fim)](const LeituraFeita &l) {
        // Deferred, because this callback can be running inside a signal of the manager's own
        // reply; deleting at once would destroy objects still in use.
        rede->deleteLater();
        if (l.fim != LeituraFeita::Completa && l.fim != LeituraFeita::ErroRede)
            qWarning().noquote() << "Rede externa:" << nome << endereco << "—" << motivoParaLog(l, l.regras);
        fim(l);
    });
}

LeituraFeita esperarPedidoExterno(PedidoExterno pedido, const RegrasLeitura &regras)
{
    // Owner of the request: if this function returns before the reply has ended, its destructor
    // takes the request down too.
    QObject dono;
    QEventLoop ciclo;
    std::optional<LeituraFeita> feita;
    pedirExterno(&dono, std::move(pedido), regras, [&feita, &ciclo](const LeituraFeita &l) {
        feita = l;
        ciclo.quit();
    });
    // quit() has no effect on a loop that has not started, so entering it with the result already
    // there would wait forever.
    if (!feita)
        ciclo.exec();
    // The loop can also end without a result, as when the application quits; the caller then gets
    // a default LeituraFeita.
    return feita.value_or(LeituraFeita());
}

void definirRegrasParaTestes(std::function<void(const RotaExterna &, RegrasLeitura &)> ajuste)
{
    g_ajusteTestes = std::move(ajuste);
}

QStringList rotasPedidas()
{
    return g_pedidas;
}
