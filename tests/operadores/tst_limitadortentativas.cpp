#include "operadores/LimitadorTentativas.h"

#include <QtTest>

class TstLimitadorTentativas : public QObject {
    Q_OBJECT
private slots:
    void espera_data();
    void espera();
    void sucessoLimpaSoASuaChave();
    void relogioReal();
};

void TstLimitadorTentativas::espera_data()
{
    QTest::addColumn<int>("falhas");
    QTest::addColumn<qint64>("passou");
    QTest::addColumn<qint64>("espera");
    QTest::newRow("nenhuma") << 0 << qint64(0) << qint64(0);
    QTest::newRow("quatro") << 4 << qint64(0) << qint64(0);
    QTest::newRow("cinco") << 5 << qint64(0) << qint64(1000);
    QTest::newRow("cinco, meio segundo") << 5 << qint64(500) << qint64(500);
    QTest::newRow("cinco, um segundo") << 5 << qint64(1000) << qint64(0);
    QTest::newRow("seis") << 6 << qint64(0) << qint64(2000);
    QTest::newRow("sete") << 7 << qint64(1999) << qint64(2001);
    QTest::newRow("dez") << 10 << qint64(0) << qint64(32000);
    QTest::newRow("onze: teto") << 11 << qint64(0) << qint64(60000);
    QTest::newRow("cem: teto") << 100 << qint64(59999) << qint64(1);
    QTest::newRow("cem, um minuto") << 100 << qint64(60000) << qint64(0);
}

void TstLimitadorTentativas::espera()
{
    QFETCH(int, falhas);
    QFETCH(qint64, passou);
    QFETCH(qint64, espera);
    qint64 agora = 1000000;
    LimitadorTentativas l([&agora] { return agora; });
    for (int i = 0; i < falhas; ++i) {
        agora += 70000; // each failure after the previous wait ran out
        l.registarFalha("posto 3");
    }
    agora += passou;
    QCOMPARE(l.esperaMs("posto 3"), espera);
    QCOMPARE(l.permitido("posto 3"), espera == 0);
    QCOMPARE(l.falhas("posto 3"), falhas);
    QCOMPARE(l.esperaMs("outro"), qint64(0));
}

void TstLimitadorTentativas::sucessoLimpaSoASuaChave()
{
    qint64 agora = 0;
    LimitadorTentativas l([&agora] { return agora; });
    for (int i = 0; i < 7; ++i) {
        l.registarFalha("a");
        l.registarFalha("b");
    }
    QVERIFY(!l.permitido("a"));
    l.registarSucesso("a");
    QVERIFY(l.permitido("a"));
    QCOMPARE(l.falhas("a"), 0);
    QCOMPARE(l.esperaMs("b"), qint64(4000));
    // A failure after a success starts counting again.
    l.registarFalha("a");
    QVERIFY(l.permitido("a"));
}

void TstLimitadorTentativas::relogioReal()
{
    LimitadorTentativas l;
    for (int i = 0; i < 6; ++i)
        l.registarFalha();
    const qint64 espera = l.esperaMs();
    QVERIFY2(espera > 0 && espera <= 2000, qPrintable(QString::number(espera)));
}

QTEST_MAIN(TstLimitadorTentativas)
#include "tst_limitadortentativas.moc"
