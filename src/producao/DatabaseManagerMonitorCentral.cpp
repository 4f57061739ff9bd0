/*
 * Talks over HTTP to the monitor endpoint of a central, and checks an operator's PIN there or on
 * this station. Requests go through monitorCentralPedido, which builds the address and body, waits
 * for a bounded reply and returns its JSON object, leaving in m_monitorCentralOk whether a JSON
 * object came back. The decision and PIN methods turn that result into maps for QML. PIN attempts
 * also pass through a limiter, which is created on first use and told how each checked attempt
 * ended. The alert sound is a function pointer installed from outside.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "i18n/I18n.h"
#include "operadores/LimitadorTentativas.h"
#include "http/CabecalhoSeguro.h"
#include "http/EnderecoServidor.h"
#include "http/PedidoExterno.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <cmath>

namespace {

// Shared by all DatabaseManager objects, since it lives at file scope. While it is null,
// somAlertaQml does nothing.
void (*s_somAlerta)() = nullptr;

const QString kCaminhoMonitor = QStringLiteral("/api/sync/ementa_monitor.php");
// The most a reply of the monitor endpoint may take: a monitor's orders are kilobytes.
constexpr qint64 kMaxRespostaMonitor = 16LL * 1024 * 1024;
// The ceiling of a call, as a multiple of its time limit.
constexpr int kTetoMonitorVezes = 3;

QString textoCampo(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers of this size are exact in a double and fit qint64, so they are written
        // without point or exponent. The bound also keeps infinity, which equals its own floor,
        // away from the cast.
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        // Seventeen significant digits are enough to read the same double back.
        return QString::number(d, 'g', 17);
    }
    return v.toString();
}

} // namespace

// All three settings are needed, so a partly configured central counts as none and its callers
// take the other path.
bool DatabaseManager::monitorCentralQml()
{
    return configStr(QStringLiteral("monitor_origem")) == QLatin1String("central")
        && !configStr(QStringLiteral("monitor_central_chave")).isEmpty()
        && !configStr(QStringLiteral("monitor_central_url")).isEmpty();
}

bool DatabaseManager::monitorDisponivelQml()
{
    return monitorCentralQml() || m_terminal;
}

// Two results must be kept apart. ok is true only when the reply is a JSON object whose "ok" is
// true; m_monitorCentralOk is true for any JSON object, even one that refuses. The returned object
// is empty when none was received, but a refusal is returned whole with its text in erro.
QJsonObject DatabaseManager::monitorCentralPedido(const QString &metodo, const QString &acao,
                                                  const QJsonObject &corpo, bool &ok, QString &erro, int timeoutMs)
{
    ok = false;
    const QString semLigacao = I18n::t(QStringLiteral("monitor.central_sem_ligacao"));
    QUrl url(configStr(QStringLiteral("monitor_central_url")).trimmed() + kCaminhoMonitor);
    // Checked before the key is read, so a refused address never gets a request carrying the
    // Authorization header.
    if (!enderecoAceite(url)) {
        m_monitorCentralOk = false;
        erro = semLigacao + QStringLiteral(" (") + I18n::t(QStringLiteral("sync.erro_endereco_inseguro")) + QLatin1Char(')');
        qWarning().noquote() << "Monitor central: endereço recusado" << urlParaLog(url);
        return {};
    }
    QByteArray corpoJson;
    if (metodo == QLatin1String("GET")) {
        QUrlQuery consulta;
        consulta.addQueryItem(QStringLiteral("acao"), acao);
        for (auto it = corpo.constBegin(); it != corpo.constEnd(); ++it)
            consulta.addQueryItem(it.key(), textoCampo(it.value()));
        // Replaces any query the configured address already had.
        url.setQuery(consulta);
    } else {
        QJsonObject c = corpo;
        // Inserted last, so the acao argument wins over a field of the same name in corpo.
        c.insert(QStringLiteral("acao"), acao);
        corpoJson = QJsonDocument(c).toJson(QJsonDocument::Compact);
    }

    // Second guard: a key that slipped past the import never becomes a header.
    const QString chave = configStr(QStringLiteral("monitor_central_chave"));
    if (!valorCabecalhoSeguro(chave)) {
        m_monitorCentralOk = false;
        erro = I18n::t(QStringLiteral("sync.erro_valor_controlo"),
                       {{QStringLiteral("campo"), QStringLiteral("monitor_central_chave")}});
        qWarning().noquote() << "Monitor central: chave com caracteres de controlo — pedido recusado";
        return {};
    }
    PedidoExterno pedido;
    pedido.par = ParExterno::Monitor;
    pedido.metodo = metodo == QLatin1String("POST") ? QByteArray("POST") : QByteArray("GET");
    pedido.url = url;
    pedido.acao = acao;
    pedido.cabecalhos = {{"Content-Type", "application/json"}, {"Authorization", QByteArray("Bearer ") + chave.toUtf8()}};
    pedido.corpo = corpoJson;

    // The time limit counts from the last byte that moved, the ceiling from
    // the start; the reply is read within its bound.
    RegrasLeitura regras;
    regras.inatividadeMs = timeoutMs;
    // With the 8000 ms used by monitorDecidirQml, a reply may stay silent for 8 s and take 24 s in
    // total; the 5000 ms of the PIN check gives 5 s and 15 s.
    regras.totalMs = kTetoMonitorVezes * timeoutMs;
    regras.maxBytes = kMaxRespostaMonitor;
    const LeituraFeita l = esperarPedidoExterno(std::move(pedido), regras);
    if (l.fim == LeituraFeita::Silencio || l.fim == LeituraFeita::Teto) {
        // The address and the wait, not just that the central is out of reach.
        m_monitorCentralOk = false;
        erro = semLigacao + QStringLiteral(" (") + textoLeitura(l, QUrl(urlParaLog(url))) + QLatin1Char(')');
        return {};
    }
    // The address without its query, and why, in the operator's language.
    const QString erroRede = textoLeitura(l, QUrl(urlParaLog(url)));
    // A reply with an HTTP error is parsed too, because its body may be a JSON object with the
    // central's own "erro". Other endings give a null document and fall into the branch below.
    const QJsonDocument doc = l.fim == LeituraFeita::Completa || l.fim == LeituraFeita::ErroRede
        ? QJsonDocument::fromJson(l.partes.join())
        : QJsonDocument();
    if (!doc.isObject()) {
        m_monitorCentralOk = false;
        // The central answered: whole, with something that is no JSON
        // object; with an HTTP error; or sending the request elsewhere
        // (refused). Otherwise it was not reached.
        const bool respondeu = l.fim == LeituraFeita::Completa || (l.fim == LeituraFeita::ErroRede && l.estadoHttp > 0);
        // Examples, all without a JSON object: no connection gives the "no link" text with the
        // reason; a refused redirect with status 302 gives the network text alone; status 500
        // gives "invalid reply" with the reason; a complete HTML page gives "invalid reply" with
        // the address.
        erro = !respondeu ? semLigacao + QStringLiteral(" (") + erroRede + QLatin1Char(')')
            : l.fim == LeituraFeita::ErroRede && l.estadoHttp < 400
            ? erroRede
            : I18n::t(QStringLiteral("monitor.central_resposta_invalida"),
                      {{QStringLiteral("detalhe"), l.fim == LeituraFeita::Completa ? urlParaLog(url) : erroRede}});
        qWarning().noquote() << "Monitor central: resposta inválida de" << urlParaLog(url) << "—" << erroRede;
        return {};
    }
    // Set before "ok" is read: a refusal still proves that the central answered.
    m_monitorCentralOk = true;
    const QJsonObject o = doc.object();
    ok = o.value(QStringLiteral("ok")).toBool(false);
    if (!ok)
        erro = o.value(QStringLiteral("erro")).isString() ? o.value(QStringLiteral("erro")).toString() : erroRede;
    return o;
}

// The key is left out of the map, so QML does not receive it from here.
QVariantMap DatabaseManager::monitorCentralInfoQml()
{
    return {{QStringLiteral("ativo"), monitorCentralQml()},
            {QStringLiteral("loja_nome"), configStr(QStringLiteral("monitor_central_loja_nome"))},
            {QStringLiteral("monitor_nome"), configStr(QStringLiteral("monitor_central_nome"))},
            {QStringLiteral("url"), configStr(QStringLiteral("monitor_central_url"))}};
}

void DatabaseManager::monitorCentralDesligarQml()
{
    // The origin is emptied first because that alone makes monitorCentralQml() false. The address
    // and the names stay configured.
    if (!configSet(QStringLiteral("monitor_origem"), QString())
        || !configSet(QStringLiteral("monitor_central_chave"), QString()))
        qWarning().noquote() << "Monitor central: não foi possível desligar —" << ultimoErro();
    m_monitorCentralOk = false;
}

// Without a configured central it refuses before building any request. Afterwards erro carries
// either the central's own refusal or the reason it was not reached, and is empty on success.
QVariantMap DatabaseManager::monitorDecidirQml(const QString &codigo, bool aceitar, const QString &motivo)
{
    if (!monitorCentralQml())
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("erro"), I18n::t(QStringLiteral("monitor.central_sem_ligacao"))}};
    bool ok = false;
    QString erro;
    monitorCentralPedido(QStringLiteral("POST"), QStringLiteral("decidir"),
                         {{QStringLiteral("codigo"), codigo},
                          {QStringLiteral("aceitar"), aceitar},
                          {QStringLiteral("motivo"), motivo}},
                         ok, erro, 8000);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

// Builds a new limiter on the given clock, so attempts counted by the previous one are forgotten.
void DatabaseManager::definirRelogioPinMonitor(std::function<qint64()> relogio)
{
    m_limitadorPinMonitor = std::make_unique<LimitadorTentativas>(std::move(relogio));
}

// The order matters: first the waiting time, then the PIN check, then the outcome is reported to
// the limiter. Every path returns the same six keys, so QML can read them without testing which
// path was taken.
QVariantMap DatabaseManager::autenticarMonitorQml(const QString &pin)
{
    if (!m_limitadorPinMonitor)
        definirRelogioPinMonitor([] { return Relogio::agoraMs(); });
    const qint64 espera = m_limitadorPinMonitor->esperaMs();
    // Returns before the PIN is looked at and without registering another failure. The seconds are
    // rounded up, so 1 ms left shows 1 and 1500 ms shows 2, never 0.
    if (espera > 0)
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("id"), 0},
                {QStringLiteral("nome"), QString()},
                {QStringLiteral("pode"), false},
                {QStringLiteral("local"), false},
                {QStringLiteral("erro"), I18n::t(QStringLiteral("login.aguardar"),
                                                 {{QStringLiteral("segundos"), (espera + 999) / 1000}})}};

    QVariantMap r;
    // Fills r only on success. After false the caller must fill it through recusa, since each path
    // has its own error text.
    const auto local = [&] {
        int id = 0;
        QString nome;
        if (!autenticar(pin, id, nome))
            return false;
        I18n::aplicarIdiomaUtilizador(this, id);
        r = {{QStringLiteral("ok"), true},
             {QStringLiteral("id"), id},
             {QStringLiteral("nome"), nome},
             {QStringLiteral("pode"), operadorPodePermissao(id, QStringLiteral("configuracoes"))},
             {QStringLiteral("local"), true},
             {QStringLiteral("erro"), QString()}};
        return true;
    };
    const auto recusa = [&](const QString &erro) {
        r = {{QStringLiteral("ok"), false},
             {QStringLiteral("id"), 0},
             {QStringLiteral("nome"), QString()},
             {QStringLiteral("pode"), false},
             {QStringLiteral("local"), false},
             {QStringLiteral("erro"), erro}};
    };

    if (monitorCentralQml()) {
        bool ok = false;
        QString erro;
        const QJsonObject o =
            monitorCentralPedido(QStringLiteral("POST"), QStringLiteral("pin"), {{QStringLiteral("pin"), pin}}, ok,
                                 erro, 5000);
        // A PIN can be accepted without the permission: ok is then true, pode false, and erro
        // explains why. The id stays 0 because the central, not this station, identified the user.
        if (centralLigada() && ok) {
            const bool pode = o.value(QStringLiteral("pode")).toBool();
            r = {{QStringLiteral("ok"), true},
                 {QStringLiteral("id"), 0},
                 {QStringLiteral("nome"), o.value(QStringLiteral("nome")).toString()},
                 {QStringLiteral("pode"), pode},
                 {QStringLiteral("local"), false},
                 {QStringLiteral("erro"), pode ? QString() : I18n::t(QStringLiteral("monitor.pin_sem_permissao"))}};
        } else if (centralLigada()) {
            // The central answered and refused: its word stands.
            const bool generico = erro.isEmpty() || erro == QStringLiteral("PIN inválido.");
            // An empty text or the central's fixed Portuguese one is replaced by the translated
            // message; any other reason is shown as received.
            recusa(generico ? I18n::t(QStringLiteral("monitor.pin_invalido")) : erro);
        } else if (!local()) {
            // Central out of reach: this station's own users.
            recusa(I18n::t(QStringLiteral("monitor.pin_invalido")));
        }
    } else {
        // terminal: the PIN and the permission are checked by the serving
        // station (autenticar and operadorPodePermissao forward); a failed
        // exchange refuses. Otherwise this station's own users.
        if (!local()) {
            recusa(ultimoErro());
            // recusa has just set this to false; it is put back because this refusal did not come
            // from the central.
            r.insert(QStringLiteral("local"), true);
        }
    }
    // An accepted PIN without the permission counts as a success here; a failed local check after
    // an unreachable central counts as a failure.
    if (r.value(QStringLiteral("ok")).toBool())
        m_limitadorPinMonitor->registarSucesso();
    else
        m_limitadorPinMonitor->registarFalha();
    return r;
}

void DatabaseManager::manterEcraLigadoQml(bool ligado)
{
    Q_UNUSED(ligado); // the station's screen power is not managed
}

void DatabaseManager::somAlertaQml()
{
    if (s_somAlerta)
        s_somAlerta();
}

// Replaces the previous function; passing null silences the alert.
void DatabaseManager::definirSomAlerta(void (*som)())
{
    s_somAlerta = som;
}
