/*
 * Runs the client's synchronisation against a fake back office and checks what each run leaves
 * behind. A test prepares the local database with SQL or settings, replaces the replies it cares
 * about, and leaves the other routes to the defaults that come with LojaCentral. It then compares
 * the recorded requests with the returned result and, where they apply, the completion signal, the
 * log table and the rows still marked pending. The order matters: routes and spies must be in
 * place before the call, because a run can finish before that call returns.
 */
#include "LojaCentral.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/SyncLogInfo.h"
#include "sync/WebSyncClient.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Rotas = QMap<QByteArray, QByteArray>; // path -> "status body"

// Splits at the first space only, so the body may hold spaces of its own: "404 {}" gives status
// 404 and body "{}". The text must therefore begin with the status and one space.
RespostaCentral respostaDe(const QByteArray &texto)
{
    const int espaco = texto.indexOf(' ');
    return RespostaCentral::json(texto.mid(espaco + 1), texto.left(espaco).toInt());
}

// sync_pendente = 1 marks the article as changed here and still to be sent; a run that pushes it
// counts one record.
const QByteArray kArtigoLocal =
    "INSERT INTO artigos (id, designacao, uid, sync_pendente) VALUES (40, 'Feito cá', 'AL40', 1)";

} // namespace

// The synchronisation run: the order of its requests, its block rules, its
// message, its log row and its one signal; the download path; the shop
// profile and the station settings.
class TstSincronizacao : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cenarios_data();
    void cenarios();
    void corridasSobrepostas();
    void pendentesSobrevivem_data();
    void pendentesSobrevivem();
    void matricula();
    void configPostos();
    void perfil_data();
    void perfil();

private:
    QStringList caminhos() const;
    std::unique_ptr<LojaCentral> m_loja;
};

void TstSincronizacao::init()
{
    // Replaced before each data row, so the request list, the log table and the block setting
    // start afresh and can be checked by exact counts.
    m_loja = std::make_unique<LojaCentral>();
    QVERIFY(m_loja->valida());
}

void TstSincronizacao::cleanup() { m_loja.reset(); }

// Shortens each request to its method and file name in order of arrival, such as "GET ping.php",
// so that a whole run compares as one string.
QStringList TstSincronizacao::caminhos() const
{
    QStringList r;
    for (const PedidoCentral &p : m_loja->central().pedidos)
        r << QString::fromLatin1(p.metodo + ' ' + p.caminho.mid(p.caminho.lastIndexOf('/') + 1));
    return r;
}

void TstSincronizacao::cenarios_data()
{
    // SQL run before the synchronisation; "@SERIE@" stands for the station's series, which is
    // known only once the test runs.
    QTest::addColumn<QStringList>("preparar");
    QTest::addColumn<Rotas>("rotas");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("ordem");
    QTest::addColumn<QString>("registos"); // the log row's count, "" for NULL
    // The value of "sync_bloqueado" after the run, or "-" when the setting does not exist.
    QTest::addColumn<QString>("bloqueio");

    const QString n0 = I18n::t("gestao.sync_enviado_ok", {{"n", 0}});
    // The full run with nothing to send: push.php is absent because no request is made for an
    // empty batch.
    const QString tudo = "GET ping.php,GET verificar_numeracao.php,GET pull.php,GET posto_config.php";
    // Three documents of this station's series above the cursor: pending.
    const QStringList docs{"INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, uid) "
                           "SELECT 100 + n, 1, 115 + n, '2026-03-01', '10:00:00', '@SERIE@', 'FS', 'd' || n "
                           "FROM (SELECT 1 AS n UNION SELECT 2 UNION SELECT 3)"};
    // The back office reports 120 for document type 1, while the documents above only reach 118
    // (115 + 3), so the local numbering is behind.
    const QByteArray atras = R"(200 {"ok":true,"doc_serie":"@SERIE@","docs":{"1":120},"consultas":{}})";

    QTest::newRow("normal") << QStringList() << Rotas() << true << n0 << tudo << "0" << "-";
    // The spaces around the 1 do not lift the block, and the run leaves the stored value as it
    // was. A blocked run still downloads, but it reports failure and logs no count.
    QTest::newRow("bloqueado com espaços: só ping e pull")
        << QStringList{"INSERT OR REPLACE INTO config VALUES ('sync_bloqueado', ' 1 ')"} << Rotas() << false
        << I18n::t("gestao.sync_bloqueado_erro") << "GET ping.php,GET pull.php" << "" << " 1 ";
    // The same two requests as the row above; the stored reason only selects another message.
    QTest::newRow("bloqueado por numeração")
        << QStringList{"INSERT OR REPLACE INTO config VALUES ('sync_bloqueado', '1')",
                       "INSERT OR REPLACE INTO config VALUES ('sync_bloqueado_motivo', 'numeracao')"}
        << Rotas() << false << I18n::t("gestao.sync_bloqueado_erro_numeracao") << "GET ping.php,GET pull.php" << ""
        << "1";
    // A failed ping ends the run before anything else is asked, and it sets no block.
    QTest::newRow("ping falha") << QStringList() << Rotas{{"/api/sync/ping.php", R"(500 {"erro":"em baixo"})"}}
                                << false << "em baixo" << "GET ping.php" << "" << "-";
    // Here the run itself writes the block, then stops before both push and pull. Documents
    // numbered 116 to 118 would fall at or below the 120 already known there.
    QTest::newRow("numeração atrás com documentos por enviar: bloqueia")
        << docs << Rotas{{"/api/sync/verificar_numeracao.php", atras}} << false
        << I18n::t("gestao.sync_bloqueado_erro_numeracao") << "GET ping.php,GET verificar_numeracao.php" << ""
        << "1";
    // The documents have ids 101 to 103, so a cursor at 103 means they were already sent. With
    // nothing pending, being behind does not block.
    QTest::newRow("numeração atrás sem nada por enviar: segue")
        << QStringList{docs.first(), "INSERT OR REPLACE INTO config VALUES ('sync_cursor_docs', '103')"}
        << Rotas{{"/api/sync/verificar_numeracao.php", atras}} << true << n0 << tudo << "0" << "-";
    // The 999 would block if it were compared, but it belongs to another series, so the three
    // documents are pushed.
    QTest::newRow("outra série: não compara")
        << docs
        << Rotas{{"/api/sync/verificar_numeracao.php", R"(200 {"ok":true,"doc_serie":"OUTRA","docs":{"1":999}})"},
                 {"/api/sync/push.php", R"(200 {"ok":true})"}}
        << true << I18n::t("gestao.sync_enviado_ok", {{"n", 3}})
        << "GET ping.php,GET verificar_numeracao.php,POST push.php,GET pull.php,GET posto_config.php" << "3" << "-";
    // A failed numbering check does not stop the run or make it fail; the warning is appended to
    // the success message.
    QTest::newRow("numeração 404: aviso no fim")
        << QStringList() << Rotas{{"/api/sync/verificar_numeracao.php", "404 {}"}} << true
        << n0 + QStringLiteral(" \u2014 \u26A0 ") + I18n::t("gestao.sync_verificacao_numeracao_falhou") << tudo
        << "0" << "-";
    // The article was delivered before the download failed, so the log keeps a count of 1 on a
    // failed run.
    QTest::newRow("pull falha depois do envio")
        << QStringList{QString::fromLatin1(kArtigoLocal)}
        << Rotas{{"/api/sync/push.php", R"(200 {"ok":true})"}, {"/api/sync/pull.php", R"(200 {"ok":false,"erro":"sem catálogo"})"}}
        << false << "sem catálogo" << "GET ping.php,GET verificar_numeracao.php,POST push.php,GET pull.php" << "1"
        << "-";
    // The id is text where a number is required. The refusal names table, field and row, and the
    // run ends before the station settings. The count is 0 and not NULL because the sending step
    // had already finished.
    QTest::newRow("catálogo recusado: nada aplicado, o texto da recusa")
        << QStringList()
        << Rotas{{"/api/sync/pull.php", R"(200 {"ok":true,"zonas":[{"id":"1; DROP TABLE zonas","nome":"x"}]})"}}
        << false << I18n::t("sync.erro_valor_recusado", {{"tabela", "zonas"}, {"campo", "id"}, {"linha", 1}})
        << "GET ping.php,GET verificar_numeracao.php,GET pull.php" << "0" << "-";
}

void TstSincronizacao::cenarios()
{
    QFETCH(QStringList, preparar);
    QFETCH(Rotas, rotas);
    QFETCH(bool, ok);
    QFETCH(QString, mensagem);
    QFETCH(QString, ordem);
    QFETCH(QString, registos);
    QFETCH(QString, bloqueio);

    // Read from the database so that the prepared documents and the scripted replies agree with
    // the station's real series name.
    const QString serie = m_loja->db().numeracaoLocalInfo(m_loja->db().postoAtual()).value("doc_serie").toString();
    // Taken by value because QString::replace changes the string in place.
    for (QString sql : preparar)
        QVERIFY(m_loja->bd().exec(sql.replace("@SERIE@", serie)));
    for (auto it = rotas.begin(); it != rotas.end(); ++it)
        m_loja->central().rota(it.key(), respostaDe(QByteArray(it.value()).replace("@SERIE@", serie.toUtf8())));

    // The spy must exist before the run, since the signal is emitted before sincronizarAgora
    // returns.
    QSignalSpy sinal(&m_loja->cliente(), &WebSyncClient::sincronizacaoConcluida);
    // A seeded text shows that a successful run leaves the caller's string alone; only the signal
    // and the log carry the success message.
    QString erro = "antes";
    QCOMPARE(m_loja->cliente().sincronizarAgora(erro), ok);
    QCOMPARE(erro, ok ? QStringLiteral("antes") : mensagem);
    QCOMPARE(caminhos().join(','), ordem);
    // One signal for each run, whether it succeeds, fails or is blocked.
    QCOMPARE(sinal.count(), 1);
    QCOMPARE(sinal.at(0).at(0).toBool(), ok);
    QCOMPARE(sinal.at(0).at(1).toString(), mensagem);
    QCOMPARE(m_loja->bd().valor("SELECT COUNT(*) FROM sync_log").toInt(), 1);
    // COALESCE is needed because joining with NULL in SQL makes the whole result NULL, and runs
    // that stop early log no count. The two-argument arg() below fills both places at once, so a
    // percent sign in the message is not taken for a placeholder.
    QCOMPARE(m_loja->bd().valor("SELECT operacao || '|' || ok || '|' || mensagem || '|' || COALESCE(registos, '') FROM sync_log").toString(),
             QStringLiteral("sincronizar|%1|%2|%3").arg(ok ? 1 : 0).arg(mensagem, registos));
    QCOMPARE(m_loja->db().configStr("sync_bloqueado", "-"), bloqueio);
}

void TstSincronizacao::corridasSobrepostas()
{
    RespostaCentral lenta;
    // Holds the first run at its ping long enough for the second call to meet it.
    lenta.atrasoMs = 300;
    m_loja->central().rota("/api/sync/ping.php", lenta);
    QSignalSpy sinal(&m_loja->cliente(), &WebSyncClient::sincronizacaoConcluida);
    bool primeira = false;
    bool acabou = false;
    m_loja->cliente().sincronizar([&](bool ok, const QString &) {
        primeira = ok;
        acabou = true;
    });
    // sincronizar returns while its run is still going; the callback arrives later through the
    // event loop.
    QVERIFY(m_loja->cliente().sincronizacaoEmCurso());
    QString erro;
    // The second call is refused, not queued, and the refusal gives neither a signal nor a log
    // row.
    QVERIFY(!m_loja->cliente().sincronizarAgora(erro));
    QCOMPARE(erro, I18n::t("sync.erro_sincronizacao_em_curso"));
    QCOMPARE(sinal.count(), 0);
    // Keeps the event loop turning until the callback has run, which also keeps the captured
    // locals alive for it.
    QTRY_VERIFY(acabou);
    QVERIFY(primeira);
    QCOMPARE(sinal.count(), 1);
    QCOMPARE(m_loja->bd().valor("SELECT COUNT(*) FROM sync_log").toInt(), 1);
    // A single ping shows that the refused call never reached the back office.
    QCOMPARE(m_loja->central().pedidosPara("/api/sync/ping.php").size(), 1);
}

// A row changed here and not yet taken by the back office keeps its values,
// stays active and stays pending, whatever the run does.
void TstSincronizacao::pendentesSobrevivem_data()
{
    QTest::addColumn<QStringList>("preparar");
    QTest::addColumn<QByteArray>("push");
    // Nothing is sent while blocked, but the download still takes place and brings its own version
    // of a pending article.
    QTest::newRow("corrida bloqueada") << QStringList{"INSERT OR REPLACE INTO config VALUES ('sync_bloqueado', '1')"}
                                       << QByteArray(R"({"ok":true})");
    // The reply is "ok", yet its list of accepted uids names neither local article, so both must
    // stay pending.
    QTest::newRow("o servidor não aceitou o artigo")
        << QStringList() << QByteArray(R"({"ok":true,"aplicados":{"artigos":["outro"]}})");
}

void TstSincronizacao::pendentesSobrevivem()
{
    QFETCH(QStringList, preparar);
    QFETCH(QByteArray, push);
    QVERIFY(m_loja->bd().exec(kArtigoLocal));
    // Shares its id and uid with an article in the download below, which gives it another name:
    // the conflict under test. Article 40 is missing from that download and must not be
    // deactivated for it.
    QVERIFY(m_loja->bd().exec("INSERT INTO artigos (id, designacao, uid, sync_pendente) VALUES (41, 'Bolo', 'AL41', 1)"));
    for (const QString &sql : preparar)
        QVERIFY(m_loja->bd().exec(sql));
    m_loja->central().rota("/api/sync/push.php", RespostaCentral::json(push));
    m_loja->central().rota(
        "/api/sync/pull.php",
        RespostaCentral::json(R"({"ok":true,"artigos":[{"id":41,"uid":"AL41","designacao":"Bolo do servidor","preco1":2,
            "iva":23,"desactivo":0,"baixa_stock":0,"ficha_rendimento":1,"flg_venda":1,"flg_compra":0,"iva_compra":23,
            "stock_minimo":0},{"id":50,"uid":"AC50","designacao":"Central","preco1":1,"iva":23,"desactivo":0,
            "baixa_stock":0,"ficha_rendimento":1,"flg_venda":1,"flg_compra":0,"iva_compra":23,"stock_minimo":0}]})"));
    // The result is ignored on purpose: the blocked row fails by design, and this test is about
    // the rows that remain.
    QString erro;
    (void)m_loja->cliente().sincronizarAgora(erro);
    // Without this check, a run that never downloaded would pass for one that protected the local
    // rows.
    QVERIFY(!m_loja->central().pedidosPara("/api/sync/pull.php").isEmpty());
    // Each entry joins id, name, desactivo and sync_pendente: "41Bolo01" is article 41 with its
    // local name, active and pending. Article 50 ends in 00, which shows that the download was
    // applied. The ordered subquery fixes the order of the joined text.
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(id || designacao || desactivo || sync_pendente) FROM "
                                "(SELECT * FROM artigos ORDER BY id)").toString(),
             QStringLiteral("40Feito cá01,41Bolo01,50Central00"));
}

void TstSincronizacao::matricula()
{
    QVERIFY(m_loja->db().configSet("autovenda_ativo", "1"));
    // The plate is trimmed and put in upper case, but its inner space is kept and travels as %20.
    QVERIFY(m_loja->db().configSet("autovenda_matricula", " ab-12 cd "));
    QString erro;
    QVERIFY2(m_loja->cliente().receberAlteracoes(erro), qPrintable(erro));
    const QList<PedidoCentral> p = m_loja->central().pedidosPara("/api/sync/pull.php");
    QCOMPARE(p.size(), 1);
    QCOMPARE(p.first().consulta, QByteArray("loja_id=7&autovenda_matricula=AB-12%20CD"));

    // With an empty plate the parameter is left out altogether, even though autovenda_ativo is
    // still 1.
    QVERIFY(m_loja->db().configSet("autovenda_matricula", ""));
    QVERIFY(m_loja->cliente().receberAlteracoes(erro));
    QCOMPARE(m_loja->central().pedidosPara("/api/sync/pull.php").last().consulta, QByteArray("loja_id=7"));
}

void TstSincronizacao::configPostos()
{
    QVERIFY(m_loja->db().postoConfigGravar(1, QJsonObject{{"modo_venda", "mesas"}}, true));
    QVERIFY(m_loja->db().postoConfigGravar(2, QJsonObject{{"modo_venda", "retalho"}}, true));
    // The reply depends on the request: uploads for station 2 are refused, and other requests, a
    // download included, would succeed.
    m_loja->central().rota("/api/sync/posto_config.php", [](const PedidoCentral &p) {
        if (p.metodo == "POST" && p.json().value("posto").toInt() == 2)
            return RespostaCentral::json(R"({"ok":false})");
        return RespostaCentral::json(R"({"ok":true,"postos":{}})");
    });
    m_loja->cliente().sincronizarConfigPostos();
    const QList<PedidoCentral> p = m_loja->central().pedidosPara("/api/sync/posto_config.php");
    QCOMPARE(p.size(), 2); // station 1, station 2 refused, no download
    QCOMPARE(p.at(0).json().value("posto").toInt(), 1);
    QCOMPARE(p.at(0).json().value("valores").toObject().value("modo_venda").toString(), QStringLiteral("mesas"));
    // Read as station:pending. The accepted station is cleared at once, and the later refusal does
    // not undo that; station 2 stays marked for another attempt.
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(posto || ':' || pendente) FROM "
                                "(SELECT * FROM postos_config WHERE chave = 'modo_venda' ORDER BY posto)").toString(),
             QStringLiteral("1:0,2:1"));
}

void TstSincronizacao::perfil_data()
{
    QTest::addColumn<QVariantMap>("campos");
    QTest::addColumn<QByteArray>("resposta");
    QTest::addColumn<QByteArray>("corpo"); // empty: nothing sent
    QTest::addColumn<bool>("aplicado");
    // With nothing but blanks there is no request, and the call still reports "ok".
    QTest::newRow("tudo em branco") << QVariantMap{{"nif", "  "}, {"cp", ""}} << QByteArray() << QByteArray() << false;
    // The value is trimmed and the blank field dropped; "nome" is not sent either, although it has
    // a value. A reply without "aplicado" counts as false.
    QTest::newRow("só o nif") << QVariantMap{{"nif", " 123 "}, {"nome", "Loja"}, {"cp", ""}}
                              << QByteArray(R"({"ok":true})") << QByteArray(R"({"nif":"123"})") << false;
    QTest::newRow("aplicado") << QVariantMap{{"slogan", "Bom café"}} << QByteArray(R"({"ok":true,"aplicado":true})")
                              << QByteArray(R"({"slogan":"Bom café"})") << true;
}

void TstSincronizacao::perfil()
{
    QFETCH(QVariantMap, campos);
    QFETCH(QByteArray, resposta);
    QFETCH(QByteArray, corpo);
    QFETCH(bool, aplicado);
    // The row without a reply expects no request, so it needs no route.
    if (!resposta.isEmpty())
        m_loja->central().rota("/api/sync/enviar_perfil_loja.php", RespostaCentral::json(resposta));
    const QVariantMap r = m_loja->cliente().enviarPerfilLojaQml(campos);
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("aplicado").toBool(), aplicado);
    const QList<PedidoCentral> p = m_loja->central().pedidos;
    // Counts requests to any route, so a stray call elsewhere would fail the test too.
    QCOMPARE(p.size(), corpo.isEmpty() ? 0 : 1);
    if (!corpo.isEmpty())
        QCOMPARE(p.first().corpo, corpo);
}

QTEST_MAIN(TstSincronizacao)
#include "tst_sincronizacao.moc"
