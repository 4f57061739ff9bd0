/*
 * Drives the sync client against a fake back office and checks with SQL what each exchange leaves
 * in the shop's database. A test seeds pending rows, scripts the reply for the push route, calls
 * enviarPendentes and then reads the flags, cursors and config keys back, along with the requests
 * the fake recorded. Two kinds of bookkeeping are exercised: documents and purchases advance a
 * cursor held in config, while other tables clear sync_pendente row by row. The remaining tests
 * call the database side directly for the pending counts, the sync log and the movement reset.
 * Each test and each data row gets its own shop from init(), so they share no rows.
 */
#include "LojaCentral.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/SyncDocumentoInfo.h"
#include "sync/SyncLogInfo.h"
#include "sync/SyncPendentesInfo.h"
#include "sync/SyncTabelaInfo.h"
#include "sync/WebSyncClient.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

// Pending rows of several kinds: documents above the cursor, articles U1/U2,
// a section, purchases P1/P2/P3, suppliers F1/F2/F3, a closed count.
const QStringList kVarios{
    "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, uid) VALUES "
    "(1, 1, 1, '2026-03-01', '10:00:00', 'A', 'FS', 'd1'), (2, 1, 2, '2026-03-01', '10:01:00', 'A', 'FS', 'd2')",
    "INSERT INTO artigos (id, codigo, designacao, uid, sync_pendente) VALUES (1, 'A1', 'Um', 'U1', 1), "
    "(2, 'A2', 'Dois', 'U2', 1)",
    "INSERT INTO seccoes (id, nome, uid, sync_pendente) VALUES (9, 'Bar', 'S9', 1)",
    "INSERT INTO compras (id, uid, numero, data) VALUES (1, 'P1', 1, '2026-03-01'), (2, 'P2', 2, '2026-03-01'), "
    "(3, 'P3', 3, '2026-03-01')",
    "INSERT INTO fornecedores (id, uid, nome, sync_pendente) VALUES (1, 'F1', 'Um', 1), (2, 'F2', 'Dois', 1), "
    "(3, 'F3', 'Três', 1)",
    "INSERT INTO inventarios (id, uid, numero, estado, sync_pendente) VALUES (1, 'I1', 1, 'fechado', 1)",
};

// The state an acknowledgement leaves, in one line.
const char *const kEstado =
    "SELECT 'docs ' || COALESCE((SELECT valor FROM config WHERE chave = 'sync_cursor_docs'), '-') "
    "|| ' | compras ' || COALESCE((SELECT valor FROM config WHERE chave = 'sync_cursor_compras'), '-') "
    "|| ' | artigos ' || (SELECT COALESCE(group_concat(u), '') FROM (SELECT COALESCE(uid, 'i:' || id) AS u FROM artigos "
    "  WHERE sync_pendente = 1 ORDER BY id)) "
    "|| ' | seccoes ' || (SELECT COUNT(*) FROM seccoes WHERE sync_pendente = 1) "
    "|| ' | fornecedores ' || (SELECT COALESCE(group_concat(uid), '') FROM (SELECT uid FROM fornecedores "
    "  WHERE sync_pendente = 1 ORDER BY id)) "
    "|| ' | inventarios ' || (SELECT COUNT(*) FROM inventarios WHERE sync_pendente = 1) "
    "|| ' | guias ' || (SELECT COUNT(*) FROM guias WHERE sync_pendente = 1) "
    "|| ' | bloqueio ' || COALESCE((SELECT valor FROM config WHERE chave = 'sync_bloqueado'), '-') "
    "|| '/' || COALESCE((SELECT valor FROM config WHERE chave = 'sync_bloqueado_motivo'), '-')";

// What kEstado yields when kVarios was seeded and nothing was acknowledged. A '-' stands for a
// config key that does not exist, so neither cursor has been created. The text is compared
// character by character: a change to the rows of kVarios or to the labels in kEstado has to be
// carried over here and into the expected states of respostas_data().
const QString kNadaAceite =
    QStringLiteral("docs - | compras - | artigos U1,U2 | seccoes 1 | fornecedores F1,F2,F3 | inventarios 1 | guias 0 "
                   "| bloqueio -/-");

} // namespace

// Upload of pending rows, its acknowledgement, the pending counts, the sync
// log and the local movement reset.
class TstEnvioSync : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init() and cleanup() around each test function, and for respostas() around each
    // data row. respostas_data() is paired with respostas() by its name and is called before
    // init(), so it cannot use m_loja.
    void init();
    void cleanup();
    void respostas_data();
    void respostas();
    void pedidoEnviado();
    void purgas();
    void atualizacaoPerdida();
    void instrucaoFalhadaSalta();
    void contagens();
    void ultimosDocumentosEResumo();
    void registoSync();
    void limparMovimentos();
    void segredosFora();

private:
    // Owns the fake back office, the database and the client as one unit. It is null outside the
    // span between init() and cleanup().
    std::unique_ptr<LojaCentral> m_loja;
};

void TstEnvioSync::init()
{
    m_loja = std::make_unique<LojaCentral>();
    // A failed QVERIFY in init() makes QtTest skip the test function, so the tests use m_loja
    // without checking it again.
    QVERIFY(m_loja->valida());
}

void TstEnvioSync::cleanup()
{
    // Dropping the shop here means the next init() starts with no other one alive. Without it,
    // make_unique would build the new shop before the assignment destroyed the old one.
    m_loja.reset();
}

void TstEnvioSync::respostas_data()
{
    // Column names and types must match the QFETCH and QTEST calls in respostas(). The column
    // "erro" is compared only when "ok" is false, and "enviados" counts the rows that were sent,
    // whether or not the reply accepted them.
    QTest::addColumn<QStringList>("preparar");
    QTest::addColumn<QByteArray>("resposta");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<int>("enviados");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("resumo");

    // With nothing to send the upload succeeds without making a request, so the reply in this row
    // is never used and the earlier summary stays as it was.
    QTest::newRow("nada pendente") << QStringList() << QByteArray() << true << "" << 0
                                   << "docs - | compras - | artigos  | seccoes 0 | fornecedores  | inventarios 0 "
                                      "| guias 0 | bloqueio -/-"
                                   << "anterior";
    // A transport document on its own is enough to start an upload. The insert does not set
    // sync_pendente, so the row is pending from the table's default, and a plain ok clears it.
    QTest::newRow("só uma guia")
        << QStringList{"INSERT INTO guias (uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, "
                       "inicio_transporte) VALUES ('G1', 20, 'GT', 'A', 1, '2026-03-01', '09:00', '2026-03-01')"}
        << QByteArray(R"({"ok":true})") << true << "" << 1
        << "docs - | compras - | artigos  | seccoes 0 | fornecedores  | inventarios 0 | guias 0 | bloqueio -/-" << "";
    // The 12 rows are 2 documents, 2 articles, 1 section, 3 purchases, 3 suppliers and 1 count. A
    // reply without "aplicados" acknowledges the documents (cursor at 2), articles and section,
    // but the purchases, suppliers and count stay pending until the reply names them, as the P1/P3
    // row shows.
    QTest::newRow("ok sem mais nada: fora compras, armazém, contagens e fornecedores")
        << kVarios << QByteArray(R"({"ok":true})") << true << "" << 12
        << "docs 2 | compras - | artigos  | seccoes 0 | fornecedores F1,F2,F3 | inventarios 1 | guias 0 | bloqueio -/-"
        << "";
    // Once "aplicados" names an article, silence no longer means acceptance for the flagged
    // tables: U2 stays pending, and so does the section, which the reply does not mention. The
    // documents cursor still moves to 2.
    QTest::newRow("U1 de U1/U2") << kVarios << QByteArray(R"({"ok":true,"aplicados":{"artigos":[{"uid":"U1"}]}})")
                                 << true << "" << 12
                                 << "docs 2 | compras - | artigos U2 | seccoes 1 | fornecedores F1,F2,F3 "
                                    "| inventarios 1 | guias 0 | bloqueio -/-"
                                 << "";
    // Articles without a uid are acknowledged by their local id, shown as "i:" plus the id in the
    // state. Entry 7 clears its row, id 99 matches neither article, and article 8 stays pending.
    QTest::newRow("i:7 sem uid")
        << QStringList{"INSERT INTO artigos (id, codigo, designacao, sync_pendente) VALUES (7, 'A7', 'Sete', 1)",
                       "INSERT INTO artigos (id, codigo, designacao, sync_pendente) VALUES (8, 'A8', 'Oito', 1)"}
        << QByteArray(R"({"ok":true,"aplicados":{"artigos":[{"id":7},{"uid":"","id":99}]}})") << true << "" << 2
        << "docs - | compras - | artigos i:8 | seccoes 0 | fornecedores  | inventarios 0 | guias 0 | bloqueio -/-" << "";
    // A cursor can only say "everything up to here", so it has to stop at the first gap. With P1
    // and P3 applied it rests at 1; moving it to 3 would mean P2 was never sent again. Suppliers
    // carry a flag per row, so there F1 and F3 are cleared and just F2 remains.
    QTest::newRow("compras P1/P3: o cursor para antes de P2")
        << kVarios
        << QByteArray(R"({"ok":true,"aplicados":{"compras":[{"uid":"P1"},{"uid":"P3"}],)"
                      R"("fornecedores":[{"uid":"F1"},{"uid":"F3"}],"inventarios":[{"uid":"I1"}]}})")
        << true << "" << 12
        << "docs 2 | compras 1 | artigos U1,U2 | seccoes 1 | fornecedores F2 | inventarios 0 | guias 0 | bloqueio -/-"
        << "";
    // One rejected document overrides "ok":true. The call fails, the block and its reason are
    // written to config, and none of the 12 rows is acknowledged, not even those in tables the
    // rejection does not mention.
    QTest::newRow("rejeitados: bloqueio e nada aceite")
        << kVarios << QByteArray(R"({"ok":true,"rejeitados":{"docs":[{"uid":"d1"}],"consultas":[]}})") << false
        << I18n::t("gestao.sync_bloqueado_erro_numeracao") << 12
        << "docs - | compras - | artigos U1,U2 | seccoes 1 | fornecedores F1,F2,F3 | inventarios 1 | guias 0 "
           "| bloqueio 1/numeracao"
        << "anterior";
    // Reported failures do not keep rows pending: both articles are acknowledged and the failures
    // appear only in the summary. Tables come out as artigos, familias, seccoes although the reply
    // lists familias first. Each entry is labelled by its codigo or nome when it has one ("S9"
    // wins over "Bar", "Bebidas" over 3), otherwise by "#" and the id.
    QTest::newRow("falhas por ordem das tabelas")
        << QStringList{kVarios.at(1)}
        << QByteArray(R"({"ok":true,"falhas":{"familias":[{"nome":"Bebidas","id":3}],"artigos":[{"id":12}],)"
                      R"("seccoes":[{"codigo":"S9","nome":"Bar"}]}})")
        << true << "" << 2
        << "docs - | compras - | artigos  | seccoes 0 | fornecedores  | inventarios 0 | guias 0 | bloqueio -/-"
        << I18n::t("gestao.sync_falhas_resumo", {{"lista", R"(artigos "#12", familias "Bebidas", seccoes "S9")"}});
    // The server's own text is passed on as the error when it gives one; the next row covers the
    // translated fallback. Unlike a rejection, a plain refusal leaves the block keys unset.
    QTest::newRow("ok falso com erro") << kVarios << QByteArray(R"({"ok":false,"erro":"Loja suspensa"})") << false
                                       << "Loja suspensa" << 12 << kNadaAceite << "anterior";
    QTest::newRow("ok falso sem erro") << kVarios << QByteArray(R"({"ok":false})") << false
                                       << I18n::t("sync.erro_servidor_rejeitou") << 12 << kNadaAceite << "anterior";
    // The fake's address is not known while the rows are being built, so the url keeps a %1 that
    // respostas() fills in before comparing.
    QTest::newRow("200 que não é JSON: dito, com o endereço")
        << kVarios << QByteArray("<html>ok</html>") << false
        << I18n::t("sync.erro_resposta_invalida", {{"url", "%1/api/sync/push.php"}}) << 12
        << kNadaAceite << "anterior";
}

// Each reply as SQL sees it afterwards.
void TstEnvioSync::respostas()
{
    QFETCH(QStringList, preparar);
    QFETCH(QByteArray, resposta);
    QFETCH(QString, resumo);

    // A previous accepted upload left a summary; only an accepted one replaces it.
    if (resumo == "anterior") {
        // The earlier upload needs something to send, since an upload with nothing pending makes
        // no request and would leave no summary. This row must also be acknowledged by it, or the
        // count checked later would be 13 instead of 12.
        QVERIFY(m_loja->bd().exec("INSERT INTO comentarios (id, descricao, uid, sync_pendente) VALUES (77, 'x', 'C77', 1)"));
        m_loja->central().rota("/api/sync/push.php",
                        RespostaCentral::json(R"({"ok":true,"aplicados":{"artigos":[]},"falhas":{"x":[{"id":1}]}})"));
        QString e;
        QVERIFY(m_loja->cliente().enviarPendentes(e));
        // From here on the marker "anterior" is replaced by the real text, so the final comparison
        // proves that the upload under test did not touch the summary.
        resumo = m_loja->cliente().resumoFalhasEnvio();
        QCOMPARE(resumo, I18n::t("gestao.sync_falhas_resumo", {{"lista", R"(x "#1")"}}));
        // Forgets the preparatory request, so that the size check below counts the upload under
        // test alone.
        m_loja->central().pedidos.clear();
    }
    // Seeding comes after the preparatory upload; done earlier, these rows would have gone out
    // with it.
    for (const QString &sql : preparar)
        QVERIFY(m_loja->bd().exec(sql));
    m_loja->central().rota("/api/sync/push.php", RespostaCentral::json(resposta));

    QString texto;
    // Starts at a value no row expects, so a call that never writes the count fails even in the
    // row that expects 0.
    int enviados = -1;
    QTEST(m_loja->cliente().enviarPendentes(texto, &enviados), "ok");
    QFETCH(bool, ok);
    QFETCH(QString, erro); // %1: the fake's address
    // Texts without a %1 pass through replace unchanged, so the same comparison serves each
    // failing row.
    if (!ok)
        QCOMPARE(texto, erro.replace("%1", m_loja->central().url()));
    QTEST(enviados, "enviados");
    // However many tables have pending rows, they travel in a single request.
    QCOMPARE(m_loja->central().pedidos.size(), enviados > 0 ? 1 : 0);
    // Reads the whole outcome as one string, so a table that was acknowledged by mistake shows up
    // as well as one that was missed.
    QTEST(m_loja->bd().valor(kEstado).toString(), "estado");
    QCOMPARE(m_loja->cliente().resumoFalhasEnvio(), resumo);
}

// What goes up: one compact JSON body with the shop id and every table.
void TstEnvioSync::pedidoEnviado()
{
    for (const QString &sql : kVarios)
        QVERIFY(m_loja->bd().exec(sql));
    QString erro;
    QVERIFY2(m_loja->cliente().enviarPendentes(erro), qPrintable(erro));
    QCOMPARE(m_loja->central().pedidos.size(), 1);
    const PedidoCentral &p = m_loja->central().pedidos.at(0);
    QCOMPARE(p.linha, QByteArray("POST /api/sync/push.php HTTP/1.1"));
    QCOMPARE(p.cabecalhos.value("content-type"), QByteArray("application/json"));
    // Looks for the line breaks and the space after a colon that indented JSON would contain. It
    // works because no seeded value holds either; a text with ": " in kVarios would trip it.
    QVERIFY(!p.corpo.contains('\n') && !p.corpo.contains(": "));
    const QJsonObject o = p.json();
    QCOMPARE(o.value("loja_id"), QJsonValue(7));
    // 25 keys are loja_id plus 24 others, although kVarios fills just six tables: the rest are
    // present too, without rows from this test. Adding a table to the package changes this number.
    QCOMPARE(o.keys().size(), 25);
    QCOMPARE(o.value("docs").toArray().size(), 2);
    QCOMPARE(o.value("artigos").toArray().size(), 2);
}

// Rows marked as deleted must first reach the back office and may then disappear locally, while
// live rows stay and merely lose their flag. No reply is scripted, so this also relies on the fake
// accepting by default.
void TstEnvioSync::purgas()
{
    QVERIFY(m_loja->bd().exec("INSERT INTO grupos_opcoes (id, nome, uid, sync_pendente, eliminado) VALUES "
                      "(1, 'Vivo', 'g1', 1, 0), (2, 'Morto', 'g2', 1, 1)"));
    // These child and link rows carry no deletion mark of their own. Those of group 2 have to go
    // together with it, and those of group 1 must survive.
    QVERIFY(m_loja->bd().exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome) VALUES (1, 'a'), (2, 'b')"));
    QVERIFY(m_loja->bd().exec("INSERT INTO artigo_grupos_opcoes (artigo_id, grupo_id) VALUES (5, 1), (5, 2)"));
    // Three cases: 1 is deleted and still pending, 2 is live and pending, 3 is deleted with its
    // flag already cleared. Only 2 remains, no longer pending.
    QVERIFY(m_loja->bd().exec("INSERT INTO artigo_barcodes (id, artigo_uid, codigo, uid, sync_pendente, apagado) VALUES "
                      "(1, 'a', '111', 'b1', 1, 1), (2, 'a', '222', 'b2', 1, 0), (3, 'a', '333', 'b3', 0, 1)"));
    QVERIFY(m_loja->bd().exec("INSERT INTO clientes (id, contribuinte, nome, sync_pendente) VALUES (1, '123456789', 'Ana', 1)"));
    QString erro;
    QVERIFY2(m_loja->cliente().enviarPendentes(erro), qPrintable(erro));
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(id) FROM grupos_opcoes").toString(), "1");
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(grupo_id) FROM opcoes_grupo_itens").toString(), "1");
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(grupo_id) FROM artigo_grupos_opcoes").toString(), "1");
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(id || '/' || sync_pendente) FROM artigo_barcodes").toString(),
             "2/0"); // 3 was already sent: purged too
    QCOMPARE(m_loja->bd().valor("SELECT sync_pendente FROM grupos_opcoes WHERE id = 1").toInt(), 0);
    // Customers keep a second marker: an acknowledgement clears sync_pendente and sets
    // sincronizado, so both are read together.
    QCOMPARE(m_loja->bd().valor("SELECT sync_pendente || '/' || sincronizado FROM clientes").toString(), "0/1");
}

// A printer and a customer edited while their upload waits for its reply stay
// pending and go with the next upload.
void TstEnvioSync::atualizacaoPerdida()
{
    DatabaseManager &db = m_loja->bd().db();
    QString erro;
    QVERIFY(db.gestaoSalvarImpressora(0, "Bar", "fisica", "127.0.0.1:9100", 1, true, false, &erro));
    const int impressora = m_loja->bd().valor("SELECT id FROM impressoras WHERE nome = 'Bar'").toInt();
    QVERIFY(m_loja->bd().exec("INSERT INTO clientes (id, contribuinte, nome, sync_pendente) VALUES (1, '123456789', 'Ana', 1)"));
    RespostaCentral lenta;
    // The delay opens a window between the arrival of the request and its reply, in which the
    // edits below are made.
    lenta.atrasoMs = 500;
    m_loja->central().rota("/api/sync/push.php", lenta);

    bool acabou = false;
    m_loja->cliente().enviarPendentes([&](const ResultadoEnvio &r) {
        // A QVERIFY that fails here leaves just the lambda, before acabou is set, so the wait
        // further down then fails as well.
        QVERIFY(r.ok);
        acabou = true;
    });
    // The package has been received by now, so it holds the old names. The next check confirms
    // that the reply has not been handled yet; without it the edits could land after the
    // acknowledgement and prove nothing.
    QVERIFY(m_loja->central().esperarPedidos(1));
    QVERIFY(!acabou);
    QVERIFY(db.gestaoSalvarImpressora(impressora, "Bar novo", "fisica", "127.0.0.1:9100", 1, true, false, &erro));
    // The flag was already 1 and is set to 1 again, so its value alone cannot tell the
    // acknowledgement that the row changed after it was sent.
    QVERIFY(m_loja->bd().exec("UPDATE clientes SET nome = 'Ana Maria', sync_pendente = 1 WHERE id = 1"));
    QTRY_VERIFY_WITH_TIMEOUT(acabou, 5000);
    QCOMPARE(m_loja->bd().valor("SELECT sync_pendente FROM impressoras WHERE id = " + QString::number(impressora)).toInt(), 1);
    QCOMPARE(m_loja->bd().valor("SELECT sync_pendente || '/' || sincronizado FROM clientes").toString(), "1/0");

    // Puts the default reply back, without the delay, for the second upload.
    m_loja->central().rota("/api/sync/push.php", RespostaCentral());
    QVERIFY2(m_loja->cliente().enviarPendentes(erro), qPrintable(erro));
    // Checking the body as well as the flags shows that the new names were really sent and not
    // just marked as sent.
    const QJsonObject segundo = m_loja->central().pedidos.last().json();
    QCOMPARE(segundo.value("impressoras").toArray().first().toObject().value("nome").toString(), "Bar novo");
    QCOMPARE(segundo.value("clientes").toArray().first().toObject().value("nome").toString(), "Ana Maria");
    QCOMPARE(m_loja->bd().valor("SELECT COUNT(*) FROM impressoras WHERE sync_pendente = 1").toInt(), 0);
    QCOMPARE(m_loja->bd().valor("SELECT sync_pendente || '/' || sincronizado FROM clientes").toString(), "0/1");
}

// A statement that fails leaves its row pending; the others of the table are acknowledged.
void TstEnvioSync::instrucaoFalhadaSalta()
{
    QVERIFY(m_loja->bd().exec("INSERT INTO comentarios (id, descricao, uid, sync_pendente) VALUES "
                      "(1, 'a', 'c1', 1), (2, 'b', 'c2', 1), (3, 'c', 'c3', 1)"));
    // ABORT undoes just the statement that raised it and leaves the transaction open, so the
    // updates for rows 1 and 3 can still be committed. The upload itself is still expected to
    // report success.
    QVERIFY(m_loja->bd().exec("CREATE TRIGGER falha_c2 BEFORE UPDATE OF sync_pendente ON comentarios WHEN OLD.id = 2 "
                      "BEGIN SELECT RAISE(ABORT, 'falha injetada'); END"));
    QString erro;
    QVERIFY2(m_loja->cliente().enviarPendentes(erro), qPrintable(erro));
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(id) FROM comentarios WHERE sync_pendente = 1").toString(), "2");
}

void TstEnvioSync::contagens()
{
    DatabaseManager &db = m_loja->bd().db();
    QCOMPARE(db.syncContarPendentesQml().value("total").toInt(), 0);
    QVERIFY(!db.syncHaPendentes());
    for (const QString &sql : kVarios)
        QVERIFY(m_loja->bd().exec(sql));
    QVERIFY(m_loja->bd().exec("INSERT INTO guias (uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, inicio_transporte) "
                      "VALUES ('G1', 20, 'GT', 'A', 1, '2026-03-01', '09:00', '2026-03-01'), "
                      "('G2', 20, 'GT', 'A', 2, '2026-03-01', '09:00', '2026-03-01')"));
    // Only the closed session counts as pending; the open one is left out of the 1 expected below.
    QVERIFY(m_loja->bd().exec("INSERT INTO caixa_sessao (id, estado, uid) VALUES (1, 'fechada', 's1'), (2, 'aberta', 's2')"));
    QVERIFY(m_loja->bd().exec("INSERT INTO fornecedores (id, nome, sync_pendente) VALUES (4, 'Sem uid', 1)"));
    // An option group without a uid is not counted, so this adds 1 and not 2. The supplier without
    // a uid inserted above does count.
    QVERIFY(m_loja->bd().exec("INSERT INTO grupos_opcoes (id, nome, uid, sync_pendente) VALUES (1, 'g', 'g1', 1), (2, 'h', NULL, 1)"));
    // A pending barcode has no key of its own in the map and does not raise the total either.
    QVERIFY(m_loja->bd().exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, uid, sync_pendente) VALUES ('a', '1', 'b', 1)"));
    // With the cursor at 2, purchase 3 is the one still to be sent.
    QVERIFY(db.configSet("sync_cursor_compras", "2"));
    const QVariantMap m = db.syncContarPendentesQml();
    // The total is 2 documents, 1 session, 2 articles, 1 section, 1 option group, 6 under
    // compras_stock and 2 transport documents, which makes 15. The whole map is compared, so a key
    // added to or dropped from the result also fails.
    const QVariantMap esperado{{"docs", 2},         {"consultas", 0},    {"stock_movimentos", 0}, {"caixa", 0},
                               {"caixa_sessao", 1}, {"anulacoes", 0},    {"artigos", 2},          {"seccoes", 1},
                               {"impressoras", 0},  {"familias", 0},     {"utilizadores", 0},     {"comentarios", 0},
                               {"grupos_opcoes", 1}, {"balancas", 0},    {"quebras", 0},          {"recibos", 0},
                               {"clientes", 0},     {"compras_stock", 6}, {"total", 15}};
    QCOMPARE(m, esperado); // 1 purchase + 4 suppliers (uid or not) + 1 count; transport documents only in "total"
    QCOMPARE(db.syncContarPendentes().guias, 2);
    QVERIFY(db.syncHaPendentes());
}

void TstEnvioSync::ultimosDocumentosEResumo()
{
    DatabaseManager &db = m_loja->bd().db();
    QVERIFY(m_loja->bd().exec("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, tot_valor) VALUES "
                      "(120, 1, 5, '2026-03-01', '10:00:00', 'A', 'FS', 3.5), "
                      "(121, 1, 6, '2026-03-01', '10:01:00', 'A', 'FS', 7.25)"));
    // The cursor holds the last id sent and includes it: 120 counts as sent and 121 does not. The
    // list comes newest first.
    QVERIFY(db.configSet("sync_cursor_docs", "120"));
    const QList<SyncDocumentoInfo> docs = db.syncUltimosDocumentos(50);
    QCOMPARE(docs.size(), 2);
    QCOMPARE(docs.at(0).id, 121);
    QCOMPARE(docs.at(0).enviado, false);
    QCOMPARE(docs.at(1).id, 120);
    QCOMPARE(docs.at(1).enviado, true);
    QCOMPARE(docs.at(0).tot_valor, 7.25);
    QVERIFY(db.syncHaPendentes()); // 121 waits

    // The order matters, because the summary is compared by position; index 7, the documents, is
    // used again below.
    const QStringList chaves{"sync.tabela_artigos",       "sync.tabela_familias",         "sync.tabela_zonas",
                             "sync.tabela_mesas",         "sync.tabela_operadores",       "sync.tabela_fichas_tecnicas",
                             "sync.tabela_componentes",   "sync.tabela_documentos",       "sync.tabela_consultas",
                             "sync.tabela_stock_movimentos", "sync.tabela_caixa",         "sync.tabela_seccoes",
                             "sync.tabela_impressoras",   "sync.tabela_balancas",         "sync.tabela_anulacoes"};
    // Running both languages shows that the names follow the language loaded at the time of the
    // call.
    for (const char *idioma : {"pt", "en"}) {
        QVERIFY(db.configSet("idioma", idioma));
        I18n::carregarIdioma(&db);
        const QVariantList resumo = db.syncResumoTabelasQml();
        QCOMPARE(resumo.size(), 15);
        for (int i = 0; i < 15; ++i)
            QCOMPARE(resumo.at(i).toMap().value("nome").toString(), I18n::t(chaves.at(i)));
        QCOMPARE(resumo.at(7).toMap().value("total").toInt(), 2);
    }
    // The loop ends on "en", so this compares against the English text. It keeps the loop from
    // passing merely because both sides return the same untranslated value.
    QCOMPARE(I18n::t("sync.tabela_consultas"), QStringLiteral("Checks (table checks)"));
    // The loaded language belongs to I18n and not to m_loja, so cleanup() does not undo it.
    // Without this call English would stay loaded for the tests that follow.
    I18n::carregarIdioma(nullptr);
}

void TstEnvioSync::registoSync()
{
    DatabaseManager &db = m_loja->bd().db();
    // One transaction around the loop spares SQLite a commit for each of the 501 inserts.
    QVERIFY(m_loja->bd().exec("BEGIN"));
    for (int i = 1; i <= 501; ++i)
        db.syncLogGravar("sincronizar", i % 2, QStringLiteral("corrida %1").arg(i), i == 501 ? -1 : i % 3);
    QVERIFY(m_loja->bd().exec("COMMIT"));
    // The log keeps the newest 500 entries: writing number 501 drops id 1, which leaves 2 to 501.
    QCOMPARE(m_loja->bd().valor("SELECT COUNT(*) || ' ' || MIN(id) || '-' || MAX(id) FROM sync_log").toString(),
             QStringLiteral("500 2-501"));
    // A count of -1 means "no count" and is stored as NULL, then read back as -1. A real 0, as in
    // entry 498, stays distinct from it.
    QVERIFY(m_loja->bd().valor("SELECT registos FROM sync_log WHERE id = 501").isNull());
    const QList<SyncLogInfo> l = db.syncLogListar(3);
    QCOMPARE(l.size(), 3);
    QCOMPARE(l.at(0).id, 501);
    QCOMPARE(l.at(0).registos, -1);
    QCOMPARE(l.at(0).ok, true);
    QCOMPARE(l.at(0).mensagem, QStringLiteral("corrida 501"));
    QCOMPARE(l.at(1).registos, 2);             // 500 % 3
    QCOMPARE(db.syncLogListar(4).at(3).registos, 0); // 498 % 3
    // A limit of 0 returns nothing, while a negative one returns the whole log.
    QCOMPARE(db.syncLogListar(0).size(), 0);
    QCOMPARE(db.syncLogListar(-1).size(), 500);
}

void TstEnvioSync::limparMovimentos()
{
    DatabaseManager &db = m_loja->bd().db();
    for (const QString &sql : kVarios)
        QVERIFY(m_loja->bd().exec(sql));
    QVERIFY(m_loja->bd().exec("INSERT INTO doc_linhas (doc_id, designacao) VALUES (1, 'x')"));
    QVERIFY(db.configSet("sync_cursor_docs", "1"));
    QVERIFY(db.configSet("sync_cursor_liquidacoes", "4"));
    const QString antes = m_loja->bd().valor("SELECT (SELECT COUNT(*) FROM docs) || '/' || (SELECT COUNT(*) FROM doc_linhas) "
                                     "|| '/' || (SELECT COUNT(*) FROM compras) || '/' || "
                                     "(SELECT COUNT(*) FROM config WHERE chave LIKE 'sync_cursor%')").toString();
    // 2 documents, 1 document line, 3 purchases and 2 cursors: the baseline that a failed reset
    // must leave untouched.
    QCOMPARE(antes, QStringLiteral("2/1/3/2"));

    // Makes the reset fail at one particular table, to show that it is all or nothing: anything
    // deleted before the failure has to be restored, cursors included.
    QVERIFY(m_loja->bd().exec("CREATE TRIGGER trava_compras BEFORE DELETE ON compras BEGIN SELECT RAISE(ABORT, 'trava'); END"));
    QString erro;
    QVERIFY(!db.limparMovimentosLocais(erro));
    // The error ends with the name of the table that failed and also carries the database's own
    // message.
    QVERIFY2(erro.endsWith(" (compras)"), qPrintable(erro));
    QVERIFY(erro.contains("trava"));
    QCOMPARE(m_loja->bd().valor("SELECT (SELECT COUNT(*) FROM docs) || '/' || (SELECT COUNT(*) FROM doc_linhas) "
                        "|| '/' || (SELECT COUNT(*) FROM compras) || '/' || "
                        "(SELECT COUNT(*) FROM config WHERE chave LIKE 'sync_cursor%')").toString(),
             antes);
    // The trigger is still in place, so the QML variant meets the same failure and must report the
    // same text.
    QCOMPARE(db.limparMovimentosLocaisQml().value("erro").toString(), erro);

    QVERIFY(m_loja->bd().exec("DROP TRIGGER trava_compras"));
    QCOMPARE(db.limparMovimentosLocaisQml(), (QVariantMap{{"ok", true}, {"erro", QString()}}));
    // Documents, lines, purchases and cursors are gone, but the 2 articles remain: the reset
    // removes movements and not the catalogue.
    QCOMPARE(m_loja->bd().valor("SELECT (SELECT COUNT(*) FROM docs) || '/' || (SELECT COUNT(*) FROM doc_linhas) "
                        "|| '/' || (SELECT COUNT(*) FROM compras) || '/' || "
                        "(SELECT COUNT(*) FROM config WHERE chave LIKE 'sync_cursor%') || '/' || "
                        "(SELECT COUNT(*) FROM artigos)").toString(),
             QStringLiteral("0/0/0/0/2"));
}

// Neither the key nor a PIN of the package reaches a log line, an error text
// or the sync log, whatever the reply.
void TstEnvioSync::segredosFora()
{
    // The user must be pending for the PIN to be in the package. As the uploads below fail, the
    // row stays pending and gives each of them something to send; with nothing pending the call
    // would succeed.
    QVERIFY(m_loja->bd().exec("INSERT INTO utilizadores (id, nome, pin_code, uid, sync_pendente) "
                      "VALUES (20, 'Rui', '482913', 'u20', 1)"));
    // Created before the first upload, so that it captures the lines logged during all of them.
    CapturaLog log;
    QStringList erros;
    // Four ways to fail: a JSON error status, an HTML error page, valid JSON that is not an
    // object, and a server that never answers.
    const QList<RespostaCentral> respostas = {
        RespostaCentral::json(R"({"ok":false})", 500), RespostaCentral::html("<html>Bad gateway</html>", 502),
        RespostaCentral::json("[1,2]"), [] {
            RespostaCentral r;
            r.silencio = true;
            return r;
        }()};
    LimitesWeb limites;
    // The silent reply ends only by timeout, so a short limit keeps the test quick.
    limites.pedidoMs = 300;
    limites.envioImagemMs = 300;
    m_loja->cliente().definirLimites(limites);
    for (const RespostaCentral &r : respostas) {
        m_loja->central().rota("/api/sync/push.php", r);
        QString erro;
        QVERIFY(!m_loja->cliente().enviarPendentes(erro));
        QVERIFY(!erro.isEmpty());
        erros << erro;
        // Stores the error text as the message of a log entry, so the check on sync_log below has
        // something to look at.
        m_loja->bd().db().syncLogGravar("sincronizar", false, erro, -1);
    }
    QString erro;
    // Places the key inside the URL as well, as the password part, because error texts can quote
    // the address they failed to reach.
    m_loja->cliente().configurar("http://u:" + LojaCentral::kChave + "@192.0.2.1", LojaCentral::kChave, 7);
    QVERIFY(!m_loja->cliente().enviarPendentes(erro));
    erros << erro;
    const QString registos = m_loja->bd().valor("SELECT group_concat(mensagem, '|') FROM sync_log").toString();
    for (const QString &texto : erros + log.mensagens() + QStringList{registos})
        QVERIFY2(!texto.contains(LojaCentral::kChave) && !texto.contains("482913"), qPrintable(texto));
    // Keeps the checks above from passing for the wrong reason: the PIN really was in the body of
    // the first request.
    QVERIFY(m_loja->central().pedidos.first().corpo.contains("482913")); // it did travel, to the back office only
}

// Supplies a main with an event loop but no GUI, so the test runs without a display. The class is
// declared in a .cpp file, which is why the moc output has to be included after it.
QTEST_GUILESS_MAIN(TstEnvioSync)
#include "tst_enviosync.moc"
