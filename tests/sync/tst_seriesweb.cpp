/*
 * Checks how the client asks the back office for a new series letter and how it proposes the next
 * one. Each test function or data row gets its own LojaCentral, which supplies the client, its
 * database and a fake back office that records requests. A test first writes settings and scripts
 * the reply for a route, then calls one of the client's Qml methods. It judges the returned map,
 * the stored settings and the recorded requests together. The numbering used throughout starts at
 * zero, so A is revision 0 and D is revision 3.
 */
#include "LojaCentral.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/WebSyncClient.h"

#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kNova = "/api/sync/nova_serie.php";
const QByteArray kInfo = "/api/sync/serie_info.php";

} // namespace

// Series revisions handed out by the back office.
class TstSeriesWeb : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void letras_data();
    void letras();
    void respostas_data();
    void respostas();
    void propostaComCentral();
    void propostaSemCentral();
    void propostaCentralSemResposta();

private:
    // Both helpers dereference m_loja, so they may be called only between init and cleanup.
    WebSyncClient &cliente() { return m_loja->cliente(); }
    CentralFalsa &central() { return m_loja->central(); }
    std::unique_ptr<LojaCentral> m_loja;
};

void TstSeriesWeb::init()
{
    // Qt Test runs init before each data row too, so no row sees the settings or recorded requests
    // of the row before it.
    m_loja = std::make_unique<LojaCentral>();
    // A failure here makes Qt Test skip the test function, so no test body runs on a half-built
    // shop.
    QVERIFY(m_loja->valida());
}

void TstSeriesWeb::cleanup()
{
    m_loja.reset();
}

void TstSeriesWeb::letras_data()
{
    QTest::addColumn<QString>("letra");
    // "-" is needed as a marker because an empty body is itself a valid expectation.
    QTest::addColumn<QByteArray>("corpo"); // the request's body; "-": none sent
    QTest::newRow("\" b \" é 1") << " b " << QByteArray(R"({"revisao":1})");
    // Two letters count on after Z = 25: AA is 26, so AB is 27. Lower case gives the same number
    // as upper case.
    QTest::newRow("ab é 27") << "ab" << QByteArray(R"({"revisao":27})");
    // The last two-letter value: 26 single letters plus 26 * 26 pairs make 702 revisions, numbered
    // 0 to 701.
    QTest::newRow("ZZ é 701") << "ZZ" << QByteArray(R"({"revisao":701})");
    // Blanks count as no choice: the request still goes out, but without a revision in it.
    QTest::newRow("vazia: corpo vazio") << "  " << QByteArray();
    QTest::newRow("AAA recusada") << "AAA" << QByteArray("-");
    QTest::newRow("A1 recusada") << "A1" << QByteArray("-");
    // A letter by Unicode rules but outside A to Z, so it has no revision number.
    QTest::newRow("Ç recusada") << QStringLiteral("\u00C7") << QByteArray("-");
}

// The requested letters as the back office receives them; a refused letter
// sends nothing.
void TstSeriesWeb::letras()
{
    QFETCH(QString, letra);
    QFETCH(QByteArray, corpo);
    // The route answers for the refused rows as well, so a letter wrongly let through would show
    // up as a recorded request and not as a network error.
    central().rota(kNova, RespostaCentral::json(R"({"ok":true,"serie_revisao":1})"));
    const QVariantMap r = cliente().iniciarNovaSerieQml(letra);
    if (corpo == "-") {
        // The whole map is compared, so a refusal may carry no keys besides "ok" and "erro".
        QCOMPARE(r, (QVariantMap{{"ok", false}, {"erro", I18n::t("serie.letra_invalida")}}));
        QVERIFY(central().pedidos.isEmpty());
        return;
    }
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(central().pedidos.size(), 1);
    QCOMPARE(central().pedidos.at(0).metodo, QByteArray("POST"));
    QCOMPARE(central().pedidos.at(0).corpo, corpo);
}

void TstSeriesWeb::respostas_data()
{
    QTest::addColumn<QByteArray>("resposta");
    QTest::addColumn<QString>("motivo");     // the block's reason before
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<QString>("revisao");    // the setting after
    QTest::addColumn<QString>("bloqueado");  // "sync_bloqueado" after

    const QString inesperada = I18n::t("sync.erro_resposta_inesperada");
    QTest::newRow("3: grava, letra D, levanta o bloqueio da numeração")
        << QByteArray(R"({"ok":true,"serie_revisao":3})") << "numeracao" << true << "" << "3" << "0";
    // The new revision is stored, but a block with another reason than numbering outlives it.
    QTest::newRow("bloqueio de cópia fica") << QByteArray(R"({"ok":true,"serie_revisao":3})") << "backup" << true
                                           << "" << "3" << "1";
    QTest::newRow("sem serie_revisao: nada muda") << QByteArray(R"({"ok":true})") << "numeracao" << false
                                                  << inesperada << "2" << "1";
    QTest::newRow("revisão negativa") << QByteArray(R"({"ok":true,"serie_revisao":-1})") << "numeracao" << false
                                      << inesperada << "2" << "1";
    // The revision must be a JSON number; the text "3" is not converted.
    QTest::newRow("revisão em texto") << QByteArray(R"({"ok":true,"serie_revisao":"3"})") << "numeracao" << false
                                      << inesperada << "2" << "1";
    // The back office's own error text reaches the caller unchanged, in place of the generic one.
    QTest::newRow("recusada com erro") << QByteArray(R"({"ok":false,"erro":"Letra usada"})") << "numeracao" << false
                                       << "Letra usada" << "2" << "1";
}

// What a reply writes: the revision and the lifting of a numbering block.
void TstSeriesWeb::respostas()
{
    QFETCH(QByteArray, resposta);
    QFETCH(QString, motivo);
    QFETCH(bool, ok);
    QFETCH(QString, erro);
    QFETCH(QString, revisao);
    QFETCH(QString, bloqueado);
    DatabaseManager &db = m_loja->db();
    // Starting from 2 tells a written 3 apart from a setting left alone, which the failing rows
    // rely on.
    QVERIFY(db.configSet("serie_revisao", "2"));
    QVERIFY(db.configSet("sync_bloqueado", "1"));
    QVERIFY(db.configSet("sync_bloqueado_motivo", motivo));
    central().rota(kNova, RespostaCentral::json(resposta));
    // No letter is passed, so the revision to store comes from the reply.
    const QVariantMap r = cliente().iniciarNovaSerieQml(QString());
    QCOMPARE(r.value("ok").toBool(), ok);
    QCOMPARE(r.value("erro").toString(), erro);
    QCOMPARE(db.configStr("serie_revisao"), revisao);
    QCOMPARE(db.configStr("sync_bloqueado"), bloqueado);
    if (ok) {
        // The rows that succeed all reply with revision 3, hence the fixed 3 and D here.
        QCOMPARE(r.value("serie_revisao").toInt(), 3);
        QCOMPARE(r.value("letra").toString(), QStringLiteral("D"));
        QVERIFY(r.value("serie").toString().endsWith("D"));
        // The reason goes together with the block; while the block stands, its reason must stay
        // readable.
        QCOMPARE(db.configStr("sync_bloqueado_motivo"), bloqueado == "0" ? QString() : motivo);
    } else {
        // A missing key reads as 0, so this holds when a failed call returns no revision at all.
        QCOMPARE(r.value("serie_revisao").toInt(), 0);
        QVERIFY(!r.contains("letra"));
    }
}

// Local revision 2 ("C"), documents of "A" and "C", the back office at 1 with
// 0, 1 and 3 used: the suggestion is "E".
void TstSeriesWeb::propostaComCentral()
{
    DatabaseManager &db = m_loja->db();
    QVERIFY(db.configSet("serie_revisao", "2"));
    // The series ending in A and C stand for revisions 0 and 2. The reply below lacks 2, so C can
    // count as used only through local data.
    QVERIFY(m_loja->bd().exec("INSERT INTO consultas (tipo_doc, doc_type, doc_serie, numero) VALUES "
                              "(9, 'CM', '26T1A', 1), (9, 'CM', '26T1C', 1)"));
    central().rota(kInfo, RespostaCentral::json(R"({"ok":true,"serie_revisao":1,"revisoes_usadas":[0,1,3]})"));
    const QVariantMap p = cliente().novaSeriePropostaQml();
    QVERIFY2(p.value("ok").toBool(), qPrintable(p.value("erro").toString()));
    QCOMPARE(p.value("sincronizado").toBool(), true);
    // Local 0 and 2 joined with the reply's 0, 1 and 3 cover 0 to 3, which is A to D; the next is
    // 4, or E.
    QCOMPARE(p.value("letraSugerida").toString(), QStringLiteral("E"));
    QCOMPARE(p.value("usadas").toStringList(), (QStringList{"A", "B", "C", "D"}));
    // The current letter follows the local revision 2, not the lower 1 in the reply.
    QCOMPARE(p.value("letraAtual").toString(), QStringLiteral("C"));
    QCOMPARE(p.value("serieSugerida").toString(), p.value("prefixo").toString() + "E");
    QCOMPARE(central().pedidos.at(0).metodo, QByteArray("GET"));
}

// Not configured: local data only, no request.
void TstSeriesWeb::propostaSemCentral()
{
    // An empty address, an empty key and shop 0 turn the configured client into a station without
    // a back office.
    cliente().configurar(QString(), QString(), 0);
    const QVariantMap p = cliente().novaSeriePropostaQml();
    QVERIFY(p.value("ok").toBool());
    QCOMPARE(p.value("sincronizado").toBool(), false);
    // The fresh database has no used series, so the proposal begins at revision 0.
    QCOMPARE(p.value("letraSugerida").toString(), QStringLiteral("A"));
    // The local route starts it locally.
    const QVariantMap r = cliente().iniciarNovaSerieQml("b");
    QVERIFY(r.value("ok").toBool());
    // The letter b is stored as revision 1 although nothing was sent.
    QCOMPARE(m_loja->db().configStr("serie_revisao"), QStringLiteral("1"));
    QVERIFY(central().pedidos.isEmpty());
}

// A configured station whose back office does not answer: no local fallback.
void TstSeriesWeb::propostaCentralSemResposta()
{
    LimitesWeb curtos;
    // Keeps the wait short; these 300 ms come back as "0.3" seconds in the expected message.
    curtos.pedidoMs = 300;
    cliente().definirLimites(curtos);
    RespostaCentral mudo;
    mudo.silencio = true;
    central().rota(kInfo, mudo);
    const QVariantMap p = cliente().novaSeriePropostaQml();
    QCOMPARE(p.value("ok").toBool(), false);
    QCOMPARE(p.value("erro").toString(),
             I18n::t("sync.erro_timeout_servidor", {{"url", central().url() + "/api/sync/serie_info.php"}, {"segundos", "0.3"}}));
    // Just "ok" and "erro": no suggestion drawn from local data may slip into the failed answer.
    QCOMPARE(p.size(), 2);
}

QTEST_GUILESS_MAIN(TstSeriesWeb)
#include "tst_seriesweb.moc"
