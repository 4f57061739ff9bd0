/*
 * Checks, with a clock the test moves by hand, how long a LimitadorTentativas makes a key wait
 * after repeated failures. Failures are recorded per key, then esperaMs, permitido and falhas read
 * back the wait, the permission and the count. Both modes are covered: without a window, where a
 * success clears the key, and with one, where failures drop out as they age. One test runs on the
 * default clock instead.
 */
#include "operadores/LimitadorTentativas.h"

#include <QtTest>

class TstLimitadorTentativas : public QObject {
    Q_OBJECT
private slots:
    void espera_data();
    void espera();
    void sucessoLimpaSoASuaChave();
    void relogioReal();
    void janela_data();
    void janela();
};

void TstLimitadorTentativas::espera_data()
{
    QTest::addColumn<int>("falhas");
    QTest::addColumn<qint64>("passou");
    QTest::addColumn<qint64>("espera");
    QTest::newRow("nenhuma") << 0 << qint64(0) << qint64(0);
    QTest::newRow("quatro") << 4 << qint64(0) << qint64(0);
    // The fifth failure brings the first wait and each further one doubles it: 5 gives 1000 ms, 6
    // gives 2000, 7 gives 4000, 10 gives 32000. The eleventh would give 64000 and is held at
    // 60000.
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
    // The lambda holds agora by reference, so adding to the variable moves the limiter's clock.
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
    // The clock stands still here, so failures six and seven arrive while the wait of the fifth is
    // running, and they still count.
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
    // Six failures give 2000 ms, but real time passes before esperaMs is read, so a range is
    // checked.
    QVERIFY2(espera > 0 && espera <= 2000, qPrintable(QString::number(espera)));
}

// With a window only recent failures count, and nothing but time clears them.
void TstLimitadorTentativas::janela_data()
{
    QTest::addColumn<QList<qint64>>("falhas");
    QTest::addColumn<qint64>("agora");
    QTest::addColumn<qint64>("espera");
    QTest::addColumn<int>("contadas");
    QTest::newRow("quatro") << QList<qint64>{0, 1, 2, 3} << qint64(3) << qint64(0) << 4;
    QTest::newRow("cinco na janela") << QList<qint64>{0, 1, 2, 3, 4} << qint64(4) << qint64(1000) << 5;
    // At 10000 the failure at 0 is exactly one window old and no longer counts, which leaves four.
    QTest::newRow("a mais antiga saiu") << QList<qint64>{0, 5000, 5001, 5002, 5003} << qint64(10000) << qint64(0) << 4;
    QTest::newRow("espaçadas, nunca cinco") << QList<qint64>{0, 3000, 6000, 9000, 12000, 15000} << qint64(15000)
                                            << qint64(0) << 4;
    // The reported count stops at 16 although all twenty failures are inside the window.
    QTest::newRow("vinte seguidas: teto") << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                                          18, 19}
                                          << qint64(19) << qint64(60000) << 16;
}

void TstLimitadorTentativas::janela()
{
    QFETCH(QList<qint64>, falhas);
    QFETCH(qint64, agora);
    QFETCH(qint64, espera);
    QFETCH(int, contadas);
    qint64 t = 0;
    LimitadorTentativas l([&t] { return t; }, 10000);
    for (qint64 f : falhas) {
        t = f;
        l.registarFalha("10.0.0.7");
    }
    t = agora;
    QCOMPARE(l.esperaMs("10.0.0.7"), espera);
    QCOMPARE(l.falhas("10.0.0.7"), contadas);
    // The window passes and the key is free again.
    t = falhas.last() + 10000;
    // In the row of twenty this cuts the 60000 ms wait short: at 10019 the last failure, made at
    // 19, is a full window old.
    QVERIFY(l.permitido("10.0.0.7"));
    QCOMPARE(l.falhas("10.0.0.7"), 0);
}

QTEST_MAIN(TstLimitadorTentativas)
#include "tst_limitadortentativas.moc"
