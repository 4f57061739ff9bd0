/*
 * Checks the database side of production through DatabaseManager: the route from an article to its
 * section and printer, the quantities already sent per table, and the log of cancellations. For
 * each test function, and for each data row of rotas, init builds a fresh BdTeste with printers,
 * sections and articles, and cleanup drops it, so the triggers, dropped columns and renamed tables
 * of one test never reach the next. The tests write and read through DatabaseManager and go to SQL
 * for what its methods do not show. Failures are provoked with SQLite triggers or schema changes,
 * to prove that a batch is stored whole or not at all.
 */
#include "ApoioProducao.h"

#include "db/DatabaseManager.h"
#include "producao/LinhaAnulacao.h"
#include "producao/RotaProducao.h"

#include <QtTest>

using namespace ApoioProducao;

namespace {

// Builds one cancellation line from plain values. Fields of LinhaAnulacao not assigned here keep
// whatever the type gives them.
LinhaAnulacao anulada(int artigo, const QString &codigo, const QString &designacao, const QString &seccao, double qtd)
{
    LinhaAnulacao l;
    l.artigo_id = artigo;
    l.codigo = codigo;
    l.designacao = designacao;
    l.seccao = seccao;
    l.qtd = qtd;
    return l;
}

} // namespace

// Production routes of articles, the sent quantities of tables and the
// record of cancellations.
class TstProducaoDados : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rotas_data();
    void rotas();
    void rotasSemModoEnvio();
    void enviadoGravarLer();
    void enviadoGravarTudoOuNada();
    void enviadoLeituraFalhada();
    void anulacoes();
    void anulacoesTudoOuNada();
    void abrirContaEsqueceEnviado();

private:
    // Set only between init and cleanup; the tests dereference it without a null check.
    std::unique_ptr<BdTeste> m_t;
};

// The rows below are the fixture that rotas_data describes, one oddity per section or article.
// Changing an id, a name or a target here means changing the expected route there and the count of
// 5 in rotasSemModoEnvio.
void TstProducaoDados::init()
{
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    BdTeste &t = *m_t;
    QVERIFY(limparSeccoes(t));
    QVERIFY(impressora(t, 1, "Impressora Cozinha", "fisica", "10.0.0.7:9100"));
    // The trailing 0 marks this printer inactive. Section Bar still points to it, and the expected
    // route keeps its name and target.
    QVERIFY(impressora(t, 2, "Impressora Bar", "fisica", "10.0.0.8", 0));
    QVERIFY(impressora(t, 3, "Ecrã Sala", "ecra", ""));
    QVERIFY(seccao(t, 1, "Cozinha", 1));
    QVERIFY(seccao(t, 2, "Bar", 2, "ambos"));
    QVERIFY(seccao(t, 3, "Sobremesas", 0, "monitor"));
    QVERIFY(seccao(t, 4, "Fechada", 1, "impressora", 0));
    // No printer 99 is created, so this section tests a dangling printer id. Section 3 with
    // printer 0 tests the case of none at all.
    QVERIFY(seccao(t, 5, "Fantasma", 99));
    QVERIFY(seccao(t, 6, "Pastelaria", 3, ""));
    QVERIFY(artigo(t, 9101, "Bitoque", 1));
    // The three flag texts here and below each differ from "0, 0, 1" in one position, so each of
    // these articles loses its route for a single reason.
    QVERIFY(artigo(t, 9102, "Inativo", 1, "1, 0, 1"));
    QVERIFY(artigo(t, 9103, "Apagado", 1, "0, 1, 1"));
    QVERIFY(artigo(t, 9104, "Fora de venda", 1, "0, 0, 0"));
    QVERIFY(artigo(t, 9105, "Secção fechada", 4));
    QVERIFY(artigo(t, 9106, "Sem secção", 0));
    QVERIFY(artigo(t, 9107, "Secção inexistente", 77));
    QVERIFY(artigo(t, 9108, "Imperial", 2));
    QVERIFY(artigo(t, 9109, "Mousse", 3));
    QVERIFY(artigo(t, 9110, "Pudim", 5));
    QVERIFY(artigo(t, 9111, "Pastel", 6));
}

void TstProducaoDados::cleanup()
{
    m_t.reset();
}

// Rows with presente false leave the remaining columns empty, because rotas returns before it
// reads them. They still have to be filled, since Qt Test expects a value for every column.
void TstProducaoDados::rotas_data()
{
    QTest::addColumn<int>("artigo");
    QTest::addColumn<bool>("presente");
    QTest::addColumn<QString>("seccao");
    QTest::addColumn<QString>("impressora");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("destino");
    QTest::addColumn<QString>("modo");

    QTest::newRow("impressora física") << 9101 << true << "Cozinha" << "Impressora Cozinha" << "fisica"
                                       << "10.0.0.7:9100" << "impressora";
    QTest::newRow("artigo inativo") << 9102 << false << "" << "" << "" << "" << "";
    QTest::newRow("artigo apagado") << 9103 << false << "" << "" << "" << "" << "";
    QTest::newRow("fora de venda") << 9104 << false << "" << "" << "" << "" << "";
    QTest::newRow("secção inativa") << 9105 << false << "" << "" << "" << "" << "";
    QTest::newRow("sem secção") << 9106 << false << "" << "" << "" << "" << "";
    QTest::newRow("secção inexistente") << 9107 << false << "" << "" << "" << "" << "";
    QTest::newRow("impressora inativa continua") << 9108 << true << "Bar" << "Impressora Bar" << "fisica"
                                                 << "10.0.0.8" << "ambos";
    // With no usable printer the route falls back to the name "Ecrã" and type "ecra" with no
    // target, while the mode still comes from the section.
    QTest::newRow("secção sem impressora") << 9109 << true << "Sobremesas" << "Ecrã" << "ecra" << "" << "monitor";
    QTest::newRow("impressora inexistente") << 9110 << true << "Fantasma" << "Ecrã" << "ecra" << "" << "impressora";
    QTest::newRow("impressora de ecrã, modo vazio") << 9111 << true << "Pastelaria" << "Ecrã Sala" << "ecra" << ""
                                                    << "impressora";
}

// Compares one article's route as read from the full map, then again from the map restricted to a
// set of ids. Both ways of reading must agree.
void TstProducaoDados::rotas()
{
    QFETCH(int, artigo);
    QFETCH(bool, presente);
    const QMap<int, RotaProducao> mapa = m_t->db().mapaProducao();
    QCOMPARE(mapa.contains(artigo), presente);
    if (!presente)
        return;
    const RotaProducao r = mapa.value(artigo);
    QTEST(r.seccao, "seccao");
    QTEST(r.impressora, "impressora");
    QTEST(r.tipo, "tipo");
    QTEST(r.destino, "destino");
    QTEST(r.modo, "modo");
    QCOMPARE(r.codigo, QStringLiteral("C%1").arg(artigo));
    // Read for that article alone (and one without a route): the same route.
    const QMap<int, RotaProducao> so = m_t->db().mapaProducao(QSet<int>{artigo, 1});
    // Comparing the whole key list also proves that id 1, asked for but without a route, adds no
    // empty entry.
    QCOMPARE(so.keys(), QList<int>{artigo});
    QCOMPARE(so.value(artigo).seccao, r.seccao);
    QCOMPARE(so.value(artigo).destino, r.destino);
    QCOMPARE(so.value(artigo).modo, r.modo);
}

// Without the modo_envio column the map must still load, with every mode taken as "impressora".
// Bar ("ambos") and Sobremesas ("monitor") would show a different value if the column were still
// read.
void TstProducaoDados::rotasSemModoEnvio()
{
    QVERIFY(m_t->exec("ALTER TABLE seccoes DROP COLUMN modo_envio"));
    const QMap<int, RotaProducao> mapa = m_t->db().mapaProducao();
    // The five routed articles are 9101, 9108, 9109, 9110 and 9111; the other six of the fixture
    // have no route.
    QCOMPARE(mapa.size(), 5);
    for (const RotaProducao &r : mapa)
        QCOMPARE(r.modo, QStringLiteral("impressora"));
    QCOMPARE(mapa.value(9108).impressora, QStringLiteral("Impressora Bar"));
}

void TstProducaoDados::enviadoGravarLer()
{
    DatabaseManager &db = m_t->db();
    bool ok = false;
    // ok starts as false, so this shows that a table with nothing sent is a successful read, not
    // an error.
    QVERIFY(db.comandaEnviadaObter(4, &ok).isEmpty());
    QVERIFY(ok);
    // Only quantities above zero are kept: of these four, 9109 with 0.0 and 9110 with -1.0 vanish.
    // 2.0 and 0.125 have exact binary forms, so the maps can be compared with plain equality.
    QVERIFY(db.comandaEnviadaGravar(4, {{9101, 2.0}, {9108, 0.125}, {9109, 0.0}, {9110, -1.0}}));
    QVERIFY(db.comandaEnviadaGravar(5, {{9101, 7.0}}));
    QCOMPARE(db.comandaEnviadaObter(4, &ok), (QMap<int, double>{{9101, 2.0}, {9108, 0.125}}));
    QVERIFY(ok);

    // Replaced whole; all zero empties the table's rows.
    QVERIFY(db.comandaEnviadaGravar(4, {{9108, 1.0}}));
    QCOMPARE(db.comandaEnviadaObter(4), (QMap<int, double>{{9108, 1.0}}));
    QVERIFY(db.comandaEnviadaGravar(4, {{9108, 0.0}}));
    // Counts the stored rows directly, as an empty map alone would not tell whether a row with
    // quantity zero was left behind.
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM mesa_comandas_enviadas WHERE mesa_id = 4").toInt(), 0);

    db.comandaEnviadaLimpar(5);
    QVERIFY(db.comandaEnviadaObter(5).isEmpty());
}

// The trigger refuses only article 9109. RAISE(ABORT) undoes just the failing statement, so the
// earlier deletes and inserts of the same save go away only if the save rolls back its
// transaction.
void TstProducaoDados::enviadoGravarTudoOuNada()
{
    DatabaseManager &db = m_t->db();
    QVERIFY(db.comandaEnviadaGravar(4, {{9101, 2.0}, {9108, 1.0}}));
    QVERIFY(m_t->exec("CREATE TRIGGER recusa BEFORE INSERT ON mesa_comandas_enviadas WHEN NEW.artigo_id = 9109 "
                      "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"));
    // 9101 goes from 2.0 to 3.0 in the same call, so a half-done save would show up as a changed
    // or missing quantity.
    QVERIFY(!db.comandaEnviadaGravar(4, {{9101, 3.0}, {9109, 1.0}}));
    QVERIFY(db.ultimoErro().contains("disco cheio"));
    // Nothing changed: the old quantities are all still there.
    QCOMPARE(db.comandaEnviadaObter(4), (QMap<int, double>{{9101, 2.0}, {9108, 1.0}}));
}

// With the table renamed the read must fail. ok starts as true to prove that it gets cleared: the
// returned map is empty either way, so ok is what separates a failure from nothing sent.
void TstProducaoDados::enviadoLeituraFalhada()
{
    QVERIFY(m_t->exec("ALTER TABLE mesa_comandas_enviadas RENAME TO antigas"));
    bool ok = true;
    QVERIFY(m_t->db().comandaEnviadaObter(4, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!m_t->db().ultimoErro().isEmpty());
}

void TstProducaoDados::anulacoes()
{
    DatabaseManager &db = m_t->db();
    QString erro;
    // An empty list counts as success and writes no row.
    QVERIFY(db.registarAnulacao(4, "Mesa 4", {}, 3, erro));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM pedido_anulacoes").toInt(), 0);

    QVERIFY(db.registarAnulacao(4, "Mesa 4",
                                {anulada(9101, "C9101", "Bitoque", "Cozinha", 2.0),
                                 anulada(9108, "C9108", "Imperial", "Bar", 0.0)},
                                3, erro));
    // Table 0 stands for no table here: its mesa_id is checked below to be NULL rather than 0.
    QVERIFY(db.registarAnulacao(0, "Balcão", {anulada(9108, "C9108", "Imperial", "Bar", 0.5)}, 3, erro));
    QSqlQuery q(db.ligacao());
    // ORDER BY id makes the rows come back in the order they were registered, which the checks
    // below depend on.
    QVERIFY(q.exec("SELECT mesa_id, mesa_nome, artigo_id, codigo, designacao, seccao, qtd, num_operador, "
                   "length(uid), criado_em IS NOT NULL FROM pedido_anulacoes ORDER BY id"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 4);
    QCOMPARE(q.value(1).toString(), QStringLiteral("Mesa 4"));
    QCOMPARE(q.value(2).toInt(), 9101);
    QCOMPARE(q.value(5).toString(), QStringLiteral("Cozinha"));
    QCOMPARE(q.value(6).toDouble(), 2.0);
    QCOMPARE(q.value(7).toInt(), 3);
    // The test passes no uid, so the 36 characters come from the registration itself.
    QCOMPARE(q.value(8).toInt(), 36);
    QVERIFY(q.next());
    QVERIFY(q.value(0).isNull());
    QCOMPARE(q.value(6).toDouble(), 0.5);
    // Three lines were passed in the two calls but only two rows exist: the Imperial with quantity
    // 0.0 was skipped.
    QVERIFY(!q.next());
}

// The trigger accepts the first line (9101) and refuses the second (9108). The final count of 0
// shows that the accepted line was undone too, and the trigger's text must reach the caller
// through erro.
void TstProducaoDados::anulacoesTudoOuNada()
{
    QVERIFY(m_t->exec("CREATE TRIGGER recusa BEFORE INSERT ON pedido_anulacoes WHEN NEW.artigo_id = 9108 "
                      "BEGIN SELECT RAISE(ABORT, 'recusada'); END"));
    QString erro;
    QVERIFY(!m_t->db().registarAnulacao(
        4, "Mesa 4",
        {anulada(9101, "C9101", "Bitoque", "Cozinha", 1.0), anulada(9108, "C9108", "Imperial", "Bar", 1.0)}, 3,
        erro));
    QVERIFY(erro.contains("recusada"));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM pedido_anulacoes").toInt(), 0);
}

// The first account opened at a table clears what was recorded as sent there, so leftovers of
// earlier customers are not taken for the new ones. The DELETE makes sure that table 6 starts with
// no open account.
void TstProducaoDados::abrirContaEsqueceEnviado()
{
    DatabaseManager &db = m_t->db();
    QVERIFY(m_t->exec("DELETE FROM contas_abertas"));
    // A clear missed when the last customer paid.
    QVERIFY(db.comandaEnviadaGravar(6, {{9101, 2.0}}));
    QVERIFY(db.comandaEnviadaGravar(7, {{9101, 1.0}}));
    const int conta = db.abrirConta(6, 1, QString());
    QVERIFY(conta > 0);
    QVERIFY(db.comandaEnviadaObter(6).isEmpty());
    // Table 7 keeps its quantity: opening an account clears only its own table.
    QCOMPARE(db.comandaEnviadaObter(7), (QMap<int, double>{{9101, 1.0}}));

    // A second account at a table already open keeps what was sent.
    QVERIFY(db.comandaEnviadaGravar(6, {{9101, 3.0}}));
    // Table 6 already has an account from above, so this one must leave the 3.0 in place. A larger
    // id than conta shows that a new account was really created.
    QVERIFY(db.abrirConta(6, 1, "Dividida") > conta);
    QCOMPARE(db.comandaEnviadaObter(6), (QMap<int, double>{{9101, 3.0}}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstProducaoDados)
#include "tst_producaodados.moc"
