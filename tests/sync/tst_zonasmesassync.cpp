#include "LojaCentral.h"
#include "TestSupport.h"

#include "i18n/I18n.h"
#include "sync/WebSyncClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kCaminho = "/api/sync/zonas_mesas.php";

QByteArray compacto(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QJsonObject objeto(const char *json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

// Zones and tables changed through the back office, and the one-time upload
// of the local layout.
class TstZonasMesasSync : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void acoes_data();
    void acoes();
    void invocaveisDescarregam();
    void delecaoComDescargaSemResposta();
    void envioInicial_data();
    void envioInicial();
    void envioInicialZonaFalhada();

private:
    WebSyncClient &cliente() { return m_loja->cliente(); }
    CentralFalsa &central() { return m_loja->central(); }
    // Replaces the local layout: zones 5 "Sala" and 9 "Esplanada" (inactive,
    // with deposit), a table in each and one without a zone.
    void layoutLocal();
    std::unique_ptr<LojaCentral> m_loja;
};

void TstZonasMesasSync::init()
{
    m_loja = std::make_unique<LojaCentral>();
    QVERIFY(m_loja->valida());
}

void TstZonasMesasSync::cleanup()
{
    m_loja.reset();
}

void TstZonasMesasSync::layoutLocal()
{
    QVERIFY(m_loja->bd().exec("DELETE FROM mesas"));
    QVERIFY(m_loja->bd().exec("DELETE FROM zonas"));
    QVERIFY(m_loja->bd().exec("INSERT INTO zonas (id, nome, ordem, ativo, cobra_sdr, takeaway) VALUES "
                              "(5, 'Sala', 1, 1, 0, 1), (9, 'Esplanada', 2, 0, 1, 0)"));
    QVERIFY(m_loja->bd().exec("INSERT INTO mesas (id, nome, lugares, zona_id, ordem, ativo, multi_conta) VALUES "
                              "(11, 'M1', 4, 5, 1, 1, 1), (12, 'E1', 2, 9, 1, 0, 0), (13, 'Balcão', 6, NULL, 0, 1, 0)"));
}

void TstZonasMesasSync::acoes_data()
{
    QTest::addColumn<QString>("operacao");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("resposta");
    QTest::addColumn<bool>("configurado");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("id");          // after a creation (starts at -1)
    QTest::addColumn<QString>("erro");
    QTest::addColumn<QByteArray>("corpo"); // the one request's body; empty: none sent

    const QString inesperada = I18n::t("sync.erro_resposta_inesperada");
    QTest::newRow("zona criada com id")
        << "zonaCriar" << 200 << QByteArray(R"({"ok":true,"id":41})") << true << true << 41 << ""
        << QByteArray(R"({"acao":"nova_zona","cobra_sdr":true,"nome":"Sala \"A\"","ordem":3,"takeaway":false})");
    QTest::newRow("criação sem id: 0 e sucesso")
        << "zonaCriar" << 200 << QByteArray(R"({"ok":true})") << true << true << 0 << ""
        << QByteArray(R"({"acao":"nova_zona","cobra_sdr":true,"nome":"Sala \"A\"","ordem":3,"takeaway":false})");
    QTest::newRow("criação recusada: id intacto")
        << "zonaCriar" << 200 << QByteArray(R"({"ok":false,"erro":"Nome repetido","id":5})") << true << false << -1
        << "Nome repetido"
        << QByteArray(R"({"acao":"nova_zona","cobra_sdr":true,"nome":"Sala \"A\"","ordem":3,"takeaway":false})");
    QTest::newRow("editar zona: só takeaway")
        << "zonaEditar" << 200 << QByteArray(R"({"ok":true,"id":99})") << true << true << -1 << ""
        << QByteArray(R"({"acao":"editar_zona","ativo":false,"id":5,"nome":"Sala","ordem":2,"takeaway":true})");
    QTest::newRow("apagar zona: erro do servidor")
        << "zonaApagar" << 200 << QByteArray(R"({"ok":false,"erro":"Zona com mesas"})") << true << false << -1
        << "Zona com mesas" << QByteArray(R"({"acao":"apagar_zona","id":5})");
    QTest::newRow("mesa sem zona")
        << "mesaCriar" << 200 << QByteArray(R"({"ok":true,"id":"7"})") << true << true << 0 << ""
        << QByteArray(R"({"acao":"nova_mesa","lugares":4,"multi_conta":true,"nome":"M9","ordem":1})");
    QTest::newRow("editar mesa com zona negativa")
        << "mesaEditar" << 200 << QByteArray(R"({"ok":true})") << true << true << -1 << ""
        << QByteArray(R"({"acao":"editar_mesa","ativo":true,"id":12,"lugares":2,"multi_conta":false,"nome":"E1","ordem":0})");
    QTest::newRow("editar mesa com zona")
        << "mesaEditarZona" << 200 << QByteArray(R"({"ok":true})") << true << true << -1 << ""
        << QByteArray(R"({"acao":"editar_mesa","ativo":true,"id":12,"lugares":2,"multi_conta":false,"nome":"E1","ordem":0,"zona_id":5})");
    QTest::newRow("apagar mesa: ok falso sem erro")
        << "mesaApagar" << 200 << QByteArray(R"({"ok":false})") << true << false << -1 << inesperada
        << QByteArray(R"({"acao":"apagar_mesa","id":12})");
    QTest::newRow("resposta que não é JSON: dito, com o endereço")
        << "mesaApagar" << 200 << QByteArray("<html>erro</html>") << true << false << -1
        << I18n::t("sync.erro_resposta_invalida", {{"url", "%1" + QString::fromLatin1(kCaminho)}})
        << QByteArray(R"({"acao":"apagar_mesa","id":12})");
    QTest::newRow("HTTP 500 com erro")
        << "zonaApagar" << 500 << QByteArray(R"({"ok":false,"erro":"Base de dados em baixo"})") << true << false
        << -1 << "Base de dados em baixo" << QByteArray(R"({"acao":"apagar_zona","id":5})");
    QTest::newRow("não configurado: nada sai")
        << "zonaCriar" << 200 << QByteArray(R"({"ok":true,"id":41})") << false << false << -1
        << I18n::t("sync.erro_nao_configurado") << QByteArray();
}

// Each action's body as the back office receives it, and each kind of reply.
void TstZonasMesasSync::acoes()
{
    QFETCH(QString, operacao);
    QFETCH(int, estado);
    QFETCH(QByteArray, resposta);
    QFETCH(bool, configurado);
    QFETCH(bool, ok);
    QFETCH(int, id);
    QFETCH(QString, erro);
    QFETCH(QByteArray, corpo);
    if (!configurado)
        cliente().configurar(central().url(), LojaCentral::kChave, 0);
    central().rota(kCaminho, RespostaCentral::json(resposta, estado));

    int idNovo = -1;
    QString texto = QStringLiteral("antes");
    bool r = false;
    if (operacao == "zonaCriar")
        r = cliente().zonaCriar("Sala \"A\"", 3, idNovo, texto, true);
    else if (operacao == "zonaEditar")
        r = cliente().zonaEditar(5, "Sala", 2, false, texto, -1, 1);
    else if (operacao == "zonaApagar")
        r = cliente().zonaApagar(5, texto);
    else if (operacao == "mesaCriar")
        r = cliente().mesaCriar("M9", 4, 0, 1, true, idNovo, texto);
    else if (operacao == "mesaEditar")
        r = cliente().mesaEditar(12, "E1", 2, -4, 0, true, false, texto);
    else if (operacao == "mesaEditarZona")
        r = cliente().mesaEditar(12, "E1", 2, 5, 0, true, false, texto);
    else if (operacao == "mesaApagar")
        r = cliente().mesaApagar(12, texto);
    else
        QFAIL("unknown operation");

    QCOMPARE(r, ok);
    QCOMPARE(texto, erro.replace("%1", central().url())); // %1: the fake's address
    QCOMPARE(idNovo, id);
    const QList<PedidoCentral> pedidos = central().pedidosPara(kCaminho);
    if (corpo.isEmpty()) {
        QVERIFY(central().pedidos.isEmpty());
        return;
    }
    QCOMPARE(pedidos.size(), 1);
    QCOMPARE(pedidos.at(0).metodo, QByteArray("POST"));
    // The compact JSON text of the body, with no shop id in it.
    QCOMPARE(compacto(pedidos.at(0).json()), corpo);
    QCOMPARE(pedidos.at(0).corpo, compacto(pedidos.at(0).json()));
    QCOMPARE(pedidos.at(0).cabecalhos.value("authorization"), "Bearer " + LojaCentral::kChave.toUtf8());
}

// The invokable forms (by name, as a page calls them) run the catalogue
// download after the action, and the layout it brings replaces the local one.
void TstZonasMesasSync::invocaveisDescarregam()
{
    central().rota(kCaminho, RespostaCentral::json(R"({"ok":true,"id":41})"));
    central().rota("/api/sync/pull.php", RespostaCentral::json(R"({"ok":true,
        "zonas":[{"id":41,"nome":"Terraço","ordem":1,"ativo":1,"cobra_sdr":0,"takeaway":0}],
        "mesas":[{"id":70,"nome":"T1","lugares":2,"zona_id":41,"ordem":1,"ativo":1,"multi_conta":0}]})"));

    QVariantMap r;
    // Two arguments: both flags false.
    QVERIFY(QMetaObject::invokeMethod(&cliente(), "zonaCriarQml", Q_RETURN_ARG(QVariantMap, r),
                                      Q_ARG(QString, QStringLiteral("Terraço")), Q_ARG(int, 1)));
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("id").toInt(), 41);
    QCOMPARE(r.value("erro").toString(), QString());
    QCOMPARE(central().pedidosPara(kCaminho).at(0).json(),
             objeto(R"({"acao":"nova_zona","nome":"Terraço","ordem":1,"cobra_sdr":false,"takeaway":false})"));
    QCOMPARE(central().pedidosPara("/api/sync/pull.php").size(), 1);
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(nome) FROM zonas").toString(), QStringLiteral("Terraço"));
    QCOMPARE(m_loja->bd().valor("SELECT zona_id FROM mesas WHERE nome = 'T1'").toInt(), 41);

    // The editing form always sends both flags.
    QVERIFY(QMetaObject::invokeMethod(&cliente(), "zonaEditarQml", Q_RETURN_ARG(QVariantMap, r), Q_ARG(int, 41),
                                      Q_ARG(QString, QStringLiteral("Terraço")), Q_ARG(int, 1), Q_ARG(bool, true),
                                      Q_ARG(bool, false), Q_ARG(bool, false)));
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(central().pedidosPara(kCaminho).at(1).json(),
             objeto(R"({"acao":"editar_zona","id":41,"nome":"Terraço","ordem":1,"ativo":true,"cobra_sdr":false,"takeaway":false})"));
    QCOMPARE(central().pedidosPara("/api/sync/pull.php").size(), 2);

    // A refused action downloads nothing; a creation reports id 0.
    central().rota(kCaminho, RespostaCentral::json(R"({"ok":false,"erro":"Mesa repetida","id":3})"));
    QVERIFY(QMetaObject::invokeMethod(&cliente(), "mesaCriarQml", Q_RETURN_ARG(QVariantMap, r),
                                      Q_ARG(QString, QStringLiteral("T1")), Q_ARG(int, 2), Q_ARG(int, 41),
                                      Q_ARG(int, 1), Q_ARG(bool, false)));
    QCOMPARE(r.value("ok").toBool(), false);
    QCOMPARE(r.value("id").toInt(), 0);
    QCOMPARE(r.value("erro").toString(), QStringLiteral("Mesa repetida"));
    QCOMPARE(central().pedidosPara("/api/sync/pull.php").size(), 2);
}

// The deletion went through; the download after it did not: "ok" reports
// the deletion, "erro" the download.
void TstZonasMesasSync::delecaoComDescargaSemResposta()
{
    LimitesWeb curtos;
    curtos.pedidoMs = 400;
    cliente().definirLimites(curtos);
    central().rota(kCaminho, RespostaCentral::json(R"({"ok":true})"));
    RespostaCentral mudo;
    mudo.silencio = true;
    central().rota("/api/sync/pull.php", mudo);
    const QVariantMap r = cliente().mesaApagarQml(12);
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("erro").toString(),
             I18n::t("sync.erro_timeout_servidor", {{"url", central().url() + "/api/sync/pull.php?loja_id=7"}, {"segundos", "0.4"}}));
}

void TstZonasMesasSync::envioInicial_data()
{
    QTest::addColumn<QByteArray>("ping");   // empty: no answer
    QTest::addColumn<int>("loja");
    QTest::addColumn<int>("zonas");
    QTest::addColumn<int>("mesas");
    QTest::addColumn<QStringList>("acoes"); // "acao zona/mesa nome" of each request, in order

    QTest::newRow("servidor vazio: tudo sobe")
        << QByteArray(R"({"ok":true,"zonas_no_servidor":0,"mesas_no_servidor":0})") << 7 << 2 << 3
        << QStringList{"nova_zona Sala", "nova_zona Esplanada", "editar_zona Esplanada", "nova_mesa Balcão",
                       "nova_mesa M1", "nova_mesa E1", "editar_mesa E1"};
    QTest::newRow("já tem uma zona")
        << QByteArray(R"({"ok":true,"zonas_no_servidor":1,"mesas_no_servidor":0})") << 7 << 0 << 0
        << QStringList();
    QTest::newRow("contagens em falta") << QByteArray(R"({"ok":true})") << 7 << 0 << 0 << QStringList();
    QTest::newRow("sem resposta") << QByteArray() << 7 << 0 << 0 << QStringList();
    QTest::newRow("sem loja: nada")
        << QByteArray(R"({"ok":true,"zonas_no_servidor":0,"mesas_no_servidor":0})") << 0 << 0 << 0
        << QStringList();
}

// The one-time upload: only to an empty back office, the zones with their
// flags, the tables under the back office's zone ids, inactive rows edited
// to inactive; true in every case, never a catalogue download.
void TstZonasMesasSync::envioInicial()
{
    QFETCH(QByteArray, ping);
    QFETCH(int, loja);
    QFETCH(int, zonas);
    QFETCH(int, mesas);
    QFETCH(QStringList, acoes);
    layoutLocal();
    LimitesWeb curtos;
    curtos.pedidoMs = 400;
    cliente().definirLimites(curtos);
    RespostaCentral respostaPing = RespostaCentral::json(ping);
    respostaPing.silencio = ping.isEmpty();
    central().rota("/api/sync/ping.php", respostaPing);
    int proximo = 100;
    central().rota(kCaminho, [&proximo](const PedidoCentral &) {
        return RespostaCentral::json(QByteArray(R"({"ok":true,"id":)") + QByteArray::number(++proximo) + "}");
    });
    cliente().configurar(central().url(), LojaCentral::kChave, loja);

    int z = -1;
    int m = -1;
    QString erro = QStringLiteral("antes");
    QVERIFY(cliente().enviarZonasMesasSeVazio(z, m, erro));
    QCOMPARE(z, zonas);
    QCOMPARE(m, mesas);
    QCOMPARE(erro, QString());
    QStringList vistas;
    for (const PedidoCentral &p : central().pedidosPara(kCaminho)) {
        const QJsonObject o = p.json();
        vistas << o.value("acao").toString() + ' ' + o.value("nome").toString();
    }
    QCOMPARE(vistas, acoes);
    QVERIFY(central().pedidosPara("/api/sync/pull.php").isEmpty());
    if (acoes.isEmpty())
        return;
    const QList<PedidoCentral> p = central().pedidosPara(kCaminho);
    // Zones 101 (Sala, take-away) and 102 (Esplanada, deposit, then inactive).
    QCOMPARE(p.at(0).json(), objeto(R"({"acao":"nova_zona","nome":"Sala","ordem":1,"cobra_sdr":false,"takeaway":true})"));
    QCOMPARE(p.at(2).json(), objeto(R"({"acao":"editar_zona","id":102,"nome":"Esplanada","ordem":2,"ativo":false,"cobra_sdr":true,"takeaway":false})"));
    QCOMPARE(p.at(3).json(), objeto(R"({"acao":"nova_mesa","nome":"Balcão","lugares":6,"ordem":0,"multi_conta":false})"));
    QCOMPARE(p.at(4).json(), objeto(R"({"acao":"nova_mesa","nome":"M1","lugares":4,"zona_id":101,"ordem":1,"multi_conta":true})"));
    QCOMPARE(p.at(6).json(), objeto(R"({"acao":"editar_mesa","id":106,"nome":"E1","lugares":2,"zona_id":102,"ordem":1,"ativo":false,"multi_conta":false})"));
}

// Zone 9 fails on the back office: its table goes up without a zone, zone
// 5's table under zone 5's new id, and the failure is the one text.
void TstZonasMesasSync::envioInicialZonaFalhada()
{
    layoutLocal();
    QVERIFY(m_loja->bd().exec("UPDATE zonas SET ativo = 1"));
    QVERIFY(m_loja->bd().exec("UPDATE mesas SET ativo = 1"));
    central().rota("/api/sync/ping.php",
                   RespostaCentral::json(R"({"ok":true,"zonas_no_servidor":0,"mesas_no_servidor":0})"));
    central().rota(kCaminho, [](const PedidoCentral &p) {
        const QJsonObject o = p.json();
        if (o.value("nome").toString() == "Esplanada")
            return RespostaCentral::json(R"({"ok":false,"erro":"Esplanada recusada"})");
        if (o.value("nome").toString() == "Balcão")
            return RespostaCentral::json(R"({"ok":false,"erro":"Balcão recusado"})");
        return RespostaCentral::json(R"({"ok":true,"id":500})");
    });
    int z = 0;
    int m = 0;
    QString erro;
    QVERIFY(cliente().enviarZonasMesasSeVazio(z, m, erro));
    QCOMPARE(z, 1);
    QCOMPARE(m, 2);
    QCOMPARE(erro, QStringLiteral("Esplanada recusada"));
    QJsonObject m1;
    QJsonObject e1;
    for (const PedidoCentral &p : central().pedidosPara(kCaminho)) {
        if (p.json().value("nome") == "M1")
            m1 = p.json();
        if (p.json().value("nome") == "E1")
            e1 = p.json();
    }
    QCOMPARE(m1.value("zona_id").toInt(), 500);
    QVERIFY(!e1.isEmpty());
    QVERIFY(!e1.contains("zona_id"));

    const QVariantMap r = cliente().enviarZonasMesasSeVazioQml();
    // The back office still says it is empty: the fake does not keep rows.
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("zonasEnviadas").toInt(), 1);
    QCOMPARE(r.value("mesasEnviadas").toInt(), 2);
    QCOMPARE(r.value("erro").toString(), QStringLiteral("Esplanada recusada"));
}

QTEST_GUILESS_MAIN(TstZonasMesasSync)
#include "tst_zonasmesassync.moc"
