/*
 * Checks stock movements, average cost, recipe selection and the stock decrement of a sale or a
 * waste, by running DatabaseManager against a test database. One BdTeste serves the whole class,
 * and init() empties the stock and recipe tables between tests, so a count of movements refers to
 * the running test alone. Tests seed rows through the private helpers, which write SQL directly,
 * then call the method and read the tables back instead of relying only on what it returned.
 * Failures come from a trigger named t_mau that aborts chosen writes, so the undo is checked
 * against a real SQL error.
 */
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "stock/FichaComponente.h"
#include "stock/StockTextos.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Qt Test finds the tests through the meta-object: a new one has to be a private slot without
// parameters, and a slot ending in _data feeds rows to the test of the same name. init() runs
// again before every data row, not just once per test.
class TstStock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    // movements
    void movimentoNadaAFazer_data();
    void movimentoNadaAFazer();
    void movimentoArtigoInexistente();
    void movimentoTotalEArmazem();
    void movimentoSemArmazem();
    void movimentoColunas();
    void movimentoFalhaNaoDeixaRasto_data();
    void movimentoFalhaNaoDeixaRasto();
    void movimentoDentroDeTransacaoDoChamador();
    void movimentoForaDeTransacaoFicaGravado();
    void movimentoComLeituraAberta();
    void juntarObsCasos_data();
    void juntarObsCasos();
    void custoMedio();

    // recipe in force
    void fichaVersaoEmVigor_data();
    void fichaVersaoEmVigor();
    void fichaSemVersaoOuSemComponentes();

    // sale and waste decrement
    void baixaLinhasPassadas_data();
    void baixaLinhasPassadas();
    void baixaArtigoPorCodigoAparado();
    void baixaReceitaSoIngredientes();
    void baixaMesmoArtigoVariasVezes();
    void baixaReceitaRendimentoEArredondamento_data();
    void baixaReceitaRendimentoEArredondamento();
    void baixaQuebraNotasECustos();
    void baixaFalhaUmaLinhaContinua();
    void baixaVendaAnuladaLevaMovimentos();
    void baixaArmazemDaViatura();

private:
    int artigo(const QString &codigo, bool baixa, double custo = 0.0, double stock = 0.0);
    qint64 versao(int artigoId, const QDate &inicio, double rendimento);
    void componente(qint64 versaoId, int artigoId, int ingredienteId, double qtd);
    double stock(int artigoId);
    QVariant stockArmazem(int artigoId, int armazemId);
    int movimentos(const QString &onde = QStringLiteral("1=1"));
    ItemComanda linha(int artigoId, double qtd, const QString &designacao = QStringLiteral("Linha"));

    // Created in initTestCase() and shared by the tests, so anything init() does not delete is
    // carried from one test into the next.
    std::unique_ptr<BdTeste> m_bd;
    // Id of the main warehouse, read once from the database. It must not stay 0, because a
    // movement with warehouse 0 counts as having no warehouse at all.
    int m_principal = 0;
};

// When a check fails here Qt Test runs none of the tests, so they can use m_bd and m_principal
// without testing them again.
void TstStock::initTestCase()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    m_principal = m_bd->valor("SELECT id FROM armazens WHERE principal = 1").toInt();
    QVERIFY(m_principal > 0);
}

void TstStock::init()
{
    // A test that stops at a failed check never removes its own trigger. Left in place, it would
    // abort writes in later tests and make the next CREATE TRIGGER t_mau fail on the duplicate
    // name.
    QVERIFY(m_bd->exec("DROP TRIGGER IF EXISTS t_mau"));
    QVERIFY(m_bd->exec("DELETE FROM stock_movimentos"));
    QVERIFY(m_bd->exec("DELETE FROM stock_armazem"));
    QVERIFY(m_bd->exec("DELETE FROM artigos"));
    QVERIFY(m_bd->exec("DELETE FROM ficha_versoes"));
    QVERIFY(m_bd->exec("DELETE FROM artigo_componentes"));
    // These keys decide which warehouse a sale takes from, see baixaArmazemDaViatura(). Other
    // config rows stay, so a test that adds a different key has to delete it itself.
    QVERIFY(m_bd->exec("DELETE FROM config WHERE chave IN ('autovenda_ativo', 'autovenda_matricula', "
                       "'armazens_rede_json')"));
}

// Sets only the total kept in artigos. No stock_armazem row is written, so stockArmazem() of a new
// article is null until something moves it. The name is always "Artigo " plus the code, which
// several tests compare literally.
int TstStock::artigo(const QString &codigo, bool baixa, double custo, double stockInicial)
{
    QSqlQuery q(m_bd->db().ligacao());
    q.prepare("INSERT INTO artigos (codigo, designacao, baixa_stock, custo_medio, stock) VALUES (?, ?, ?, ?, ?)");
    q.addBindValue(codigo);
    q.addBindValue(QStringLiteral("Artigo ") + codigo);
    q.addBindValue(baixa ? 1 : 0);
    q.addBindValue(custo);
    q.addBindValue(stockInicial);
    if (!q.exec()) {
        qWarning() << q.lastError().text();
        // 0 is no valid article id, and movimentarStock() accepts it without doing anything, so a
        // failed insert shows up later as a missing movement. The warning above gives the real
        // cause.
        return 0;
    }
    return q.lastInsertId().toInt();
}

// Writes the start date as yyyy-MM-dd text, a form in which alphabetical order is also date order.
// Returns 0 if the insert fails.
qint64 TstStock::versao(int artigoId, const QDate &inicio, double rendimento)
{
    QSqlQuery q(m_bd->db().ligacao());
    q.prepare("INSERT INTO ficha_versoes (artigo_id, data_inicio, rendimento) VALUES (?, ?, ?)");
    q.addBindValue(artigoId);
    q.addBindValue(inicio.toString(QStringLiteral("yyyy-MM-dd")));
    q.addBindValue(rendimento);
    return q.exec() ? q.lastInsertId().toLongLong() : 0;
}

void TstStock::componente(qint64 versaoId, int artigoId, int ingredienteId, double qtd)
{
    QSqlQuery q(m_bd->db().ligacao());
    q.prepare("INSERT INTO artigo_componentes (artigo_id, versao_id, ingrediente_id, quantidade) VALUES (?, ?, ?, ?)");
    q.addBindValue(artigoId);
    q.addBindValue(versaoId);
    q.addBindValue(ingredienteId);
    q.addBindValue(qtd);
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its
    // calling function carries on with the next statement.
    QVERIFY(q.exec());
}

// Reads the total over all warehouses, a separate figure from the one stockArmazem() reads.
double TstStock::stock(int artigoId)
{
    return m_bd->valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(artigoId)).toDouble();
}

// Returns the QVariant and not a double, because tests need to tell "no row for this warehouse"
// (null) from a balance of 0.
QVariant TstStock::stockArmazem(int artigoId, int armazemId)
{
    return m_bd->valor(QStringLiteral("SELECT stock FROM stock_armazem WHERE artigo_id = %1 AND armazem_id = %2")
                           .arg(artigoId)
                           .arg(armazemId));
}

// The condition is pasted into the SQL as it stands, so it has to be a complete boolean
// expression. The default 1=1 counts the whole table.
int TstStock::movimentos(const QString &onde)
{
    return m_bd->valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos WHERE ") + onde).toInt();
}

// Fills only what the decrement tests need. A test that wants a lookup by code passes artigoId 0
// and sets codigo afterwards.
ItemComanda TstStock::linha(int artigoId, double qtd, const QString &designacao)
{
    ItemComanda it;
    it.artigo_id = artigoId;
    it.quantidade = qtd;
    it.designacao = designacao;
    return it;
}

// ---- movements -------------------------------------------------------------

void TstStock::movimentoNadaAFazer_data()
{
    QTest::addColumn<int>("artigoId");
    QTest::newRow("zero") << 0;
    QTest::newRow("negativo") << -3;
}

// An id of 0 or below is not an error: the call returns an empty string, which means success, and
// must leave neither a movement nor a warehouse row.
void TstStock::movimentoNadaAFazer()
{
    QFETCH(int, artigoId);
    QCOMPARE(m_bd->db().movimentarStock(artigoId, m_principal, -1, "venda", 1, "FS", "A", 1, 1, QString()),
             QString());
    QCOMPARE(movimentos(), 0);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM stock_armazem").toInt(), 0);
}

void TstStock::movimentoArtigoInexistente()
{
    // init() has emptied artigos, so any id is unknown here. Unlike id 0, a positive id without an
    // article has to be reported.
    const QString r = m_bd->db().movimentarStock(999, m_principal, -1, "venda", 1, "FS", "A", 1, 1, QString());
    QCOMPARE(r, I18n::t("erro.artigo_nao_encontrado"));
    QCOMPARE(movimentos(), 0);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM stock_armazem").toInt(), 0);
}

// The total and the warehouse balance are separate numbers moved by the same amount. They start
// apart on purpose, 10 and 3, so that mixing them up shows: after -2 they must be 8 and 1.
void TstStock::movimentoTotalEArmazem()
{
    const int a = artigo("A1", true, 0, 10);
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO stock_armazem VALUES (%1, %2, 3)").arg(a).arg(m_principal)));

    QCOMPARE(m_bd->db().movimentarStock(a, m_principal, -2, "ajuste", 0, "", QString(), 0, 0, QString()), QString());
    QCOMPARE(stock(a), 8.0);
    QCOMPARE(stockArmazem(a, m_principal).toDouble(), 1.0);
    // The before and after columns follow the article's total, 10 to 8, and not the warehouse
    // balance, which went from 3 to 1.
    QCOMPARE(m_bd->valor("SELECT stock_antes FROM stock_movimentos").toDouble(), 10.0);
    QCOMPARE(m_bd->valor("SELECT stock_depois FROM stock_movimentos").toDouble(), 8.0);

    // First movement in another warehouse creates its row, negative allowed.
    QCOMPARE(m_bd->db().movimentarStock(a, 77, -1.5, "ajuste", 0, "", QString(), 0, 0, QString()), QString());
    QCOMPARE(stockArmazem(a, 77).toDouble(), -1.5);
    // The total takes movements from every warehouse: 8 - 1.5 = 6.5.
    QCOMPARE(stock(a), 6.5);
}

// Warehouse 0 means none: the total still moves, 5 + 2 = 7, but no stock_armazem row appears and
// the movement stores NULL instead of a 0 that would look like an id.
void TstStock::movimentoSemArmazem()
{
    const int a = artigo("A1", true, 0, 5);
    QCOMPARE(m_bd->db().movimentarStock(a, 0, 2, "entrada", 0, "", QString(), 0, 0, QString()), QString());
    QCOMPARE(stock(a), 7.0);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM stock_armazem").toInt(), 0);
    QVERIFY(m_bd->valor("SELECT armazem_id FROM stock_movimentos").isNull());
}

// Fixes how each argument reaches its column, above all which empty values become NULL and which
// are kept. The first call passes empty values, the second a full reference.
void TstStock::movimentoColunas()
{
    const int a = artigo("C9", true, 0, 1);
    DatabaseManager &db = m_bd->db();
    // Empty type and series, nothing else: a waste-like call.
    QCOMPARE(db.movimentarStock(a, m_principal, -0.12345, "quebra", 0, "", "", 0, 0, ""), QString());
    // Full reference and a series not given at all.
    QCOMPARE(db.movimentarStock(a, m_principal, 1, "entrada", 42, "EN", QString(), 7, 3, "nota"), QString());

    QSqlQuery q(db.ligacao());
    // The value(n) indexes below follow this column list, so a column added in the middle shifts
    // the checks after it. ORDER BY id returns the two movements in the order of the calls.
    QVERIFY(q.exec("SELECT artigo_id, armazem_id, codigo, designacao, tipo, qtd, doc_id, doc_type, doc_serie, "
                   "numero, num_operador, obs, uid, criado_em, custo_unit, custo_medio_depois "
                   "FROM stock_movimentos ORDER BY id"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), a);
    QCOMPARE(q.value(1).toInt(), m_principal);
    QCOMPARE(q.value(2).toString(), QString("C9"));
    QCOMPARE(q.value(3).toString(), QString("Artigo C9"));
    QCOMPARE(q.value(4).toString(), QString("quebra"));
    QCOMPARE(q.value(5).toDouble(), -0.123);  // 3 decimals
    // Document id 0 is stored as NULL, and so are operator 0 and the empty note further down.
    // Document number 0, by contrast, is kept as 0.
    QVERIFY(q.value(6).isNull());
    QCOMPARE(q.value(7).toString(), QString(""));
    // The null check is needed as well, because toString() of a NULL column also gives an empty
    // string. The toInt() check on the number has the same problem.
    QVERIFY(!q.value(7).isNull());
    // An empty series is kept as an empty string, while the null QString of the second call
    // becomes NULL. Callers can therefore tell "no series" from "series not given".
    QVERIFY(!q.value(8).isNull());
    QCOMPARE(q.value(8).toString(), QString(""));
    QCOMPARE(q.value(9).toInt(), 0);
    QVERIFY(!q.value(9).isNull());
    QVERIFY(q.value(10).isNull());
    QVERIFY(q.value(11).isNull());
    // Kept to compare with the second row: two movements of the same article in the same warehouse
    // must still get different uids.
    const QString uid1 = q.value(12).toString();
    QCOMPARE(uid1.size(), 36);
    QVERIFY(!q.value(13).toString().isEmpty());
    QVERIFY(q.value(14).isNull());
    QVERIFY(q.value(15).isNull());

    QVERIFY(q.next());
    QCOMPARE(q.value(6).toLongLong(), 42);
    QCOMPARE(q.value(7).toString(), QString("EN"));
    QVERIFY(q.value(8).isNull());
    QCOMPARE(q.value(9).toInt(), 7);
    QCOMPARE(q.value(10).toInt(), 3);
    QCOMPARE(q.value(11).toString(), QString("nota"));
    QVERIFY(q.value(12).toString() != uid1);
    // The total moves by the rounded quantity, not the one passed in: 1 - 0.123 + 1 = 1.877, where
    // the raw -0.12345 would give 1.87655. The total and the sum of the history thus agree.
    QCOMPARE(stock(a), 1.877);
}

void TstStock::movimentoFalhaNaoDeixaRasto_data()
{
    // Each row breaks a different step: the type itself, the history insert, the insert of a new
    // warehouse row, or the update of an existing one. An empty gatilho means no trigger is
    // needed, as the type alone must be refused.
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("gatilho");
    QTest::newRow("tipo fora da lista") << "desconhecido" << QString();
    QTest::newRow("historico falha")
        << "venda"
        << "CREATE TRIGGER t_mau BEFORE INSERT ON stock_movimentos BEGIN SELECT RAISE(ABORT, 'historico'); END";
    QTest::newRow("armazem novo falha")
        << "venda" << "CREATE TRIGGER t_mau BEFORE INSERT ON stock_armazem BEGIN SELECT RAISE(ABORT, 'armazem'); END";
    QTest::newRow("armazem existente falha")
        << "venda" << "CREATE TRIGGER t_mau BEFORE UPDATE ON stock_armazem BEGIN SELECT RAISE(ABORT, 'armazem'); END";
}

// Whichever step fails, the article total, the warehouse balance and the history must all be as
// they were before the call.
void TstStock::movimentoFalhaNaoDeixaRasto()
{
    QFETCH(QString, tipo);
    QFETCH(QString, gatilho);
    const int a = artigo("F1", true, 0, 10);
    const int outro = artigo("F2", true, 0, 10);
    // An existing warehouse row for the UPDATE branch of the upsert.
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO stock_armazem VALUES (%1, %2, 4)").arg(outro).arg(m_principal)));
    // The trigger has to come after the seeding above, since the one on inserts into stock_armazem
    // would abort that row too.
    if (!gatilho.isEmpty())
        QVERIFY(m_bd->exec(gatilho));

    // Only the update case needs the article that already has a warehouse row; the others use the
    // one without, so a row left behind can be seen. The text must match the tag in the _data
    // function exactly, otherwise the update trigger would never fire.
    const int alvo = QByteArray(QTest::currentDataTag()) == "armazem existente falha" ? outro : a;
    const QString r = m_bd->db().movimentarStock(alvo, m_principal, -3, tipo, 5, "FS", "A", 1, 1, QString());
    QVERIFY2(!r.isEmpty(), "a failed write must never be reported as done");
    QCOMPARE(stock(alvo), 10.0);
    QCOMPARE(movimentos(), 0);
    QCOMPARE(stockArmazem(outro, m_principal).toDouble(), 4.0);
    QVERIFY(stockArmazem(a, m_principal).isNull());

    // The connection is left usable, outside any transaction.
    QVERIFY(m_bd->db().ligacao().transaction());
    QVERIFY(m_bd->db().ligacao().rollback());
}

// Inside a transaction opened by the caller, a movement may undo its own writes but must neither
// commit nor roll back what the caller did.
void TstStock::movimentoDentroDeTransacaoDoChamador()
{
    const int a = artigo("T1", true, 0, 10);
    const int b = artigo("T2", true, 0, 10);
    // A QSqlDatabase is a handle and copies share the connection, so a transaction begun on c also
    // covers the statements run by db.
    QSqlDatabase c = m_bd->db().ligacao();
    DatabaseManager &db = m_bd->db();

    // A success does not commit the caller's work: the caller's rollback takes it.
    QVERIFY(c.transaction());
    QCOMPARE(db.movimentarStock(a, m_principal, -1, "venda", 1, "FS", "A", 1, 1, QString()), QString());
    QVERIFY(c.rollback());
    QCOMPARE(stock(a), 10.0);
    QCOMPARE(movimentos(), 0);

    // A failure undoes only its own movement and leaves the caller's
    // transaction open for the caller to decide.
    QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER t_mau BEFORE INSERT ON stock_movimentos "
                                      "WHEN NEW.artigo_id = %1 BEGIN SELECT RAISE(ABORT, 'x'); END")
                           .arg(b)));
    QVERIFY(c.transaction());
    // Stands for the caller's own work. It shows after the commit whether the failed movement
    // below took more than itself away.
    QVERIFY(m_bd->exec("INSERT INTO config (chave, valor) VALUES ('t_chamador', '1')"));
    QCOMPARE(db.movimentarStock(a, m_principal, -1, "venda", 1, "FS", "A", 1, 1, QString()), QString());
    QVERIFY(!db.movimentarStock(b, m_principal, -1, "venda", 1, "FS", "A", 1, 1, QString()).isEmpty());
    QCOMPARE(stock(b), 10.0);
    // The earlier movement of the same transaction survives the failure of the next one: 10 - 1 =
    // 9.
    QCOMPARE(stock(a), 9.0);
    QVERIFY(c.commit());
    QCOMPARE(m_bd->valor("SELECT valor FROM config WHERE chave = 't_chamador'").toString(), QString("1"));
    QCOMPARE(stock(a), 9.0);
    QCOMPARE(movimentos(), 1);
    QVERIFY(stockArmazem(b, m_principal).isNull());
    // init() does not clear this key, so it has to be removed here.
    QVERIFY(m_bd->exec("DELETE FROM config WHERE chave = 't_chamador'"));

    // ... or to roll everything back.
    QVERIFY(c.transaction());
    // Takes the total from 9 to 8 within the transaction; the rollback has to bring back 9, the
    // value committed above, and not the initial 10.
    QCOMPARE(db.movimentarStock(a, m_principal, -1, "venda", 2, "FS", "A", 2, 1, QString()), QString());
    QVERIFY(!db.movimentarStock(b, m_principal, -1, "venda", 2, "FS", "A", 2, 1, QString()).isEmpty());
    QVERIFY(c.rollback());
    QCOMPARE(stock(a), 9.0);
    QCOMPARE(movimentos(), 1);
}

void TstStock::movimentoForaDeTransacaoFicaGravado()
{
    const int a = artigo("G1", true, 0, 0);
    QCOMPARE(m_bd->db().movimentarStock(a, m_principal, 4, "entrada", 0, "", QString(), 0, 0, QString()), QString());
    // No transaction is left open behind the caller's back ...
    QSqlDatabase c = m_bd->db().ligacao();
    // SQLite refuses to begin a transaction inside another, so this fails if the movement left one
    // open. The rollback would also discard an uncommitted movement, which is why the stock is
    // read only afterwards.
    QVERIFY(c.transaction());
    QVERIFY(c.rollback());
    // ... and the movement stays.
    QCOMPARE(stock(a), 4.0);
    QCOMPARE(movimentos(), 1);
}

void TstStock::movimentoComLeituraAberta()
{
    // A caller walking rows (a credit note over the credited movements) while
    // some movements fail: the walk goes on to the end.
    const int a = artigo("R1", true, 0, 0);
    const int b = artigo("R2", true, 0, 0);
    DatabaseManager &db = m_bd->db();
    // Alternates the two articles, so that in the walk below each failure falls between successes.
    // Both totals end at -3.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(db.movimentarStock(a, m_principal, -1, "venda", 1, "FS", "A", 1, 1, QString()), QString());
        QCOMPARE(db.movimentarStock(b, m_principal, -1, "venda", 1, "FS", "A", 1, 1, QString()), QString());
    }
    // Created only now, because b needs its three sale movements in the table before its inserts
    // start to fail.
    QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER t_mau BEFORE INSERT ON stock_movimentos "
                                      "WHEN NEW.artigo_id = %1 BEGIN SELECT RAISE(ABORT, 'x'); END")
                           .arg(b)));
    QSqlDatabase c = db.ligacao();
    QVERIFY(c.transaction());
    QSqlQuery q(c);
    // Rows are fetched as the walk advances, so the read really is open while the movements write
    // and undo.
    q.setForwardOnly(true);
    // The loop inserts into the table it is reading. Its new rows carry doc_id 2, so this filter
    // keeps them out of the walk and the count stays at 6.
    QVERIFY(q.exec("SELECT artigo_id, qtd FROM stock_movimentos WHERE doc_id = 1 ORDER BY id"));
    int lidas = 0, falhas = 0;
    while (q.next()) {
        ++lidas;
        // Reverses the sale by negating the stored quantity: -(-1) = +1.
        if (!db.movimentarStock(q.value(0).toInt(), m_principal, -q.value(1).toDouble(), "nota_credito", 2, "NC",
                                "A", 1, 1, QString())
                 .isEmpty())
            ++falhas;
    }
    // next() returns false both at the end and on an error, so without this check a broken walk
    // could pass for a finished one.
    QVERIFY(!q.lastError().isValid());
    // Releases the read before the commit, so that no statement is still active when the
    // transaction ends.
    q.finish();
    QVERIFY(c.commit());
    QCOMPARE(lidas, 6);
    QCOMPARE(falhas, 3);
    // The three credits of a succeed, -3 + 3 = 0, while those of b fail and leave it at -3.
    QCOMPARE(stock(a), 0.0);
    QCOMPARE(stock(b), -3.0);
}

void TstStock::juntarObsCasos_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("r");
    // The separator appears only when both notes have text, so a single note never gets a dangling
    // dot before or after it.
    QTest::newRow("a vazio") << "" << "Ficha: X" << "Ficha: X";
    QTest::newRow("b vazio") << "Nota" << "" << "Nota";
    QTest::newRow("ambos") << "Desperdício QB 1/4" << "Ficha: Tosta"
                           << QString::fromUtf8("Desperdício QB 1/4 \u00B7 Ficha: Tosta");
    QTest::newRow("nenhum") << "" << "" << "";
}

void TstStock::juntarObsCasos()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, r);
    QCOMPARE(juntarObs(a, b), r);
}

void TstStock::custoMedio()
{
    // Stock control is off here, and the average cost is still returned.
    const int a = artigo("M1", false, 2.35);
    QCOMPARE(m_bd->db().custoMedioArtigo(a), 2.35);
    // An article that does not exist costs 0.0, which the result alone does not tell apart from an
    // article whose cost is 0.
    QCOMPARE(m_bd->db().custoMedioArtigo(a + 100), 0.0);
}

// ---- recipe in force -------------------------------------------------------

void TstStock::fichaVersaoEmVigor_data()
{
    // Start dates are given in days from today, so the cases do not age. The version in force is
    // the one with the latest start that is not after today: with -1 and 0 the second wins, with
    // -1 and 1 the first. On equal dates the higher id decides.
    QTest::addColumn<int>("diasPrimeira");
    QTest::addColumn<int>("diasSegunda");
    QTest::addColumn<int>("vence");  // 1, 2, or 0 for none
    QTest::newRow("hoje vence ontem") << -1 << 0 << 2;
    QTest::newRow("ontem vence anteontem, amanha nao") << -1 << 1 << 1;
    QTest::newRow("mesmo dia: id maior") << -2 << -2 << 2;
    QTest::newRow("so amanha") << 1 << 3 << 0;
}

void TstStock::fichaVersaoEmVigor()
{
    QFETCH(int, diasPrimeira);
    QFETCH(int, diasSegunda);
    QFETCH(int, vence);
    const QDate hoje = QDate::currentDate();
    // The two versions differ in yield, ingredient, quantity and stock flag, so every check below
    // shows which one was read and a mix of both would fail.
    const int prod = artigo("P", true);
    const int ing1 = artigo("I1", true);
    const int ing2 = artigo("I2", false);
    const qint64 v1 = versao(prod, hoje.addDays(diasPrimeira), 2);
    const qint64 v2 = versao(prod, hoje.addDays(diasSegunda), 3);
    componente(v1, prod, ing1, 0.5);
    componente(v2, prod, ing2, 0.25);

    QList<FichaComponente> f;
    f.append(FichaComponente());  // the list is cleared first
    const double r = m_bd->db().fichaTecnicaAtual(prod, f);
    if (vence == 0) {
        QVERIFY(f.isEmpty());
        // Without a recipe in force the yield is 1, a divisor that changes nothing.
        QCOMPARE(r, 1.0);
        return;
    }
    QCOMPARE(f.size(), 1);
    QCOMPARE(r, vence == 1 ? 2.0 : 3.0);
    QCOMPARE(f.at(0).ingrediente_id, vence == 1 ? ing1 : ing2);
    QCOMPARE(f.at(0).quantidade, vence == 1 ? 0.5 : 0.25);
    // I1 was created with stock control and I2 without, so the flag has to come from the
    // ingredient's own article.
    QCOMPARE(f.at(0).baixa_stock, vence == 1);
    QCOMPARE(f.at(0).codigo, QString(vence == 1 ? "I1" : "I2"));
    QCOMPARE(f.at(0).designacao, QString(vence == 1 ? "Artigo I1" : "Artigo I2"));
}

void TstStock::fichaSemVersaoOuSemComponentes()
{
    const int prod = artigo("P", true);
    QList<FichaComponente> f;
    QCOMPARE(m_bd->db().fichaTecnicaAtual(prod, f), 1.0);
    QVERIFY(f.isEmpty());

    // Yield 0 counts as 1; a component whose ingredient is gone is left out.
    const qint64 v = versao(prod, QDate::currentDate(), 0);
    const int ing = artigo("I", true);
    componente(v, prod, ing, 1);
    // ing is the newest article, so ing + 50 matches none and this component points at a missing
    // ingredient.
    componente(v, prod, ing + 50, 1);
    QCOMPARE(m_bd->db().fichaTecnicaAtual(prod, f), 1.0);
    QCOMPARE(f.size(), 1);
    QCOMPARE(f.at(0).ingrediente_id, ing);
}

// ---- decrement -------------------------------------------------------------

void TstStock::baixaLinhasPassadas_data()
{
    // Each row is a line that must be passed over, together with a piece of the log message that
    // explains why.
    QTest::addColumn<double>("qtd");
    QTest::addColumn<QString>("codigo");  // line code, article id 0 when not null
    QTest::addColumn<bool>("baixa");
    QTest::addColumn<QString>("aviso");
    QTest::newRow("qtd zero") << 0.0 << QString() << true << "Stock: item ignorado (qtd<=0)";
    QTest::newRow("qtd negativa") << -2.0 << QString() << true << "Stock: item ignorado (qtd<=0)";
    QTest::newRow("codigo em branco") << 1.0 << "   " << true << "Stock: item sem artigo_id nem código";
    QTest::newRow("codigo inexistente") << 1.0 << "NAOHA" << true << "Stock: artigo NÃO encontrado";
    QTest::newRow("sem controlo de stock") << 1.0 << QString() << false << "tem baixa_stock=0 na BD";
}

void TstStock::baixaLinhasPassadas()
{
    QFETCH(double, qtd);
    QFETCH(QString, codigo);
    QFETCH(bool, baixa);
    QFETCH(QString, aviso);
    const int a = artigo("X1", baixa, 1.25, 5);
    ItemComanda it = linha(a, qtd, "Bica");
    // Tests for null and not for empty: a null code keeps the article id, while the blank code "
    // " clears the id and so reaches the branch for a line with neither id nor usable code.
    if (!codigo.isNull()) {
        it.artigo_id = 0;
        it.codigo = codigo;
    }
    CapturaLog log;
    // Filled in beforehand so that the size check below proves the list is reset and not appended
    // to.
    QList<double> custos{9, 9, 9};
    const QStringList erros = m_bd->db().baixarStockVenda({it}, 1, "FS", "A", 1, 1, "venda", QString(), &custos);
    // A line passed over is no failure: the returned list stays empty and the reason goes only to
    // the log.
    QVERIFY(erros.isEmpty());
    QCOMPARE(movimentos(), 0);
    QCOMPARE(stock(a), 5.0);
    QVERIFY2(log.contem(aviso), qPrintable(log.mensagens().join('\n')));
    // One cost per line; a line passed over before the article is known costs 0,
    // an article without stock control still has its own average cost.
    QCOMPARE(custos.size(), 1);
    QCOMPARE(custos.at(0), QByteArray(QTest::currentDataTag()) == "sem controlo de stock" ? 1.25 : 0.0);
}

void TstStock::baixaArtigoPorCodigoAparado()
{
    const int a = artigo("ABC", true, 0, 5);
    // With id 0 the article can be found only through the code, whose surrounding spaces must not
    // matter.
    ItemComanda it = linha(0, 2, "Água");
    it.codigo = "  ABC ";
    QVERIFY(m_bd->db().baixarStockVenda({it}, 8, "FR", "B", 3, 2, "venda", QString()).isEmpty());
    QCOMPARE(stock(a), 3.0);
    // With no warehouse configured, the main one is used. It had no row, so it starts from 0 and
    // ends at -2, while the total goes from 5 to 3.
    QCOMPARE(stockArmazem(a, m_principal).toDouble(), -2.0);
    // One filter holds the whole reference, so the count is 1 only if a single row has every
    // column right. The note is NULL because none was given and no recipe was involved.
    QCOMPARE(movimentos(QStringLiteral("artigo_id = %1 AND tipo = 'venda' AND doc_id = 8 AND doc_type = 'FR' "
                                       "AND doc_serie = 'B' AND numero = 3 AND num_operador = 2 AND obs IS NULL "
                                       "AND armazem_id = %2")
                             .arg(a)
                             .arg(m_principal)),
             1);
}

// An article with a recipe is sold by taking its ingredients: 3 toasts at 2 slices each take 6
// from PAO, 10 - 6 = 4.
void TstStock::baixaReceitaSoIngredientes()
{
    const int prod = artigo("TOSTA", true, 0, 10);
    const int pao = artigo("PAO", true, 0, 10);
    const int queijo = artigo("QJ", false, 0, 10);
    const qint64 v = versao(prod, QDate::currentDate(), 1);
    componente(v, prod, pao, 2);
    componente(v, prod, queijo, 0.1);

    CapturaLog log;
    QVERIFY(m_bd->db().baixarStockVenda({linha(prod, 3, "Tosta mista")}, 1, "FS", "A", 1, 1, "venda", QString())
                .isEmpty());
    QCOMPARE(stock(prod), 10.0);   // the product never moves
    QCOMPARE(stock(pao), 4.0);
    QCOMPARE(stock(queijo), 10.0);  // ingredient without stock control
    QVERIFY(log.contem("tem baixa_stock=0 — não desconta."));
    // The note names the recipe by the text of the sale line and not by the article's own name,
    // "Artigo TOSTA".
    QCOMPARE(m_bd->valor("SELECT obs FROM stock_movimentos").toString(), QString("Ficha: Tosta mista"));
    QCOMPARE(movimentos(), 1);

    // A newer version with no components counts as no recipe: the product moves.
    versao(prod, QDate::currentDate(), 1);
    // Both versions start today, so the one just added wins by its higher id. The older recipe is
    // not used as a fallback, and PAO stays at 4.
    QVERIFY(m_bd->db().baixarStockVenda({linha(prod, 1)}, 2, "FS", "A", 2, 1, "venda", QString()).isEmpty());
    QCOMPARE(stock(prod), 9.0);
    QCOMPARE(stock(pao), 4.0);
}

void TstStock::baixaMesmoArtigoVariasVezes()
{
    // One article moved by two lines and by a recipe of the same sale: each
    // movement starts from the stock the one before left.
    const int pao = artigo("PAO", true, 0.5, 10);
    const int prod = artigo("SANDES", true, 0, 0);
    const qint64 v = versao(prod, QDate::currentDate(), 1);
    componente(v, prod, pao, 2);
    QList<double> custos;
    QVERIFY(m_bd->db()
                .baixarStockVenda({linha(pao, 1), linha(prod, 1), linha(pao, 3)}, 1, "FS", "A", 1, 1, "venda",
                                  QString(), &custos)
                .isEmpty());
    QCOMPARE(stock(pao), 4.0);
    // Costs are per unit and not per line: the last line sells 3 and still gives 0.5. The recipe
    // costs 2 x 0.5 = 1.0.
    QCOMPARE(custos, (QList<double>{0.5, 1.0, 0.5}));
    QSqlQuery q(m_bd->db().ligacao());
    QVERIFY(q.exec("SELECT stock_antes, stock_depois FROM stock_movimentos ORDER BY id"));
    QList<QPair<double, double>> passos;
    while (q.next())
        passos << qMakePair(q.value(0).toDouble(), q.value(1).toDouble());
    // The lines are taken in order: 10 - 1 = 9, then 2 for the recipe gives 7, then 3 gives 4.
    QCOMPARE(passos, (QList<QPair<double, double>>{{10, 9}, {9, 7}, {7, 4}}));
}

void TstStock::baixaReceitaRendimentoEArredondamento_data()
{
    // What leaves is line quantity x ingredient quantity / yield, rounded to 3 decimals: 3 x 1 / 4
    // = 0.75, and 0.5 x 1 / 3 = 0.1667 becomes 0.167. A yield of 0 or below counts as 1.
    QTest::addColumn<double>("rendimento");
    QTest::addColumn<double>("qtdIngrediente");
    QTest::addColumn<double>("qtdLinha");
    QTest::addColumn<double>("sai");  // 0: no movement at all
    QTest::newRow("rendimento 4") << 4.0 << 1.0 << 3.0 << 0.75;
    QTest::newRow("rendimento 0 conta 1") << 0.0 << 1.0 << 3.0 << 3.0;
    QTest::newRow("rendimento negativo conta 1") << -2.0 << 0.5 << 1.0 << 0.5;
    QTest::newRow("0.0004 arredonda a zero") << 1.0 << 0.0004 << 1.0 << 0.0;
    QTest::newRow("0.0005 arredonda para cima") << 1.0 << 0.0005 << 1.0 << 0.001;
    QTest::newRow("fracao de linha") << 3.0 << 1.0 << 0.5 << 0.167;
}

void TstStock::baixaReceitaRendimentoEArredondamento()
{
    QFETCH(double, rendimento);
    // Put into the SQL below with four decimals, because 0.0004 and 0.0005 would lose their
    // difference from the rounded values if written with three.
    QFETCH(double, qtdIngrediente);
    QFETCH(double, qtdLinha);
    QFETCH(double, sai);
    const int prod = artigo("P", true);
    const int ing = artigo("I", true, 0, 100);
    const qint64 v = versao(prod, QDate::currentDate().addDays(-5), rendimento);
    // Stored as the schema stores it (DECIMAL(12,3) affinity), written through SQL.
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO artigo_componentes (artigo_id, versao_id, ingrediente_id, "
                                      "quantidade) VALUES (%1, %2, %3, %4)")
                           .arg(prod)
                           .arg(v)
                           .arg(ing)
                           .arg(qtdIngrediente, 0, 'f', 4)));
    QVERIFY(m_bd->db().baixarStockVenda({linha(prod, qtdLinha)}, 1, "FS", "A", 1, 1, "venda", QString()).isEmpty());
    // A quantity that rounds to 0 must leave no movement at all, not one with quantity 0.
    if (sai == 0.0) {
        QCOMPARE(movimentos(), 0);
        return;
    }
    QCOMPARE(m_bd->valor("SELECT qtd FROM stock_movimentos").toDouble(), -sai);
    QCOMPARE(stock(ing), 100.0 - sai);
}

// Covers a waste with all kinds of line in one call: a recipe, an article without stock control,
// one with it, and a line of quantity 0.
void TstStock::baixaQuebraNotasECustos()
{
    const int prod = artigo("PRATO", true, 99);  // own cost unused: it has a recipe
    const int i1 = artigo("I1", true, 2.00, 10);
    const int i2 = artigo("I2", false, 1.00, 10);
    const int simples = artigo("S", false, 3.40);
    const int controlado = artigo("C", true, 0.55, 10);
    const qint64 v = versao(prod, QDate::currentDate(), 1);
    componente(v, prod, i1, 0.5);
    componente(v, prod, i2, 1);

    QList<double> custos;
    const QString nota = QStringLiteral("Desperdício QB 1/4");
    const QStringList erros = m_bd->db().baixarStockVenda(
        {linha(prod, 2, "Prato"), linha(simples, 1), linha(controlado, 4), linha(controlado, 0)}, 4, "QB", "", 4, 1,
        "quebra", nota, &custos);
    QVERIFY(erros.isEmpty());
    // The list keeps one entry per line, even for the last one, which is passed over, so a caller
    // can match costs to lines by position.
    QCOMPARE(custos.size(), 4);
    QCOMPARE(custos.at(0), 2.0);  // 2.00 x 0.5 + 1.00 x 1, whatever the ingredients' flags
    QCOMPARE(custos.at(1), 3.4);
    QCOMPARE(custos.at(2), 0.55);
    QCOMPARE(custos.at(3), 0.0);

    // An ingredient's movement carries the caller's note followed by the recipe note; a plain
    // article's carries the caller's note alone.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT obs FROM stock_movimentos WHERE artigo_id = %1").arg(i1)).toString(),
             nota + QStringLiteral(" \u00B7 Ficha: Prato"));
    QCOMPARE(
        m_bd->valor(QStringLiteral("SELECT obs FROM stock_movimentos WHERE artigo_id = %1").arg(controlado)).toString(),
        nota);
    // Only I1 and C move: I2 and S have no stock control, and the last line has quantity 0.
    QCOMPARE(movimentos("tipo = 'quebra' AND doc_type = 'QB' AND doc_serie = '' AND numero = 4"), 2);
    // 2 plates x 0.5 = 1 leaves 9 of I1, and the 4 units of C leave 6.
    QCOMPARE(stock(i1), 9.0);
    QCOMPARE(stock(controlado), 6.0);
}

void TstStock::baixaFalhaUmaLinhaContinua()
{
    const int mau = artigo("MAU", true, 0, 10);
    const int bom = artigo("BOM", true, 0, 10);
    const int prod = artigo("P", true);
    const int ingMau = artigo("IM", true, 0, 10);
    const int ingBom = artigo("IB", true, 0, 10);
    const qint64 v = versao(prod, QDate::currentDate(), 1);
    componente(v, prod, ingMau, 1);
    componente(v, prod, ingBom, 1);
    // Refuses the history row of one plain article and of one ingredient, so both ways of moving
    // stock meet a failure in the same sale.
    QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER t_mau BEFORE INSERT ON stock_movimentos "
                                      "WHEN NEW.artigo_id IN (%1, %2) BEGIN SELECT RAISE(ABORT, 'recusado'); END")
                           .arg(mau)
                           .arg(ingMau)));

    CapturaLog log;
    const QStringList erros = m_bd->db().baixarStockVenda({linha(mau, 1, "Mau"), linha(prod, 2), linha(bom, 3)}, 1,
                                                          "FS", "A", 1, 1, "venda", QString());
    // There is one error per failed movement, not per line. The prefix says whether the id belongs
    // to an article or to an ingredient, and the text of the SQL error follows it.
    QCOMPARE(erros.size(), 2);
    QVERIFY2(erros.at(0).startsWith(QStringLiteral("artigo %1: ").arg(mau)), qPrintable(erros.at(0)));
    QVERIFY(erros.at(0).contains("recusado"));
    QVERIFY2(erros.at(1).startsWith(QStringLiteral("ingrediente %1: ").arg(ingMau)), qPrintable(erros.at(1)));
    QVERIFY(log.contem("Stock: falha ao descontar artigo (id"));
    // Failed movements left nothing; the others went through.
    QCOMPARE(stock(mau), 10.0);
    QCOMPARE(stock(ingMau), 10.0);
    QVERIFY(stockArmazem(mau, m_principal).isNull());
    // The second ingredient still moves after the first one failed, 10 - 2 = 8, and so does the
    // line after the recipe, 10 - 3 = 7.
    QCOMPARE(stock(ingBom), 8.0);
    QCOMPARE(stock(bom), 7.0);
    QCOMPARE(movimentos(), 2);
}

// The decrement joins the transaction of the sale: its movements can be read before the end, 10 -
// 2 - 1 = 7, but a rollback of the sale takes them away.
void TstStock::baixaVendaAnuladaLevaMovimentos()
{
    const int a = artigo("A", true, 0, 10);
    QSqlDatabase c = m_bd->db().ligacao();
    QVERIFY(c.transaction());
    QVERIFY(m_bd->db().baixarStockVenda({linha(a, 2), linha(a, 1)}, 1, "FS", "A", 1, 1, "venda", QString()).isEmpty());
    QCOMPARE(stock(a), 7.0);
    QVERIFY(c.rollback());
    QCOMPARE(stock(a), 10.0);
    QCOMPARE(movimentos(), 0);
}

// With van sales active, the stock leaves the warehouse whose plate matches the configured one,
// and not the main warehouse.
void TstStock::baixaArmazemDaViatura()
{
    const int a = artigo("A", true, 0, 10);
    QVERIFY(m_bd->db().configSet("armazens_rede_json",
                                 QStringLiteral("[{\"id\":%1,\"nome\":\"Principal\",\"principal\":1,\"desta_loja\":1},"
                                                "{\"id\":900,\"nome\":\"Carrinha\",\"desta_loja\":1,\"matricula\":\"AA-00-BB\"}]")
                                     .arg(m_principal)));
    QVERIFY(m_bd->db().configSet("autovenda_ativo", "1"));
    // Lower case on purpose: it must still match the upper-case plate in the JSON above.
    QVERIFY(m_bd->db().configSet("autovenda_matricula", "aa-00-bb"));
    QVERIFY(m_bd->db().baixarStockVenda({linha(a, 2)}, 1, "FS", "A", 1, 1, "venda", QString()).isEmpty());
    QCOMPARE(stockArmazem(a, 900).toDouble(), -2.0);
    // The main warehouse does not even get a row, while the article's total still falls, 10 - 2 =
    // 8.
    QVERIFY(stockArmazem(a, m_principal).isNull());
    QCOMPARE(stock(a), 8.0);
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include has to
// follow because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstStock)
#include "tst_stock.moc"
