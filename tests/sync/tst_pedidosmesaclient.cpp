/*
 * Drives the online table orders client against a fake back office and checks both what it sends
 * and what it makes of the answers. A fresh LojaCentral is built for each run, and cliente()
 * writes the address, key and shop id to its database before building the client on it. The tests
 * then set a canned reply for the route, call the client and look at the requests the fake
 * recorded. Polls answer through signals, so they are awaited with spies or consultaEmCurso, while
 * a decision hands back its result directly.
 */
#include "LojaCentral.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/PedidosMesaClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// The path without the query; the fake uses the same route for polls, which have a query, and for
// actions, which have none.
const QByteArray kCaminho = "/api/sync/pedidos_mesa.php";

// Text that is not a JSON object gives an empty object. Comparing parsed objects makes spacing and
// key order in the expected texts irrelevant.
QJsonObject objeto(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

// The online table orders client: its poll, its actions and the decision,
// against the fake back office.
class TstPedidosMesaClient : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row too, not just once per function.
    void init();
    void cleanup();
    void pedidoDeJson_data();
    void pedidoDeJson();
    void consulta();
    void respostasDaConsulta_data();
    void respostasDaConsulta();
    void umaConsultaDeCadaVez();
    void configuracao_data();
    void configuracao();
    void acoes();
    void decidir_data();
    void decidir();
    void pedidoRecusado_data();
    void pedidoRecusado();

private:
    // A client of the shop's settings (written first).
    std::unique_ptr<PedidosMesaClient> cliente(const QString &url = QString(), const QString &loja = "7",
                                               const QString &chave = " " + LojaCentral::kChave + " ");
    CentralFalsa &central() { return m_loja->central(); }
    std::unique_ptr<LojaCentral> m_loja;
};

// A new shop each time means that no recorded request, route or setting carries over.
void TstPedidosMesaClient::init()
{
    m_loja = std::make_unique<LojaCentral>();
    QVERIFY(m_loja->valida());
}

// A test's client is a local variable, so it is already gone here. This order matters because the
// client is given a pointer to the shop's database.
void TstPedidosMesaClient::cleanup()
{
    m_loja.reset();
}

// Builds a client from three settings. The defaults are untidy: spaces around the key and two
// slashes after the address, which consulta() expects to be gone from the request. A null url
// means the fake's own address, while an empty but non-null one would be written as it is.
std::unique_ptr<PedidosMesaClient> TstPedidosMesaClient::cliente(const QString &url, const QString &loja,
                                                                 const QString &chave)
{
    DatabaseManager &db = m_loja->db();
    // QVERIFY returns without a value, which does not compile in a function that returns one; this
    // macro takes the value to return on failure.
    VERIFICAR_OU_DEVOLVER(db.configSet("sync_servidor_url", url.isNull() ? central().url() + "//" : url), nullptr);
    VERIFICAR_OU_DEVOLVER(db.configSet("sync_api_key", chave), nullptr);
    VERIFICAR_OU_DEVOLVER(db.configSet("sync_loja_id", loja), nullptr);
    auto c = std::make_unique<PedidosMesaClient>(&db);
    // The limits are in milliseconds and stay below the 5000 ms that the tests wait, so a stuck
    // request ends as a failure of the client first.
    c->definirLimites(2000, 2000);
    return c;
}

void TstPedidosMesaClient::pedidoDeJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<int>("mesa");
    QTest::addColumn<double>("total");
    QTest::addColumn<QStringList>("linhas"); // "uid|designacao|qtd|preco|comentarios joined by ;"

    QTest::newRow("completo")
        << QByteArray(R"({"codigo":"Q1","mesa_id":4,"mesa_nome":"M4","total":7.5,"nota":"n","criado_em":"x",
                       "linhas":[{"uid":"u1","designacao":"Sopa","qtd":3,"preco_unit":2.5,"extra":0.3,
                                  "comentarios":["sem sal"]}]})")
        << "Q1" << 4 << 7.5 << QStringList{"u1|Sopa|3|2.5|sem sal"};
    // Lines a and b are dropped, and c stays with an empty name and price 0, because those keys
    // are missing.
    QTest::newRow("quantidades 0 e -1 saem, o resto fica")
        << QByteArray(R"({"codigo":"Q2","linhas":[{"uid":"a","qtd":0},{"uid":"b","qtd":-1},{"uid":"c","qtd":2}]})")
        << "Q2" << 0 << 0.0 << QStringList{"c||2|0|"};
    // A quantity that is not a whole JSON number counts as 1: 2.5 is not cut to 2, and the text
    // "2" is not converted. Unlike 0 and -1, these lines are kept.
    QTest::newRow("2.5, \"2\" e sem qtd leem 1")
        << QByteArray(R"({"linhas":[{"uid":"a","qtd":2.5},{"uid":"b","qtd":"2"},{"uid":"c"}]})") << "" << 0 << 0.0
        << QStringList{"a||1|0|", "b||1|0|", "c||1|0|"};
    // Types are not converted: the text "4" is no table number, the text "9" is no total and the
    // number 12 is no code.
    QTest::newRow("mesa_id em texto: 0; código número: vazio")
        << QByteArray(R"({"codigo":12,"mesa_id":"4","total":"9","linhas":[]})") << "" << 0 << 0.0 << QStringList();
    // 4.5 gives 0 and not 4, so a broken number never points to a real table.
    QTest::newRow("mesa_id fracionário ou fora do int: 0")
        << QByteArray(R"({"codigo":"Q3","mesa_id":4.5})") << "Q3" << 0 << 0.0 << QStringList();
    QTest::newRow("linha que não é objeto: vazia com qtd 1")
        << QByteArray(R"({"linhas":["x"]})") << "" << 0 << 0.0 << QStringList{"||1|0|"};
    // The number 5 is not skipped but becomes an empty comment, which is why the joined text ends
    // in a semicolon.
    QTest::newRow("comentários de um texto e um número")
        << QByteArray(R"({"linhas":[{"uid":"a","designacao":"Bica","preco_unit":"1","comentarios":["curta",5]}]})")
        << "" << 0 << 0.0 << QStringList{"a|Bica|1|0|curta;"};
}

// Tests the parsing function alone; no client is built and nothing is sent. Each line is flattened
// to one text, so a single comparison covers the number of lines, their order and their fields.
void TstPedidosMesaClient::pedidoDeJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, codigo);
    QFETCH(int, mesa);
    QFETCH(double, total);
    QFETCH(QStringList, linhas);
    const PedidoMesa p = pedidoMesaDeJson(objeto(json));
    QCOMPARE(p.codigo, codigo);
    QCOMPARE(p.mesa_id, mesa);
    QCOMPARE(p.total, total);
    QStringList lidas;
    for (const LinhaPedidoMesa &l : p.linhas)
        lidas << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(l.uid, l.designacao)
                     .arg(l.qtd)
                     .arg(l.preco_unit)
                     .arg(l.comentarios.join(';'));
    QCOMPARE(lidas, linhas);
}

// The poll's request (query in order, only the bearer header, the address
// without its two trailing slashes) and a full reply in both signals.
void TstPedidosMesaClient::consulta()
{
    auto c = cliente();
    QVERIFY(c->configurado());
    central().rota(kCaminho, RespostaCentral::json(R"({"ok":true,"servidor_hora":"2026-03-14 20:15:00",
        "pedidos":[{"codigo":"P1","mesa_id":4,"linhas":[{"uid":"a","qtd":1}]},{"codigo":"P2"}],
        "por_lancar":[{"codigo":"L1","mesa_id":5}]})"));
    QSignalSpy pendentes(c.get(), &PedidosMesaClient::pendentesRecebidos);
    QSignalSpy porLancar(c.get(), &PedidosMesaClient::porLancarRecebidos);
    // A spy sees one signal only, so the order between the two signals is noted in a shared list.
    QList<int> ordem;
    connect(c.get(), &PedidosMesaClient::pendentesRecebidos, this, [&] { ordem << 0; });
    connect(c.get(), &PedidosMesaClient::porLancarRecebidos, this, [&] { ordem << 1; });
    c->consultar();
    // This signal comes second, so once it has arrived both spies are filled.
    QVERIFY(porLancar.wait(5000));
    QCOMPARE(ordem, (QList<int>{0, 1}));
    const auto lista = pendentes.at(0).at(0).value<QList<PedidoMesa>>();
    QCOMPARE(lista.size(), 2);
    QCOMPARE(lista.at(0).codigo, QStringLiteral("P1"));
    QCOMPARE(pendentes.at(0).at(1).toString(), QStringLiteral("2026-03-14 20:15:00"));
    QCOMPARE(porLancar.at(0).at(0).value<QList<PedidoMesa>>().at(0).mesa_id, 5);

    // A reference into the fake's own list is enough here, as no further request is made while it
    // is in use.
    const PedidoCentral &p = central().pedidos.at(0);
    QCOMPARE(p.linha, QByteArray("GET /api/sync/pedidos_mesa.php?loja_id=7&acao=pendentes&lanca_auto=1 HTTP/1.1"));
    // The setting has a space on each side of the key, and the header has neither.
    QCOMPARE(p.cabecalhos.value("authorization"), "Bearer " + LojaCentral::kChave.toUtf8());
    // A poll has no body and so no content type; the actions further down do send one.
    QVERIFY(!p.cabecalhos.contains("content-type"));
    QVERIFY(!p.cabecalhos.contains("x-device-mac"));
}

void TstPedidosMesaClient::respostasDaConsulta_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("erro"); // "*": the network layer's text (not empty)

    // Success needs a JSON true. The number 1 and the text "true" are both failures, even with
    // status 200.
    QTest::newRow("ok 1 é falha sem erro") << 200 << QByteArray(R"({"ok":1})") << false << "*";
    // Here "erro" is present but empty, and it is passed on empty. The fallback text is for
    // replies that have no "erro" at all.
    QTest::newRow("ok \"true\" é falha") << 200 << QByteArray(R"({"ok":"true","erro":""})") << false << "";
    // The back office's own text wins over the network layer's when the body can be read, even
    // with an error status.
    QTest::newRow("401 com JSON") << 401 << QByteArray(R"({"ok":false,"erro":"Chave inválida"})") << false
                                  << "Chave inválida";
    QTest::newRow("401 sem JSON") << 401 << QByteArray("<h1>401</h1>") << false << "*";
    QTest::newRow("sem listas: duas vazias") << 200 << QByteArray(R"({"ok":true})") << true << "";
}

// Every reply must end in exactly one outcome: both list signals once, or the failure once, never
// a mix.
void TstPedidosMesaClient::respostasDaConsulta()
{
    QFETCH(int, estado);
    QFETCH(QByteArray, corpo);
    QFETCH(bool, ok);
    QFETCH(QString, erro);
    auto c = cliente();
    central().rota(kCaminho, RespostaCentral::json(corpo, estado));
    QSignalSpy pendentes(c.get(), &PedidosMesaClient::pendentesRecebidos);
    QSignalSpy porLancar(c.get(), &PedidosMesaClient::porLancarRecebidos);
    QSignalSpy falha(c.get(), &PedidosMesaClient::falhaConsulta);
    c->consultar();
    // Which signal comes depends on the row, so the wait is for the end of the poll and not for a
    // signal.
    QVERIFY(QTest::qWaitFor([&] { return !c->consultaEmCurso(); }, 5000));
    QCOMPARE(pendentes.size(), ok ? 1 : 0);
    QCOMPARE(porLancar.size(), ok ? 1 : 0);
    QCOMPARE(falha.size(), ok ? 0 : 1);
    if (ok) {
        QVERIFY(pendentes.at(0).at(0).value<QList<PedidoMesa>>().isEmpty());
        // The reply has no servidor_hora, and the time is passed on as an empty text.
        QCOMPARE(pendentes.at(0).at(1).toString(), QString());
        QVERIFY(porLancar.at(0).at(0).value<QList<PedidoMesa>>().isEmpty());
    } else if (erro == "*") {
        QVERIFY(!falha.at(0).at(0).toString().isEmpty());
    } else {
        QCOMPARE(falha.at(0).at(0).toString(), erro);
    }
}

// A second poll while one is in flight sends nothing; after the reply (here
// the time limit, told with the back office and the time waited) the next
// one goes.
void TstPedidosMesaClient::umaConsultaDeCadaVez()
{
    auto c = cliente();
    // Shorter than the usual limits, so that the silent fake is given up on quickly.
    c->definirLimites(300, 300);
    RespostaCentral mudo;
    mudo.silencio = true;
    central().rota(kCaminho, mudo);
    QSignalSpy falha(c.get(), &PedidosMesaClient::falhaConsulta);
    c->consultar();
    // Makes sure the first poll has reached the fake, so the second call surely falls while it is
    // in flight.
    QVERIFY(central().esperarPedidos(1));
    c->consultar();
    QVERIFY(falha.wait(5000));
    QCOMPARE(central().pedidos.size(), 1);
    // The text shows the address with its trailing slashes gone and the whole query, and 300 ms
    // written as 0.3 seconds.
    QCOMPARE(falha.at(0).at(0).toString(),
             I18n::t("sync.erro_timeout_servidor",
                     {{"url", central().url() + "/api/sync/pedidos_mesa.php?loja_id=7&acao=pendentes&lanca_auto=1"},
                      {"segundos", "0.3"}}));
    // The failure must free the client for another poll. The fake is still silent, so only the
    // arrival is checked and the client is destroyed with this poll unanswered.
    c->consultar();
    QVERIFY(central().esperarPedidos(2));
}

void TstPedidosMesaClient::configuracao_data()
{
    QTest::addColumn<QString>("loja");
    QTest::addColumn<bool>("configurado");
    QTest::newRow("7") << "7" << true;
    QTest::newRow("não é número") << "sete" << false;
    // 4294967296 is 2 to the power of 32, one of the values an int cannot hold.
    QTest::newRow("fora do int") << "4294967296" << false;
    QTest::newRow("0") << "0" << false;
}

// Not configured: poll and actions send nothing, the decision refuses.
void TstPedidosMesaClient::configuracao()
{
    QFETCH(QString, loja);
    QFETCH(bool, configurado);
    auto c = cliente(QString(), loja);
    QCOMPARE(c->configurado(), configurado);
    // For a valid shop only the flag is of interest; the rest checks the refusal.
    if (configurado)
        return;
    c->consultar();
    c->marcarLancado("X");
    QString erro;
    // Starts as true, so the check below proves that the refusal writes false.
    bool conflito = true;
    QVERIFY(!c->decidir("X", true, QString(), erro, &conflito));
    QCOMPARE(erro, I18n::t("sync.erro_nao_configurado"));
    QVERIFY(!conflito);
    // Lets the event loop run once, so a request queued by the calls above would get its chance to
    // leave.
    QTest::qWait(0);
    QVERIFY(!c->consultaEmCurso());
    QVERIFY(central().pedidos.isEmpty());
}

// Actions carry the client's own "loja_id", in place of the caller's; the
// failure text is cut at 200 characters.
void TstPedidosMesaClient::acoes()
{
    auto c = cliente();
    // The caller's 99 must not reach the back office; the body checked below has 7.
    c->enviarAcao({{"acao", "decidir"}, {"codigo", "D1"}, {"loja_id", 99}});
    c->marcarLancado("L1");
    // The letter é takes two bytes in UTF-8. Expecting 200 of them shows that the cut counts
    // characters and not bytes.
    c->marcarFalha("L2", QString(250, QChar(0x00E9)));
    QVERIFY(central().esperarPedidos(3));
    QList<QJsonObject> corpos;
    for (const PedidoCentral &p : central().pedidos) {
        QCOMPARE(p.metodo, QByteArray("POST"));
        QCOMPARE(p.consulta, QByteArray());
        QCOMPARE(p.cabecalhos.value("content-type"), QByteArray("application/json"));
        QCOMPARE(p.cabecalhos.value("authorization"), "Bearer " + LojaCentral::kChave.toUtf8());
        corpos << p.json();
    }
    // Looks the bodies up by action, so the test does not depend on the order in which the three
    // requests arrive. An action that never came gives an empty object.
    auto porAcao = [&](const QString &a) {
        for (const QJsonObject &o : corpos)
            if (o.value("acao").toString() == a)
                return o;
        return QJsonObject();
    };
    QCOMPARE(porAcao("decidir"), objeto(R"({"acao":"decidir","codigo":"D1","loja_id":7})"));
    QCOMPARE(porAcao("lancado"), objeto(R"({"acao":"lancado","codigo":"L1","loja_id":7})"));
    QCOMPARE(porAcao("falha_lancar").value("erro").toString(), QString(200, QChar(0x00E9)));
}

void TstPedidosMesaClient::decidir_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("conflito");
    QTest::addColumn<QString>("erro");

    // On success the caller's error text is left alone, which is why "antes" is expected back.
    QTest::newRow("aceite") << 200 << QByteArray(R"({"ok":true})") << true << false << "antes";
    QTest::newRow("409: conflito com o texto") << 409 << QByteArray(R"({"ok":false,"erro":"Já decidido"})") << false
                                               << true << "Já decidido";
    // Same body as the 409 row, so the conflict flag comes from the status and not from the text.
    QTest::newRow("500: sem conflito") << 500 << QByteArray(R"({"ok":false,"erro":"Já decidido"})") << false
                                       << false << "Já decidido";
    QTest::newRow("200 com ok falso") << 200 << QByteArray(R"({"ok":false,"erro":"Pedido expirou"})") << false
                                      << false << "Pedido expirou";
}

// The decision's body and each answer.
void TstPedidosMesaClient::decidir()
{
    QFETCH(int, estado);
    QFETCH(QByteArray, corpo);
    QFETCH(bool, ok);
    QFETCH(bool, conflito);
    QFETCH(QString, erro);
    auto c = cliente();
    central().rota(kCaminho, RespostaCentral::json(corpo, estado));
    QString texto = "antes";
    // Starts as the opposite of what is expected, so leaving it unwritten fails the test.
    bool flag = !conflito;
    QCOMPARE(c->decidir("P1", false, "", texto, &flag), ok);
    QCOMPARE(flag, conflito);
    QCOMPARE(texto, erro);
    // An empty reason is still sent, as "motivo":"", and the refusal is a JSON false.
    QCOMPARE(central().pedidos.at(0).json(),
             objeto(R"({"loja_id":7,"acao":"decidir","codigo":"P1","aceitar":false,"motivo":""})"));
}

void TstPedidosMesaClient::pedidoRecusado_data()
{
    QTest::addColumn<QString>("url"); // empty: the fake's
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("erro");
    // Names under .invalid never resolve, so this row could not reach a real machine even if a
    // request left.
    QTest::newRow("http para outra máquina") << "http://exemplo.invalid" << LojaCentral::kChave
                                             << I18n::t("sync.erro_endereco_inseguro");
    // A line break inside the key would begin a second header line in the request. The error names
    // the setting that holds the key.
    QTest::newRow("chave com CR LF e outro cabeçalho")
        << QString() << "k\r\nX-Injetado: 1" << I18n::t("sync.erro_valor_controlo", {{"campo", "sync_api_key"}});
}

// The back-office address rule and the header guard: nothing is sent, the
// poll and the decision say why.
void TstPedidosMesaClient::pedidoRecusado()
{
    QFETCH(QString, url);
    QFETCH(QString, chave);
    QFETCH(QString, erro);
    auto c = cliente(url.isEmpty() ? QString() : url, "7", chave);
    // The client still counts as configured: the address and the key are judged when a request is
    // made, not by configurado().
    QVERIFY(c->configurado());
    QSignalSpy falha(c.get(), &PedidosMesaClient::falhaConsulta);
    c->consultar();
    // wait() sees just the signals sent after it starts, so the failure has to arrive through the
    // event loop and not inside consultar().
    QVERIFY(falha.wait(2000));
    QCOMPARE(falha.at(0).at(0).toString(), erro);
    QString texto;
    QVERIFY(!c->decidir("P1", true, QString(), texto));
    QCOMPARE(texto, erro);
    // This call returns nothing to the test, so the fake's empty list, after a short wait, is the
    // evidence that nothing was sent.
    c->marcarLancado("P1");
    QTest::qWait(50);
    QVERIFY(central().pedidos.isEmpty());
}

QTEST_GUILESS_MAIN(TstPedidosMesaClient)
#include "tst_pedidosmesaclient.moc"
