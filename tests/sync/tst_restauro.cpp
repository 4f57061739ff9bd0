/*
 * Tests restoring a shop's history from a back-office package, from applying the JSON directly to
 * downloading it and printing the result. Small builders make the rows of one shared package,
 * kPacote, whose ids are the sender's and whose uids identify rows across databases. Each test
 * opens its own databases, applies the package, and reads back row counts, references and upload
 * cursors through SQL. The same package goes through the whole-object source, the file source, the
 * background writer and the HTTP client, so their results can be compared with each other. The
 * last tests sell in one shop, take what its upload sent, and restore that into a second shop.
 */
#include "FiscalTeste.h"
#include "LojaCentral.h"
#include "RedeTeste.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/Parcela.h"
#include "pagamento/TalaoRecibo.h"
#include "sync/PacoteRestauro.h"
#include "sync/PausaCorridas.h"
#include "sync/WebSyncClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The id is the sender's and serves only to resolve references inside the package; the uid is what
// a restore matches on. QByteArray gets an explicit length of 3, and the bytes 01 02 FF travel as
// base64, because FF alone is not valid UTF-8 text for JSON.
QJsonObject doc(qint64 id, const QString &uid, int numero, const QJsonArray &linhas = {})
{
    return QJsonObject{{"id", id},          {"uid", uid},          {"tipo_doc", 1},       {"posto", 1},
                       {"numero", numero},  {"doc_serie", "A2026"}, {"doc_type", "FS"},    {"d_doc", "2026-03-01"},
                       {"h_doc", "10:00:00"}, {"d_sys", "2026-03-01T10:00:00"}, {"tot_valor", 12.5},
                       {"emitido", 1},      {"num_cf", 0},         {"tot_liquido", 10.16}, {"tot_iva", 2.34},
                       {"anulado", 0},      {"n_reimp", 0},
                       {"key_bin", QString::fromLatin1(QByteArray("\x01\x02\xff", 3).toBase64())},
                       {"linhas", linhas}};
}

QJsonObject linhaDoc(const QString &codigo)
{
    return {{"tipo_doc", 1}, {"posto", 1}, {"numero", 1}, {"linha_f", 1}, {"codigo", codigo},
            {"designacao", "Café"}, {"quantidade", 1}, {"preco_unit", 1}, {"iva", 23}, {"valor", 1}, {"opr", 0}};
}

// Passing Undefined leaves doc_id_final out altogether, which is a different input from a number
// that matches no document.
QJsonObject consulta(const QString &uid, const QJsonValue &final)
{
    QJsonObject o{{"uid", uid}, {"tipo_doc", 10}, {"doc_type", "CM"}, {"doc_serie", "A2026"}, {"numero", 1},
                  {"posto", 1}, {"d_doc", "2026-03-01"}, {"h_doc", "09:00:00"}, {"tot_valor", 3},
                  {"anulado", 0}, {"consolidada", 1},
                  {"linhas", QJsonArray{QJsonObject{{"linha_f", 1}, {"codigo", "C1"}, {"designacao", "Água"},
                                                     {"quantidade", 1}, {"preco_unit", 3}, {"iva", 13}, {"valor", 3}}}}};
    if (!final.isUndefined())
        o.insert("doc_id_final", final);
    return o;
}

// localId is the session's id in the sender's database; movements name it in sessao_id, so both
// must carry the same number to be joined.
QJsonObject sessao(const QString &uid, qint64 localId)
{
    return {{"uid", uid}, {"sessao_local_id", localId}, {"posto", 1}, {"estado", "fechada"},
            {"data_abertura", "2026-03-01 08:00:00"}, {"saldo_inicial", 50}};
}

// The descricao is a parameter so that a test can mark one row, such as "falha", for a trigger to
// refuse.
QJsonObject movimento(const QString &uid, qint64 sessaoId, const QString &descricao = "venda")
{
    return {{"uid", uid}, {"sessao_id", sessaoId}, {"lid", 1}, {"posto", 1}, {"d", "2026-03-01"}, {"h", "10:00:00"},
            {"tipo", "E"}, {"descricao", descricao}, {"valor", 12.5}};
}

// The payment covers the item exactly, 2 × 2.35 = 4.70, and the amount received equals the amount
// due, so no change is involved.
ResultadoVenda vender(DatabaseManager &db)
{
    Parcela p;
    p.metodo = QStringLiteral("cash");
    p.valor = p.recebido = 4.70;
    return db.registarVendaReal({}, {itemTeste(0, QStringLiteral("A1"), 2.35, 2)}, {p}, 1, {}, {}, QString());
}

// The second copy of a document as the receipt printer gets it.
QByteArray reimpressao(DatabaseManager &db, qint64 docId)
{
    QList<ItemComanda> itens;
    QString mesa;
    QString erro;
    const ResultadoVenda v = db.prepararReimpressao(int(docId), itens, mesa, erro, false);
    // A failure comes back as bytes too. The caller therefore has to check the content of the
    // first copy before comparing two copies, or two equal failures would pass as equal prints.
    if (!v.ok)
        return "falhou: " + erro.toUtf8();
    return talaoReciboEscPos(prepararDadosRecibo(&db, mesa, QString(), itens, v));
}

// A shop that issues signed documents and uploads them to the fake back office.
bool lojaQueEmite(LojaCentral &loja)
{
    // The && chain keeps the order: the database must be valid before series, company and till are
    // set up, and the first step that fails stops the rest.
    return loja.valida() && registarSeriesTeste(loja.bd(), tiposDocumentoTeste()) && empresaTeste(loja.bd())
        && abrirCaixaTeste(loja.bd());
}

// What the shop's upload handed the back office (its first push).
QJsonObject enviadoAoServidor(LojaCentral &loja, QString &erro)
{
    // On failure the result is an empty object and the reason is in erro, so callers check erro
    // before they use the rows.
    if (!loja.cliente().enviarPendentes(erro))
        return {};
    // value(0) gives a default-constructed element when no push was recorded, where indexing an
    // empty list would be out of range.
    return loja.central().pedidosPara("/api/sync/push.php").value(0).json();
}

// A plain function, so that its address can be given to Relogio::definir as the clock.
QDateTime momentoFixo()
{
    return QDateTime(QDate(2026, 3, 2), QTime(15, 30));
}

// The counts come in the order of the list: "2 2 3 3 1 4" means 2 docs, 2 document lines, 3
// consultations, 3 consultation lines, 1 session and 4 movements.
QString contagens(BdTeste &b)
{
    QStringList r;
    for (const char *t : {"docs", "doc_linhas", "consultas", "consulta_linhas", "caixa_sessao", "caixa"})
        r << b.valor(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t)).toString();
    return r.join(QLatin1Char(' '));
}

// The inner ORDER BY lists the cursors by key, so two texts can be compared directly. With no
// cursor stored, group_concat gives NULL and the result is an empty string.
QString textoCursores(BdTeste &b)
{
    return b.valor("SELECT group_concat(chave || '=' || valor, ' ') FROM (SELECT chave, valor FROM config WHERE chave IN "
                   "('sync_cursor_docs','sync_cursor_consultas','sync_cursor_caixasessao','sync_cursor_caixa') "
                   "ORDER BY chave)")
        .toString();
}

// Each reference case appears once: K1 points at D2 (502), K2 at an absent document (999), K3 at
// nothing; M1 points at S1 (31), M2 at an absent session (77). The last two movements have no uid,
// so nothing can recognise them as duplicates. Tests that need more rows work on a copy.
const QJsonObject kPacote{
    {"docs", QJsonArray{doc(501, "D1", 1, {linhaDoc("A"), linhaDoc("B")}), doc(502, "D2", 2)}},
    {"consultas", QJsonArray{consulta("K1", 502), consulta("K2", 999), consulta("K3", QJsonValue::Undefined)}},
    {"caixa_sessoes", QJsonArray{sessao("S1", 31)}},
    {"caixa_movimentos", QJsonArray{movimento("M1", 31), movimento("M2", 77), movimento("", 31), movimento("", 31)}},
};

} // namespace

// History restore: the package written in one transaction, references
// translated, cursors moved up; the write gate while it runs; the client's
// download; a signed sale there and back.
class TstRestauro : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs these in the order declared. A slot ending in _data is not a test itself; it
    // supplies the rows for the test of the same name.
    void aplicar();
    void referencias();
    void falhaNoUltimo();
    void emFundo_data();
    void emFundo();
    void emFundoSemQuemPediu();
    void cursores_data();
    void cursores();
    void ficheiro_data();
    void ficheiro();
    void portaoEscrita();
    void servidorSoPing();
    void cliente_data();
    void cliente();
    void corridaDuranteRestauro();
    void corridaDurantePausa();
    void vendaAssinadaIdaEVolta();
    void faturaReimpressaIgual();
};

// Everything lands; a second apply adds nothing; key_bin is the decoded bytes.
void TstRestauro::aplicar()
{
    BdTeste b;
    QVERIFY(b.valido());
    QSignalSpy progresso(&b.db(), &DatabaseManager::progressoRestauro);
    QString erro;
    QVERIFY2(b.db().syncAplicarRestauro(kPacote, erro), qPrintable(erro));
    QCOMPARE(contagens(b), QStringLiteral("2 2 3 3 1 4"));
    // hex() shows the stored bytes: 0102FF means the base64 was decoded, where storing its text
    // would give a longer value.
    QCOMPARE(b.valor("SELECT hex(key_bin) FROM docs WHERE uid = 'D1'").toString(), QStringLiteral("0102FF"));
    // Lines A and B both carry linha_f 1 and numero 1, yet both must be kept under D1's local id.
    QCOMPARE(b.valor("SELECT COUNT(*) FROM doc_linhas l JOIN docs d ON d.id = l.doc_id WHERE d.uid = 'D1'").toInt(), 2);
    // Progress counts the elements of the four lists and not their lines: 2 docs + 3 consultations
    // + 1 session + 4 movements = 10.
    QCOMPARE(progresso.last().at(0).toInt(), 10);
    QVERIFY2(b.db().syncAplicarRestauro(kPacote, erro), qPrintable(erro));
    // The two movements without a uid are inserted every time.
    QCOMPARE(contagens(b), QStringLiteral("2 2 3 3 1 6"));
}

// Consultations point at the local id of their final document (present or
// new), NULL when the package has none; movements at the local session, 0 without.
void TstRestauro::referencias()
{
    BdTeste b;
    QVERIFY(b.valido());
    // D2 and S1 are already here under other ids.
    QVERIFY(b.exec("INSERT INTO docs (id, uid, tipo_doc, posto, numero, doc_serie, doc_type, d_doc, h_doc) "
                   "VALUES (40, 'D2', 1, 1, 2, 'A2026', 'FS', '2026-03-01', '10:00:00')"));
    QVERIFY(b.exec("INSERT INTO caixa_sessao (id, uid, posto, estado, data_abertura) VALUES (9, 'S1', 1, 'fechada', "
                   "'2026-03-01 08:00:00')"));
    QString erro;
    QVERIFY2(b.db().syncAplicarRestauro(kPacote, erro), qPrintable(erro));
    // The translation goes through the uid: 502 is D2 in the package, and D2 is row 40 here, so K1
    // must hold 40 and not 502.
    QCOMPARE(b.valor("SELECT doc_id_final FROM consultas WHERE uid = 'K1'").toInt(), 40);
    // isNull rather than toInt, because toInt turns NULL into 0 and would hide a stored zero.
    QVERIFY(b.valor("SELECT doc_id_final FROM consultas WHERE uid = 'K2'").isNull());
    QVERIFY(b.valor("SELECT doc_id_final FROM consultas WHERE uid = 'K3'").isNull());
    QCOMPARE(b.valor("SELECT COUNT(*) FROM docs WHERE uid = 'D2'").toInt(), 1);
    QCOMPARE(b.valor("SELECT COUNT(*) FROM caixa_sessao").toInt(), 1);
    // The same path for sessions: 31 is S1 in the package, and S1 is row 9 here.
    QCOMPARE(b.valor("SELECT sessao_id FROM caixa WHERE uid = 'M1'").toInt(), 9);
    // Compared as text so that a NULL, which reads as an empty string, cannot pass for the
    // expected 0.
    QCOMPARE(b.valor("SELECT sessao_id FROM caixa WHERE uid = 'M2'").toString(), QStringLiteral("0"));
    // A uid repeated inside one package is written once.
    QJsonObject dois{{"docs", QJsonArray{doc(1, "DX", 7), doc(2, "DX", 8)}}};
    // The two rows differ in id and numero (7 and 8), so only the shared uid can make the second
    // one a duplicate.
    QVERIFY2(b.db().syncAplicarRestauro(dois, erro), qPrintable(erro));
    QCOMPARE(b.valor("SELECT COUNT(*) FROM docs WHERE uid = 'DX'").toInt(), 1);
}

// A refused last movement leaves every table and cursor as before.
void TstRestauro::falhaNoUltimo()
{
    BdTeste b;
    QVERIFY(b.valido());
    // The trigger stands in for a write error at a chosen row; movements described as "venda" pass
    // it untouched.
    QVERIFY(b.exec("CREATE TRIGGER recusa BEFORE INSERT ON caixa WHEN NEW.descricao = 'falha' "
                   "BEGIN SELECT RAISE(ABORT, 'movimento recusado'); END"));
    // Counts and cursors are taken together, since a rollback that restored the rows but left a
    // cursor moved up would make later uploads skip documents.
    const QString antes = contagens(b) + textoCursores(b);
    QJsonObject p = kPacote;
    QJsonArray m = p.value("caixa_movimentos").toArray();
    m.append(movimento("M9", 31, "falha"));
    p.insert("caixa_movimentos", m);
    QString erro;
    QVERIFY(!b.db().syncAplicarRestauro(p, erro));
    // The message has two parts: the database's own reason, then a suffix naming the table that
    // was being written.
    QVERIFY2(erro.contains("movimento recusado") && erro.endsWith(QStringLiteral(" — tabela: caixa")), qPrintable(erro));
    QCOMPARE(contagens(b) + textoCursores(b), antes);
    // The reservation has to end on the failing path as well, or later transactions on this
    // connection would still be refused.
    QVERIFY(!b.db().escritaReservada());
}

void TstRestauro::emFundo_data()
{
    QTest::addColumn<bool>("falha");
    QTest::newRow("aceite") << false;
    QTest::newRow("último movimento recusado") << true;
}

// The client's restore, written on a connection of its own off the GUI
// thread, leaves the rows, references, cursors and error of the restore on
// the shop connection; until its end the shop connection's transactions and
// a second restore are refused, and the progress arrives on this thread.
void TstRestauro::emFundo()
{
    QFETCH(bool, falha);
    QJsonObject p = kPacote;
    QJsonArray docs = p.value("docs").toArray();
    // Adds 120 documents with one line each, so the write lasts long enough to report progress
    // several times. Their numbers run from 10 to 129 and their ids from 600 to 719, clear of D1
    // and D2.
    for (int i = 0; i < 120; ++i)
        docs.append(doc(600 + i, QStringLiteral("E%1").arg(i), 10 + i, {linhaDoc("C")}));
    p.insert("docs", docs);
    if (falha) {
        QJsonArray m = p.value("caixa_movimentos").toArray();
        m.append(movimento("M9", 31, "falha"));
        p.insert("caixa_movimentos", m);
    }
    // Joins counts, cursors and the resolved references into one text. COALESCE is needed because
    // uid || NULL is NULL, and group_concat leaves NULLs out, so an unresolved consultation would
    // vanish from the comparison.
    const auto fotografia = [](BdTeste &b) {
        return contagens(b) + textoCursores(b)
            + b.valor("SELECT group_concat(uid || ':' || COALESCE(doc_id_final, '-'), ' ') FROM consultas").toString()
            + b.valor("SELECT group_concat(d.uid || ':' || l.codigo, ' ') FROM doc_linhas l JOIN docs d ON d.id = l.doc_id")
                  .toString()
            + b.valor("SELECT group_concat(COALESCE(uid, '') || ':' || sessao_id, ' ') FROM caixa").toString();
    };
    const char *recusar = "CREATE TRIGGER recusa BEFORE INSERT ON caixa WHEN NEW.descricao = 'falha' "
                          "BEGIN SELECT RAISE(ABORT, 'movimento recusado'); END";
    // "loja" takes the restore synchronously and gives the expected outcome; "fundo" takes the
    // same package in the background. Both get the trigger, so they differ only in the path used.
    BdTeste loja(QStringLiteral("loja")), fundo(QStringLiteral("fundo"));
    for (BdTeste *b : {&loja, &fundo}) {
        QVERIFY(b->valido());
        QVERIFY(b->exec(recusar));
    }
    QString erroLoja;
    QCOMPARE(loja.db().syncAplicarRestauro(p, erroLoja), !falha);

    QObject contexto;
    QSignalSpy progresso(&fundo.db(), &DatabaseManager::progressoRestauro);
    bool fim = false, ok = false, fim2 = false;
    QString erro, erro2;
    // The callback writes to locals captured by reference, so the test has to wait for both ends
    // further down before these variables go out of scope.
    fundo.db().syncAplicarRestauroEmFundo(std::make_shared<FonteRestauroJson>(p), false, &contexto,
                                          [&](bool o, const QString &e) {
                                              ok = o;
                                              erro = e;
                                              fim = true;
                                          });
    // On return the result has not been delivered yet, but the connection is already reserved,
    // which leaves no gap in which another write could slip in.
    QVERIFY(!fim);
    QVERIFY(fundo.db().escritaReservada());
    TransacaoBd t(fundo.db().ligacao());
    QVERIFY(!t.aberta());
    QCOMPARE(t.erro(), I18n::t("sync.erro_escrita_em_curso"));
    // The second request is turned down through its callback, like any other outcome. Its error
    // goes to erro2, to keep it apart from that of the restore still running.
    fundo.db().syncAplicarRestauroEmFundo(std::make_shared<FonteRestauroJson>(p), false, &contexto,
                                          [&](bool, const QString &e) {
                                              erro2 = e;
                                              fim2 = true;
                                          });
    // qWaitFor keeps processing events, which a plain sleep would not do, so results and progress
    // sent from the writing thread can arrive here.
    QVERIFY(QTest::qWaitFor([&] { return fim && fim2; }, 30000));
    QCOMPARE(erro2, I18n::t("sync.erro_restauro_em_curso"));
    QCOMPARE(ok, !falha);
    // Empty against empty when accepted; when refused, the same text including the table suffix.
    QCOMPARE(erro, erroLoja);
    QCOMPARE(fotografia(fundo), fotografia(loja));
    QVERIFY(!fundo.db().escritaReservada());
    QVERIFY(progresso.size() >= 5);
    // Done equals total only on success: 122 docs + 3 consultations + 1 session + 4 movements make
    // 130. A refused restore stops before its end.
    if (!falha)
        QCOMPARE(progresso.last().at(0).toInt(), progresso.last().at(1).toInt());
    // With the restore over, the same connection opens a transaction again.
    QVERIFY(TransacaoBd(fundo.db().ligacao()).aberta());
}

// The one who asked goes while the restore is written: the restore still
// ends (cursors moved, the next restore allowed), and nothing is called back.
void TstRestauro::emFundoSemQuemPediu()
{
    QJsonObject p = kPacote;
    QJsonArray docs = p.value("docs").toArray();
    for (int i = 0; i < 120; ++i)
        docs.append(doc(600 + i, QStringLiteral("E%1").arg(i), 10 + i, {linhaDoc("C")}));
    p.insert("docs", docs);
    BdTeste loja(QStringLiteral("loja")), fundo(QStringLiteral("fundo"));
    QVERIFY(loja.valido() && fundo.valido());
    QString erro;
    QVERIFY2(loja.db().syncAplicarRestauro(p, erro), qPrintable(erro));

    // Allocated on the heap so that it can be destroyed at a chosen moment, while the restore is
    // still under way.
    auto *contexto = new QObject;
    bool chamado = false;
    fundo.db().syncAplicarRestauroEmFundo(std::make_shared<FonteRestauroJson>(p), false, contexto,
                                          [&](bool, const QString &) { chamado = true; });
    delete contexto;
    // With no callback to wait for, the end of the reservation is the sign that the writing has
    // finished.
    QVERIFY(QTest::qWaitFor([&] { return !fundo.db().escritaReservada(); }, 30000));
    // A little more event processing, so that a call still queued at that moment would show up in
    // chamado.
    QTest::qWait(50);
    QVERIFY(!chamado);
    QCOMPARE(textoCursores(fundo), textoCursores(loja));
    QCOMPARE(contagens(fundo), contagens(loja));
    // An empty package is enough to show that the next restore is accepted.
    QVERIFY2(fundo.db().syncAplicarRestauro(QJsonObject{}, erro), qPrintable(erro));
}

void TstRestauro::cursores_data()
{
    QTest::addColumn<QString>("antes");    // sync_cursor_docs before
    QTest::addColumn<QString>("esperado"); // after an empty package, docs' highest id being 80
    QTest::newRow("ausente") << QString() << "80";
    QTest::newRow("abaixo") << "12" << "80";
    // Rows above the cursor count as not yet sent, so lowering it from 120 to 80 would let
    // documents with ids 81 to 120 be taken as pending again.
    QTest::newRow("acima: não desce") << "120" << "120";
    // Text that is not a number must neither block the restore nor be kept; the cursor becomes 80,
    // as if it had been absent.
    QTest::newRow("texto estranho") << "abc" << "80";
}

// An empty package still moves each cursor up to its table's highest id.
void TstRestauro::cursores()
{
    QFETCH(QString, antes);
    BdTeste b;
    QVERIFY(b.valido());
    QVERIFY(b.exec("INSERT INTO docs (id, uid, tipo_doc, posto, numero, doc_serie, doc_type, d_doc, h_doc) "
                   "VALUES (80, 'x', 1, 1, 1, 'A', 'FS', '2026-03-01', '10:00:00')"));
    // A null QString means the key is not written at all, which is the "ausente" row.
    if (!antes.isNull())
        QVERIFY(b.db().configSet("sync_cursor_docs", antes));
    QString erro;
    QVERIFY2(b.db().syncAplicarRestauro(QJsonObject{}, erro), qPrintable(erro));
    QTEST(b.db().configStr("sync_cursor_docs"), "esperado");
    // The default "-" tells an absent key from one stored as empty or zero.
    QCOMPARE(b.db().configStr("sync_cursor_caixa", "-"), QStringLiteral("-")); // empty table: stays absent
}

void TstRestauro::ficheiro_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<bool>("indexado");
    // "ok" holds "true", "false", or an empty text when the package has no boolean there. This
    // column and "docs" are compared only in rows that index.
    QTest::addColumn<QString>("ok");
    QTest::addColumn<int>("docs");
    const QByteArray normal = QJsonDocument(QJsonObject(kPacote)).toJson();
    QTest::newRow("formatado") << normal << true << "" << 2;
    QTest::newRow("compacto") << QJsonDocument(QJsonObject(kPacote)).toJson(QJsonDocument::Compact) << true << "" << 2;
    // Brackets and an escaped quote inside strings must not be counted as structure, the nested
    // list under "x" must not be taken for docs, and "ok" must be found even after the lists.
    QTest::newRow("ok depois, textos com chavetas")
        << QByteArray(R"( { "docs" : [ {"uid":"a]}\"{[","id":1} , {"uid":"b"} ] , "x":{"y":[1,{"z":"]"}]}, "ok" : true } )")
        << true << "true" << 2;
    // A docs that is an object still indexes, but counts as a list of 0 elements.
    QTest::newRow("docs não é lista") << QByteArray(R"({"ok":false,"erro":"x","docs":{"a":1}})") << true << "false" << 0;
    QTest::newRow("não é objeto") << QByteArray("[1,2]") << false << "" << 0;
    // The first element is complete, yet the file is refused as a whole, so a download that broke
    // off cannot be applied in part.
    QTest::newRow("cortado") << QByteArray(R"({"ok":true,"docs":[{"uid":"a"},{"uid":)") << false << "" << 0;
    QTest::newRow("vazio") << QByteArray() << false << "" << 0;
}

// The file form reads what the whole-object form reads, element by element.
void TstRestauro::ficheiro()
{
    QFETCH(QByteArray, texto);
    QTemporaryDir dir;
    QFile f(dir.filePath("p.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(texto);
    // Closing flushes the text to disk before the source opens the file by name.
    f.close();
    FonteRestauroFicheiro fonte(f.fileName());
    QTEST(fonte.indexar(), "indexado");
    QFETCH(bool, indexado);
    if (!indexado)
        return;
    QTEST(fonte.ok().isBool() ? QString(fonte.ok().toBool() ? "true" : "false") : QString(), "ok");
    QTEST(int(fonte.total("docs")), "docs");
    QStringList uids;
    QString erro;
    // For a list with no elements this must still succeed, simply without calling the function.
    QVERIFY(fonte.percorrer("docs", [&](const QJsonObject &o) {
        uids << o.value("uid").toString();
        return true;
    }, erro));
    QCOMPARE(uids.size(), fonte.total("docs"));
    // Checks the text itself, since a wrongly cut element could still leave the count at 2.
    if (QTest::currentDataTag() == QLatin1String("ok depois, textos com chavetas"))
        QCOMPARE(uids, QStringList({"a]}\"{[", "b"}));
    // Rows read from the file must end up as aplicar's do from the object, hence the same counts.
    if (QTest::currentDataTag() == QLatin1String("formatado")) {
        BdTeste b;
        QVERIFY(b.valido());
        QVERIFY2(b.db().syncAplicarRestauro(fonte, erro), qPrintable(erro));
        QCOMPARE(contagens(b), QStringLiteral("2 2 3 3 1 4"));
    }
}

// While a restore holds the connection no other transaction or savepoint
// opens; a timer's write in the middle of the restore is refused.
void TstRestauro::portaoEscrita()
{
    BdTeste b;
    QVERIFY(b.valido());
    const QString texto = I18n::t("sync.erro_escrita_em_curso");
    {
        ReservaEscrita reserva(b.db().ligacao());
        QVERIFY(reserva.obtida());
        // The refused temporary is destroyed at once; the next check shows that this did not
        // release the reservation held by the first one.
        QVERIFY(!ReservaEscrita(b.db().ligacao()).obtida());
        QVERIFY(b.db().escritaReservada());
        // An empty name asks for a plain transaction and "sp_teste" for a savepoint; both have to
        // be refused.
        for (const QString &sp : {QString(), QStringLiteral("sp_teste")}) {
            TransacaoBd t(b.db().ligacao(), sp);
            QVERIFY(!t.aberta());
            QCOMPARE(t.erro(), texto);
        }
        QString erro;
        QVERIFY(!b.db().resetDadosLocais(erro));
        QCOMPARE(erro, texto);
    }
    QVERIFY(!b.db().escritaReservada());
    QVERIFY(TransacaoBd(b.db().ligacao()).aberta());

    // Rows enough for the restore to let events run; a timer tries to write.
    QJsonArray docs;
    for (int i = 0; i < 60; ++i)
        docs.append(doc(i + 1, QStringLiteral("P%1").arg(i), i + 1));
    QString erroTimer = QStringLiteral("não correu");
    // A zero timer fires only when events are processed, and the one call below that can do so is
    // the restore itself. If it ran no events, erroTimer would still read "não correu" at the
    // comparison.
    QTimer::singleShot(0, &b.db(), [&] {
        QString e;
        erroTimer = b.db().resetDadosLocais(e) ? QStringLiteral("gravou") : e;
    });
    QString erro;
    QVERIFY2(b.db().syncAplicarRestauro(QJsonObject{{"docs", docs}}, erro), qPrintable(erro));
    QCOMPARE(erroTimer, texto);
    // All 60 documents are there, so the reset refused in the middle took nothing away.
    QCOMPARE(b.valor("SELECT COUNT(*) FROM docs").toInt(), 60);
}

// The serving station answers only "ping" while a restore holds its
// database; a terminal's sale refused then goes through afterwards and
// waits for upload.
void TstRestauro::servidorSoPing()
{
    ChaveTeste chave;
    QVERIFY(chave.valida());
    ParRede par;
    QVERIFY(par.valido());
    // The server's database is reached only through correr; its series, company and till must
    // exist before the terminal can sell.
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return registarSeriesTeste(b, tiposDocumentoTeste()) && empresaTeste(b) && abrirCaixaTeste(b);
    }));
    LigacaoCrua c;
    QVERIFY(c.ligar(par.servidor.porta(), par.servidor.chave()));
    // One request is one compact JSON object ended by a newline, so the text must contain no line
    // breaks of its own.
    const auto pedir = [&c](const QString &op) {
        const QJsonObject p{{"tipo", "pedido"}, {"id", 3}, {"op", op}, {"params", QJsonObject{}}};
        c.escrever(QJsonDocument(p).toJson(QJsonDocument::Compact) + "\n");
        return c.lerObjeto();
    };
    // Made with new because the reservation has to outlive this call. It is deleted through correr
    // as well, so that it is made and released in the same place as the server's other database
    // work.
    auto *reserva = par.servidor.correr([](BdTeste &b) { return new ReservaEscrita(b.db().ligacao()); });
    const ResultadoVenda recusada = vender(par.terminal.db());
    QVERIFY(!recusada.ok);
    QCOMPARE(recusada.erro, I18n::t("sync.erro_escrita_em_curso"));
    QCOMPARE(pedir("caixa_estado").value("erro").toString(), I18n::t("sync.erro_escrita_em_curso"));
    QCOMPARE(pedir("ping").value("ok").toBool(), true);
    par.servidor.correr([reserva](BdTeste &) { delete reserva; });
    // Counts the server's documents above the upload cursor, taking a missing cursor as 0. It
    // gives 0 after the refused sale, so nothing was half written, and 1 after the accepted one.
    const auto docsPorEnviar = [&par] {
        return par.servidor.correr([](BdTeste &b) {
            return b.valor("SELECT COUNT(*) FROM docs WHERE id > CAST(COALESCE((SELECT valor FROM config "
                           "WHERE chave = 'sync_cursor_docs'), '0') AS INTEGER)").toInt();
        });
    };
    QCOMPARE(docsPorEnviar(), 0);
    const ResultadoVenda v = vender(par.terminal.db());
    QVERIFY2(v.ok, qPrintable(v.erro));
    QCOMPARE(docsPorEnviar(), 1);
}

void TstRestauro::cliente_data()
{
    QTest::addColumn<QString>("preparar");   // SQL run first ("" none)
    QTest::addColumn<QByteArray>("resposta"); // "status body"
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<int>("pedidos");
    QTest::addColumn<int>("totalDocs");
    QTest::addColumn<QString>("contagens");

    QJsonObject comOk = kPacote;
    comOk.insert("ok", true);
    const QByteArray pacote = "200 " + QJsonDocument(comOk).toJson(QJsonDocument::Compact);
    const QString nada = "0 0 0 0 0 0";
    QTest::newRow("pacote") << "" << pacote << true << "" << 1 << 2 << "2 2 3 3 1 4";
    QTest::newRow("ok sem listas") << "" << QByteArray(R"(200 {"ok":true})") << true << "" << 1 << 0 << nada;
    QTest::newRow("ok falso com erro") << "" << QByteArray(R"(200 {"ok":false,"erro":"x"})") << false << "x" << 1 << 0
                                       << nada;
    QTest::newRow("erro não texto") << "" << QByteArray(R"(200 {"ok":false,"erro":5})") << false
                                    << I18n::t("sync.erro_resposta_inesperada") << 1 << 0 << nada;
    // The fake server's address is known only at run time, so %1 holds its place until cliente()
    // fills it in.
    QTest::newRow("não é JSON: dito, com o endereço")
        << "" << QByteArray("200 <html>") << false
        << I18n::t("sync.erro_resposta_invalida", {{"url", "%1/api/sync/restaurar.php?loja_id=7"}})
                                << 1 << 0 << nada;
    QTest::newRow("HTTP 500 com erro") << "" << QByteArray(R"(500 {"ok":false,"erro":"em manutenção"})") << false
                                       << "em manutenção" << 1 << 0 << nada;
    // The download succeeded and only the writing failed, so totalDocs still reports the 2
    // documents received while every table stays empty.
    QTest::newRow("falha ao aplicar: totais contados")
        << "CREATE TRIGGER r BEFORE INSERT ON docs BEGIN SELECT RAISE(ABORT, 'não'); END" << pacote << false
        << "não Unable to fetch row — tabela: docs" << 1 << 2 << nada;
    // Document 1 lies above the absent cursor, so it is still to be sent. A restore would move the
    // cursor past it and it would never go up, hence the refusal before any request.
    QTest::newRow("documento por enviar: recusa sem pedido")
        << "INSERT INTO docs (id, uid, tipo_doc, posto, numero, doc_serie, doc_type, d_doc, h_doc) "
           "VALUES (1, 'L', 1, 1, 1, 'A', 'FS', '2026-03-01', '10:00:00')"
        << pacote << false << I18n::t("sync.erro_restauro_pendentes") << 0 << 0 << "1 0 0 0 0 0";
}

// The client's download: the request, the reply's status, the totals.
void TstRestauro::cliente()
{
    QFETCH(QString, preparar);
    QFETCH(QByteArray, resposta);
    LojaCentral loja;
    QVERIFY(loja.valida());
    if (!preparar.isEmpty())
        QVERIFY(loja.bd().exec(preparar));
    // Splits at the first space only, since the body may hold spaces itself: "200 <html>" becomes
    // status 200 and body "<html>".
    const int espaco = resposta.indexOf(' ');
    loja.central().rota("/api/sync/restaurar.php", RespostaCentral::json(resposta.mid(espaco + 1), resposta.left(espaco).toInt()));
    const QVariantMap r = loja.cliente().restaurarHistoricoQml();
    QTEST(r.value("ok").toBool(), "ok");
    QFETCH(QString, erro);
    // replace changes the fetched copy in place, and texts without %1 stay as they are.
    QCOMPARE(r.value("erro").toString(), erro.replace("%1", loja.central().url()));
    QTEST(int(loja.central().pedidos.size()), "pedidos");
    QTEST(r.value("totalDocs").toInt(), "totalDocs");
    QTEST(contagens(loja.bd()), "contagens");
    // Checked for every row, so failures must clear the running flag and the reservation just as
    // success does.
    QVERIFY(!loja.cliente().restauroEmCurso());
    QVERIFY(!loja.db().escritaReservada());
    if (!loja.central().pedidos.isEmpty())
        QCOMPARE(loja.central().pedidos.at(0).consulta, QByteArray("loja_id=7"));
    // The download lived beside the database, and went with the restore.
    QCOMPARE(QDir(loja.bd().pasta()).entryList({"*.reposicao_*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A run started while a restore waits for its reply is refused; once the
// restore is over the next run goes on.
void TstRestauro::corridaDuranteRestauro()
{
    LojaCentral loja;
    QVERIFY(loja.valida());
    // Long enough that the timer below fires while the reply waits, on any machine.
    RespostaCentral lenta = RespostaCentral::json(R"({"ok":true})");
    lenta.atrasoMs = 2000;
    loja.central().rota("/api/sync/restaurar.php", lenta);
    QString erroCorrida = QStringLiteral("não correu");
    // The timer can fire only because restaurarHistorico processes events while it waits for the
    // reply. The 50 ms delay falls well inside the 2000 ms of the answer.
    QTimer::singleShot(50, &loja.cliente(), [&] {
        QVERIFY(loja.cliente().restauroEmCurso());
        loja.cliente().sincronizar([&](bool, const QString &e) { erroCorrida = e; });
    });
    QString erro;
    QVERIFY2(loja.cliente().restaurarHistorico(erro), qPrintable(erro));
    // Retries for a while, since the refusal may reach the callback after the restore has
    // returned.
    QTRY_COMPARE(erroCorrida, I18n::t("sync.erro_restauro_em_curso"));
    QCOMPARE(loja.bd().valor("SELECT COUNT(*) FROM sync_log").toInt(), 0);
    // The run may still fail for some other reason, as the test sets up no other route; what
    // matters is that the refusal for a running restore is gone.
    QVERIFY(!loja.cliente().sincronizarAgora(erro) || erro.isEmpty());
    QVERIFY(erro != I18n::t("sync.erro_restauro_em_curso"));
}

// Under a pause (management replacing the data or the binding) a run is
// refused with no request and no log; pauses nest; released, a run goes.
void TstRestauro::corridaDurantePausa()
{
    LojaCentral loja;
    QVERIFY(loja.valida());
    QString erro;
    {
        const PausaCorridas pausa(&loja.cliente());
        {
            // The inner pause ends right here while the outer one lasts, so runs must stay paused
            // until the last of them is released.
            const PausaCorridas dentro(&loja.cliente());
        }
        QVERIFY(loja.cliente().corridasPausadas());
        QVERIFY(!loja.cliente().sincronizarAgora(erro));
        QCOMPARE(erro, I18n::t("sync.erro_restauro_em_curso"));
    }
    QVERIFY(loja.central().pedidos.isEmpty());
    QCOMPARE(loja.bd().valor("SELECT COUNT(*) FROM sync_log").toInt(), 0);
    QVERIFY(!loja.cliente().corridasPausadas());
    (void)loja.cliente().sincronizarAgora(erro);
    // The run's result is left unchecked; a request sent and a single log row are enough to show
    // that it was let through.
    QVERIFY(!loja.central().pedidos.isEmpty());
    QCOMPARE(loja.bd().valor("SELECT COUNT(*) FROM sync_log").toInt(), 1);
}

// A signed sale goes up, comes back into a fresh shop with its signature,
// and the chain goes on from it there.
void TstRestauro::vendaAssinadaIdaEVolta()
{
    // One key serves both shops, so the chain of the second can be checked across the restored
    // document and its own.
    ChaveTeste chave;
    QVERIFY(chave.valida());
    LojaCentral origem;
    QVERIFY(lojaQueEmite(origem));
    BdTeste &a = origem.bd();
    const ResultadoVenda v = vender(a.db());
    QVERIFY2(v.ok, qPrintable(v.erro));
    QString erro;
    const QJsonObject enviado = enviadoAoServidor(origem, erro);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    QCOMPARE(enviado.value("docs").toArray().size(), 1);

    // The back office serves back what it received.
    BdTeste b(QStringLiteral("loja_nova"));
    QVERIFY(b.valido());
    WebSyncClient cliente(&b.db());
    cliente.configurar(origem.central().url(), LojaCentral::kChave, LojaCentral::kLoja);
    // The upload and the restore name two lists differently: caixa_sessao becomes caixa_sessoes
    // and caixa becomes caixa_movimentos. A list left under its old name would not be found.
    QJsonObject restauro{{"ok", true}, {"docs", enviado.value("docs")}, {"consultas", enviado.value("consultas")},
                         {"caixa_sessoes", enviado.value("caixa_sessao")}, {"caixa_movimentos", enviado.value("caixa")}};
    origem.central().rota("/api/sync/restaurar.php", RespostaCentral::json(QJsonDocument(restauro).toJson()));
    // Starts at -1 so that a total never filled in cannot be mistaken for a real count.
    int docs = -1;
    QVERIFY2(cliente.restaurarHistorico(erro, &docs), qPrintable(erro));
    QCOMPARE(docs, 1);
    const QString sql = "SELECT hex(key_bin) || key_chrs || atcud || tot_valor FROM docs";
    QCOMPARE(b.valor(sql).toString(), a.valor(sql).toString());
    QCOMPARE(b.valor("SELECT COUNT(*) FROM doc_linhas").toInt(), a.valor("SELECT COUNT(*) FROM doc_linhas").toInt());
    const QString serie = b.valor("SELECT doc_serie FROM docs").toString();
    const QString tipo = b.valor("SELECT doc_type FROM docs").toString();
    QCOMPARE(cadeiaValida(b, chave, "docs", tipo, serie), 1);
    // Restored rows are not sent again.
    QCOMPARE(b.db().syncMovimentosPorEnviar(), 0);

    // The next sale of the new shop signs over the restored one.
    QVERIFY(registarSeriesTeste(b, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(b));
    QVERIFY(abrirCaixaTeste(b));
    const ResultadoVenda w = vender(b.db());
    QVERIFY2(w.ok, qPrintable(w.erro));
    // Counts 2 for the same type and series: the restored document, then the new one, whose
    // signature must follow from it.
    QCOMPARE(cadeiaValida(b, chave, "docs", tipo, serie), 2);
}

// An invoice with the customer's address goes up and comes back into a
// reinstalled shop: its second copy prints byte for byte what the second
// copy printed before, the address included.
void TstRestauro::faturaReimpressaIgual()
{
    ChaveTeste chave;
    QVERIFY(chave.valida());
    // Holds the clock at one moment for both shops, so that a time printed on the copies cannot
    // make them differ.
    Relogio::definir(&momentoFixo);
    LojaCentral origem;
    QVERIFY(lojaQueEmite(origem));
    BdTeste &a = origem.bd();
    // The customer record has no address. It comes only from the Adquirente given to the sale, so
    // it has to travel with the document.
    QVERIFY(a.exec("INSERT INTO clientes (contribuinte, nome) VALUES ('500100200', 'Ana Lda')"));
    const ResultadoVenda ft = a.db().registarVendaReal({}, {itemTeste(0, QStringLiteral("A1"), 12.0)}, {}, 1, {},
                                                       Adquirente{"500100200", "Ana Lda", "Rua das Flores 1", "1000-001", "Lisboa"},
                                                       "FT");
    QVERIFY2(ft.ok, qPrintable(ft.erro));
    QString erro;
    // The upload is taken before the copy is printed, so what the second shop receives is the
    // document as it stood before any reprint.
    const QJsonObject enviado = enviadoAoServidor(origem, erro);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    const QByteArray antes = reimpressao(a.db(), ft.doc_id);
    // Makes sure the first copy is a real print with the address on it; otherwise the equality
    // below would prove nothing.
    QVERIFY2(antes.contains("Rua das Flores 1") && antes.contains("1000-001 Lisboa"), antes.constData());

    BdTeste b(QStringLiteral("loja_reinstalada"));
    QVERIFY(b.valido());
    // The package carries only docs, so the company's data must be set up here for the copies to
    // match.
    QVERIFY(empresaTeste(b));
    WebSyncClient cliente(&b.db());
    cliente.configurar(origem.central().url(), LojaCentral::kChave, LojaCentral::kLoja);
    const QJsonObject restauro{{"ok", true}, {"docs", enviado.value("docs")}};
    origem.central().rota("/api/sync/restaurar.php", RespostaCentral::json(QJsonDocument(restauro).toJson()));
    QVERIFY2(cliente.restaurarHistorico(erro), qPrintable(erro));
    // The row id may differ between the shops, so the document is looked up again here.
    const qint64 id = b.valor("SELECT id FROM docs WHERE doc_type = 'FT'").toLongLong();
    const QByteArray depois = reimpressao(b.db(), id);
    // The clock is global, and a failing QCOMPARE returns from the function at once, so it is put
    // back before the comparisons.
    Relogio::definir(nullptr);
    QCOMPARE(depois, antes);
    // The address is read from the document's own columns; no customer record was restored to
    // supply it.
    QCOMPARE(b.valor("SELECT cliente_morada || '|' || cliente_cp || '|' || cliente_localidade FROM docs").toString(),
             QStringLiteral("Rua das Flores 1|1000-001|Lisboa"));
}

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(TstRestauro)
#include "tst_restauro.moc"
