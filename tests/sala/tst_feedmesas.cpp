/*
 * Checks the list of open tables that mesasAbertasJson builds and the short signature that
 * assinaturaMesasAbertas derives from the same table of accounts. One database is created in
 * initTestCase and shared by the tests, with fixed tables, a zone and an operator. Each test
 * empties contas_abertas before adding its own rows, which keeps the tests independent of one
 * another. The feed and the signature are compared at the end, since an empty account changes the
 * signature without appearing in the feed.
 */
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"

#include <QJsonObject>
#include <QtTest>

class TstFeedMesas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void semContas();
    void conteudo();
    void totaisDasLinhas_data();
    void totaisDasLinhas();
    void assinatura();

private:
    // Created in initTestCase and kept until the test object goes. If that slot fails, Qt Test
    // runs none of the tests, so they can use the pointer without checking it.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {
// Finds an entry by account id, so checks do not depend on its position. With no match the result
// is an empty object, whose values read as 0 or empty text; a missing account then shows up as a
// failed comparison.
QJsonObject porConta(const QJsonArray &a, int id)
{
    for (const QJsonValue &v : a)
        if (v.toObject().value("conta_id").toInt() == id)
            return v.toObject();
    return {};
}
} // namespace

void TstFeedMesas::initTestCase()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // Existing rows are removed first so that the fixed ids inserted below cannot collide with
    // them.
    QVERIFY(m_bd->exec("DELETE FROM mesas"));
    QVERIFY(m_bd->exec("DELETE FROM zonas"));
    QVERIFY(m_bd->exec("DELETE FROM utilizadores"));
    QVERIFY(m_bd->exec("INSERT INTO zonas (id, nome) VALUES (1, 'Terraço')"));
    // The second table has no zone, and no table 77 exists, which the account of a missing table
    // relies on later.
    QVERIFY(m_bd->exec("INSERT INTO mesas (id, nome, zona_id) VALUES (1, 'Mesa 1', 1), (2, 'Mesa 2', NULL)"));
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (1, 'Ana', 'x')"));
}

void TstFeedMesas::semContas()
{
    QVERIFY(m_bd->exec("DELETE FROM contas_abertas"));
    // The four parts are the number of accounts, the sum of their totals, the latest atualizado_em
    // and the sum of their ids. With no accounts the time is empty and the rest are 0.
    QCOMPARE(m_bd->db().assinaturaMesasAbertas(), QStringLiteral("0|0||0"));
    QVERIFY(m_bd->db().mesasAbertasJson().isEmpty());
}

// Loads six accounts that each stand for one case and checks how the feed names, times and filters
// them.
void TstFeedMesas::conteudo()
{
    QVERIFY(m_bd->exec("DELETE FROM contas_abertas"));
    // The line is worth 2 x 0.80 = 1.60, while account 1 is stored with 1.70, so the two totals
    // cannot be mistaken for each other.
    const QString l = QStringLiteral("'[{\"designacao\":\"Bica\",\"preco_unit\":0.8,\"quantidade\":2}]'");
    // The cases are: 1 a normal table, 2 no items, 3 a suspended account on table -1, 4 the
    // counter on table 0 with an unknown operator and times an hour ahead, 5 a table that does not
    // exist, 6 items that are not an array. arg() fills each %1 with the same line.
    QVERIFY(m_bd->exec(QStringLiteral(
        "INSERT INTO contas_abertas (id, mesa_id, label, operador_id, itens, total, atualizado_em, aberta_em) VALUES "
        "(1, 1, NULL, 1, %1, 1.70, datetime('now','localtime','-30 seconds'), datetime('now','localtime','-100 seconds')), "
        "(2, 2, NULL, 1, '[]', 0, datetime('now','localtime'), datetime('now','localtime')), "
        "(3, -1, 'Maria · 14:05', 1, %1, 1.60, datetime('now','localtime'), NULL), "
        "(4, 0, NULL, 999, %1, 1.60, datetime('now','localtime','+1 hour'), datetime('now','localtime','+1 hour')), "
        "(5, 77, 'Take', NULL, %1, 1.60, datetime('now','localtime','-50 seconds'), NULL), "
        "(6, 2, 'B', 1, '{\"x\":1}', 1.60, datetime('now','localtime'), NULL)").arg(l)));

    const QJsonArray a = m_bd->db().mesasAbertasJson();
    QCOMPARE(a.size(), 4);       // "[]" and a non-array text are left out
    QCOMPARE(a.at(0).toObject().value("conta_id").toInt(), 1);

    const QJsonObject m1 = porConta(a, 1);
    // The nine keys are conta_id and the eight read below for this account. Adding a key to the
    // feed changes this count.
    QCOMPARE(m1.keys().size(), 9);
    QCOMPARE(m1.value("mesa").toString(), QStringLiteral("Mesa 1"));
    QCOMPARE(m1.value("mesa_id").toInt(), 1);
    QCOMPARE(m1.value("zona").toString(), QStringLiteral("Terraço"));
    QCOMPARE(m1.value("operador").toString(), QStringLiteral("Ana"));
    QCOMPARE(m1.value("total").toDouble(), 1.7);     // stored total, not the lines' sum
    // Ages are in seconds and keep growing while the test runs, hence a margin of five seconds
    // above the 100 and 30 set in the row.
    QVERIFY(m1.value("aberta_ha").toInt() >= 100 && m1.value("aberta_ha").toInt() <= 105);
    QVERIFY(m1.value("alterada_ha").toInt() >= 30 && m1.value("alterada_ha").toInt() <= 35);
    const QJsonObject linha = m1.value("itens").toArray().at(0).toObject();
    QCOMPARE(linha.value("designacao").toString(), QStringLiteral("Bica"));
    QCOMPARE(linha.value("qtd").toDouble(), 2.0);
    QCOMPARE(linha.value("total").toDouble(), 1.6);

    const QJsonObject susp = porConta(a, 3);
    QCOMPARE(susp.value("mesa_id").toInt(), -1);
    // A suspended account has no table name, so its label is shown behind a fixed prefix.
    QCOMPARE(susp.value("mesa").toString(), QStringLiteral("Suspensa · Maria · 14:05"));
    QCOMPARE(susp.value("zona").toString(), QString());
    QVERIFY(susp.value("aberta_ha").toInt() <= 2);   // NULL aberta_em: from atualizado_em

    const QJsonObject balcao = porConta(a, 4);
    // Table 0 takes the translated counter title, and operator 999 has no row, which gives an
    // empty name instead of dropping the account.
    QCOMPARE(balcao.value("mesa").toString(), I18n::t("comanda.balcao_titulo"));
    QCOMPARE(balcao.value("operador").toString(), QString());
    QCOMPARE(balcao.value("aberta_ha").toInt(), 0);  // clock set back: never negative
    QCOMPARE(balcao.value("alterada_ha").toInt(), 0);

    // Table 77 has no row, so the label stands in for the table name.
    QCOMPARE(porConta(a, 5).value("mesa").toString(), QStringLiteral("Take"));
}

void TstFeedMesas::totaisDasLinhas_data()
{
    QTest::addColumn<QString>("linha");
    QTest::addColumn<double>("total");
    // 3 x 2.50 = 7.50, less 10% (0.75), is 6.75.
    QTest::newRow("10%") << "{\"preco_unit\":2.5,\"quantidade\":3,\"desconto_pct\":10}" << 6.75;
    QTest::newRow("valor acima do bruto") << "{\"preco_unit\":2.5,\"quantidade\":3,\"desconto_val\":9}" << 0.0;
    QTest::newRow("sem desconto") << "{\"preco_unit\":2.5,\"quantidade\":3}" << 7.5;
    // The feed rounds a line total to cents, 0.333 to 0.33, even without a discount; ItemComanda
    // keeps such a total unrounded.
    QTest::newRow("0.333") << "{\"preco_unit\":1,\"quantidade\":0.333}" << 0.33;
    // A missing quantity counts as 0 here, not as the 1 that the account reader assumes. The feed
    // does not share those defaults, and a price given as text also counts as 0.
    QTest::newRow("sem quantidade") << "{\"preco_unit\":4}" << 0.0;
    QTest::newRow("numero em texto") << "{\"preco_unit\":\"4\",\"quantidade\":1}" << 0.0;
}

void TstFeedMesas::totaisDasLinhas()
{
    QFETCH(QString, linha);
    QFETCH(double, total);
    QVERIFY(m_bd->exec("DELETE FROM contas_abertas"));
    QSqlQuery q(m_bd->db().ligacao());
    QVERIFY(q.prepare("INSERT INTO contas_abertas (mesa_id, itens, total, atualizado_em) VALUES (1, ?, 0, "
                      "datetime('now','localtime'))"));
    // Bound as a value so the quotes inside the JSON need no escaping in the SQL. The brackets
    // turn the single line into the array the feed expects.
    q.addBindValue(QStringLiteral("[") + linha + QStringLiteral("]"));
    QVERIFY(q.exec());
    const QJsonArray a = m_bd->db().mesasAbertasJson();
    QCOMPARE(a.size(), 1);
    QCOMPARE(a.at(0).toObject().value("itens").toArray().at(0).toObject().value("total").toDouble(), total);
}

// Changes the accounts step by step and expects a different signature after each change, but the
// same one when nothing changed.
void TstFeedMesas::assinatura()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(m_bd->exec("DELETE FROM contas_abertas"));
    QVERIFY(m_bd->exec("INSERT INTO contas_abertas (id, mesa_id, itens, total, atualizado_em) VALUES "
                       "(2, 1, '[]', 2.5, '2024-05-01 10:00:00'), (3, 2, '[]', 10, '2024-05-01 11:00:00')"));
    const QString s1 = db.assinaturaMesasAbertas();
    // Two accounts, 2.5 + 10 = 12.5, the later of the two times, and ids 2 + 3 = 5.
    QCOMPARE(s1, QStringLiteral("2|12.5|2024-05-01 11:00:00|5"));
    QCOMPARE(db.assinaturaMesasAbertas(), s1);                    // same data, same signature

    // The sum goes from 12.5 to 12.6 and the latest time leaves 2024, so two parts of the
    // signature change.
    QVERIFY(db.atualizarConta(2, {}, 2.6));                        // total and time move
    const QString s2 = db.assinaturaMesasAbertas();
    QVERIFY(s2 != s1);
    // The total stays at 12.6, but the count goes from 2 to 3 and the id sum grows, which is what
    // makes an account of 0 visible.
    QVERIFY(db.abrirConta(1, 1, QString()) > 0);                  // a new empty account counts
    const QString s3 = db.assinaturaMesasAbertas();
    QVERIFY(s3 != s2);
    QVERIFY(db.mesasAbertasJson().isEmpty());                     // ... but is not in the feed
    QVERIFY(db.fecharConta(3));
    QVERIFY(db.assinaturaMesasAbertas() != s3);
}

QTEST_GUILESS_MAIN(TstFeedMesas)
#include "tst_feedmesas.moc"
