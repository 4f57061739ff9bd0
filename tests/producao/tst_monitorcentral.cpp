#include "CentralFalsa.h"
#include "TestSupport.h"
#include "../at/FalsaAT.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

const QString kChave = QStringLiteral("chave-secreta-77");

int s_beeps = 0;
void contarBeep()
{
    ++s_beeps;
}

} // namespace

// The production monitor's client of the central back office: the one HTTP
// call, its safety rules, the invokables that use it and the PIN check.
class TstMonitorCentral : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modoCentral_data();
    void modoCentral();
    void pedidoGet();
    void pedidoPost();
    void respostas_data();
    void respostas();
    void respostaTardia();
    void enderecosRecusados_data();
    void enderecosRecusados();
    void chaveComControlo();
    void redireccaoParaOutraOrigem();
    void https();
    void pin_data();
    void pin();
    void pinLimitado();
    void infoDesligarESom();

private:
    void configurarCentral(const QString &url);
    std::unique_ptr<BdTeste> m_t;
    std::unique_ptr<CentralFalsa> m_central;
    qint64 m_ms = 1000000;
};

void TstMonitorCentral::init()
{
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    m_central = std::make_unique<CentralFalsa>();
    QVERIFY(m_central->iniciar());
    configurarCentral(m_central->url());
    m_t->db().definirRelogioPinMonitor([this] { return m_ms; });
}

void TstMonitorCentral::cleanup()
{
    m_central.reset();
    m_t.reset();
}

void TstMonitorCentral::configurarCentral(const QString &url)
{
    DatabaseManager &db = m_t->db();
    QVERIFY(db.configSet("monitor_origem", "central"));
    QVERIFY(db.configSet("monitor_central_chave", kChave));
    QVERIFY(db.configSet("monitor_central_url", url));
}

void TstMonitorCentral::modoCentral_data()
{
    QTest::addColumn<QString>("origem");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("central");
    QTest::newRow("completo") << "central" << "k" << "https://c.pt" << true;
    QTest::newRow("Central maiúsculo") << "Central" << "k" << "https://c.pt" << false;
    QTest::newRow("sem chave") << "central" << "" << "https://c.pt" << false;
    QTest::newRow("sem url") << "central" << "k" << "" << false;
}

void TstMonitorCentral::modoCentral()
{
    QFETCH(QString, origem);
    QFETCH(QString, chave);
    QFETCH(QString, url);
    DatabaseManager &db = m_t->db();
    QVERIFY(db.configSet("monitor_origem", origem));
    QVERIFY(db.configSet("monitor_central_chave", chave));
    QVERIFY(db.configSet("monitor_central_url", url));
    QTEST(db.monitorCentralQml(), "central");
    QTEST(db.monitorDisponivelQml(), "central");
}

void TstMonitorCentral::pedidoGet()
{
    configurarCentral("  " + m_central->url() + "  ");
    m_central->responder = [](const PedidoCentral &) {
        RespostaCentral r;
        r.corpo = R"({"ok":true,"pedidos":[{"id":5,"mesa":"3"}],"pendentes":[{"codigo":"W1"}],"aceita_pedidos":true})";
        return r;
    };
    const QVariantMap r = m_t->db().producaoAbertosQml(4);
    QCOMPARE(m_central->pedidos.size(), 1);
    const PedidoCentral &p = m_central->pedidos.at(0);
    QCOMPARE(p.linha, QByteArray("GET /api/sync/ementa_monitor.php?acao=abertos&seccao_id=4 HTTP/1.1"));
    QCOMPARE(p.cabecalhos.value("authorization"), "Bearer " + kChave.toUtf8());
    QCOMPARE(p.cabecalhos.value("content-type"), QByteArray("application/json"));
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("pedidos").toList(), (QVariantList{QVariantMap{{"id", 5}, {"mesa", "3"}}}));
    QCOMPARE(r.value("pendentes").toList(), (QVariantList{QVariantMap{{"codigo", "W1"}}}));
    QCOMPARE(r.value("aceita_pedidos").toBool(), true);
    QVERIFY(m_t->db().monitorLigadoQml());
}

void TstMonitorCentral::pedidoPost()
{
    QCOMPARE(m_t->db().producaoEstadoQml(7, "pronto"), (QVariantMap{{"ok", true}, {"erro", QString()}}));
    m_central->responder = [](const PedidoCentral &) {
        RespostaCentral r;
        r.corpo = R"({"ok":true,"id":12})";
        return r;
    };
    QCOMPARE(m_t->db().producaoRecuperarQml(3), (QVariantMap{{"ok", true}, {"id", 12}}));
    QCOMPARE(m_t->db().monitorDecidirQml("W1", false, "sem stock"), (QVariantMap{{"ok", true}, {"erro", QString()}}));
    QCOMPARE(m_central->pedidos.size(), 3);
    QCOMPARE(m_central->pedidos.at(0).linha, QByteArray("POST /api/sync/ementa_monitor.php HTTP/1.1"));
    QCOMPARE(m_central->pedidos.at(0).corpo, QByteArray(R"({"acao":"estado","estado":"pronto","id":7})"));
    QCOMPARE(m_central->pedidos.at(1).corpo, QByteArray(R"({"acao":"recuperar","seccao_id":3})"));
    QCOMPARE(m_central->pedidos.at(2).corpo,
             QByteArray(R"({"acao":"decidir","aceitar":false,"codigo":"W1","motivo":"sem stock"})"));
}

void TstMonitorCentral::respostas_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<QByteArray>("tipo");
    QTest::addColumn<QString>("erro"); // prefix
    QTest::addColumn<bool>("ligada");
    QTest::addColumn<qint64>("cortarEm"); // -1: whole; -2: a body without end
    QTest::newRow("401 com JSON") << 401 << QByteArray(R"({"ok":false,"erro":"chave inválida"})")
                                  << QByteArray("application/json") << "chave inválida" << true << qint64(-1);
    // The central answered, with no JSON object: said so, not "no connection".
    const QString respondeu = QString::fromUtf8("A central respondeu, mas a resposta não é válida (");
    QTest::newRow("500 com HTML") << 500 << QByteArray("<html><body>Erro interno</body></html>")
                                  << QByteArray("text/html") << respondeu << false << qint64(-1);
    QTest::newRow("lista JSON") << 200 << QByteArray("[1,2]") << QByteArray("application/json") << respondeu << false
                                << qint64(-1);
    QTest::newRow("corpo vazio") << 200 << QByteArray() << QByteArray("application/json") << respondeu << false
                                 << qint64(-1);
    QTest::newRow("cortada a meio") << 200 << QByteArray(R"({"ok":true,"seccoes":[]})") << QByteArray("application/json")
                                    << "Sem ligação à central (A resposta do servidor central foi cortada a meio"
                                    << false << qint64(8);
    QTest::newRow("corpo sem fim") << 200 << QByteArray() << QByteArray("application/json")
                                   << "Sem ligação à central (A resposta do servidor central passou o limite de 16 MB"
                                   << false << qint64(-2);
}

void TstMonitorCentral::respostas()
{
    QFETCH(int, estado);
    QFETCH(QByteArray, corpo);
    QFETCH(QByteArray, tipo);
    QFETCH(QString, erro);
    QFETCH(bool, ligada);
    QFETCH(qint64, cortarEm);
    m_central->responder = [&](const PedidoCentral &) {
        RespostaCentral r;
        r.estado = estado;
        r.corpo = corpo;
        r.tipo = tipo;
        r.cortarEm = cortarEm >= 0 ? cortarEm : -1;
        r.semFim = cortarEm == -2;
        return r;
    };
    bool ok = true;
    QString e;
    CapturaLog log;
    m_t->db().monitorCentralPedido("GET", "info", {}, ok, e, 5000);
    QVERIFY(!ok);
    QVERIFY2(e.startsWith(erro), qPrintable(e));
    // What happened, in parentheses, with the central's address.
    if (!ligada) {
        QVERIFY2(e.endsWith(')') || e.endsWith(QLatin1String(").")), qPrintable(e));
        QVERIFY2(e.contains(m_central->url()), qPrintable(e));
    }
    QCOMPARE(m_t->db().centralLigada(), ligada);
    for (const QString &m : log.mensagens())
        QVERIFY2(!m.contains(kChave) && !m.contains("acao="), qPrintable(m));
}

void TstMonitorCentral::respostaTardia()
{
    bool calar = false;
    m_central->responder = [&calar](const PedidoCentral &) {
        RespostaCentral r;
        r.silencio = std::exchange(calar, false);
        r.corpo = R"({"ok":true,"seccoes":[{"id":1}],"aceita_pedidos":false})";
        return r;
    };
    QVERIFY(m_t->db().producaoSeccoesQml().value("ok").toBool()); // central answered: reachable
    calar = true;
    bool ok = true;
    QString erro;
    QElapsedTimer t;
    t.start();
    const QJsonObject o = m_t->db().monitorCentralPedido("GET", "info", {}, ok, erro, 300);
    QVERIFY(t.elapsed() < 3000);
    QVERIFY(!ok);
    QVERIFY(o.isEmpty());
    // The address and the wait, not just that the central is out of reach.
    QCOMPARE(erro, QStringLiteral("Sem ligação à central (")
                       + I18n::t("sync.erro_timeout_servidor",
                                 {{"url", m_central->url() + "/api/sync/ementa_monitor.php"}, {"segundos", "0.3"}})
                       + ')');
    QVERIFY(!m_t->db().centralLigada());
    // The next call gets its own answer.
    const QVariantMap r = m_t->db().producaoSeccoesQml();
    QCOMPARE(r.value("seccoes").toList(), (QVariantList{QVariantMap{{"id", 1}}}));
    QCOMPARE(r.value("aceita_pedidos").toBool(), false);
}

void TstMonitorCentral::enderecosRecusados_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("http fora desta máquina") << "http://u:segredo@192.0.2.10:8080";
    QTest::newRow("ftp") << "ftp://127.0.0.1";
    QTest::newRow("sem host") << "https://";
}

void TstMonitorCentral::enderecosRecusados()
{
    QFETCH(QString, url);
    configurarCentral(url);
    CapturaLog log;
    bool ok = true;
    QString erro;
    m_t->db().monitorCentralPedido("GET", "info", {}, ok, erro, 2000);
    QVERIFY(!ok);
    QVERIFY(erro.startsWith("Sem ligação à central"));
    QVERIFY(!erro.contains(kChave));
    for (const QString &m : log.mensagens())
        QVERIFY2(!m.contains(kChave) && !m.contains("segredo"), qPrintable(m));

    // Central mode off: a decision sends nothing.
    QVERIFY(m_t->db().configSet("monitor_origem", ""));
    configurarCentral(m_central->url());
    QVERIFY(m_t->db().configSet("monitor_origem", ""));
    QCOMPARE(m_t->db().monitorDecidirQml("W1", true, ""),
             (QVariantMap{{"ok", false}, {"erro", "Sem ligação à central"}}));
    QVERIFY(m_central->pedidos.isEmpty());
}

// A key with a line break (set past the import's check) never becomes a
// header: the call is refused before anything is sent.
void TstMonitorCentral::chaveComControlo()
{
    QVERIFY(m_t->db().configSet("monitor_central_chave", "m\r\nX-Injetado: 1"));
    bool ok = true;
    QString erro;
    m_t->db().monitorCentralPedido("GET", "info", {}, ok, erro, 2000);
    QVERIFY(!ok);
    QCOMPARE(erro, I18n::t("sync.erro_valor_controlo", {{"campo", "monitor_central_chave"}}));
    QTest::qWait(50);
    QVERIFY(m_central->pedidos.isEmpty());
}

void TstMonitorCentral::redireccaoParaOutraOrigem()
{
    CentralFalsa outra;
    QVERIFY(outra.iniciar());
    m_central->responder = [&outra](const PedidoCentral &) {
        RespostaCentral r;
        r.estado = 307;
        r.corpo.clear();
        r.extra = "Location: " + outra.url().toUtf8() + "/api/sync/ementa_monitor.php\r\n";
        return r;
    };
    bool ok = true;
    QString erro;
    m_t->db().monitorCentralPedido("POST", "pin", {{"pin", "1234"}}, ok, erro, 3000);
    QVERIFY(!ok);
    QCOMPARE(m_central->pedidos.size(), 1);
    QVERIFY(outra.pedidos.isEmpty());
}

void TstMonitorCentral::https()
{
    MaterialAT material;
    QVERIFY2(material.criar(), qPrintable(material.erro));
    CentralFalsa segura;
    QVERIFY(segura.iniciarTls(
        CentralFalsa::configuracaoTls(material.f("servidor.crt"), material.f("servidor.key"))));
    configurarCentral(segura.url("https"));

    // Not yet trusted: the certificate check refuses the server.
    bool ok = true;
    QString erro;
    m_t->db().monitorCentralPedido("GET", "info", {}, ok, erro, 5000);
    QVERIFY(!ok);
    QVERIFY(erro.startsWith("Sem ligação à central ("));
    QVERIFY(segura.pedidos.isEmpty());

    const QSslConfiguration antes = QSslConfiguration::defaultConfiguration();
    material.confiarNaCa();
    m_t->db().monitorCentralPedido("GET", "info", {}, ok, erro, 5000);
    QSslConfiguration::setDefaultConfiguration(antes);
    QVERIFY2(ok, qPrintable(erro));
    QCOMPARE(segura.pedidos.size(), 1);
    QCOMPARE(segura.pedidos.at(0).cabecalhos.value("authorization"), "Bearer " + kChave.toUtf8());
}

void TstMonitorCentral::pin_data()
{
    QTest::addColumn<QByteArray>("resposta"); // empty: central out of reach
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("pode");
    QTest::addColumn<QString>("erro");
    QTest::newRow("central garante") << QByteArray(R"({"ok":true,"nome":"Gerente","pode":true})") << "1111" << true
                                     << false << true << "";
    QTest::newRow("central sem permissão")
        << QByteArray(R"({"ok":true,"nome":"Ajudante","pode":false})") << "1111" << true << false << false
        << "PIN aceite pela central, mas este utilizador não tem permissão de Configurações.";
    QTest::newRow("central recusa: sem recurso ao local")
        << QByteArray(R"({"ok":false,"erro":"PIN inválido."})") << "4321" << false << false << false
        << "PIN inválido ou sem permissão";
    QTest::newRow("central recusa com motivo") << QByteArray(R"({"ok":false,"erro":"Monitor bloqueado"})") << "4321"
                                               << false << false << false << "Monitor bloqueado";
    QTest::newRow("central fora de alcance: utilizador local") << QByteArray() << "4321" << true << true << false
                                                               << "";
    QTest::newRow("fora de alcance e PIN desconhecido") << QByteArray() << "0000" << false << false << false
                                                        << "PIN inválido ou sem permissão";
}

void TstMonitorCentral::pin()
{
    QFETCH(QByteArray, resposta);
    QFETCH(QString, pin);
    QVERIFY(m_t->exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES (77, 'Chefe', '4321', 1, 1)"));
    m_central->responder = [resposta](const PedidoCentral &) {
        RespostaCentral r;
        if (resposta.isEmpty()) {
            r.estado = 502;
            r.tipo = "text/html";
            r.corpo = "<html>Bad gateway</html>";
        } else {
            r.corpo = resposta;
        }
        return r;
    };
    const QVariantMap r = m_t->db().autenticarMonitorQml(pin);
    QTEST(r.value("ok").toBool(), "ok");
    QTEST(r.value("local").toBool(), "local");
    QTEST(r.value("erro").toString(), "erro");
    QFETCH(bool, local);
    QFETCH(bool, ok);
    if (local)
        QCOMPARE(r.value("pode").toBool(), m_t->db().operadorPodePermissao(77, "configuracoes"));
    else
        QTEST(r.value("pode").toBool(), "pode");
    QCOMPARE(r.value("id").toInt(), ok && local ? 77 : 0);
    QCOMPARE(m_central->pedidos.size(), 1);
    QCOMPARE(m_central->pedidos.at(0).corpo, QByteArray(R"({"acao":"pin","pin":")") + pin.toUtf8() + "\"}");
}

void TstMonitorCentral::pinLimitado()
{
    QVERIFY(m_t->exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES (77, 'Chefe', '4321', 1, 1)"));
    QVERIFY(m_t->db().configSet("monitor_origem", "")); // this station's own users
    DatabaseManager &db = m_t->db();
    for (int i = 0; i < 5; ++i)
        QVERIFY(!db.autenticarMonitorQml("9999").value("ok").toBool());
    // Refused at once, even with the right PIN, until the delay has passed.
    QVariantMap r = db.autenticarMonitorQml("4321");
    QVERIFY(!r.value("ok").toBool());
    QVERIFY2(r.value("erro").toString().contains("1 s"), qPrintable(r.value("erro").toString()));
    m_ms += 1000;
    QVERIFY(!db.autenticarMonitorQml("9999").value("ok").toBool());
    m_ms += 1999;
    QVERIFY(!db.autenticarMonitorQml("4321").value("ok").toBool()); // 2 s now
    m_ms += 1;
    r = db.autenticarMonitorQml("4321");
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("id").toInt(), 77);
    QCOMPARE(r.value("local").toBool(), true);
    QVERIFY(m_central->pedidos.isEmpty());
}

void TstMonitorCentral::infoDesligarESom()
{
    DatabaseManager &db = m_t->db();
    QVERIFY(db.configSet("monitor_central_loja_nome", "Loja Centro"));
    QVERIFY(db.configSet("monitor_central_nome", "Cozinha 1"));
    QVERIFY(db.producaoSeccoesQml().value("ok").toBool());
    QVERIFY(db.centralLigada());
    QVERIFY(!db.monitorCentralInfoQml().values().contains(kChave));
    db.monitorCentralDesligarQml();
    QVERIFY(!db.centralLigada());
    QCOMPARE(db.monitorCentralInfoQml(), (QVariantMap{{"ativo", false},
                                                      {"loja_nome", "Loja Centro"},
                                                      {"monitor_nome", "Cozinha 1"},
                                                      {"url", m_central->url()}}));
    QVERIFY(db.configStr("monitor_central_chave").isEmpty());

    DatabaseManager::definirSomAlerta(&contarBeep);
    s_beeps = 0;
    db.manterEcraLigadoQml(true);
    db.somAlertaQml();
    QCOMPARE(s_beeps, 1);
    DatabaseManager::definirSomAlerta(nullptr);
}

QTEST_GUILESS_MAIN(TstMonitorCentral)
#include "tst_monitorcentral.moc"
