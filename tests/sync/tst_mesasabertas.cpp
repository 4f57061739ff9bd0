#include "LojaCentral.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "sync/PausaCorridas.h"
#include "sync/WebSyncClient.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kCaminho = "/api/sync/mesas_abertas.php";

QDateTime &agora()
{
    static QDateTime h(QDate(2026, 3, 14), QTime(20, 15, 0));
    return h;
}

QDateTime relogio() { return agora(); }

} // namespace

// The open-tables report: when a tick sends, what it sends, and what stops it.
class TstMesasAbertas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void quandoEnvia();
    void falhasReenviam_data();
    void falhasReenviam();
    void emCursoNaoSobrepoe();
    void semLojaNemEnvia();
    void leituraFalhadaNaoEnvia();
    void conteudo();

private:
    WebSyncClient &cliente() { return m_loja->cliente(); }
    CentralFalsa &central() { return m_loja->central(); }
    // One tick; true when it sent a report (and its reply was handled).
    bool tique();
    int enviados() { return central().pedidosPara(kCaminho).size(); }
    std::unique_ptr<LojaCentral> m_loja;
};

void TstMesasAbertas::initTestCase()
{
    Relogio::definir(&relogio);
}

void TstMesasAbertas::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstMesasAbertas::init()
{
    agora() = QDateTime(QDate(2026, 3, 14), QTime(20, 15, 0));
    m_loja = std::make_unique<LojaCentral>();
    QVERIFY(m_loja->valida());
}

void TstMesasAbertas::cleanup()
{
    m_loja.reset();
}

bool TstMesasAbertas::tique()
{
    const int antes = enviados();
    cliente().verificarMesasAbertas();
    if (!cliente().envioMesasEmCurso())
        return false;
    VERIFICAR_OU_DEVOLVER(QTest::qWaitFor([&] { return !cliente().envioMesasEmCurso(); }, 5000), false);
    return enviados() == antes + 1;
}

// The first tick sends; unchanged accounts wait a minute; a change goes on
// the next tick.
void TstMesasAbertas::quandoEnvia()
{
    QVERIFY(tique());
    QVERIFY(!tique());
    agora() = agora().addMSecs(59999);
    QVERIFY(!tique());
    agora() = agora().addMSecs(1);
    QVERIFY(tique());
    // A table opened with no line yet changes the signature.
    const int conta = m_loja->db().abrirConta(1, 1, QString());
    QVERIFY(conta > 0);
    QVERIFY(tique());
    QVERIFY(!tique());
    ItemComanda i;
    i.artigo_id = 1;
    i.designacao = "Bica";
    i.preco_unit = 0.8;
    QVERIFY(m_loja->db().atualizarConta(conta, {i}, 0.8));
    QVERIFY(tique());
}

void TstMesasAbertas::falhasReenviam_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("corpo");
    QTest::newRow("ok falso") << 200 << QByteArray(R"({"ok":false})");
    QTest::newRow("500") << 500 << QByteArray(R"({"ok":true})");
    QTest::newRow("não é JSON") << 200 << QByteArray("ok");
}

// Any failure: the very next tick sends again, until one is accepted.
void TstMesasAbertas::falhasReenviam()
{
    QFETCH(int, estado);
    QFETCH(QByteArray, corpo);
    central().rota(kCaminho, RespostaCentral::json(corpo, estado));
    QVERIFY(tique());
    QVERIFY(tique());
    central().rota(kCaminho, RespostaCentral::json(R"({"ok":true})"));
    QVERIFY(tique());
    QVERIFY(!tique());
}

// A tick while a report waits for its reply does nothing.
void TstMesasAbertas::emCursoNaoSobrepoe()
{
    RespostaCentral lenta = RespostaCentral::json(R"({"ok":true})");
    lenta.atrasoMs = 300;
    central().rota(kCaminho, lenta);
    cliente().verificarMesasAbertas();
    QVERIFY(cliente().envioMesasEmCurso());
    QVERIFY(central().esperarPedidos(1));
    cliente().verificarMesasAbertas();
    QVERIFY(QTest::qWaitFor([&] { return !cliente().envioMesasEmCurso(); }, 5000));
    QCOMPARE(enviados(), 1);
}

// Shop 0, no key, or a pause (a store switch under way): no report.
void TstMesasAbertas::semLojaNemEnvia()
{
    {
        const PausaCorridas pausa(&cliente());
        cliente().verificarMesasAbertas();
        QVERIFY(!cliente().envioMesasEmCurso());
    }
    cliente().configurar(central().url(), LojaCentral::kChave, 0);
    cliente().verificarMesasAbertas();
    QVERIFY(!cliente().envioMesasEmCurso());
    cliente().configurar(central().url(), QString(), LojaCentral::kLoja);
    cliente().verificarMesasAbertas();
    QVERIFY(!cliente().envioMesasEmCurso());
    QTest::qWait(50);
    QCOMPARE(enviados(), 0);
}

// Accounts that cannot be read are not reported as no open tables: nothing
// is sent, and the next tick after the read works again sends.
void TstMesasAbertas::leituraFalhadaNaoEnvia()
{
    QVERIFY(m_loja->bd().exec("ALTER TABLE zonas RENAME TO zonas_fora"));
    cliente().verificarMesasAbertas();
    QVERIFY(QTest::qWaitFor([&] { return !cliente().envioMesasEmCurso(); }, 5000));
    QTest::qWait(50);
    QCOMPARE(enviados(), 0);
    QVERIFY(m_loja->bd().exec("ALTER TABLE zonas_fora RENAME TO zonas"));
    QVERIFY(tique());
}

// The body: shop id, accounts with lines only, a parked sale by its label.
void TstMesasAbertas::conteudo()
{
    DatabaseManager &db = m_loja->db();
    QVERIFY(db.abrirConta(2, 1, QString()) > 0); // no lines: counted, not listed
    ItemComanda i;
    i.artigo_id = 1;
    i.designacao = "Tosta";
    i.preco_unit = 3.0;
    i.quantidade = 2;
    i.desconto_val = 0.5;
    QVERIFY(db.suspenderVenda({i}, 5.5, 1, "Sr. Silva") > 0);
    QVERIFY(tique());
    // A copy: pedidosPara returns its list by value, gone after this line.
    const PedidoCentral p = central().pedidosPara(kCaminho).at(0);
    QCOMPARE(p.cabecalhos.value("authorization"), "Bearer " + LojaCentral::kChave.toUtf8());
    QCOMPARE(p.cabecalhos.value("content-type"), QByteArray("application/json"));
    const QJsonObject o = p.json();
    QCOMPARE(o.value("loja_id").toInt(), LojaCentral::kLoja);
    const QJsonArray contas = o.value("contas").toArray();
    QCOMPARE(contas.size(), 1);
    const QJsonObject c = contas.at(0).toObject();
    QCOMPARE(c.value("mesa_id").toInt(), -1);
    const QString label = m_loja->bd().valor("SELECT label FROM contas_abertas WHERE mesa_id = -1").toString();
    QVERIFY(label.startsWith("Sr. Silva"));
    QCOMPARE(c.value("mesa").toString(), QStringLiteral("Suspensa \u00B7 ") + label);
    QCOMPARE(c.value("itens").toArray().at(0).toObject().value("total").toDouble(), 5.5);
}

QTEST_GUILESS_MAIN(TstMesasAbertas)
#include "tst_mesasabertas.moc"
