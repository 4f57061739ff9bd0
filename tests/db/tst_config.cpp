/*
 * Checks the key and value settings of DatabaseManager, each test on a BdTeste database of its
 * own. leitura_data lists the stored states and the results that leitura then reads back as text
 * and as a flag; the other two tests cover overwriting a key and calls made once the connection is
 * closed. The default answers for a missing row or a closed connection, not for an empty or NULL
 * value.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"

#include <QtTest>

class TstConfig : public QObject {
    Q_OBJECT
private slots:
    void leitura_data();
    void leitura();
    void escritaSubstitui();
    void ligacaoFechada();
};

// Rows: how the key is stored (no row, a value, NULL), the reads and results.
void TstConfig::leitura_data()
{
    QTest::addColumn<int>("estado"); // 0 no row, 1 value, 2 NULL
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("strEsperado");
    QTest::addColumn<bool>("boolDefFalse");
    QTest::addColumn<bool>("boolDefTrue");
    QTest::newRow("sem linha") << 0 << QString() << QStringLiteral("def") << false << true;
    QTest::newRow("vazio") << 1 << QString("") << QString("") << false << false;
    QTest::newRow("NULL") << 2 << QString() << QString("") << false << false;
    QTest::newRow("1") << 1 << QString("1") << QString("1") << true << true;
    // The flag ignores the blanks round the 1, while the text comes back with them.
    QTest::newRow("1 com brancos") << 1 << QString(" 1 ") << QString(" 1 ") << true << true;
    QTest::newRow("0") << 1 << QString("0") << QString("0") << false << false;
    QTest::newRow("true") << 1 << QString("true") << QString("true") << false << false;
    QTest::newRow("2") << 1 << QString("2") << QString("2") << false << false;
}

void TstConfig::leitura()
{
    QFETCH(int, estado);
    QFETCH(QString, valor);
    QFETCH(QString, strEsperado);
    QFETCH(bool, boolDefFalse);
    QFETCH(bool, boolDefTrue);
    BdTeste t;
    QVERIFY(t.valido());
    // State 0 stores nothing, so the reads meet a missing row. NULL goes in by direct SQL, so that
    // the column holds a real NULL and not an empty text.
    if (estado == 1)
        QVERIFY(t.db().configSet("k_teste", valor));
    else if (estado == 2)
        QVERIFY(t.exec("INSERT INTO config (chave, valor) VALUES ('k_teste', NULL)"));
    QCOMPARE(t.db().configStr("k_teste", "def"), strEsperado);
    QCOMPARE(t.db().configBool("k_teste"), boolDefFalse);
    QCOMPARE(t.db().configBool("k_teste", true), boolDefTrue);
    if (estado == 0)
        QCOMPARE(t.db().configStr("k_teste"), QString());
}

void TstConfig::escritaSubstitui()
{
    BdTeste t;
    QVERIFY(t.db().configSet("loja_nome", "A"));
    QVERIFY(t.db().configSet("loja_nome", "B — café"));
    // One row after two writes shows that the second replaced the first.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM config WHERE chave='loja_nome'").toInt(), 1);
    QCOMPARE(t.db().configStr("loja_nome"), QStringLiteral("B — café"));
    // Values are bound, so quotes are plain text.
    QVERIFY(t.db().configSet("k'); DROP TABLE config; --", "o'valor"));
    QCOMPARE(t.db().configStr("k'); DROP TABLE config; --"), QStringLiteral("o'valor"));
}

void TstConfig::ligacaoFechada()
{
    BdTeste t;
    QVERIFY(t.db().configSet("k_teste", "1"));
    // Taken before the close, so the last check can show that the refused write leaves the error
    // text as it was.
    const QString erro = t.db().ultimoErro();
    t.db().fechar();
    QCOMPARE(t.db().configStr("k_teste", "def"), QStringLiteral("def"));
    QCOMPARE(t.db().configBool("k_teste", true), true);
    QCOMPARE(t.db().configBool("k_teste", false), false);
    QVERIFY(!t.db().configSet("k_teste", "2"));
    QCOMPARE(t.db().ultimoErro(), erro);
}

QTEST_GUILESS_MAIN(TstConfig)
#include "tst_config.moc"
