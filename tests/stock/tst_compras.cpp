/*
 * Runs the supplier and purchase functions of DatabaseManager against a database built afresh for
 * each test, then checks the reply maps and the rows left in the tables. Data goes in through the
 * Qml calls, as an article, supplier, price or payment typed by a user would, and comes back
 * through plain SQL or the list calls. Where a test needs dates or paid amounts that the purchase
 * writer would set itself, the row is inserted directly instead. Refusals and injected failures
 * are checked by comparing the tables before and after. The expected numbers and references count
 * on starting from an empty database, so tests share no rows.
 */
#include "FixtureCompras.h"
#include "TaxasTeste.h"

#include "caixa/EstadoCaixa.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "stock/TotaisCompra.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>

using namespace fixture;

// Qt Test calls the private slots by itself. A slot with a twin ending in _data runs once per row
// of that twin, and init and cleanup run around each of those runs, so purchase numbering starts
// again at CP 1/1 every time.
class TstCompras : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // suppliers
    void fornecedorNormaliza();
    void fornecedorRecusas_data();
    void fornecedorRecusas();
    void fornecedorRetomaForaDaLoja();
    void fornecedoresLista();
    void fornecedoresPull();

    // purchases
    void compraCustoMedio_data();
    void compraCustoMedio();
    void compraLinhasTotaisEIva();
    void compraCustoComIva();
    void compraCustoComIvaRecusado_data();
    void compraCustoComIvaRecusado();
    void custoLiquidoDevolveLinha();
    void nomeComPercentagem();
    void compraDeposito_data();
    void compraDeposito();
    void compraNumeracaoPorPosto();
    void compraPagamentoEVencimento();
    void compraRecusaNadaEscrito_data();
    void compraRecusaNadaEscrito();
    void compraFalhaTardiaDesfazTudo_data();
    void compraFalhaTardiaDesfazTudo();
    void semTransacaoNaoHaDocumento_data();
    void semTransacaoNaoHaDocumento();
    void numeroIlegivelNaoGrava_data();
    void numeroIlegivelNaoGrava();

    // lists and accounts
    void comprasListaJanela_data();
    void comprasListaJanela();
    void comprasListaLimiteEDetalhe();
    void contasCorrentes();
    void contasEmCentimos();
    void comprasAbertasDeUmFornecedor();

private:
    // Dereferences m_bd, so it may be called only between init and cleanup.
    DatabaseManager &db() { return m_bd->db(); }
    // Returns the writer's reply map, which the tests read for ok, erro, id, ref, total and
    // pagamento. The deposit switch is on by default, so an article flagged with taxa_sdr may
    // bring an extra line.
    QVariantMap comprar(const QString &fornUid, const QVariantList &linhas, const QString &pagamento = "cc",
                        bool sdr = true);
    // Inserts a purchase row directly (accounts and lists).
    qint64 compraDireta(const QString &fornUid, const QString &nome, const QString &data, double total, double pago,
                        const QString &pagamento, const QString &vencimento);
    // Owns the test database. It is replaced for each run, so no query or reference taken from it
    // may be kept across tests.
    std::unique_ptr<BdTeste> m_bd;
    // Id of the main warehouse, read once the database is valid and compared later with the
    // warehouse written on the stock movement.
    int m_principal = 0;
};

// When a check in init fails, Qt Test skips the test function, so no test body runs on a database
// that did not open.
void TstCompras::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    m_principal = db().armazemPrincipalId();
    QVERIFY(m_principal > 0);
}

// Destroys the database before the next init builds its own. Query objects in the test bodies are
// locals and are gone by then.
void TstCompras::cleanup()
{
    m_bd.reset();
}

// Saves through the real writer with 0 as the operator. Tests in which money leaves the till call
// compraGravarQml themselves, with the id of an existing operator.
QVariantMap TstCompras::comprar(const QString &fornUid, const QVariantList &linhas, const QString &pagamento, bool sdr)
{
    return db().compraGravarQml({{"fornecedor_uid", fornUid}, {"linhas", linhas}, {"pagamento", pagamento},
                                 {"sdr", sdr}},
                                0);
}

// Skips the purchase writer, so the row has no lines, stock movement, cash exit or audit entry. In
// return the test picks the dates, the amount paid and the due date freely.
qint64 TstCompras::compraDireta(const QString &fornUid, const QString &nome, const QString &data, double total,
                                double pago, const QString &pagamento, const QString &vencimento)
{
    QSqlQuery q(db().ligacao());
    // The number is the highest in the table plus one, so rows inserted in turn become CP 1/1, CP
    // 1/2 and so on, and the list tests identify them by that reference. The placeholders are
    // positional: the binds below must keep the column order, leaving out posto and numero.
    q.prepare("INSERT INTO compras (uid, posto, numero, data, fornecedor_uid, fornecedor_nome, total, pago, "
              "pagamento, vencimento) VALUES (?, 1, (SELECT COALESCE(MAX(numero),0)+1 FROM compras), ?, ?, ?, ?, ?, ?, ?)");
    q.addBindValue(db_novoUid());
    q.addBindValue(data);
    q.addBindValue(fornUid);
    q.addBindValue(nome);
    q.addBindValue(total);
    q.addBindValue(pago);
    q.addBindValue(pagamento);
    // An empty string stands for no due date and is bound as a typed NULL, because an empty text
    // in the column would be a value rather than a missing date.
    q.addBindValue(vencimento.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(vencimento));
    if (!q.exec())
        qWarning() << q.lastError().text();
    return q.lastInsertId().toLongLong();
}

// ---- suppliers ----

void TstCompras::fornecedorNormaliza()
{
    // Each field breaks a different rule: runs of blanks in the name, blanks inside the tax
    // number, an email of blanks, texts longer than their limits and a negative term.
    const QVariantMap r = db().fornecedorGravarQml({{"nome", "  Frutas   do\tVale  "},
                                                    {"contribuinte", " 501 234\t567 "},
                                                    {"email", "   "},
                                                    {"morada", QString(300, 'm')},
                                                    {"telefone", QString(40, '9')},
                                                    {"prazo", -5}});
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    const int id = r.value("id").toInt();
    QSqlQuery q(db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT nome, contribuinte, email, length(morada), telefone, prazo, desactivo, "
                                  "sync_pendente, length(uid), cp FROM fornecedores WHERE id = %1")
                       .arg(id)));
    QVERIFY(q.next());
    // Blanks at the ends go, and inner runs, the tab included, shrink to one space. The tax number
    // instead loses every blank, so the same number typed in groups compares equal.
    QCOMPARE(q.value(0).toString(), QStringLiteral("Frutas do Vale"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("501234567"));
    QVERIFY(q.value(2).isNull());
    // 300 characters are cut to 255 and, on the next line, 40 digits to 30: text that is too long
    // is shortened, not refused.
    QCOMPARE(q.value(3).toInt(), 255);
    QCOMPARE(q.value(4).toString(), QString(30, '9'));
    QCOMPARE(q.value(5).toInt(), 0);
    QCOMPARE(q.value(6).toInt(), 0);  // no "ativo": active
    // A local save marks the row as waiting to be sent, and the pull relies on this mark to leave
    // such rows alone.
    QCOMPARE(q.value(7).toInt(), 1);
    QCOMPARE(q.value(8).toInt(), 36);
    // A field that was not sent is stored as NULL, like the blank email above.
    QVERIFY(q.value(9).isNull());

    // Several suppliers may have no tax number; "prazo" that is no number saves 0.
    QVERIFY(db().fornecedorGravarQml({{"nome", "Sem NIF A"}, {"prazo", "abc"}}).value("ok").toBool());
    QVERIFY(db().fornecedorGravarQml({{"nome", "Sem NIF B"}, {"contribuinte", "  "}}).value("ok").toBool());
    // Blank and absent tax numbers both become NULL, so they do not collide as duplicates. The
    // first supplier has a number, which leaves two.
    QCOMPARE(contar(*m_bd, "fornecedores", "contribuinte IS NULL"), 2);
    QCOMPARE(contar(*m_bd, "fornecedores", "prazo <> 0"), 0);
}

// The id -1 in a row is a marker that the test body replaces with a real id, since no supplier
// exists yet when these rows are built.
void TstCompras::fornecedorRecusas_data()
{
    QTest::addColumn<QVariantMap>("dados");
    QTest::addColumn<QString>("erro");
    // The tax number is filled in here, so the blank name is the one thing to refuse.
    QTest::newRow("nome em branco") << QVariantMap{{"nome", "   \t "}, {"contribuinte", "999999990"}}
                                    << I18n::t("forn.erro_nome");
    // The stored number is 500000000, so this is caught only if the blanks are removed before
    // looking for duplicates.
    QTest::newRow("NIF de outro desta loja, com espaços")
        << QVariantMap{{"nome", "Outro"}, {"contribuinte", "500 000 000"}}
        << I18n::t("forn.erro_nif_repetido", {{"nome", "Dono do NIF"}});
    // A supplier out of the shop still owns its tax number when another record is edited. Creating
    // a new supplier with that number behaves differently, as fornecedorRetomaForaDaLoja shows.
    QTest::newRow("editar outro para o NIF de um fora da loja")
        << QVariantMap{{"id", -1}, {"nome", "Editado"}, {"contribuinte", "511111111"}}
        << I18n::t("forn.erro_nif_repetido", {{"nome", "Antigo"}});
    QTest::newRow("id que não existe") << QVariantMap{{"id", 9999}, {"nome", "Fantasma"}}
                                       << I18n::t("forn.erro_nao_encontrado");
}

void TstCompras::fornecedorRecusas()
{
    QFETCH(QVariantMap, dados);
    QFETCH(QString, erro);
    QVERIFY(!fornecedor(*m_bd, "Dono do NIF", "500000000").isEmpty());
    QVERIFY(!fornecedor(*m_bd, "Antigo", "511111111").isEmpty());
    // The pending mark is cleared as well, so the comparison at the end would show a refused save
    // that set it again.
    QVERIFY(m_bd->exec("UPDATE fornecedores SET fora_loja = 1, sync_pendente = 0 WHERE nome = 'Antigo'"));
    const int editavel = db().fornecedorGravarQml({{"nome", "Editável"}}).value("id").toInt();
    if (dados.value("id").toInt() == -1)
        dados.insert("id", editavel);
    // Takes a text picture of the table with the flags included. COALESCE matters because in
    // SQLite NULL joined to text gives NULL, and group_concat skips NULLs: the supplier without a
    // tax number would drop out of the picture unnoticed.
    const QString antes =
        m_bd->valor("SELECT group_concat(id || nome || COALESCE(contribuinte,'') || fora_loja || sync_pendente, '|') "
                    "FROM fornecedores")
            .toString();

    const QVariantMap r = db().fornecedorGravarQml(dados);
    QVERIFY(!r.value("ok").toBool());
    QCOMPARE(r.value("erro").toString(), erro);
    QCOMPARE(m_bd->valor("SELECT group_concat(id || nome || COALESCE(contribuinte,'') || fora_loja || sync_pendente, "
                         "'|') FROM fornecedores")
                 .toString(),
             antes);
}

// Creating a supplier with the tax number of one that left the shop takes the old row back instead
// of adding a second. Id and uid stay, so purchases that point to the uid keep their supplier.
void TstCompras::fornecedorRetomaForaDaLoja()
{
    QVERIFY(!fornecedor(*m_bd, "Antigo", "511111111").isEmpty());
    // Both flags start at the opposite of what is expected, so the final 0 and 1 can come only
    // from the save.
    QVERIFY(m_bd->exec("UPDATE fornecedores SET fora_loja = 1, sync_pendente = 0"));
    const int id = m_bd->valor("SELECT id FROM fornecedores").toInt();
    const QString uid = m_bd->valor("SELECT uid FROM fornecedores").toString();

    const QVariantMap r = db().fornecedorGravarQml({{"nome", "Novo Nome"}, {"contribuinte", "511 111 111"}});
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("id").toInt(), id);
    // The row was updated in place, with the typed blanks removed before matching 511111111.
    QCOMPARE(contar(*m_bd, "fornecedores"), 1);
    QCOMPARE(m_bd->valor("SELECT nome || '|' || uid || '|' || fora_loja || '|' || sync_pendente FROM fornecedores")
                 .toString(),
             QStringLiteral("Novo Nome|%1|0|1").arg(uid));
}

void TstCompras::fornecedoresLista()
{
    // The number is padded to three digits so that text order equals numeric order. 305 rows leave
    // 304 once F001 is out of the shop, still more than the 300 the list returns.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 305) "
                       "INSERT INTO fornecedores (nome, uid) SELECT printf('F%03d', i), 'u' || i FROM n"));
    QVERIFY(m_bd->exec("UPDATE fornecedores SET fora_loja = 1 WHERE nome = 'F001'"));
    QVERIFY(m_bd->exec("UPDATE fornecedores SET desactivo = 1, contribuinte = '999' WHERE nome = 'F002'"));

    const QVariantList todos = db().fornecedoresQml(QString(), true);
    // The list stops at 300 rows even when more match.
    QCOMPARE(todos.size(), 300);
    // F001 is left out although inactive suppliers were asked for: being out of the shop and being
    // inactive are separate conditions.
    QCOMPARE(todos.first().toMap().value("nome").toString(), QStringLiteral("F002"));
    // Pins the number of fields in a row, so adding or removing one has to be reflected here.
    QCOMPARE(todos.first().toMap().keys().size(), 16);
    QCOMPARE(todos.first().toMap().value("ativo").toBool(), false);
    // Without the second argument inactive suppliers are hidden too, so F002 gives way to F003.
    QCOMPARE(db().fornecedoresQml(QString()).first().toMap().value("nome").toString(), QStringLiteral("F003"));
    // The search text is trimmed and also looks at the tax number. The same search without
    // inactive suppliers finds nothing, because F002 is the only row with 999.
    QCOMPARE(db().fornecedoresQml(" 999 ", true).size(), 1);
    QCOMPARE(db().fornecedoresQml("999").size(), 0);
    QCOMPARE(db().fornecedoresQml("F001", true).size(), 0);
}

void TstCompras::fornecedoresPull()
{
    // A supplier just saved locally is still pending, which makes it the row that the central list
    // must not overwrite.
    QVERIFY(!fornecedor(*m_bd, "Local pendente").isEmpty());
    const QString pendente = m_bd->valor("SELECT uid FROM fornecedores").toString();
    QVERIFY(m_bd->exec("INSERT INTO fornecedores (nome, uid, sync_pendente) VALUES ('Sincronizado', 's1', 0), "
                       "('Desaparecido', 's2', 0)"));

    // The list mixes a pending supplier, a known one with a null term, a null name, a new supplier
    // and an entry without uid, so one pull meets both rows it can apply and rows it cannot.
    const QJsonArray lista = QJsonDocument::fromJson(
        QStringLiteral(R"([{"uid":"%1","nome":"Central muda"},
            {"uid":"s1","numero":7,"nome":"Central S1","cond_pag":"30 dias","prazo":null,"desactivo":true},
            {"uid":"n1","nome":null},
            {"uid":"n2","nome":"Novo","contribuinte":"509999999","prazo":15},
            {"nome":"sem uid"}])").arg(pendente).toUtf8()).array();

    // One transaction opened by the test covers both pulls, and the commit below ends it.
    QVERIFY(db().ligacao().transaction());
    {
        // The capture lives in its own block, so it ends before the second pull and covers the
        // messages of the first alone.
        CapturaLog log;
        db().syncAplicarFornecedores(lista, false);
        // An entry that cannot be stored is reported in the log and does not stop the good
        // entries, whose values are checked after the commit.
        QVERIFY(log.contem("Sync fornecedores: falha"));
    }
    QCOMPARE(m_bd->valor("SELECT group_concat(nome || ':' || fora_loja, '|') FROM fornecedores "
                         "WHERE uid IN ('s2')").toString(),
             QStringLiteral("Desaparecido:0"));  // not complete: nothing marked
    // The same list again, now declared complete: s2 is missing from it and so leaves the shop.
    // Applying a list twice must also not duplicate rows.
    db().syncAplicarFornecedores(lista, true);
    QVERIFY(db().ligacao().commit());

    // The central name "Central muda" is ignored while the local change waits to be sent.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT nome FROM fornecedores WHERE uid = '%1'").arg(pendente)).toString(),
             QStringLiteral("Local pendente"));
    // A null term becomes 0 and the JSON true becomes 1. The NULL must be gone, since a single
    // NULL would turn this whole joined text into NULL.
    QCOMPARE(m_bd->valor("SELECT numero || '|' || nome || '|' || cond_pag || '|' || prazo || '|' || desactivo || '|' "
                         "|| fora_loja FROM fornecedores WHERE uid = 's1'").toString(),
             QStringLiteral("7|Central S1|30 dias|0|1|0"));
    QCOMPARE(m_bd->valor("SELECT fora_loja FROM fornecedores WHERE uid = 's2'").toInt(), 1);
    // A row that came from the pull is not pending, so it is open to later updates from the
    // central list.
    QCOMPARE(m_bd->valor("SELECT nome || '|' || prazo || '|' || sync_pendente FROM fornecedores WHERE uid = 'n2'")
                 .toString(),
             QStringLiteral("Novo|15|0"));
    QCOMPARE(contar(*m_bd, "fornecedores", "uid = 'n1'"), 0);
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT fora_loja FROM fornecedores WHERE uid = '%1'").arg(pendente)).toInt(),
             0);

    // A complete pull with an empty list marks every non-pending supplier out of the shop.
    QVERIFY(db().ligacao().transaction());
    db().syncAplicarFornecedores(QJsonArray(), true);
    QVERIFY(db().ligacao().commit());
    // The three are s1, s2 and n2. The local supplier is spared because it is still pending, and
    // it is the one left in the list below.
    QCOMPARE(contar(*m_bd, "fornecedores", "fora_loja = 1"), 3);
    QCOMPARE(db().fornecedoresQml(QString(), true).size(), 1);
}

// ---- purchases ----

void TstCompras::compraCustoMedio_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("media");
    QTest::addColumn<double>("qtd");
    QTest::addColumn<double>("custo");
    QTest::addColumn<double>("novaMedia");
    QTest::addColumn<double>("ultimoCusto");
    // The new average is weighted by quantity: (10 x 2.00 + 5 x 2.60) / 15 = 33 / 15 = 2.20.
    QTest::newRow("10 a 2.00 + 5 a 2.60") << 10.0 << 2.0 << 5.0 << 2.6 << 2.2 << 2.6;
    // Negative stock counts as 0 in the average alone: (0 x 1.50 + 5 x 2.00) / 5 = 2.00. The stock
    // itself still goes from -3 to 2.
    QTest::newRow("stock negativo conta 0") << -3.0 << 1.5 << 5.0 << 2.0 << 2.0 << 2.0;
    // An average of 0 means no known cost, so the purchase cost is taken whole. Weighting it would
    // give (4 x 0 + 2 x 3.10) / 6 = 1.03.
    QTest::newRow("média 0 toma o custo") << 4.0 << 0.0 << 2.0 << 3.1 << 3.1 << 3.1;
    QTest::newRow("custo 0") << 0.0 << 0.0 << 1.0 << 0.0 << 0.0 << 0.0;
    // (1 + 1.2345) / 2 = 1.11725 is kept as 1.12, while the last cost keeps its four decimals.
    QTest::newRow("custo com 4 casas") << 1.0 << 1.0 << 1.0 << 1.2345 << 1.12 << 1.2345;
}

void TstCompras::compraCustoMedio()
{
    QFETCH(double, stock);
    QFETCH(double, media);
    QFETCH(double, qtd);
    QFETCH(double, custo);
    QFETCH(double, novaMedia);
    QFETCH(double, ultimoCusto);
    const int a = artigo(*m_bd, "A1", stock, media);
    const QString forn = fornecedor(*m_bd, "Fornecedor");
    const QVariantMap r = comprar(forn, {linha(a, qtd, custo)});
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));

    QSqlQuery q(db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT stock, custo_medio, ultimo_custo FROM artigos WHERE id = %1").arg(a)));
    QVERIFY(q.next());
    // The true stock is used here, negative or not, unlike in the average.
    QCOMPARE(q.value(0).toDouble(), stock + qtd);
    QCOMPARE(q.value(1).toDouble(), novaMedia);
    QCOMPARE(q.value(2).toDouble(), ultimoCusto);
    QVERIFY(q.exec("SELECT tipo, qtd, stock_antes, stock_depois, custo_unit, custo_medio_depois, doc_id, doc_type, "
                   "doc_serie, numero, armazem_id, obs FROM stock_movimentos"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("entrada"));
    QCOMPARE(q.value(1).toDouble(), qtd);
    QCOMPARE(q.value(2).toDouble(), stock);
    QCOMPARE(q.value(3).toDouble(), stock + qtd);
    // The movement stores its unit cost in cents, so 1.2345 appears as 1.23 although the article
    // keeps 1.2345 as its last cost.
    QCOMPARE(q.value(4).toDouble(), std::round(qMax(0.0, custo) * 100) / 100);
    QCOMPARE(q.value(5).toDouble(), novaMedia);
    QCOMPARE(q.value(6).toLongLong(), r.value("id").toLongLong());
    QCOMPARE(q.value(7).toString(), QStringLiteral("CP"));
    // The series must be an empty text and not NULL. toString gives an empty string for both, so
    // the null check has to come first.
    QVERIFY(!q.value(8).isNull());
    QCOMPARE(q.value(8).toString(), QString());
    QCOMPARE(q.value(9).toInt(), 1);
    QCOMPARE(q.value(10).toInt(), m_principal);
    QCOMPARE(q.value(11).toString(), QStringLiteral("Compra CP 1/1 — Fornecedor"));
    // One purchase line gives exactly one movement.
    QVERIFY(!q.next());
    // The stock set up by the fixture is not in the warehouse table, so this figure holds just the
    // quantity bought: 5 in the row where the article ends at 2.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT stock FROM stock_armazem WHERE artigo_id = %1").arg(a)).toDouble(), qtd);
}

void TstCompras::compraLinhasTotaisEIva()
{
    const int a = artigo(*m_bd, "A1", 0, 0);
    const int b = artigo(*m_bd, "B1", 0, 0);
    const QString forn = fornecedor(*m_bd, "Fornecedor", "500000000");
    // The rate comes from a helper instead of being written here, so the expected amounts below
    // are computed from it.
    const double normal = taxaIva("normal");
    // Of five lines, three count. 0.0004 rounds to 0.000 at three decimals and is dropped, as is
    // the line with article 0, while 1.0005 rounds up to 1.001.
    const QVariantMap r = comprar(forn, {linha(a, 1.5, 2.35, normal), linha(a, 1.5, 3.35, 0), linha(b, 0.0004, 6),
                                         linha(b, 1.0005, 1), linha(0, 1, 1)});
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("ref").toString(), QStringLiteral("CP 1/1"));
    // 3.53 + its VAT; 5.03; 1.001 x 1 = 1.00
    const double iva = arredondarCentimos(3.53 * normal / 100.0);
    // The net is the sum of lines already rounded to cents: 1.5 x 2.35 = 3.525 gives 3.53, 1.5 x
    // 3.35 = 5.025 gives 5.03, and with 1.00 that makes 9.56.
    const double total = arredondarCentimos(9.56 + iva);
    QCOMPARE(r.value("total").toDouble(), total);

    QSqlQuery q(db().ligacao());
    QVERIFY(q.exec("SELECT artigo_id, quantidade, custo_unit, iva, total FROM compra_linhas ORDER BY id"));
    // The columns follow the SELECT above. Ordering by id gives the lines in the order they were
    // sent, and the dropped ones leave no row.
    const QList<QList<double>> esperado{{double(a), 1.5, 2.35, normal, 3.53}, {double(a), 1.5, 3.35, 0, 5.03},
                                        {double(b), 1.001, 1, 0, 1.0}};
    for (const QList<double> &e : esperado) {
        QVERIFY(q.next());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(q.value(i).toDouble(), e.at(i));
    }
    QVERIFY(!q.next());
    // The supplier's tax number is stored on the purchase itself, next to the totals.
    QCOMPARE(m_bd->valor("SELECT total_sem_iva || '|' || total_iva || '|' || total || '|' || fornecedor_nif "
                         "FROM compras").toString(),
             QStringLiteral("9.56|%1|%2|500000000").arg(iva).arg(total));
    // the second line averages against what the first left: (1.5 x 2.35 + 1.5 x 3.35) / 3
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT stock || '|' || custo_medio FROM artigos WHERE id = %1").arg(a))
                 .toString(),
             QStringLiteral("3|2.85"));
    // Two lines of the same article are not merged: each has its own movement, and the audit text
    // below counts them as well.
    QCOMPARE(contar(*m_bd, "stock_movimentos"), 3);
    QCOMPARE(m_bd->valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'compra'").toString(),
             QStringLiteral("CP 1/1 — Fornecedor — 3 linha(s)"));

    // A reference of 60 characters keeps its first 50 after trimming; blank notes are NULL.
    const QVariantMap r2 = db().compraGravarQml(
        {{"fornecedor_uid", forn}, {"linhas", QVariantList{linha(a, 1)}}, {"referencia", "  " + QString(60, 'R')},
         {"obs", "    "}},
        0);
    QVERIFY(r2.value("ok").toBool());
    QCOMPARE(m_bd->valor("SELECT length(referencia) || '|' || (obs IS NULL) FROM compras WHERE numero = 2").toString(),
             QStringLiteral("50|1"));
}

namespace {

// A line whose unit cost was typed with VAT: only "custo_com_iva" is sent.
QVariantMap linhaComIva(int artigoId, double qtd, double custoComIva, double iva)
{
    return {{"artigo_id", artigoId}, {"quantidade", qtd}, {"custo_com_iva", custoComIva}, {"iva", iva}};
}

} // namespace

// A line with its cost typed with VAT keeps the gross typed: net = gross / (1 +
// rate) to the cent, VAT = gross - net, and its net unit cost gives the net
// back; a net cost sent beside it is not used. A line without it is as before.
void TstCompras::compraCustoComIva()
{
    const int a = artigo(*m_bd, "A1", 0, 0);
    const int b = artigo(*m_bd, "B1", 0, 0);
    const int c = artigo(*m_bd, "C1", 0, 0);
    const QString forn = fornecedor(*m_bd, "Fornecedor");
    // This line carries a net cost of 9.99 beside the gross one. Had it been used, the net would
    // be 9990.00 and not 813.01.
    QVariantMap ignorado = linhaComIva(b, 1000, 1, 23);
    ignorado.insert("custo_unit", 9.99);
    // First line: 500 x 0.45 = 225.00, and 225.00 / 1.13 gives 199.12 net and 25.88 VAT. The last
    // line shows why the gross is sent: the same price typed as a net 0.3982 gives 199.10, two
    // cents away.
    const QVariantMap r = comprar(forn, {linhaComIva(a, 500, 0.45, 13), ignorado, linhaComIva(c, 2.755, 7.99, 13),
                                         linha(c, 500, 0.3982, 13)},
                                  "cc", false);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    // 225.00 + 1000.00 + 22.01 typed with VAT, and 199.10 + 25.88
    QCOMPARE(r.value("total").toDouble(), 1471.99);
    // Net is 199.12 + 813.01 + 19.48 + 199.10 and VAT is 25.88 + 186.99 + 2.53 + 25.88. Summing
    // amounts rounded per line is what makes the total match the invoice.
    QCOMPARE(m_bd->valor("SELECT total_sem_iva || '|' || total_iva || '|' || total FROM compras").toString(),
             QStringLiteral("1230.71|241.28|1471.99"));

    QSqlQuery q(db().ligacao());
    QVERIFY(q.exec("SELECT quantidade, custo_unit, iva, total FROM compra_linhas ORDER BY id"));
    // The unit cost is worked back from the rounded net of the line: 199.12 / 500 = 0.39824 and
    // 19.48 / 2.755 = 7.0707804. It therefore needs more decimals than a typed cost.
    const QList<QList<double>> esperado{{500, 0.39824, 13, 199.12},
                                        {1000, 0.81301, 23, 813.01},
                                        {2.755, 7.0707804, 13, 19.48},
                                        {500, 0.3982, 13, 199.10}};
    for (const QList<double> &e : esperado) {
        QVERIFY(q.next());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(q.value(i).toDouble(), e.at(i));
    }
    QVERIFY(!q.next());
    // The stock entry carries the net cost stored on the line.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT ultimo_custo || '|' || custo_medio FROM artigos WHERE id = %1").arg(b))
                 .toString(),
             QStringLiteral("0.81301|0.81"));

    // On the supplier's account the invoice's amount is open, and paying it closes it.
    QCOMPARE(db().fornecedorComprasAbertoQml(forn).value(0).toMap().value("divida").toDouble(), 1471.99);
    // Pays the exact total. If the stored total were a cent away, the payment would be refused or
    // the purchase would stay open, and a check below would fail.
    const QVariantMap liq = db().liquidacaoGravarQml(
        {{"fornecedor_uid", forn}, {"meio", "transferencia"},
         {"linhas", QVariantList{QVariantMap{{"compra_id", r.value("id")}, {"valor", 1471.99}}}}},
        0);
    QVERIFY2(liq.value("ok").toBool(), qPrintable(liq.value("erro").toString()));
    QVERIFY(db().fornecedorComprasAbertoQml(forn).isEmpty());
}

void TstCompras::compraCustoComIvaRecusado_data()
{
    // The column is a QVariant because one of the rows is text.
    QTest::addColumn<QVariant>("custoComIva");
    // NaN is false in every ordered comparison, so a check that only asks whether the cost is
    // below 0 or above the limit would let it through.
    QTest::newRow("NaN") << QVariant(std::nan(""));
    QTest::newRow("infinito") << QVariant(HUGE_VAL);
    QTest::newRow("negativo") << QVariant(-0.01);
    QTest::newRow("acima de 1 000 000") << QVariant(1000000.01);
    // With a decimal comma the text is not read as a number, and it is refused instead of being
    // saved as 0.
    QTest::newRow("não é número") << QVariant(QStringLiteral("0,45"));
}

// A bad cost with VAT refuses the purchase naming the line and the field,
// even beside a good net cost, and nothing is written.
void TstCompras::compraCustoComIvaRecusado()
{
    QFETCH(QVariant, custoComIva);
    const int a = artigo(*m_bd, "A1", 5, 1.0);
    const QString forn = fornecedor(*m_bd, "F");
    // The bad line comes second, after a good one, so the test also shows that the good line is
    // not saved alone. The good net cost beside it must not be used as a fallback.
    QVariantMap ma = linhaComIva(a, 3, 1, 23);
    ma.insert("custo_com_iva", custoComIva);
    ma.insert("custo_unit", 1.0);
    const QVariantMap r = comprar(forn, {linhaComIva(a, 1, 1, 23), ma});
    QVERIFY(!r.value("ok").toBool());
    const QString motivo =
        I18n::t("erro.numero_fora_limites", {{"campo", I18n::t("campo.custo_com_iva")}, {"max", "1000000"}});
    // The outer text names the line, counted from 1, and the article. The reason with the field
    // and its limit is nested inside it.
    QCOMPARE(r.value("erro").toString(),
             I18n::t("erro.linha_invalida", {{"n", 2}, {"artigo", QString::number(a)}, {"erro", motivo}}));
    // Counts cannot be negative, so a sum of 0 means each of these tables is empty.
    QCOMPARE(contar(*m_bd, "compras") + contar(*m_bd, "compra_linhas") + contar(*m_bd, "stock_movimentos")
                 + contar(*m_bd, "log_auditoria", "tipo = 'compra'"),
             0);
    QCOMPARE(m_bd->valor("SELECT stock || '|' || custo_medio FROM artigos").toString(), QStringLiteral("5|1"));
}

// Quantity × the net cost of a line typed with VAT gives back its net to the
// cent, up to the largest quantity and with weighed quantities (3 decimals),
// and net + VAT is the gross typed.
void TstCompras::custoLiquidoDevolveLinha()
{
    // Uses every VAT rate of the PT module, so a rate added there is covered without touching this
    // test.
    const QList<double> taxas = AppFiscal::taxasIvaDoModulo(QStringLiteral("PT"));
    // The seed is fixed, so each run draws the same cases and a failing one can be repeated.
    QRandomGenerator gerador(86);
    // Compares in whole cents to leave floating point noise out. For 500 x 0.45 at 13 %, 500 x
    // 0.39824 must give 199.12 and 199.12 + 25.88 must give 225.00. The message names the case, as
    // loops have no data row to identify it.
    auto verificar = [&](double qtd, double custo, double taxa) {
        const TotaisCompra::Linha l = TotaisCompra::linhaComIva(qtd, custo, taxa);
        const QString caso = QStringLiteral("%1 × %2 a %3 %").arg(qtd, 0, 'f', 3).arg(custo, 0, 'f', 4).arg(taxa);
        QVERIFY2(emCentimos(qtd * l.custoUnit) == emCentimos(l.semIva), qPrintable(caso));
        QVERIFY2(emCentimos(l.semIva) + emCentimos(l.iva) == emCentimos(qtd * custo), qPrintable(caso));
    };
    // Crosses the smallest and largest values with ordinary ones. The smallest pair has a gross
    // that rounds to 0 cents, where net and VAT must both be 0.
    for (double qtd : {0.001, 0.375, 2.755, 99999.999, 100000.0})
        for (double custo : {0.0001, 0.0125, 0.45, 7.99, 999999.9999, 1000000.0})
            for (double taxa : taxas)
                verificar(qtd, custo, taxa);
    for (int i = 0; i < 20000; ++i) {
        // The upper bound of bounded is exclusive, so this draws whole thousandths from 0.001 to
        // 100000.000.
        const double qtd = double(gerador.bounded(1, 100000001)) / 1000.0;
        // 4 decimals, below 10 or up to the bound
        const double custo = double(gerador.bounded(qint64(0), i % 2 ? qint64(100000) : qint64(10000000000))) / 10000.0;
        verificar(qtd, custo, taxas.at(int(gerador.bounded(int(taxas.size())))));
        // QVERIFY2 returns only from the lambda, so the loop has to ask whether it failed.
        // Otherwise one fault could be reported thousands of times.
        if (QTest::currentTestFailed())
            return;
    }
}

void TstCompras::compraDeposito_data()
{
    QTest::addColumn<bool>("sdr");
    QTest::addColumn<bool>("comArtigoSdr");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QVariant>("unidades");
    // The deposit quantity is the units per package times the quantity bought, summed over both
    // articles: 6 x 2 + 6 x 3 = 30, or 2 + 3 = 5 when the units count as 1.
    QTest::addColumn<double>("qtdDeposito");  // 0: no automatic line
    QTest::newRow("6 unidades, 2 + 3") << true << true << false << QVariant(6) << 30.0;
    QTest::newRow("unidades NULL contam 1") << true << true << false << QVariant() << 5.0;
    QTest::newRow("unidades 0 contam 1") << true << true << false << QVariant(0) << 5.0;
    QTest::newRow("sdr desligado") << false << true << false << QVariant(6) << 0.0;
    QTest::newRow("sem artigo SDR") << true << false << false << QVariant(6) << 0.0;
    // A deposit line typed by the user replaces the automatic one, so the deposit is not charged
    // twice.
    QTest::newRow("linha SDR à mão") << true << true << true << QVariant(6) << 0.0;
}

void TstCompras::compraDeposito()
{
    QFETCH(bool, sdr);
    QFETCH(bool, comArtigoSdr);
    QFETCH(bool, manual);
    QFETCH(QVariant, unidades);
    QFETCH(double, qtdDeposito);
    const int a = artigo(*m_bd, "GARRAFA");
    const int b = artigo(*m_bd, "LATA");
    // Flags all articles present, so it must run before the deposit article is created. Otherwise
    // that article would carry a deposit of its own.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE artigos SET taxa_sdr = 1, sdr_unidades = %1")
                           .arg(unidades.isValid() ? unidades.toString() : QStringLiteral("NULL"))));
    int dep = 0;
    if (comArtigoSdr) {
        // Starts with a stock of 7, a recognisable figure that must still be there at the end.
        dep = artigo(*m_bd, "SDR", 7);
        QVERIFY(m_bd->exec(QStringLiteral("UPDATE artigos SET preco1 = 0.25 WHERE id = %1").arg(dep)));
    }
    const QString forn = fornecedor(*m_bd, "Fornecedor");
    QVariantList linhas{linha(a, 2, 1), linha(b, 3, 1)};
    // Quantity, cost and VAT differ from what the automatic line would have, yet the typed line is
    // accepted and suppresses it.
    if (manual)
        linhas << linha(dep, 4, 0.3, taxaIva("normal"));
    const QVariantMap r = comprar(forn, linhas, "cc", sdr);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));

    const QVariantMap d = db().compraDetalheQml(r.value("id").toLongLong());
    const QVariantList ls = d.value("linhas").toList();
    // The line count in the list includes the automatic deposit line, unlike the count in the
    // audit text.
    QCOMPARE(db().comprasListarQml(90).first().toMap().value("linhas").toInt(), int(ls.size()));
    if (qtdDeposito > 0) {
        QCOMPARE(ls.size(), 3);
        QCOMPARE(ls.last().toMap().value("codigo").toString(), QStringLiteral("SDR"));
        QCOMPARE(ls.last().toMap().value("quantidade").toDouble(), qtdDeposito);
        // The cost of the automatic line is the preco1 of the deposit article.
        QCOMPARE(ls.last().toMap().value("custo_unit").toDouble(), 0.25);
        // The goods cost 2 x 1 + 3 x 1 = 5.00. With 30 deposits at 25 cents the total is 5.00 +
        // 7.50 = 12.50, and with 5 it is 6.25.
        QCOMPARE(d.value("total").toDouble(), 5.0 + std::round(qtdDeposito * 25) / 100);
        QCOMPARE(d.value("total_iva").toDouble(), 0.0);
    } else {
        QCOMPARE(ls.size(), manual ? 3 : 2);
    }
    // the deposit article never moves stock; the audit counts written lines only
    if (comArtigoSdr)
        QCOMPARE(m_bd->valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(dep)).toDouble(), 7.0);
    // One movement for each of the two goods lines, also when the deposit line was typed by hand.
    QCOMPARE(contar(*m_bd, "stock_movimentos"), 2);
    // With an automatic deposit three lines are stored but the text says 2. A typed deposit line
    // is counted, which gives 3.
    QVERIFY(m_bd->valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'compra'")
                .toString()
                .endsWith(QStringLiteral(" — %1 linha(s)").arg(manual ? 3 : 2)));
}

void TstCompras::compraNumeracaoPorPosto()
{
    const int a = artigo(*m_bd, "A1");
    const QString forn = fornecedor(*m_bd, "F");
    QCOMPARE(comprar(forn, {linha(a, 1)}).value("ref").toString(), QStringLiteral("CP 1/1"));
    QCOMPARE(comprar(forn, {linha(a, 1)}).value("ref").toString(), QStringLiteral("CP 1/2"));
    // The number runs separately per posto: after CP 1/2 the next posto starts at 1.
    QVERIFY(db().configSet("sync_posto", "2"));
    QCOMPARE(comprar(forn, {linha(a, 1)}).value("ref").toString(), QStringLiteral("CP 2/1"));
}

void TstCompras::compraPagamentoEVencimento()
{
    const int a = artigo(*m_bd, "A1");
    const QString forn = fornecedor(*m_bd, "Prazo 30", QString(), 30);
    const int op = abrirCaixa(*m_bd, 100);
    // The term of 30 days counts from today, the date the purchase gets when none is sent.
    const QString daqui30 = QDate::currentDate().addDays(30).toString("yyyy-MM-dd");

    // Asked before any purchase, this gives what a payment choice needs: whether the till is open,
    // its balance and the due date for this supplier.
    const QVariantMap info = db().compraPagamentoInfoQml(forn);
    QCOMPARE(info.value("caixaAberta").toBool(), true);
    QCOMPARE(info.value("caixaSaldo").toDouble(), 100.0);
    QCOMPARE(info.value("vencimento").toString(), daqui30);

    // The operator returned on opening the till is passed here, because this payment takes money
    // out of it.
    const QVariantMap caixa = db().compraGravarQml(
        {{"fornecedor_uid", forn}, {"linhas", QVariantList{linha(a, 4, 10, taxaIva("normal"))}}, {"pagamento", "caixa"}},
        op);
    QVERIFY2(caixa.value("ok").toBool(), qPrintable(caixa.value("erro").toString()));
    // 4 x 10.00 and its VAT, from the till
    const double pago = arredondarCentimos(40.0 + 40.0 * taxaIva("normal") / 100.0);
    // The due date is filled in even though the purchase is already paid.
    QCOMPARE(caixa.value("vencimento").toString(), daqui30);
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT pagamento || '|' || pago || '|' || vencimento FROM compras WHERE id = %1")
                             .arg(caixa.value("id").toLongLong()))
                 .toString(),
             QStringLiteral("caixa|%1|%2").arg(pago).arg(daqui30));
    // A cash exit is stored as a negative value with the purchase reference in its text. At a rate
    // of 23 it would be -49.20.
    QCOMPARE(m_bd->valor("SELECT valor || '|' || descricao FROM caixa WHERE tm = 'S'").toString(),
             QStringLiteral("%1|CP 1/1 — Prazo 30").arg(-pago));
    // The exit lowers the balance by the total with VAT: at a rate of 23, 100.00 - 49.20 = 50.80.
    QCOMPARE(db().caixaEstado(1).saldo, arredondarCentimos(100.0 - pago));

    // on account: nothing paid, nothing out of the till
    const QVariantMap cc = comprar(forn, {linha(a, 1, 5)}, "transferencia");
    QCOMPARE(cc.value("pagamento").toString(), QStringLiteral("cc"));
    QCOMPARE(m_bd->valor("SELECT pago FROM compras WHERE numero = 2").toDouble(), 0.0);

    // cash purchase of total 0: no cash exit, pago 0
    const QVariantMap zero = comprar(forn, {linha(a, 1, 0)}, "caixa");
    QVERIFY(zero.value("ok").toBool());
    QCOMPARE(m_bd->valor("SELECT pagamento || '|' || pago FROM compras WHERE numero = 3").toString(),
             QStringLiteral("caixa|0"));
    // The only exit is still the one from the first purchase. Neither the purchase on account nor
    // the one of 0 added another.
    QCOMPARE(contar(*m_bd, "caixa", "tm = 'S'"), 1);
}

void TstCompras::compraRecusaNadaEscrito_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("erro");
    QTest::newRow("sem linhas") << "sem_linhas" << I18n::t("stock.erro_sem_linhas");
    // Lines that are all unusable get the same refusal as an empty list.
    QTest::newRow("só linhas sem artigo ou quantidade") << "invalidas" << I18n::t("stock.erro_sem_linhas");
    // A line whose article is gone is named, never dropped while the rest is saved.
    QTest::newRow("artigo desaparecido")
        << "desaparecido"
        << I18n::t("erro.linha_invalida",
                   {{"n", 3}, {"artigo", "4242"}, {"erro", I18n::t("erro.artigo_nao_encontrado")}});
    QTest::newRow("sem fornecedor") << "sem_fornecedor" << I18n::t("compras.erro_fornecedor");
    QTest::newRow("fornecedor desconhecido") << "fornecedor_desconhecido" << I18n::t("compras.erro_fornecedor");
    QTest::newRow("pagar pela caixa desligado") << "caixa_desligada" << I18n::t("cs.pag_caixa_desligado");
    QTest::newRow("caixa fechada") << "caixa_fechada" << I18n::t("erro.caixa_nao_aberta");
    // The expected text is left empty because it contains the till balance, and the test body
    // builds it.
    QTest::newRow("acima do saldo da caixa") << "saldo" << QString();
}

void TstCompras::compraRecusaNadaEscrito()
{
    QFETCH(QString, caso);
    QFETCH(QString, erro);
    const int a = artigo(*m_bd, "A1", 5, 1.0);
    const QString forn = fornecedor(*m_bd, "F");
    // Opened with 20, while the ordinary line costs 3 x 10 = 30. That is over the balance, so in
    // the other cases the expected refusal must come before the balance check.
    if (caso != "caixa_fechada")
        abrirCaixa(*m_bd, 20);
    // The blanks around the 0 show that the setting is trimmed before it is read.
    if (caso == "caixa_desligada")
        QVERIFY(db().configSet("compras_pag_caixa", " 0 "));
    const QString antes = m_bd->valor("SELECT stock || '|' || custo_medio FROM artigos").toString();
    // The cash table is compared with its earlier count and not with 0, as opening the till may
    // already have written to it.
    const int caixaAntes = contar(*m_bd, "caixa");

    QVariantList linhas{linha(a, 3, 10)};
    QString uid = forn;
    QString pagamento = "caixa";
    if (caso == "sem_linhas")
        linhas.clear();
    // Article 4242 does not exist, but its quantity rounds to 0, so the line is dropped before the
    // article is looked up and is not reported as missing.
    if (caso == "invalidas")
        linhas = {linha(a, 0.0004, 1), linha(4242, 0.0004, 1), linha(0, 1, 1)};
    if (caso == "desaparecido")
        linhas = {linha(a, 3, 1), linha(0, 1, 1), linha(4242, 1, 1)};
    if (caso == "sem_fornecedor")
        uid.clear();
    if (caso == "fornecedor_desconhecido")
        uid = "nao-existe";

    // Paying from the till takes an operator that exists.
    const int op = m_bd->valor("SELECT MIN(id) FROM utilizadores").toInt();
    const QVariantMap r = db().compraGravarQml({{"fornecedor_uid", uid}, {"linhas", linhas}, {"pagamento", pagamento}}, op);
    QVERIFY(!r.value("ok").toBool());
    // The amount in the message is the balance of the till, not the 30 asked for.
    if (erro.isEmpty())
        erro = I18n::t("erro.valor_superior_saldo", {{"valor", "€20,00"}});
    QCOMPARE(r.value("erro").toString(), erro);
    QCOMPARE(contar(*m_bd, "compras") + contar(*m_bd, "compra_linhas") + contar(*m_bd, "stock_movimentos")
                 + contar(*m_bd, "stock_armazem") + contar(*m_bd, "log_auditoria", "tipo = 'compra'"),
             0);
    QCOMPARE(contar(*m_bd, "caixa"), caixaAntes);
    QCOMPARE(m_bd->valor("SELECT stock || '|' || custo_medio FROM artigos").toString(), antes);

    // the number stays free
    QVERIFY(db().configSet("compras_pag_caixa", "1"));
    // The refused attempt used up no number, so the first purchase saved is CP 1/1. It goes on
    // account, which makes the state of the till irrelevant.
    QCOMPARE(comprar(forn, {linha(a, 1, 1)}).value("ref").toString(), QStringLiteral("CP 1/1"));
}

void TstCompras::compraFalhaTardiaDesfazTudo_data()
{
    // Each row is the head of a trigger that makes one later step of the save fail, after earlier
    // steps have already written.
    QTest::addColumn<QString>("gatilho");
    // The condition lets the first line in and stops the second, so there is a written line to
    // undo.
    QTest::newRow("segunda linha") << "BEFORE INSERT ON compra_linhas WHEN (SELECT COUNT(*) FROM compra_linhas) >= 1";
    QTest::newRow("segundo movimento") << "BEFORE INSERT ON stock_movimentos WHEN (SELECT COUNT(*) FROM "
                                          "stock_movimentos) >= 1";
    QTest::newRow("linha de depósito") << "BEFORE INSERT ON compra_linhas WHEN NEW.codigo = 'SDR'";
    // This step exists because the purchase row is inserted first and gets its totals by an update
    // once the lines are written.
    QTest::newRow("totais") << "BEFORE UPDATE OF total ON compras";
    QTest::newRow("saída de caixa") << "BEFORE INSERT ON caixa WHEN NEW.tm = 'S'";
}

void TstCompras::compraFalhaTardiaDesfazTudo()
{
    QFETCH(QString, gatilho);
    const int a = artigo(*m_bd, "A1", 2, 1.0);
    const int b = artigo(*m_bd, "B1", 0, 0);
    // The flag is set before the SDR article is created on the next line. Together they bring in
    // the automatic deposit line that one of the triggers waits for.
    QVERIFY(m_bd->exec("UPDATE artigos SET taxa_sdr = 1"));
    artigo(*m_bd, "SDR");
    const QString forn = fornecedor(*m_bd, "F");
    // 500 is far above the goods at 2 x 3 + 1 x 4 = 10, so the failure comes from the trigger and
    // not from the balance check.
    const int op = abrirCaixa(*m_bd, 500);
    const int caixaAntes = contar(*m_bd, "caixa");
    // RAISE(ABORT) undoes only the statement that fired it and leaves the transaction open. The
    // earlier rows disappear only if the writer rolls back the whole purchase.
    QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER t_mau %1 BEGIN SELECT RAISE(ABORT, 'falha injetada'); END")
                           .arg(gatilho)));

    const QVariantMap r = db().compraGravarQml(
        {{"fornecedor_uid", forn}, {"linhas", QVariantList{linha(a, 2, 3), linha(b, 1, 4)}}, {"pagamento", "caixa"}},
        op);
    QVERIFY(!r.value("ok").toBool());
    // The database's own text must reach the reply, which also proves that the trigger fired and
    // not some other refusal.
    QVERIFY2(r.value("erro").toString().contains("falha injetada"), qPrintable(r.value("erro").toString()));
    QCOMPARE(contar(*m_bd, "compras") + contar(*m_bd, "compra_linhas") + contar(*m_bd, "stock_movimentos")
                 + contar(*m_bd, "stock_armazem"),
             0);
    QCOMPARE(contar(*m_bd, "caixa"), caixaAntes);
    // Stock, average and last cost are back at their starting values, so the article updates
    // belong to the same transaction as the purchase.
    QCOMPARE(m_bd->valor("SELECT group_concat(stock || '/' || custo_medio || '/' || ultimo_custo, '|') FROM artigos "
                         "WHERE codigo <> 'SDR'")
                 .toString(),
             QStringLiteral("2/1/0|0/0/0"));
    QVERIFY(m_bd->exec("DROP TRIGGER t_mau"));
    // The failed purchase did not use up its number.
    QCOMPARE(comprar(forn, {linha(a, 1)}).value("ref").toString(), QStringLiteral("CP 1/1"));
}

void TstCompras::semTransacaoNaoHaDocumento_data()
{
    QTest::addColumn<QString>("documento");
    QTest::newRow("compra") << "compra";
    QTest::newRow("liquidação") << "liquidacao";
    QTest::newRow("documento de armazém") << "armazem";
}

void TstCompras::semTransacaoNaoHaDocumento()
{
    QFETCH(QString, documento);
    const int a = artigo(*m_bd, "A1");
    const QString forn = fornecedor(*m_bd, "F");
    // Gives the settlement case an open purchase of 10 to pay. It exists in every case, so the
    // purchases are compared with a count instead of 0.
    const qint64 aberta = compraDireta(forn, "F", QDate::currentDate().toString("yyyy-MM-dd"), 10, 0, "cc", QString());
    const int compras = contar(*m_bd, "compras");

    // a transaction left open by someone else: the writer cannot open its own
    QVERIFY(db().ligacao().transaction());
    QVariantMap r;
    if (documento == "compra")
        r = comprar(forn, {linha(a, 1, 2)});
    else if (documento == "liquidacao")
        r = db().liquidacaoGravarQml({{"fornecedor_uid", forn}, {"meio", "mb"},
                                      {"linhas", QVariantList{QVariantMap{{"compra_id", aberta}, {"valor", 4}}}}},
                                     0);
    else
        r = db().movArmazemGravarQml({{"tipo", "EN"}, {"linhas", QVariantList{linha(a, 1)}}}, 0);
    QVERIFY(!r.value("ok").toBool());
    QVERIFY(!r.value("erro").toString().isEmpty());
    // This rollback must succeed, which requires that the writer did not end a transaction it had
    // not opened.
    QVERIFY(db().ligacao().rollback());
    QCOMPARE(contar(*m_bd, "compras"), compras);
    QCOMPARE(contar(*m_bd, "liquidacoes") + contar(*m_bd, "mov_armazem") + contar(*m_bd, "stock_movimentos"), 0);
    QCOMPARE(m_bd->valor("SELECT pago FROM compras").toDouble(), 0.0);
}

void TstCompras::numeroIlegivelNaoGrava_data()
{
    // Takes over the three documents and adds the inventory, which is numbered too.
    semTransacaoNaoHaDocumento_data();
    QTest::newRow("inventário") << "inventario";
}

// A next number that cannot be read is never taken as 1: nothing is saved.
void TstCompras::numeroIlegivelNaoGrava()
{
    QFETCH(QString, documento);
    const int a = artigo(*m_bd, "A1");
    const QString forn = fornecedor(*m_bd, "F");
    const qint64 aberta = compraDireta(forn, "F", QDate::currentDate().toString("yyyy-MM-dd"), 10, 0, "cc", QString());
    // The same save is used twice: once to leave a first document, and once with the numbering
    // damaged.
    const auto gravar = [&]() -> QVariantMap {
        if (documento == "compra")
            return comprar(forn, {linha(a, 1, 2)});
        if (documento == "liquidacao")
            return db().liquidacaoGravarQml({{"fornecedor_uid", forn}, {"meio", "mb"},
                                             {"linhas", QVariantList{QVariantMap{{"compra_id", aberta}, {"valor", 1}}}}},
                                            0);
        if (documento == "armazem")
            return db().movArmazemGravarQml({{"tipo", "EN"}, {"linhas", QVariantList{linha(a, 1)}}}, 0);
        const QVariantMap novo = db().inventarioNovoQml(0, 0);
        // A count already open would be taken up instead of numbered.
        if (novo.value("ok").toBool()) {
            // The new count is cancelled at once, so the second call has to ask for a new number.
            // If cancelling fails, its reply is returned and the caller's check shows the reason.
            const QVariantMap anulado = db().inventarioAnularQml(novo.value("id").toLongLong(), 0);
            if (!anulado.value("ok").toBool())
                return anulado;
        }
        return novo;
    };
    const QVariantMap primeiro = gravar();
    QVERIFY2(primeiro.value("ok").toBool(), qPrintable(primeiro.value("erro").toString()));
    const QString tabela = documento == "compra"       ? "compras"
                           : documento == "liquidacao" ? "liquidacoes"
                           : documento == "armazem"    ? "mov_armazem"
                                                       : "inventarios";
    const qint64 id = m_bd->valor(QStringLiteral("SELECT MAX(id) FROM %1").arg(tabela)).toLongLong();
    // After this call the stored rows are read under the table name with _real added, and reading
    // the next number fails with an error that mentions JSON.
    QVERIFY(avariarNumeracao(*m_bd, tabela, id));
    // TOTAL gives 0 where SUM would give NULL on no rows. With a single article, the join of
    // movements and articles has one row per movement, so its count is the number of movements.
    const QString antes = m_bd->valor(QStringLiteral("SELECT COUNT(*) || '/' || GROUP_CONCAT(numero) FROM %1_real")
                                          .arg(tabela))
                              .toString()
        + m_bd->valor("SELECT COUNT(*) || '/' || TOTAL(stock) FROM stock_movimentos, artigos").toString()
        + m_bd->valor("SELECT TOTAL(pago) FROM compras").toString();

    const QVariantMap r = gravar();
    QVERIFY(!r.value("ok").toBool());
    // The cause must reach the reply, not just a general refusal.
    QVERIFY2(r.value("erro").toString().contains(QStringLiteral("JSON"), Qt::CaseInsensitive),
             qPrintable(r.value("erro").toString()));
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT COUNT(*) || '/' || GROUP_CONCAT(numero) FROM %1_real").arg(tabela))
                     .toString()
                 + m_bd->valor("SELECT COUNT(*) || '/' || TOTAL(stock) FROM stock_movimentos, artigos").toString()
                 + m_bd->valor("SELECT TOTAL(pago) FROM compras").toString(),
             antes);
}

// ---- lists and accounts ----

void TstCompras::comprasListaJanela_data()
{
    QTest::addColumn<int>("dias");
    QTest::addColumn<int>("diasAtras");
    QTest::addColumn<bool>("listada");
    // The window includes its last day: 90 days ago is listed and 91 is not.
    QTest::newRow("exatamente 90 dias") << 90 << 90 << true;
    QTest::newRow("91 dias") << 90 << 91 << false;
    // A window of 0 or less counts as 1 day, which still shows yesterday.
    QTest::newRow("0 vale 1: ontem") << 0 << 1 << true;
    QTest::newRow("0 vale 1: anteontem") << 0 << 2 << false;
    QTest::newRow("negativo vale 1") << -5 << 1 << true;
}

void TstCompras::comprasListaJanela()
{
    QFETCH(int, dias);
    QFETCH(int, diasAtras);
    QFETCH(bool, listada);
    // No supplier has the uid "u": a purchase is listed even when its supplier has no record.
    compraDireta("u", "F", QDate::currentDate().addDays(-diasAtras).toString("yyyy-MM-dd"), 10, 0, "cc", QString());
    QCOMPARE(db().comprasListarQml(dias).size(), listada ? 1 : 0);
}

void TstCompras::comprasListaLimiteEDetalhe()
{
    const QString hoje = QDate::currentDate().toString("yyyy-MM-dd");
    // All rows share the same day, so the order among them must come from something other than the
    // date.
    QVERIFY(m_bd->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 250) "
                                      "INSERT INTO compras (posto, numero, data, total) SELECT 1, i, '%1', i FROM n")
                           .arg(hoje)));
    const QVariantList l = db().comprasListarQml(90);
    // The list stops at 200 with the newest first, so numbers 250 down to 51 remain.
    QCOMPARE(l.size(), 200);
    QCOMPARE(l.first().toMap().value("ref").toString(), QStringLiteral("CP 1/250"));
    QCOMPARE(l.last().toMap().value("ref").toString(), QStringLiteral("CP 1/51"));
    QCOMPARE(l.first().toMap().value("fornecedor").toString(), QString());

    // detail: an unknown id has only "ok"; a purchase without a warehouse has an empty name
    QCOMPARE(db().compraDetalheQml(99999), (QVariantMap{{"ok", false}}));
    const QVariantMap d = db().compraDetalheQml(l.first().toMap().value("id").toLongLong());
    QCOMPARE(d.value("ok").toBool(), true);
    QCOMPARE(d.value("armazem").toString(), QString());
    QVERIFY(d.value("linhas").toList().isEmpty());

    const int a = artigo(*m_bd, "A1");
    const QVariantMap r = comprar(fornecedor(*m_bd, "F"), {linha(a, 1)});
    // The writer sets the main warehouse on a purchase when none is sent.
    QCOMPARE(db().compraDetalheQml(r.value("id").toLongLong()).value("armazem").toString(),
             QStringLiteral("Armazém Principal"));
}

void TstCompras::contasCorrentes()
{
    const QDate hoje = QDate::currentDate();
    auto dia = [&](int d) { return hoje.addDays(d).toString("yyyy-MM-dd"); };
    const QString a = fornecedor(*m_bd, "Alfa", "500000001", 30);
    const QString b = fornecedor(*m_bd, "Beta", "500000002");
    const QString c = fornecedor(*m_bd, "Gama");
    // Alfa gathers the cases that must not add up: of its four purchases, the one settled to the
    // cent and the one paid from the till are left out, giving 60 + 50 = 110 owed.
    compraDireta(a, "Alfa", dia(-40), 100, 40, "cc", dia(-1));     // overdue 60
    compraDireta(a, "Alfa", dia(-3), 50, 0, "cc", dia(0));         // due today: not overdue
    compraDireta(a, "Alfa", dia(-3), 10, 9.996, "cc", dia(-2));    // 0.004 owed: settled
    compraDireta(a, "Alfa", dia(-3), 70, 0, "caixa", dia(-2));     // paid from the till
    compraDireta(b, "Beta", dia(-3), 0.01, 0, "cc", dia(-5));      // 0.01 overdue
    compraDireta(c, "Gama", dia(-3), 20, 0, "cc", dia(7));         // due next week
    compraDireta(c, "Gama", dia(-3), 5, 0, "cc", QString());       // no due date
    // No supplier has this uid. The account is still shown, under the name stored on the purchase,
    // without tax number and with a term of 0.
    compraDireta("perdido", "Sem Ficha", dia(-9), 8, 0, "cc", dia(-8));

    const QVariantList l = db().fornecedoresContaCorrenteQml();
    QStringList resumo;
    for (const QVariant &v : l) {
        const QVariantMap m = v.toMap();
        QCOMPARE(m.size(), 8);
        // Passing name and tax number in one arg call fills both places in a single pass, so a
        // percent sign in the name could not shift the others.
        resumo << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                      .arg(m.value("nome").toString(), m.value("nif").toString())
                      .arg(m.value("prazo").toInt())
                      .arg(m.value("divida").toDouble())
                      .arg(m.value("vencido").toDouble())
                      .arg(m.value("compras").toInt())
                      .arg(m.value("vencimentoMaisAntigo").toString());
    }
    // Sorted by the overdue amount, largest first: 60, 8, 0.01, 0. By debt, Gama with 25 would
    // come second. Its purchase without a due date adds 5 to the debt but counts neither as
    // overdue nor as the oldest due date.
    QCOMPARE(resumo, (QStringList{QStringLiteral("Alfa 500000001 30 110 60 2 %1").arg(dia(-1)),
                                  QStringLiteral("Sem Ficha  0 8 8 1 %1").arg(dia(-8)),
                                  QStringLiteral("Beta 500000002 0 0.01 0.01 1 %1").arg(dia(-5)),
                                  QStringLiteral("Gama  0 25 0 2 %1").arg(dia(7))}));
    // The search is trimmed and matches inside the tax number, and the next line finds a supplier
    // known only from its purchases.
    QCOMPARE(db().fornecedoresContaCorrenteQml(" 0002 ").size(), 1);
    QCOMPARE(db().fornecedoresContaCorrenteQml("Ficha").size(), 1);
}

void TstCompras::contasEmCentimos()
{
    const QString dia = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    const QString a = fornecedor(*m_bd, "Alfa");
    // Amounts with half cents: each owed amount counts in whole cents, and the
    // balance is the sum of what the open purchases show (0.34 three times),
    // not the sum of the raw differences rounded once (1.005).
    for (int i = 0; i < 3; ++i)
        compraDireta(a, "Alfa", dia, 0.335, 0, "cc", dia);
    compraDireta(a, "Alfa", dia, 10, 9.994, "cc", dia);  // a cent still owed
    compraDireta(a, "Alfa", dia, 10, 9.996, "cc", dia);  // nothing owed
    // Adds up what the open purchases show, to compare it with the balance the accounts list works
    // out by itself.
    double somaAbertas = 0.0;
    const QVariantList abertas = db().fornecedorComprasAbertoQml(a);
    for (const QVariant &v : abertas)
        somaAbertas += v.toMap().value("divida").toDouble();
    // Three of 0.335 and the one with 0.006 left are open. The one with 0.004 left rounds to 0 and
    // counts as settled.
    QCOMPARE(abertas.size(), 4);
    const QVariantMap saldo = db().fornecedoresContaCorrenteQml().value(0).toMap();
    QCOMPARE(saldo.value("compras").toInt(), 4);
    // 3 x 0.34 + 0.01 = 1.03.
    QCOMPARE(saldo.value("divida").toDouble(), 1.03);
    QCOMPARE(saldo.value("vencido").toDouble(), 1.03);
    // The sum is compared in whole cents, because adding doubles may not give exactly 1.03.
    QCOMPARE(qRound64(somaAbertas * 100), qint64(103));
}

void TstCompras::comprasAbertasDeUmFornecedor()
{
    const QDate hoje = QDate::currentDate();
    auto dia = [&](int d) { return hoje.addDays(d).toString("yyyy-MM-dd"); };
    const QString a = fornecedor(*m_bd, "Alfa");
    // The rows are inserted in an order unlike their due dates, so the list must sort them itself.
    // The last two must not appear: 0.004 owed rounds to 0, and the other was paid from the till.
    compraDireta(a, "Alfa", dia(-3), 20, 0, "cc", dia(7));
    compraDireta(a, "Alfa", dia(-3), 30, 10, "cc", dia(0));
    compraDireta(a, "Alfa", dia(-10), 40, 0, "cc", dia(-1));
    compraDireta(a, "Alfa", dia(-20), 5, 0, "cc", QString());  // due on its purchase date
    compraDireta(a, "Alfa", dia(-20), 5, 4.996, "cc", QString());
    compraDireta(a, "Alfa", dia(-20), 5, 0, "caixa", QString());

    const QVariantList l = db().fornecedorComprasAbertoQml(a);
    QStringList resumo;
    for (const QVariant &v : l) {
        const QVariantMap m = v.toMap();
        QCOMPARE(m.size(), 11);
        resumo << QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(m.value("ref").toString(), m.value("vencimento").toString())
                      .arg(m.value("divida").toDouble())
                      .arg(m.value("vencida").toBool())
                      .arg(m.value("diasAtraso").toInt());
    }
    // The oldest due date comes first. Due today is not overdue and has 0 days of delay, while the
    // purchase without a due date counts 20 days from its own date.
    QCOMPARE(resumo, (QStringList{QStringLiteral("CP 1/4 %1 5 1 20").arg(dia(-20)),
                                  QStringLiteral("CP 1/3 %1 40 1 1").arg(dia(-1)),
                                  QStringLiteral("CP 1/2 %1 20 0 0").arg(dia(0)),
                                  QStringLiteral("CP 1/1 %1 20 0 0").arg(dia(7))}));
    // The uid is compared exactly. Unlike the search texts it is not trimmed, so a trailing blank
    // finds nothing.
    QVERIFY(db().fornecedorComprasAbertoQml(a + " ").isEmpty());
    QVERIFY(db().fornecedorComprasAbertoQml("outro").isEmpty());
}

void TstCompras::nomeComPercentagem()
{
    // A supplier named "A%1" stays so in the audit text: it is built in one pass.
    const int a = artigo(*m_bd, "A1", 0, 0);
    // With chained arg calls, the %1 brought in by the name would be taken as the next free place
    // and swallow the line count.
    const QVariantMap r = comprar(fornecedor(*m_bd, "A%1"), {linha(a, 1)});
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(m_bd->valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'compra'").toString(),
             QStringLiteral("CP 1/1 — A%1 — 1 linha(s)"));
}

// Supplies the main function that runs the slots. The moc file is included after it because a
// class with Q_OBJECT declared in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TstCompras)
#include "tst_compras.moc"
