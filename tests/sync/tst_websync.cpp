#include "LojaCentral.h"
#include "RedeTeste.h"
#include "Sanitizers.h"
#include "TestSupport.h"
#include "../at/FalsaAT.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/ConfigSync.h"
#include "sync/WebSyncClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// "AA:..|up" or "|lo": a card for the device header.
QList<InterfaceRede> placas(const QStringList &descricoes)
{
    QList<InterfaceRede> r;
    for (const QString &d : descricoes) {
        const QStringList p = d.split('|');
        r.append({p.value(0), p.value(1).contains("up"), p.value(1).contains("lo")});
    }
    return r;
}

// %1: the fake's address; %2: the same without "http://".
QString preencher(QString texto, const QString &base)
{
    return texto.replace("%1", base).replace("%2", base.mid(QStringLiteral("http://").size()));
}

// Resident memory of this process, in bytes.
qint64 memoriaResidente()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// While it lives: how many times the GUI thread served a 5 ms timer, and the
// most memory the process held meanwhile.
class VigiaGui {
public:
    VigiaGui()
    {
        QObject::connect(&m_tique, &QTimer::timeout, [this] {
            ++m_tiques;
            m_pico = std::max(m_pico, memoriaResidente());
        });
        m_tique.start(5);
    }
    qint64 tiques() const { return m_tiques; }
    qint64 pico() const { return m_pico; }

private:
    QTimer m_tique;
    qint64 m_tiques = 0;
    qint64 m_pico = 0;
};

constexpr qint64 kMiB = 1024 * 1024;

} // namespace

// The back-office client's call, its address rule and the server checks.
class TstWebSync : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void chamada_data();
    void chamada();
    void macs_data();
    void macs();
    void configuracao_data();
    void configuracao();
    void terminalNaoEnvia();
    void respostasPing_data();
    void respostasPing();
    void enderecoInseguro_data();
    void enderecoInseguro();
    void redireccaoParaOutraOrigem();
    void https();
    void assincronoNaoBloqueia();
    void respostasDificeis_data();
    void respostasDificeis();
    void corpoSemFim_data();
    void corpoSemFim();
    void cabecalhoComControlo_data();
    void cabecalhoComControlo();

private:
    WebSyncClient &cliente() { return m_loja->cliente(); }
    std::unique_ptr<LojaCentral> m_loja;
};

void TstWebSync::init()
{
    m_loja = std::make_unique<LojaCentral>();
    QVERIFY(m_loja->valida());
    m_loja->cliente().definirFonteInterfaces([] { return placas({"aa:bb:cc:dd:ee:01|up"}); });
}

void TstWebSync::cleanup()
{
    m_loja.reset();
}

void TstWebSync::chamada_data()
{
    QTest::addColumn<QString>("url");       // %1: the fake's address
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<bool>("silencio");
    QTest::addColumn<bool>("ok");            // the call
    QTest::addColumn<QString>("erro");      // the call's text; %1: the fake's address
    QTest::addColumn<QString>("erroPing");  // the operation's text

    const QString html = QStringLiteral("<html><body>Not here</body></html>");
    QTest::newRow("endereço com brancos e duas barras") << " %1//  " << 200 << QByteArray(R"({"ok":true})") << false
                                                        << true << "" << "";
    QTest::newRow("500 com erro") << "%1" << 500 << QByteArray(R"({"ok":false,"erro":"X"})") << false << false << "X"
                                  << "X";
    const QString http404 = I18n::t("sync.erro_http_servidor", {{"estado", 404}, {"url", "%1/api/sync/ping.php"}});
    QTest::newRow("404 HTML: o estado, com o endereço") << "%1" << 404 << html.toUtf8() << false << false << http404
                                                       << http404;
    QTest::newRow("200 HTML: resposta inválida, com o endereço")
        << "%1" << 200 << html.toUtf8() << false << true << ""
        << I18n::t("sync.erro_resposta_invalida", {{"url", "%1/api/sync/ping.php"}});
    // Megabytes arrive in many reads: the body comes whole and in order.
    QByteArray grande(3 * 1024 * 1024, 'a');
    for (int i = 0; i < grande.size(); i += 4096)
        grande[i] = char('0' + (i / 4096) % 10);
    QTest::newRow("200 corpo grande") << "%1" << 200 << QByteArray(R"({"ok":true,"dados":")" + grande + R"("})")
                                      << false << true << "" << "";
    QTest::newRow("500 corpo grande com erro")
        << "%1" << 500 << QByteArray(R"({"ok":false,"erro":"X","dados":")" + grande + R"("})") << false << false << "X"
        << "X";
    QTest::newRow("sem resposta: o endereço sem credenciais")
        << "http://u:segredo@%2" << 200 << QByteArray() << true << false
        << I18n::t("sync.erro_timeout_servidor", {{"url", "%1/api/sync/ping.php"}, {"segundos", "0.4"}}) << "";
}

// One request: the address joined with one "/", the bearer key and the JSON
// type on a GET, and each kind of reply as the call and the operation see it.
void TstWebSync::chamada()
{
    QFETCH(QString, url);
    QFETCH(int, estado);
    QFETCH(QByteArray, corpo);
    QFETCH(bool, silencio);
    QFETCH(bool, ok);
    QFETCH(QString, erro);
    QFETCH(QString, erroPing);
    const QString base = m_loja->central().url();
    cliente().configurar(preencher(url, base), LojaCentral::kChave, 7);
    QCOMPARE(cliente().servidorUrl(), preencher(url.trimmed(), base).remove(QRegularExpression("/+$")));
    m_loja->central().responder = [&](const PedidoCentral &) {
        RespostaCentral r = RespostaCentral::bytes(corpo, estado == 200 && corpo.startsWith('<') ? "text/html"
                                                                                                 : "application/json");
        r.estado = estado;
        r.silencio = silencio;
        return r;
    };

    bool okChamada = !ok;
    QString erroChamada;
    QElapsedTimer relogio;
    relogio.start();
    const QByteArray lido = cliente().httpGet("/api/sync/ping.php", okChamada, erroChamada, silencio ? 400 : 5000);
    QCOMPARE(okChamada, ok);
    QCOMPARE(erroChamada, preencher(erro, base));
    QCOMPARE(lido, silencio ? QByteArray() : corpo);
    QCOMPARE(m_loja->central().pedidos.size(), 1);
    const PedidoCentral &p = m_loja->central().pedidos.at(0);
    QCOMPARE(p.linha, QByteArray("GET /api/sync/ping.php HTTP/1.1"));
    QCOMPARE(p.cabecalhos.value("authorization"), "Bearer " + LojaCentral::kChave.toUtf8());
    QCOMPARE(p.cabecalhos.value("content-type"), QByteArray("application/json"));
    QCOMPARE(p.cabecalhos.value("x-device-mac"), QByteArray("AA:BB:CC:DD:EE:01"));
    if (silencio) {
        // The time limit ended the request: the connection is gone, not left open.
        QVERIFY(relogio.elapsed() < 3000);
        QVERIFY(m_loja->central().ligacoesFechadas >= 1 || QTest::qWaitFor([&] { return m_loja->central().ligacoesFechadas >= 1; }));
        QVERIFY(!erroChamada.contains("segredo"));
        return;
    }
    QString erroOperacao;
    QCOMPARE(cliente().ping(erroOperacao), erroPing.isEmpty());
    QCOMPARE(erroOperacao, preencher(erroPing, base));
}

void TstWebSync::macs_data()
{
    QTest::addColumn<QStringList>("cartas");
    QTest::addColumn<QByteArray>("cabecalho"); // "-": no header
    QTest::newRow("uma") << QStringList{" 0a:1b:2c:3d:4e:5f |up"} << QByteArray("0A:1B:2C:3D:4E:5F");
    QTest::newRow("mesma MAC em duas placas uma vez")
        << QStringList{"AA:00:00:00:00:01|up", "aa:00:00:00:00:01|up", "BB:00:00:00:00:02|up"}
        << QByteArray("AA:00:00:00:00:01,BB:00:00:00:00:02");
    QTest::newRow("em baixo, loopback, zeros e vazia fora")
        << QStringList{"AA:00:00:00:00:01|", "00:00:00:00:00:00|up lo", "00:00:00:00:00:00|up", "|up",
                       "CC:00:00:00:00:03|up"}
        << QByteArray("CC:00:00:00:00:03");
    QTest::newRow("com caracteres de controlo: fora")
        << QStringList{"AA:00:00:00:00:01\r\nX-Injetado: 1|up", "BB:00:00:00:00:02|up"}
        << QByteArray("BB:00:00:00:00:02");
    QTest::newRow("todas em baixo ou loopback: sem cabeçalho")
        << QStringList{"AA:00:00:00:00:01|", "11:22:33:44:55:66|up lo"} << QByteArray("-");
}

void TstWebSync::macs()
{
    QFETCH(QStringList, cartas);
    QFETCH(QByteArray, cabecalho);
    cliente().definirFonteInterfaces([cartas] { return placas(cartas); });
    QString erro;
    QVERIFY2(cliente().ping(erro), qPrintable(erro));
    QCOMPARE(m_loja->central().pedidos.size(), 1);
    const auto &c = m_loja->central().pedidos.at(0).cabecalhos;
    if (cabecalho == "-")
        QVERIFY(!c.contains("x-device-mac"));
    else
        QCOMPARE(c.value("x-device-mac"), cabecalho);
}

void TstWebSync::configuracao_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("loja");
    QTest::addColumn<bool>("configurado");
    QTest::newRow("completa") << "https://c.pt" << "k" << "12" << true;
    QTest::newRow("chave só de brancos") << "https://c.pt" << "   " << "12" << false;
    QTest::newRow("endereço só de barras e brancos") << " // " << "k" << "12" << false;
    QTest::newRow("loja 12a") << "https://c.pt" << "k" << "12a" << false;
    QTest::newRow("loja 2^31") << "https://c.pt" << "k" << "2147483648" << false;
    QTest::newRow("loja 0") << "https://c.pt" << "k" << "0" << false;
    QTest::newRow("loja -3") << "https://c.pt" << "k" << "-3" << false;
}

// One rule for the client and the database side; nothing is sent when it fails.
void TstWebSync::configuracao()
{
    QFETCH(QString, url);
    QFETCH(QString, chave);
    QFETCH(QString, loja);
    QFETCH(bool, configurado);
    DatabaseManager &db = m_loja->bd().db();
    QVERIFY(db.configSet("sync_servidor_url", url));
    QVERIFY(db.configSet("sync_api_key", chave));
    QVERIFY(db.configSet("sync_loja_id", loja));
    WebSyncClient c(&db);
    c.carregarConfigDaBd();
    QCOMPARE(c.configurado(), configurado);
    QCOMPARE(db.syncConfigurado(), configurado);
    if (configurado)
        return;
    // Not configured: every operation refuses before sending.
    c.configurar(url.contains("c.pt") ? m_loja->central().url() : url, chave, lojaIdDeTexto(loja));
    QString erro;
    QVERIFY(!c.ping(erro));
    QCOMPARE(erro, I18n::t("sync.erro_nao_configurado"));
    int enviados = -1;
    QVERIFY(!c.enviarPendentes(erro, &enviados));
    QCOMPARE(erro, I18n::t("sync.erro_nao_configurado"));
    QVERIFY(!c.descarregarImagens(erro));
    QCOMPARE(erro, I18n::t("sync.erro_nao_configurado"));
    QCOMPARE(m_loja->central().pedidos.size(), 0);
}

void TstWebSync::terminalNaoEnvia()
{
    m_loja.reset(); // the terminal's database takes the connection name
    CentralFalsa central;
    QVERIFY(central.iniciar());
    ParRede par;
    QVERIFY(par.valido());
    WebSyncClient c(&par.terminal.db());
    c.configurar(central.url(), LojaCentral::kChave, 7);
    QVERIFY(!c.configurado());
    QVERIFY(!par.terminal.db().syncConfigurado());
    bool vazia = true;
    QString nome = "antes";
    QString erro;
    QVERIFY(!c.lojaVaziaNoServidor(vazia, nome, erro));
    QVERIFY(!vazia);
    QCOMPARE(nome, QStringLiteral("antes"));
    QCOMPARE(erro, I18n::t("sync.erro_nao_configurado"));
    QCOMPARE(central.pedidos.size(), 0);
}

void TstWebSync::respostasPing_data()
{
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("vazia");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("vazio");
    QTest::addColumn<QString>("erro");
    QTest::newRow("ok sem contagens") << QByteArray(R"({"ok":true})") << true << false << "" << false << "";
    QTest::newRow("loja vazia") << QByteArray(R"({"ok":true,"docs_no_servidor":0,"loja":"X"})") << true << true << "X"
                                << false << "";
    QTest::newRow("contagem em texto") << QByteArray(R"({"ok":true,"docs_no_servidor":"0"})") << true << false << ""
                                       << false << "";
    QTest::newRow("zonas 0 mesas 3")
        << QByteArray(R"({"ok":true,"docs_no_servidor":4,"zonas_no_servidor":0,"mesas_no_servidor":3})") << true
        << false << "" << false << "";
    QTest::newRow("zonas 2 sem mesas") << QByteArray(R"({"ok":true,"zonas_no_servidor":2})") << true << false << ""
                                       << false << "";
    QTest::newRow("sem zonas nem mesas") << QByteArray(R"({"ok":true,"zonas_no_servidor":0,"mesas_no_servidor":0})")
                                         << true << false << "" << true << "";
    QTest::newRow("ok falso sem erro") << QByteArray(R"({"ok":false})") << false << false << "" << false
                                       << I18n::t("sync.erro_resposta_inesperada");
    QTest::newRow("ok falso com erro vazio") << QByteArray(R"({"ok":false,"erro":""})") << false << false << ""
                                             << false << "";
    QTest::newRow("erro da central") << QByteArray(R"({"ok":false,"erro":"Chave inválida"})") << false << false << ""
                                     << false << "Chave inválida";
}

void TstWebSync::respostasPing()
{
    QFETCH(QByteArray, corpo);
    m_loja->central().rota("/api/sync/ping.php", RespostaCentral::json(corpo));
    bool vazia = true;
    QString nome;
    QString erro = "antes";
    QTEST(cliente().lojaVaziaNoServidor(vazia, nome, erro), "ok");
    QTEST(vazia, "vazia");
    QTEST(nome, "nome");
    QFETCH(bool, ok);
    if (!ok)
        QTEST(erro, "erro");
    bool vazio = true;
    QTEST(cliente().zonasMesasNoServidor(vazio, erro), "ok");
    QTEST(vazio, "vazio");
    const QVariantMap m = cliente().lojaVaziaNoServidorQml();
    QTEST(m.value("ok").toBool(), "ok");
    QTEST(m.value("vazia").toBool(), "vazia");
    QTEST(m.value("nomeLoja").toString(), "nome");
    QTEST(m.value("erro").toString(), "erro");
    QCOMPARE(m_loja->central().pedidos.size(), 3);
}

void TstWebSync::enderecoInseguro_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("http fora desta máquina") << "http://192.0.2.1";
    QTest::newRow("http com credenciais") << "http://u:segredo@192.0.2.1:8080";
    QTest::newRow("ftp") << "ftp://127.0.0.1";
    QTest::newRow("sem anfitrião") << "https://";
}

// Refused before connecting: nothing can carry the key in clear.
void TstWebSync::enderecoInseguro()
{
    QFETCH(QString, url);
    cliente().configurar(url, LojaCentral::kChave, 7);
    CapturaLog log;
    QElapsedTimer relogio;
    relogio.start();
    QString erro;
    QVERIFY(!cliente().ping(erro));
    QCOMPARE(erro, I18n::t("sync.erro_endereco_inseguro"));
    bool ok = true;
    cliente().httpPost("/api/sync/push.php", "{}", ok, erro, 5000);
    QVERIFY(!ok);
    QCOMPARE(erro, I18n::t("sync.erro_endereco_inseguro"));
    // Within the limit a connection would have waited for.
    QVERIFY(relogio.elapsed() < 5000);
    for (const QString &m : log.mensagens())
        QVERIFY2(!m.contains(LojaCentral::kChave) && !m.contains("segredo"), qPrintable(m));
}

void TstWebSync::redireccaoParaOutraOrigem()
{
    CentralFalsa outra;
    QVERIFY(outra.iniciar());
    RespostaCentral r;
    r.redirecionar = outra.url().toUtf8() + "/api/sync/ping.php";
    m_loja->central().rota("/api/sync/ping.php", r);
    QString erro;
    QVERIFY(!cliente().ping(erro));
    QVERIFY(!erro.isEmpty());
    QCOMPARE(m_loja->central().pedidos.size(), 1);
    QTest::qWait(100);
    QVERIFY(outra.pedidos.isEmpty());
}

void TstWebSync::https()
{
    MaterialAT material;
    QVERIFY2(material.criar(), qPrintable(material.erro));
    CentralFalsa segura;
    QVERIFY(segura.iniciarTls(CentralFalsa::configuracaoTls(material.f("servidor.crt"), material.f("servidor.key"))));
    cliente().configurar(segura.url("https"), LojaCentral::kChave, 7);

    // Not trusted: the certificate check refuses the server before the key goes out.
    QString erro;
    QVERIFY(!cliente().ping(erro));
    QVERIFY(!erro.isEmpty());
    QVERIFY(segura.pedidos.isEmpty());

    const QSslConfiguration antes = QSslConfiguration::defaultConfiguration();
    material.confiarNaCa();
    const bool ok = cliente().ping(erro);
    QSslConfiguration::setDefaultConfiguration(antes);
    QVERIFY2(ok, qPrintable(erro));
    QCOMPARE(segura.pedidos.size(), 1);
    QCOMPARE(segura.pedidos.at(0).cabecalhos.value("authorization"), "Bearer " + LojaCentral::kChave.toUtf8());
}

// The GUI thread keeps running while a reply is awaited: a timer fires and a
// second request completes inside the wait of a slow one.
void TstWebSync::assincronoNaoBloqueia()
{
    RespostaCentral lenta;
    lenta.atrasoMs = 600;
    m_loja->central().rota("/api/sync/serie_info.php", lenta);
    bool lentaAcabou = false;
    bool rapidaAcabou = false;
    cliente().pedir("GET", "/api/sync/serie_info.php", {}, 5000, [&](const RespostaWeb &w) {
        QVERIFY(w.ok);
        QVERIFY(rapidaAcabou);
        lentaAcabou = true;
    });
    QVERIFY(!lentaAcabou);
    cliente().pedir("GET", "/api/sync/ping.php", {}, 5000, [&](const RespostaWeb &w) {
        QVERIFY(w.ok);
        rapidaAcabou = true;
    });
    QVERIFY(!rapidaAcabou); // never before pedir returns
    QTRY_VERIFY_WITH_TIMEOUT(lentaAcabou, 5000);
}

void TstWebSync::respostasDificeis_data()
{
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<int>("gotas");     // the body in this many pieces...
    QTest::addColumn<int>("gotaMs");    // ...one every so many ms
    QTest::addColumn<qint64>("cortarEm"); // -1: whole
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("erro");   // %1: the address asked

    const QByteArray json = R"({"ok":true,"dados":")" + QByteArray(200 * 1024, 'a') + R"("})";
    // Each piece comes well within the 400 ms limit, the whole well after it.
    QTest::newRow("lenta mas viva") << json << 8 << 150 << qint64(-1) << true << "";
    QTest::newRow("cabeçalho e depois silêncio")
        << json << 2 << 1500 << qint64(-1) << false
        << I18n::t("sync.erro_timeout_servidor", {{"url", "%1"}, {"segundos", "0.4"}});
    QTest::newRow("cortada a meio") << QByteArray(1000, 'a') << 0 << 0 << qint64(500) << false
                                    << I18n::t("sync.erro_resposta_cortada", {{"url", "%1"}, {"recebidos", 500}});
    QTest::newRow("maior que o limite") << QByteArray(5 * kMiB, 'a') << 0 << 0 << qint64(-1) << false
                                        << I18n::t("sync.erro_resposta_grande", {{"url", "%1"}, {"limite", 4}});
}

// The time limit counts from the last byte received, a body is read within
// its bound, and a reply cut short says so.
void TstWebSync::respostasDificeis()
{
    QFETCH(QByteArray, corpo);
    QFETCH(int, gotas);
    QFETCH(int, gotaMs);
    QFETCH(qint64, cortarEm);
    QFETCH(bool, ok);
    QFETCH(QString, erro);
    LimitesWeb limites;
    limites.respostaMaxBytes = 4 * kMiB;
    cliente().definirLimites(limites);
    RespostaCentral r = RespostaCentral::json(corpo);
    r.gotas = gotas;
    r.gotaMs = gotaMs;
    r.cortarEm = cortarEm;
    m_loja->central().rota("/api/sync/pull.php", r);

    bool okChamada = !ok;
    QString erroChamada;
    const QByteArray lido = cliente().httpGet("/api/sync/pull.php", okChamada, erroChamada, 400);
    QCOMPARE(okChamada, ok);
    QCOMPARE(erroChamada, QString(erro).replace("%1", m_loja->central().url() + "/api/sync/pull.php"));
    QCOMPARE(lido, ok ? corpo : QByteArray());
}

void TstWebSync::corpoSemFim_data()
{
    QTest::addColumn<bool>("restauro");
    QTest::newRow("descarga do catálogo") << false;
    QTest::newRow("restauro do histórico") << true;
}

// A back office that answers with a body without end, over HTTPS: the reply
// stops at its bound, memory stays within the bound and a little more, the
// GUI thread keeps running, nothing is applied and the restore's temporary
// file is gone.
void TstWebSync::corpoSemFim()
{
    QFETCH(bool, restauro);
    MaterialAT material;
    QVERIFY2(material.criar(), qPrintable(material.erro));
    CentralFalsa segura;
    QVERIFY(segura.iniciarTls(CentralFalsa::configuracaoTls(material.f("servidor.crt"), material.f("servidor.key"))));
    const QSslConfiguration tlsAntes = QSslConfiguration::defaultConfiguration();
    material.confiarNaCa();
    QTemporaryDir temporaria;
    const QByteArray tmpAntes = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporaria.path().toUtf8());
    cliente().configurar(segura.url("https"), LojaCentral::kChave, LojaCentral::kLoja);
    LimitesWeb limites;
    limites.respostaMaxBytes = 8 * kMiB;
    limites.restauroMaxBytes = 8 * kMiB;
    cliente().definirLimites(limites);
    RespostaCentral semFim;
    semFim.semFim = true;
    segura.responder = [&](const PedidoCentral &) { return semFim; };

    const qint64 antes = memoriaResidente();
    bool ok = true;
    QString erro;
    {
        VigiaGui vigia;
        ok = restauro ? cliente().restaurarHistorico(erro) : cliente().receberAlteracoes(erro);
        // The GUI thread's event loop ran during the call (its longest
        // pause is bench_sync_restauro's figure).
        QVERIFY2(vigia.tiques() >= 2, qPrintable(QString::number(vigia.tiques())));
        // Memory: the bound, as much again on its way from the network
        // thread while a loaded GUI thread catches up, and the process's own;
        // far below the default bound of 64 MiB. AddressSanitizer's
        // quarantine keeps what the read freed: three times as much there.
        const qint64 folga = (2 * 8 * kMiB + 24 * kMiB) * (comAddressSanitizer() ? 3 : 1);
        QVERIFY2(vigia.pico() - antes < folga, qPrintable(QString::number((vigia.pico() - antes) / kMiB)));
    }
    QSslConfiguration::setDefaultConfiguration(tlsAntes);
    qputenv("TMPDIR", tmpAntes);
    QVERIFY(!ok);
    QVERIFY(segura.enviadosSemFim > 8 * kMiB);
    if (restauro) {
        QCOMPARE(erro, I18n::t("sync.erro_restauro_sem_espaco", {{"limite", 8}}));
        QCOMPARE(QDir(temporaria.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(!cliente().restauroEmCurso());
    } else {
        QCOMPARE(erro, I18n::t("sync.erro_resposta_grande",
                               {{"url", segura.url("https") + "/api/sync/pull.php?loja_id=7"}, {"limite", 8}}));
    }
    QCOMPARE(m_loja->bd().valor("SELECT COUNT(*) FROM familias").toInt(), 0);
    QCOMPARE(m_loja->bd().valor("SELECT COUNT(*) FROM docs").toInt(), 0);
}

void TstWebSync::cabecalhoComControlo_data()
{
    QTest::addColumn<QString>("chave");
    QTest::newRow("CR LF e outro cabeçalho") << "k\r\nX-Injetado: 1";
    QTest::newRow("só LF") << "k\nX-Injetado: 1";
    QTest::newRow("NUL") << QStringLiteral("k") + QChar(0) + "x";
    QTest::newRow("tabulação") << "k\tx";
    QTest::newRow("C1 (NEL)") << QStringLiteral("k") + QChar(0x85) + "x";
    QTest::newRow("separador de linha") << QStringLiteral("k") + QChar(0x2028) + "x";
}

// A key that reached the client with a control character (its entry checks
// passed by) never becomes a header: every kind of request is refused
// before it leaves, with a text naming the setting.
void TstWebSync::cabecalhoComControlo()
{
    QFETCH(QString, chave);
    cliente().configurar(m_loja->central().url(), chave, LojaCentral::kLoja);
    const QString recusa = I18n::t("sync.erro_valor_controlo", {{"campo", "sync_api_key"}});
    QString erro;
    QVERIFY(!cliente().ping(erro));
    QCOMPARE(erro, recusa);
    bool ok = true;
    erro.clear();
    cliente().httpPost("/api/sync/push.php", "{}", ok, erro, 2000);
    QVERIFY(!ok);
    QCOMPARE(erro, recusa);
    QVERIFY(!cliente().restaurarHistorico(erro));
    QCOMPARE(erro, recusa);
    QTemporaryDir pasta;
    QFile imagem(pasta.filePath("a.png"));
    QVERIFY(imagem.open(QIODevice::WriteOnly) && imagem.write("\x89PNG\r\n\x1a\n0000") > 0);
    imagem.close();
    QString nome;
    QVERIFY(!cliente().enviarImagem(imagem.fileName(), nome, erro));
    QCOMPARE(erro, recusa);
    QTest::qWait(50);
    QVERIFY(m_loja->central().pedidos.isEmpty());
}

QTEST_GUILESS_MAIN(TstWebSync)
#include "tst_websync.moc"
