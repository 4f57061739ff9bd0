/*
 * Tests a DatabaseManager against a real SQLite test database, covering storage of transport
 * documents, the merged warehouse list, the choice of the global GT in force for a van, and the
 * checks that let a sale through or refuse it. One database is opened for the whole run and init()
 * empties the relevant tables before each test and data row, so no test may rely on what another
 * left behind. The private helpers insert rows with plain SQL, bypassing the code under test, and
 * the tests then read back through DatabaseManager. Documents, sales and closings are tied
 * together by the text of the reference, such as "GT A/1".
 */
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "guias/ConsultasAutovenda.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Transport-document store, network warehouses and the van-sales rules.
class TstAutovenda : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    // store
    void referencias();
    // Qt Test does not call the slots ending in _data as tests: it runs each one before the slot
    // of the same name, then calls that slot once per row, with init() before every row.
    void carregarGuia();
    void listarGuias();
    void armazensRedeLocal_data();
    void armazensRedeLocal();
    void armazensRedeDaRede();
    // van sales
    void ligadoEMatricula_data();
    void ligadoEMatricula();
    void armazemPrincipalEStockVenda();
    void gtEmVigorLocal();
    void copiaCentral_data();
    void copiaCentral();
    void vendidasMenosNotasCredito();
    void vendidasComHistoria_data();
    void vendidasComHistoria();
    void verificarVendaStock_data();
    void verificarVendaStock();
    void verificarVendaRegras();
    void estadoQml();

private:
    // The defaults describe a document that can be in force: global, not cancelled and without an
    // AT code. inicio must be written as "yyyy-MM-dd HH:mm:ss", because its first ten characters
    // also become the document date.
    qint64 guia(const QString &serie, int numero, int descarga, const QString &inicio, int global = 1,
                int anulado = 0, const QString &atCodigo = QString());
    void linha(qint64 guiaId, int linha, const QString &uid, double qtd, const QString &desc, int artigoId = 0);
    // An empty ref or origem is stored as NULL. A sale is tied to its van document by ref, while a
    // credit note leaves ref empty and gives in origem the uid of the sale it credits.
    qint64 venda(const QString &ref, const QString &uid, int anulado = 0, const QString &tipo = QStringLiteral("FS"),
                 const QString &origem = QString());
    // opr "1" marks a line that counts as sold; a test passes "0" to get a line that the totals
    // must leave out.
    void linhaVenda(qint64 docId, const QString &uid, double qtd, const QString &opr = QStringLiteral("1"));
    void ligarAutovenda(bool semGt, bool stock);

    // Opened once in initTestCase() and shared by the tests, except vendidasComHistoria(), which
    // fills a database of its own.
    std::unique_ptr<BdTeste> m_bd;
    // Shared by guia() and venda() and not reset in init(), so the uids of documents and the
    // numbers of sales stay distinct through the whole run.
    int m_seq = 0;
};

namespace {

// The types are mixed on purpose: desta_loja is a number in one entry and a string in another,
// principal a number or a boolean. The plate of warehouse 9 is in mixed case, so finding it from
// "aa-00-bb" proves that case is ignored.
const QString kRede = QStringLiteral(
    R"([{"id":1,"nome":"Armazém Loja","principal":1,"desta_loja":1},)"
    R"({"id":9,"nome":"Carrinha 1","matricula":"aa-00-BB","desta_loja":"1"},)"
    R"({"id":12,"nome":"Outra loja","principal":true,"loja_nome":"Loja Norte"}])");

// Builds a sale line with just the fields set here. The article code matters to the stock check,
// since a line coded "SDR" is expected to pass it whatever its quantity.
ItemComanda item(int artigoId, double qtd, const QString &nome, const QString &codigo = QStringLiteral("X"))
{
    ItemComanda it;
    it.artigo_id = artigoId;
    it.quantidade = qtd;
    it.designacao = nome;
    it.codigo = codigo;
    return it;
}

} // namespace

// When this fails, Qt Test runs none of the test functions, so they can use m_bd without checking
// it again.
void TstAutovenda::initTestCase()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
}

// Runs before each test function and each data row. It brings the tables, the van-sales settings
// and the warehouses back to a known start; a test that writes to another table, or under another
// settings key, must clean up after itself or extend this list.
void TstAutovenda::init()
{
    // A table name cannot be a bound parameter in SQL, so it is put into the text; the names come
    // from this fixed list.
    for (const char *t : {"guias", "guia_linhas", "docs", "doc_linhas", "autovenda_fechos", "artigos"})
        QVERIFY(m_bd->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t))));
    QVERIFY(m_bd->exec("DELETE FROM config WHERE chave LIKE 'autovenda%' OR chave = 'armazens_rede_json'"));
    // Keeps the ARM01 row, and with it its id, while the next statement undoes any change a test
    // made to its main and active flags.
    QVERIFY(m_bd->exec("DELETE FROM armazens WHERE codigo <> 'ARM01'"));
    QVERIFY(m_bd->exec("UPDATE armazens SET principal = 1, ativo = 1"));
    // Article 104 has an empty uid. Van quantities are kept by uid, so it stands for goods that
    // cannot be matched between a document and a sale.
    QVERIFY(m_bd->exec("INSERT INTO artigos (id, codigo, designacao, uid) VALUES (101, 'P1', 'Pão', 'ua'), "
                       "(102, 'B1', 'Bolo', 'ub'), (103, 'L1', 'Leite', 'uc'), (104, 'S1', 'Sem uid', '')"));
}

// Inserts a GT loaded at warehouse 1 and returns its row id. It returns a value, so QVERIFY, which
// leaves a function with a bare return, cannot be used here: a failed insert is just logged, and
// shows up when the test checks its results.
qint64 TstAutovenda::guia(const QString &serie, int numero, int descarga, const QString &inicio, int global,
                          int anulado, const QString &atCodigo)
{
    QSqlQuery q(m_bd->db().ligacao());
    q.prepare(QStringLiteral(
        "INSERT INTO guias (uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, inicio_transporte, "
        "carga_armazem_id, descarga_armazem_id, doc_global, anulado, at_codigo) "
        "VALUES (?, 6, 'GT', ?, ?, substr(?, 1, 10), '08:00:00', ?, 1, ?, ?, ?, ?)"));
    // inicio is listed twice because two placeholders take it: the first is cut to the date for
    // d_doc, the second is stored whole as the start of transport. A null AT code is swapped for a
    // non-null string, since Qt binds a null QString as SQL NULL.
    for (const QVariant &v : QVariantList{QStringLiteral("g%1").arg(++m_seq), serie, numero, inicio, inicio,
                                          descarga, global, anulado,
                                          atCodigo.isNull() ? QStringLiteral("") : atCodigo})
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << q.lastError().text();
    return q.lastInsertId().toLongLong();
}

// A failed QVERIFY2 leaves this helper but not the test that called it: the test is marked as
// failed and still runs on.
void TstAutovenda::linha(qint64 guiaId, int n, const QString &uid, double qtd, const QString &desc, int artigoId)
{
    QSqlQuery q(m_bd->db().ligacao());
    q.prepare(QStringLiteral("INSERT INTO guia_linhas (guia_id, linha, artigo_id, artigo_uid, descricao, quantidade) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    // A null uid becomes NULL and an empty one stays an empty string. gtEmVigorLocal() needs both
    // forms, as in either case the uid has to come from the article.
    for (const QVariant &v : QVariantList{guiaId, n, artigoId, uid.isNull() ? QVariant() : QVariant(uid), desc, qtd})
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// Sales and credit notes are both written with tipo_doc 1, so in rows made here doc_type alone
// tells an "NC" from an "FS". Failure is handled as in guia().
qint64 TstAutovenda::venda(const QString &ref, const QString &uid, int anulado, const QString &tipo,
                           const QString &origem)
{
    QSqlQuery q(m_bd->db().ligacao());
    q.prepare(QStringLiteral("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, "
                             "gt_global_ref, uid, anulado, doc_origem_uid) "
                             "VALUES (1, ?, '2024-05-01', '10:00:00', 'A', ?, ?, ?, ?, ?)"));
    for (const QVariant &v : QVariantList{++m_seq, tipo, ref.isEmpty() ? QVariant() : QVariant(ref), uid, anulado,
                                          origem.isEmpty() ? QVariant() : QVariant(origem)})
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << q.lastError().text();
    return q.lastInsertId().toLongLong();
}

// The uid is written between quotes in the SQL text, so a null QString ends up as an empty string,
// not as NULL. Values must not contain a quote.
void TstAutovenda::linhaVenda(qint64 docId, const QString &uid, double qtd, const QString &opr)
{
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, artigo_uid, quantidade, opr) "
                                      "VALUES (%1, '%2', %3, %4)")
                           .arg(docId)
                           .arg(uid)
                           .arg(qtd)
                           .arg(opr)));
}

// Writes the full van setup, so a test can call it again to switch rules midway. The plate is in
// lower case and the stock flag has spaces around the 1, so tests that use them also show that the
// plate is normalised and the flag trimmed.
void TstAutovenda::ligarAutovenda(bool semGt, bool stock)
{
    auto &db = m_bd->db();
    QVERIFY(db.configSet(QStringLiteral("armazens_rede_json"), kRede));
    QVERIFY(db.configSet(QStringLiteral("autovenda_ativo"), QStringLiteral("1")));
    QVERIFY(db.configSet(QStringLiteral("autovenda_matricula"), QStringLiteral("aa-00-bb")));
    QVERIFY(db.configSet(QStringLiteral("autovenda_bloq_sem_gt"), semGt ? QStringLiteral("1") : QStringLiteral("0")));
    QVERIFY(db.configSet(QStringLiteral("autovenda_bloq_stock"), stock ? QStringLiteral(" 1 ") : QStringLiteral("0")));
}

// ---- store ----

void TstAutovenda::referencias()
{
    Guia g;
    g.doc_type = QStringLiteral("GT");
    g.doc_serie = QStringLiteral("T1A");
    g.numero = 12;
    QCOMPARE(referenciaGuia(g), QStringLiteral("GT T1A/12"));
    // Letters, spaces and punctuation go, wherever they stand, and the digits keep their order.
    QCOMPARE(soDigitos(QStringLiteral("PT 123-456.789x")), QStringLiteral("123456789"));
    AutovendaGtGlobal gt;
    gt.ref = QStringLiteral("GT T1A/12");
    QCOMPARE(referenciaGtComCodigoAt(gt), QStringLiteral("GT T1A/12"));
    gt.at_codigo = QStringLiteral("ATX9");
    QCOMPARE(referenciaGtComCodigoAt(gt), QStringLiteral("GT T1A/12 · Cód. AT ATX9"));
    // The SQL form of the reference is the same text.
    guia(QStringLiteral("T1A"), 12, 9, QStringLiteral("2024-05-01 08:00:00"));
    // The match matters because sales (gt_global_ref) and closings (gt_ref) hold the reference as
    // text. If the SQL and C++ forms drifted apart, a closed document would no longer be
    // recognised as closed. init() has emptied the table, so the query sees a single row.
    QCOMPARE(m_bd->valor("SELECT doc_type || ' ' || doc_serie || '/' || numero FROM guias").toString(),
             referenciaGuia(g));
}

// Covers a missing document, NULL columns and the order of lines.
void TstAutovenda::carregarGuia()
{
    auto &db = m_bd->db();
    Guia g;
    g.dest_nome = QStringLiteral("antes");
    // An unknown id returns false and must leave the caller's object untouched, which the name set
    // beforehand shows.
    QVERIFY(!db.carregarGuia(987654, g));
    QCOMPARE(g.dest_nome, QStringLiteral("antes"));

    const qint64 id =
        guia(QStringLiteral("A"), 3, 0, QStringLiteral("2024-05-01 08:00:00"), 1, 1, QStringLiteral("C1"));
    // Puts NULL in columns that are read as integers; the checks below expect 0 for them, not a
    // failed load.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE guias SET carga_armazem_id = NULL, descarga_armazem_id = NULL, "
                                      "dest_nome = 'Cliente', num_operador = NULL WHERE id = %1").arg(id)));
    QVERIFY(db.carregarGuia(id, g));
    QCOMPARE(g.id, id);
    QCOMPARE(g.numero, 3);
    QCOMPARE(g.dest_nome, QStringLiteral("Cliente"));
    QVERIFY(g.anulado);
    QVERIFY(g.doc_global);
    QCOMPARE(g.carga_armazem_id, 0);
    QCOMPARE(g.num_operador, 0);
    QCOMPARE(g.at_codigo, QStringLiteral("C1"));
    QCOMPARE(g.d_doc, QStringLiteral("2024-05-01"));
    QVERIFY(g.linhas.isEmpty());

    // Lines by position, then by id.
    linha(id, 2, QStringLiteral("u2"), 1.5, QStringLiteral("segunda"));
    // Inserted after the line at position 2 and sharing position 1 with the next one, so neither
    // insertion order nor position alone gives the expected result: "primeira a", "primeira b",
    // "segunda".
    linha(id, 1, QStringLiteral("u1"), 2, QStringLiteral("primeira a"));
    linha(id, 1, QString(), 3, QStringLiteral("primeira b"), 101);
    QVERIFY(m_bd->exec("UPDATE guia_linhas SET unidade = 'kg' WHERE linha = 2"));
    QVERIFY(db.carregarGuia(id, g));
    QCOMPARE(g.linhas.size(), 3);
    QCOMPARE(g.linhas.at(0).descricao, QStringLiteral("primeira a"));
    QCOMPARE(g.linhas.at(1).descricao, QStringLiteral("primeira b"));
    QCOMPARE(g.linhas.at(1).artigo_id, 101);
    // The stored NULL is read as an empty uid even though article 101 has one. Loading a document
    // does not fill it in, unlike the totals of autovendaGtGlobal().
    QVERIFY(g.linhas.at(1).artigo_uid.isEmpty());
    QCOMPARE(g.linhas.at(2).quantidade, 1.5);
    QCOMPARE(g.linhas.at(2).unidade, QStringLiteral("kg"));
    // No unit was given for this line, and "un" is what it must read as.
    QCOMPARE(g.linhas.at(0).unidade, QStringLiteral("un"));
    QVERIFY(!g.linhas.at(0).baixa_stock);
}

void TstAutovenda::listarGuias()
{
    auto &db = m_bd->db();
    guia(QStringLiteral("A"), 1, 0, QStringLiteral("2024-05-01 08:00:00"), 0);
    guia(QStringLiteral("A"), 2, 0, QStringLiteral("2024-05-02 08:00:00"), 0);
    guia(QStringLiteral("A"), 3, 0, QStringLiteral("2024-05-03 08:00:00"), 0);
    // Both ends of the range count: asking for 2 May to 2 May finds the document of that day. A
    // range with its ends swapped, tested further down, gives an empty list and not an error.
    QList<Guia> l = db.listarGuias(QDate(2024, 5, 2), QDate(2024, 5, 2));
    QCOMPARE(l.size(), 1);
    QCOMPARE(l.first().numero, 2);
    l = db.listarGuias(QDate(2024, 5, 1), QDate(2024, 5, 3));
    QCOMPARE(l.size(), 3);
    QCOMPARE(l.first().numero, 3);  // newest first
    QVERIFY(l.first().linhas.isEmpty());
    QVERIFY(db.listarGuias(QDate(2024, 5, 3), QDate(2024, 5, 1)).isEmpty());

    // Adds 510 documents, numbers 10 to 519, all with the same date and time. With the three
    // above, 513 fall in the range but the list stops at 500. Among equal dates the higher number
    // comes first, so it runs from 519 down to 20, and the oldest are the ones cut.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i+1 FROM n WHERE i < 519) "
                       "INSERT INTO guias (uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, "
                       "inicio_transporte) "
                       "SELECT 'm' || i, 6, 'GT', 'B', i, '2024-06-01', '09:00:00', '2024-06-01 09:00:00' FROM n"));
    l = db.listarGuias(QDate(2024, 1, 1), QDate(2024, 12, 31));
    QCOMPARE(l.size(), 500);
    QCOMPARE(l.first().numero, 519);
    QCOMPARE(l.last().numero, 20);
}

// Each row is a form in which the network list is missing or has no usable warehouse: no setting
// at all, an empty array, broken JSON, an object in place of an array, and entries whose id is
// zero, absent or negative. All must lead to the same local list.
void TstAutovenda::armazensRedeLocal_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("sem valor") << QString();
    QTest::newRow("lista vazia") << "[]";
    QTest::newRow("json invalido") << "[{\"id\":";
    QTest::newRow("objeto") << "{\"id\":5,\"nome\":\"X\"}";
    QTest::newRow("ids nao positivos") << "[{\"id\":0,\"nome\":\"A\"},{\"nome\":\"B\"},{\"id\":-3}]";
}

void TstAutovenda::armazensRedeLocal()
{
    QFETCH(QString, json);
    // ARM03 is inactive and must not be listed. ARM02 and the kept ARM01 make the expected two.
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, localidade, principal, ativo, ordem) VALUES "
                       "('ARM02', 'Anexo', 'Sintra', 0, 1, 0), ('ARM03', 'Fechado', '', 0, 0, 0)"));
    // A null QString means that the setting is not written at all, which differs from storing an
    // empty value.
    if (!json.isNull())
        QVERIFY(m_bd->db().configSet(QStringLiteral("armazens_rede_json"), json));
    const QList<ArmazemRede> l = m_bd->db().armazensRede();
    QCOMPARE(l.size(), 2);
    QCOMPARE(l.at(0).nome, QStringLiteral("Anexo"));  // by ordem, then name
    QCOMPARE(l.at(0).localidade, QStringLiteral("Sintra"));
    QVERIFY(!l.at(0).principal);
    QCOMPARE(l.at(1).nome, QStringLiteral("Armazém Principal"));
    QVERIFY(l.at(1).principal);
    // The local table holds the shop's own warehouses, so they count as belonging to this shop and
    // carry no plate.
    for (const ArmazemRede &a : l) {
        QVERIFY(a.desta_loja);
        QVERIFY(a.matricula.isEmpty());
    }
}

// A single usable entry is enough for the network list to be taken, and bad entries are dropped
// one by one without rejecting the rest: the bare number 17 and the entry with id 0 disappear, 7
// and 8 stay. Ids and flags may be strings, but principal 2 does not count as true.
void TstAutovenda::armazensRedeDaRede()
{
    QVERIFY(m_bd->db().configSet(
        QStringLiteral("armazens_rede_json"),
        QStringLiteral(R"([{"id":"7","nome":"Central","cp":"1000-001","principal":"1","desta_loja":true},)"
                       R"(17,{"id":0,"nome":"ignorado"},)"
                       R"({"id":8,"nome":"Carrinha","matricula":"AA-00-BB","loja_nome":"Loja Sul","principal":2}])")));
    const QList<ArmazemRede> l = m_bd->db().armazensRede();
    QCOMPARE(l.size(), 2);  // replaces the local list entirely
    QCOMPARE(l.at(0).id, 7);
    QCOMPARE(l.at(0).cp, QStringLiteral("1000-001"));
    QVERIFY(l.at(0).principal);
    QVERIFY(l.at(0).desta_loja);
    QCOMPARE(l.at(1).id, 8);
    QVERIFY(!l.at(1).principal);
    QVERIFY(!l.at(1).desta_loja);  // missing: another shop's
    QCOMPARE(l.at(1).loja_nome, QStringLiteral("Loja Sul"));
    QCOMPARE(l.at(1).matricula, QStringLiteral("AA-00-BB"));
}

// ---- van sales ----

void TstAutovenda::ligadoEMatricula_data()
{
    // The rows keep two questions apart. Van sales are on when the flag, once trimmed, is exactly
    // "1" and the plate is not blank. The vehicle warehouse depends on the plate alone, so it is
    // found even when van sales are off, and is 0 when no plate in the list matches.
    QTest::addColumn<QString>("ativo");
    QTest::addColumn<QString>("matricula");
    QTest::addColumn<bool>("ligado");
    QTest::addColumn<int>("armazem");  // vehicle warehouse of the plate
    QTest::newRow("espacos a volta do 1") << " 1 " << "aa-00-bb" << true << 9;
    QTest::newRow("sem matricula") << "1" << "  " << false << 0;
    QTest::newRow("desligado, matricula conhecida") << "0" << "AA-00-BB" << false << 9;
    // Case and outer spaces are ignored but hyphens are not: "AA00BB" switches van sales on and
    // yet finds no warehouse.
    QTest::newRow("sem hifens nao corresponde") << "1" << "AA00BB" << true << 0;
    QTest::newRow("valor nao exato") << "sim" << "AA-00-BB" << false << 9;
}

void TstAutovenda::ligadoEMatricula()
{
    QFETCH(QString, ativo);
    QFETCH(QString, matricula);
    QFETCH(bool, ligado);
    QFETCH(int, armazem);
    auto &db = m_bd->db();
    QVERIFY(db.configSet(QStringLiteral("armazens_rede_json"), kRede));
    QVERIFY(db.configSet(QStringLiteral("autovenda_ativo"), ativo));
    QVERIFY(db.configSet(QStringLiteral("autovenda_matricula"), matricula));
    QCOMPARE(db.autovendaAtiva(), ligado);
    QCOMPARE(db.autovendaMatricula(), matricula.trimmed().toUpper());
    QCOMPARE(db.armazemIdDaMatricula(), armazem);
    // A plate passed as an argument is normalised in the same way and used in place of the
    // configured one, so the result is 9 in every row.
    QCOMPARE(db.armazemIdDaMatricula(QStringLiteral(" aa-00-bb ")), 9);
    QCOMPARE(db.armazemIdDaMatricula(QStringLiteral("ZZ-99-ZZ")), 0);
    if (!ligado) {
        // Off: no rules and no document, whatever is configured.
        guia(QStringLiteral("A"), 1, 9, QStringLiteral("2024-05-01 08:00:00"));
        AutovendaGtGlobal gt;
        // Filled with junk to show that the output is cleared even when the call returns false; a
        // caller that reuses the object does not keep an old document.
        gt.ref = QStringLiteral("lixo");
        QVERIFY(!db.autovendaGtGlobal(gt));
        QVERIFY(gt.ref.isEmpty());
        QVERIFY(db.configSet(QStringLiteral("autovenda_bloq_sem_gt"), QStringLiteral("1")));
        // A quantity of 1000 with the no-document rule switched on would be refused if van sales
        // were on; an empty string means that the sale may go ahead.
        QVERIFY(db.autovendaVerificarVenda({item(101, 1000, QStringLiteral("Pão"))}).isEmpty());
    }
}

// Follows the main warehouse through its fallbacks: the lowest id among active main ones, then the
// lowest active id, then 0 when none is active. The sale warehouse is the van's if its plate is
// known, otherwise the main one.
void TstAutovenda::armazemPrincipalEStockVenda()
{
    auto &db = m_bd->db();
    const int arm01 = m_bd->valor("SELECT id FROM armazens WHERE codigo = 'ARM01'").toInt();
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, principal, ativo) VALUES ('ARM05', 'B', 1, 1)"));
    const int arm05 = m_bd->valor("SELECT id FROM armazens WHERE codigo = 'ARM05'").toInt();
    QCOMPARE(db.armazemPrincipalId(), arm01);  // lowest id among main ones
    QVERIFY(m_bd->exec("UPDATE armazens SET principal = 0"));
    QCOMPARE(db.armazemPrincipalId(), arm01);  // no main: lowest active
    QVERIFY(m_bd->exec("UPDATE armazens SET ativo = 0 WHERE codigo = 'ARM01'"));
    QCOMPARE(db.armazemPrincipalId(), arm05);
    QVERIFY(m_bd->exec("UPDATE armazens SET ativo = 0"));
    QCOMPARE(db.armazemPrincipalId(), 0);
    // ARM05 stays inactive, so ARM01 is again the single candidate and the checks below have one
    // possible answer.
    QVERIFY(m_bd->exec("UPDATE armazens SET ativo = 1, principal = 1 WHERE codigo = 'ARM01'"));

    {
        CapturaLog log;
        QCOMPARE(db.armazemStockVenda(), arm01);  // off
        ligarAutovenda(false, false);
        QCOMPARE(db.armazemStockVenda(), 9);
        // Must come before the plate is changed: it shows that neither the off state nor a known
        // plate logs anything, so the warning checked below comes from the unknown plate.
        QVERIFY(log.mensagens().isEmpty());
        QVERIFY(db.configSet(QStringLiteral("autovenda_matricula"), QStringLiteral("ZZ-11-ZZ")));
        QCOMPARE(db.armazemStockVenda(), arm01);
        QVERIFY(log.contem(QStringLiteral("Autovenda: armazém da viatura \"ZZ-11-ZZ\" ainda não sincronizado — "
                                          "stock descontado do armazém principal.")));
    }
}

// Picks the document in force among local ones: global, not cancelled, not closed, and unloading
// at the van's warehouse 9. The latest start of transport wins, and on equal starts the higher id.
// Documents 3, 4 and 5 start later than document 2 but each breaks one condition.
void TstAutovenda::gtEmVigorLocal()
{
    ligarAutovenda(false, false);
    auto &db = m_bd->db();
    AutovendaGtGlobal gt;
    QVERIFY(!db.autovendaGtGlobal(gt));

    const qint64 a = guia(QStringLiteral("A"), 1, 9, QStringLiteral("2024-05-01 07:00:00"));
    const qint64 b =
        guia(QStringLiteral("A"), 2, 9, QStringLiteral("2024-05-01 09:00:00"), 1, 0, QStringLiteral("AT2"));
    guia(QStringLiteral("A"), 3, 9, QStringLiteral("2024-05-01 12:00:00"), 1, 1);  // cancelled
    guia(QStringLiteral("A"), 4, 9, QStringLiteral("2024-05-01 13:00:00"), 0);     // not global
    guia(QStringLiteral("A"), 5, 1, QStringLiteral("2024-05-01 14:00:00"));        // to another warehouse
    Q_UNUSED(a);
    linha(b, 1, QStringLiteral("ua"), 5, QStringLiteral("Pão GT"));
    linha(b, 2, QString(), 3, QStringLiteral("Pão outra linha"), 101);  // uid from the article
    linha(b, 3, QString(), 4, QStringLiteral("Sem uid"), 104);          // skipped
    linha(b, 4, QStringLiteral(""), 2, QStringLiteral("Bolo"), 102);

    QVERIFY(db.autovendaGtGlobal(gt));
    QCOMPARE(gt.ref, QStringLiteral("GT A/2"));
    QCOMPARE(gt.at_codigo, QStringLiteral("AT2"));
    QCOMPARE(gt.d_doc, QStringLiteral("2024-05-01"));
    QCOMPARE(gt.carga_armazem_id, 1);
    QCOMPARE(gt.qtd_por_uid.size(), 2);
    QCOMPARE(gt.qtd_por_uid.value("ua"), 8.0);
    // When several lines share a uid, the description of the last one is kept.
    QCOMPARE(gt.desc_por_uid.value("ua"), QStringLiteral("Pão outra linha"));
    QCOMPARE(gt.qtd_por_uid.value("ub"), 2.0);
    QCOMPARE(db.autovendaGtGlobalTextoQml(), QStringLiteral("GT A/2 · Cód. AT AT2"));

    // Equal start: the higher id.
    const qint64 c = guia(QStringLiteral("A"), 6, 9, QStringLiteral("2024-05-01 09:00:00"));
    QVERIFY(db.autovendaGtGlobal(gt));
    QCOMPARE(gt.ref, QStringLiteral("GT A/6"));
    // Document 6 has no lines. The same gt still held the quantities of document 2, so an empty
    // hash proves that each call starts afresh.
    QVERIFY(gt.qtd_por_uid.isEmpty());

    // Closing the day takes both away; the earlier open one is in force again.
    QVERIFY(m_bd->exec("INSERT INTO autovenda_fechos (gt_ref) VALUES ('GT A/6'), ('GT A/2')"));
    QVERIFY(db.autovendaGtGlobal(gt));
    QCOMPARE(gt.ref, QStringLiteral("GT A/1"));
    // With 2 and 6 closed and 1 now cancelled too, no candidate is left and the call returns
    // false.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE guias SET anulado = 1 WHERE id IN (%1, %2)").arg(a).arg(c)));
    QVERIFY(!db.autovendaGtGlobal(gt));
}

// Compares a copy of the document received as JSON with the local one, which starts at 09:00. The
// copy wins if it is later and has another, unclosed reference; with the same reference the local
// lines are kept, hence 5.0 and not 3.5.
void TstAutovenda::copiaCentral_data()
{
    QTest::addColumn<bool>("comLocal");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("ref");      // expected in force
    QTest::addColumn<double>("qtdUa");     // loaded quantity of "ua"
    const QString local = QStringLiteral("GT A/1");
    // Builds the JSON copy with numbers given as strings and a date with a time part. "ua" comes
    // twice, as "2.5" and 1, so its total is 3.5, and the line without a uid is not counted.
    auto central = [](const QString &ref, const QString &inicio) {
        return QStringLiteral(R"({"ref":"%1","at_codigo":"C9","d_doc":"2024-05-01T00:00","inicio_transporte":"%2",)"
                              R"("carga_armazem_id":"4","linhas":[{"uid":"ua","qtd":"2.5","desc":"Pão C"},)"
                              R"({"uid":"ua","qtd":1,"desc":"Pão C2"},{"qtd":9,"desc":"sem uid"}]})")
            .arg(ref, inicio);
    };
    QTest::newRow("central mais recente") << true << central("GT Z/7", "2024-05-01 10:00:00") << "GT Z/7" << 3.5;
    QTest::newRow("mesma referencia") << true << central(local, "2024-05-01 10:00:00") << local << 5.0;
    QTest::newRow("central mais antiga") << true << central("GT Z/7", "2024-05-01 07:00:00") << local << 5.0;
    QTest::newRow("central sem ref") << true << central("", "2024-05-01 10:00:00") << local << 5.0;
    QTest::newRow("central fechada") << true << central("GT Z/9", "2024-05-01 10:00:00") << local << 5.0;
    // Without a local document there is nothing to compare with, so the same early start that
    // loses above is accepted here.
    QTest::newRow("so central") << false << central("GT Z/7", "2024-05-01 07:00:00") << "GT Z/7" << 3.5;
    QTest::newRow("so central, fechada") << false << central("GT Z/9", "2024-05-01 10:00:00") << "" << 0.0;
    QTest::newRow("nao e objeto") << false << "[1,2]" << "" << 0.0;
}

void TstAutovenda::copiaCentral()
{
    QFETCH(bool, comLocal);
    QFETCH(QString, json);
    QFETCH(QString, ref);
    QFETCH(double, qtdUa);
    ligarAutovenda(false, false);
    auto &db = m_bd->db();
    // Closed in every row, though it matters just to those whose copy is "GT Z/9".
    QVERIFY(m_bd->exec("INSERT INTO autovenda_fechos (gt_ref) VALUES ('GT Z/9')"));
    if (comLocal) {
        const qint64 g = guia(QStringLiteral("A"), 1, 9, QStringLiteral("2024-05-01 09:00:00"));
        linha(g, 1, QStringLiteral("ua"), 5, QStringLiteral("Pão"));
    }
    QVERIFY(db.configSet(QStringLiteral("autovenda_gt_global_json"), json));
    AutovendaGtGlobal gt;
    // The return value must agree with the reference: true when some document is in force, false
    // with an empty reference otherwise. In that case the lookup of "ua" below gives 0.0, the
    // default for a missing key.
    QCOMPARE(db.autovendaGtGlobal(gt), !ref.isEmpty());
    QCOMPARE(gt.ref, ref);
    QCOMPARE(gt.qtd_por_uid.value("ua"), qtdUa);
    // These details exist only in the JSON copy: the date cut to ten characters, the loading
    // warehouse read from a string, and the last description of the repeated uid.
    if (ref == QLatin1String("GT Z/7")) {
        QCOMPARE(gt.qtd_por_uid.size(), 1);
        QCOMPARE(gt.desc_por_uid.value("ua"), QStringLiteral("Pão C2"));
        QCOMPARE(gt.d_doc, QStringLiteral("2024-05-01"));
        QCOMPARE(gt.carga_armazem_id, 4);
        QCOMPARE(referenciaGtComCodigoAt(gt), QStringLiteral("GT Z/7 · Cód. AT C9"));
    }
}

// The result is the quantity sold under a reference less the quantity credited, by article uid.
// Sale lines are filtered by opr, cancellation and reference; credit notes are reached through the
// uid of the sale they credit, as they carry no reference of their own.
void TstAutovenda::vendidasMenosNotasCredito()
{
    auto &db = m_bd->db();
    const QString ref = QStringLiteral("GT A/1");
    const qint64 v1 = venda(ref, QStringLiteral("d1"));
    linhaVenda(v1, QStringLiteral("ua"), 3);
    linhaVenda(v1, QStringLiteral("ua"), -1);          // counted as 1
    linhaVenda(v1, QStringLiteral("ub"), 2);
    linhaVenda(v1, QStringLiteral("ub"), 7, QStringLiteral("0"));  // not a sale line
    linhaVenda(v1, QString(), 4);                       // no article uid
    linhaVenda(venda(ref, QStringLiteral("d2"), 1), QStringLiteral("ua"), 10);           // cancelled
    linhaVenda(venda(QStringLiteral("GT A/2"), QStringLiteral("d3")), QStringLiteral("ua"), 10);  // other GT
    linhaVenda(venda(QString(), QStringLiteral("n1"), 0, QStringLiteral("NC"), QStringLiteral("d1")),
               QStringLiteral("ua"), -1);
    // "uc" was never sold here, so its total is negative. The sum is not raised to zero at this
    // level, and code that works out availability must expect that.
    linhaVenda(venda(QString(), QStringLiteral("n2"), 0, QStringLiteral("NC"), QStringLiteral("d1")),
               QStringLiteral("uc"), 1);  // only returned
    linhaVenda(venda(QString(), QStringLiteral("n3"), 1, QStringLiteral("NC"), QStringLiteral("d1")),
               QStringLiteral("ua"), 2);  // cancelled credit note

    const QHash<QString, double> v = db.autovendaQuantidadesVendidas(ref);
    QCOMPARE(v.size(), 3);
    QCOMPARE(v.value("ua"), 3.0);  // 3 + 1 - 1
    QCOMPARE(v.value("ub"), 2.0);
    QCOMPARE(v.value("uc"), -1.0);
    QVERIFY(db.autovendaQuantidadesVendidas(QStringLiteral("GT X/1")).isEmpty());
}

// The same data is checked with and without ANALYZE, because SQLite's statistics can make the
// planner choose other indexes or another join order.
void TstAutovenda::vendidasComHistoria_data()
{
    QTest::addColumn<bool>("estatisticas");
    QTest::newRow("sem estatísticas") << false;
    QTest::newRow("com estatísticas") << true;
}

// A shop's history of van days: each day's sales under its own global
// document, one in ten credited (some twice, some by a cancelled note), many
// more credit notes of sales outside van sales. The quantities are what the
// statements of the previous version gave, and both statements start from
// the document's own sales, with or without the planner's statistics.
void TstAutovenda::vendidasComHistoria()
{
    QFETCH(bool, estatisticas);
    // A separate database keeps these thousands of rows away from the other tests and, being new
    // for each data row, has no statistics left over from the other row.
    BdTeste bd(QStringLiteral("historia"));
    QVERIFY(bd.valido());
    // Creates 3000 sales. Integer division groups them by hundreds, so 500 to 599 go to "GT A/5";
    // multiples of 3 have no reference and lie outside van sales. Sale 3000 is one of those, so
    // the references run from "GT A/0" to "GT A/29".
    QVERIFY(bd.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                    "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, uid, gt_global_ref, "
                    "anulado) SELECT i, 1, i, '2024-05-01', '10:00:00', 'A', 'FS', 'd' || i, "
                    "CASE WHEN i % 3 = 0 THEN NULL ELSE 'GT A/' || (i / 100) END, (i % 97 = 0) FROM n"));
    // Sale 550 belongs to "GT A/5" and gets two valid notes, one from each half of the UNION; sale
    // 560 gets a single note, which is cancelled as 560 divides by 70. SQLite finishes the SELECT
    // before inserting when both use the same table, so notes are not credited in turn.
    QVERIFY(bd.exec("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, uid, anulado, "
                    "doc_origem_uid) SELECT 4, id, '2024-05-02', '10:00:00', 'N', 'NC', 'n' || id, (id % 70 = 0), uid "
                    "FROM docs WHERE id % 10 = 0 OR id % 3 = 0 UNION ALL "
                    "SELECT 4, 100000 + id, '2024-05-03', '10:00:00', 'N', 'NC', 'm' || id, 0, uid "
                    "FROM docs WHERE id % 50 = 0 AND doc_type = 'FS'"));
    // Gives each document three lines, some with an empty uid and some with opr 0, so that the
    // filters have something to drop. The quantities are multiples of 0.25, which a double holds
    // exactly, so the sums do not depend on the order in which rows are added.
    QVERIFY(bd.exec("WITH l(k) AS (SELECT 0 UNION ALL SELECT 1 UNION ALL SELECT 2) "
                    "INSERT INTO doc_linhas (doc_id, artigo_uid, quantidade, opr) "
                    "SELECT d.id, CASE WHEN l.k = 2 AND d.id % 5 = 0 THEN '' ELSE 'u' || ((d.id + l.k) % 7) END, "
                    "CASE WHEN d.doc_type = 'NC' THEN -0.5 * (l.k + 1) ELSE 0.25 * (d.id % 9) + l.k END, "
                    "CASE WHEN l.k = 1 AND d.id % 4 = 0 THEN 0 ELSE 1 END "
                    "FROM docs d, l"));
    if (estatisticas)
        QVERIFY(bd.exec("ANALYZE"));

    // Returns the steps of the query plan as one text; column 3 of EXPLAIN QUERY PLAN holds the
    // readable description. If the statement cannot run, the text is empty and the comparison
    // below fails.
    const auto plano = [&](const QString &sql) {
        QSqlQuery q(bd.db().ligacao());
        QStringList passos;
        q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        q.addBindValue(QStringLiteral("GT A/5"));
        if (q.exec())
            while (q.next())
                passos << q.value(3).toString();
        return passos.join(QStringLiteral(" / "));
    };
    // Compares the first two steps and ignores later ones, such as sorting for a GROUP BY.
    // Starting from the reference index keeps the cost in line with one day's sales and not the
    // whole history. SQLite does not promise a stable wording for plans, so another library
    // version may need these texts adjusted.
    QCOMPARE(plano(sqlAutovendaVendidas()).section(QStringLiteral(" / "), 0, 1),
             QStringLiteral("SEARCH d USING INDEX idx_docs_gt_global (gt_global_ref=?) / "
                            "SEARCH dl USING INDEX idx_doclinhas_ordem (doc_id=?)"));
    // Here three steps are fixed: from the document's sales to their credit notes, then to the
    // lines of those notes. Starting from the notes would read the many that credit sales outside
    // van sales.
    QCOMPARE(plano(sqlAutovendaDevolvidas()).section(QStringLiteral(" / "), 0, 2),
             QStringLiteral("SEARCH o USING INDEX idx_docs_gt_global (gt_global_ref=?) / "
                            "SEARCH n USING INDEX idx_docs_nc_origem (doc_origem_uid=? AND doc_type=?) / "
                            "SEARCH dl USING INDEX idx_doclinhas_ordem (doc_id=?)"));

    // The statements as they were, for the comparison.
    const auto antes = [&](const QString &ref) {
        // Sales are added first and returns then subtracted in the same hash, so an article that
        // was only returned gets a negative entry, as in the method under test.
        QHash<QString, double> r;
        QSqlQuery q(bd.db().ligacao());
        q.prepare("SELECT dl.artigo_uid, SUM(ABS(dl.quantidade)) FROM doc_linhas dl JOIN docs d ON d.id = dl.doc_id "
                  "WHERE d.gt_global_ref = ? AND COALESCE(d.anulado,0) = 0 AND (dl.opr = 1 OR dl.opr IS NULL) "
                  "AND dl.artigo_uid IS NOT NULL AND dl.artigo_uid <> '' GROUP BY dl.artigo_uid");
        q.addBindValue(ref);
        if (q.exec())
            while (q.next())
                r[q.value(0).toString()] += q.value(1).toDouble();
        q.prepare("SELECT dl.artigo_uid, SUM(ABS(dl.quantidade)) FROM doc_linhas dl JOIN docs n ON n.id = dl.doc_id "
                  "JOIN docs o ON o.uid = n.doc_origem_uid WHERE n.doc_type = 'NC' AND COALESCE(n.anulado,0) = 0 "
                  "AND o.gt_global_ref = ? AND dl.artigo_uid IS NOT NULL AND dl.artigo_uid <> '' "
                  "GROUP BY dl.artigo_uid");
        q.addBindValue(ref);
        if (q.exec())
            while (q.next())
                r[q.value(0).toString()] -= q.value(1).toDouble();
        return r;
    };
    for (int dia = 0; dia < 30; ++dia) {
        const QString ref = QStringLiteral("GT A/%1").arg(dia);
        const QHash<QString, double> agora = bd.db().autovendaQuantidadesVendidas(ref);
        // Without this, two empty results would compare as equal and the loop would prove nothing.
        QVERIFY(!agora.isEmpty());
        // Hashes are compared with exact equality of the doubles, which works because of the
        // quarter steps in the quantities.
        QCOMPARE(agora, antes(ref));
    }
    QSqlQuery notas(bd.db().ligacao());
    QVERIFY(notas.prepare(sqlAutovendaDevolvidas()));
    notas.addBindValue(QStringLiteral("GT A/5"));
    QVERIFY(notas.exec() && notas.next()); // the fixture's sales were credited
    QVERIFY(bd.db().autovendaQuantidadesVendidas(QStringLiteral("GT A/99")).isEmpty());
}

// The document loads 5 of "ua", and the column vendido says how much of it was already sold, so 3
// leaves 2 available. Asking for exactly what is left passes.
void TstAutovenda::verificarVendaStock_data()
{
    QTest::addColumn<double>("vendido");
    QTest::addColumn<QList<ItemComanda>>("itens");
    QTest::addColumn<QStringList>("falhas");  // expected lines, in any order

    const QString pao = QStringLiteral("Pão");
    QTest::newRow("cabe") << 3.0 << QList<ItemComanda>{item(101, 2, pao)} << QStringList();
    QTest::newRow("excede") << 3.0 << QList<ItemComanda>{item(101, 2.5, pao)}
                            << QStringList{"Pão — pedido 2.5, disponível 2"};
    // Lines of the same article are added before the check: 1 and 1.5 would each fit in the 2
    // available, but 2.5 does not. The message takes the name from the last line.
    QTest::newRow("linhas do mesmo artigo somam")
        << 3.0 << QList<ItemComanda>{item(101, 1, pao), item(101, 1.5, "Pão 2")}
                                                  << QStringList{"Pão 2 — pedido 2.5, disponível 2"};
    // 5 loaded less 6 sold is -1, which the message shows as 0.
    QTest::newRow("vendido acima do carregado") << 6.0 << QList<ItemComanda>{item(101, 0.5, pao)}
                                                << QStringList{"Pão — pedido 0.5, disponível 0"};
    // An article missing from the document is reported once, however many lines ask for it. The 5
    // of "ua" are all still available, so that line adds no message.
    QTest::newRow("nao carregado, duas linhas")
        << 0.0 << QList<ItemComanda>{item(103, 1, "Leite"), item(103, 2, "Leite"), item(101, 5, pao)}
        << QStringList{"Leite — não foi carregado na guia global"};
    QTest::newRow("dois artigos em falta")
        << 5.0 << QList<ItemComanda>{item(103, 1, "Leite"), item(101, 1, pao)}
        << QStringList{"Leite — não foi carregado na guia global", "Pão — pedido 1, disponível 0"};
    // All 5 are already sold, so the "SDR" line would be refused if it were counted. Also left out
    // are a line without an article, quantities of zero or less, an article with no uid and an
    // article that does not exist.
    QTest::newRow("nunca bloqueiam")
        << 5.0
        << QList<ItemComanda>{item(101, 3, "Depósito", "SDR"), item(0, 3, "Livre"), item(101, 0, pao),
                              item(101, -2, pao), item(104, 9, "Sem uid"), item(999, 9, "Inexistente")}
        << QStringList();
}

// Runs with the stock rule alone, on a document of a single line.
void TstAutovenda::verificarVendaStock()
{
    QFETCH(double, vendido);
    QFETCH(QList<ItemComanda>, itens);
    QFETCH(QStringList, falhas);
    ligarAutovenda(false, true);
    const qint64 g = guia(QStringLiteral("A"), 1, 9, QStringLiteral("2024-05-01 09:00:00"));
    linha(g, 1, QStringLiteral("ua"), 5, QStringLiteral("Pão"));
    if (vendido > 0)
        linhaVenda(venda(QStringLiteral("GT A/1"), QStringLiteral("d1")), QStringLiteral("ua"), vendido);

    const QString r = m_bd->db().autovendaVerificarVenda(itens);
    if (falhas.isEmpty()) {
        QCOMPARE(r, QString());
        return;
    }
    const QString cabeca =
        QStringLiteral("Autovenda — artigos sem quantidade disponível na guia global GT A/1:\n• ");
    QVERIFY2(r.startsWith(cabeca), qPrintable(r));
    // Cuts off the heading, which ends with the first bullet, and splits the rest at the others.
    // Both lists are then sorted because the order of the articles in the message is not part of
    // what is tested.
    QStringList linhas = r.mid(cabeca.size()).split(QStringLiteral("\n• "));
    linhas.sort();
    falhas.sort();
    QCOMPARE(linhas, falhas);
}

// Goes through the combinations of the two rules, first without a document in force and then with
// one.
void TstAutovenda::verificarVendaRegras()
{
    auto &db = m_bd->db();
    const QList<ItemComanda> muito{item(101, 100, QStringLiteral("Pão"))};
    const QString semGt = QStringLiteral("Autovenda: não há guia de transporte global em vigor para a viatura "
                                         "AA-00-BB. Emita a GT global antes de vender.");
    // Checks the translated text on its own, so that a failure here points to the wording and not
    // to the rules tested below.
    QCOMPARE(I18n::t(QStringLiteral("autovenda.erro_sem_gt"),
                     {{QStringLiteral("matricula"), QStringLiteral("AA-00-BB")}}),
             semGt);

    ligarAutovenda(false, false);
    QCOMPARE(db.autovendaVerificarVenda(muito), QString());
    ligarAutovenda(false, true);
    // The stock rule also needs a document to compare with, so on its own it gives the same
    // refusal as the no-document rule.
    QCOMPARE(db.autovendaVerificarVenda(muito), semGt);
    ligarAutovenda(true, false);
    QCOMPARE(db.autovendaVerificarVenda(muito), semGt);

    // With a document in force only the stock rule looks at quantities.
    const qint64 g = guia(QStringLiteral("A"), 1, 9, QStringLiteral("2024-05-01 09:00:00"));
    linha(g, 1, QStringLiteral("ua"), 5, QStringLiteral("Pão"));
    // 100 against 5 loaded passes, as the no-document rule is satisfied by the document existing.
    QCOMPARE(db.autovendaVerificarVenda(muito), QString());
    ligarAutovenda(true, true);
    // The dash tells the stock refusal from the missing-document one, which begins with
    // "Autovenda:".
    QVERIFY(db.autovendaVerificarVenda(muito).startsWith(QStringLiteral("Autovenda — ")));
    // A credit note puts goods back: loaded 5, sold 6, returned 1.
    const qint64 v = venda(QStringLiteral("GT A/1"), QStringLiteral("d1"));
    linhaVenda(v, QStringLiteral("ua"), 6);
    QVERIFY(!db.autovendaVerificarVenda({item(101, 0.5, QStringLiteral("Pão"))}).isEmpty());
    // This note returns 2, so the net sale is 6 - 2 = 4 and 1 of the 5 loaded is left, exactly
    // what the next call asks for.
    linhaVenda(venda(QString(), QStringLiteral("n1"), 0, QStringLiteral("NC"), QStringLiteral("d1")),
               QStringLiteral("ua"), 2);
    QCOMPARE(db.autovendaVerificarVenda({item(101, 1, QStringLiteral("Pão"))}), QString());
}

// Checks the map handed to QML before any setup, with van sales off, and with them on.
void TstAutovenda::estadoQml()
{
    auto &db = m_bd->db();
    QVariantMap m = db.autovendaEstadoQml();
    // All five keys must exist even with nothing configured, so QML does not read undefined
    // values. QVariantMap sorts its keys, hence the alphabetical order.
    QCOMPARE(m.keys(), QStringList({"armazemId", "armazemNome", "ativa", "gtGlobal", "matricula"}));
    QCOMPARE(m.value("armazemId").toInt(), 0);

    ligarAutovenda(false, false);
    guia(QStringLiteral("A"), 1, 9, QStringLiteral("2024-05-01 09:00:00"));
    QVERIFY(db.configSet(QStringLiteral("autovenda_ativo"), QStringLiteral("0")));
    m = db.autovendaEstadoQml();
    QCOMPARE(m.value("ativa"), QVariant(false));
    QCOMPARE(m.value("matricula").toString(), QStringLiteral("AA-00-BB"));
    QCOMPARE(m.value("armazemId").toInt(), 9);
    QCOMPARE(m.value("armazemNome").toString(), QStringLiteral("Carrinha 1"));
    // The document stored above would be in force, but while van sales are off its text stays
    // empty; the plate and the warehouse are still reported.
    QCOMPARE(m.value("gtGlobal").toString(), QString());

    QVERIFY(db.configSet(QStringLiteral("autovenda_ativo"), QStringLiteral("1")));
    m = db.autovendaEstadoQml();
    QCOMPARE(m.value("ativa"), QVariant(true));
    QCOMPARE(m.value("gtGlobal").toString(), QStringLiteral("GT A/1"));
}

// Generates a main() with a QCoreApplication, so the tests run without a display. The .moc file
// has to be included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TstAutovenda)
#include "tst_autovenda.moc"
