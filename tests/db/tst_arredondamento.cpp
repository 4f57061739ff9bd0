#include "db/Arredondamento.h"

#include <QtTest>

#include <cmath>
#include <limits>

// The one rounding rule: halves away from zero on the value times the power
// of ten as computed, at every scale the program uses.
class TstArredondamento : public QObject {
    Q_OBJECT
private slots:
    void centimos_data();
    void centimos();
    void casas_data();
    void casas();
    void naoFinitos();
};

void TstArredondamento::centimos_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("exact half up") << 0.125 << qint64(13);
    QTest::newRow("negative half away from zero") << -0.125 << qint64(-13);
    QTest::newRow("half of a cent") << 0.005 << qint64(1);
    QTest::newRow("negative half of a cent") << -0.005 << qint64(-1);
    // 1.005 x 100 is 100.4999...; 2.675 x 100 is 267.5 exactly.
    QTest::newRow("product below the half") << 1.005 << qint64(100);
    QTest::newRow("product on the half") << 2.675 << qint64(268);
    QTest::newRow("product just below .5") << 0.285 << qint64(28);
    // Adding 0.5 and truncating would give 1 cent here (0.4999... + 0.5 is 1.0).
    QTest::newRow("largest double below half a cent") << 0.49999999999999994 / 100.0 << qint64(0);
    QTest::newRow("largest amount, half") << 999999.995 << qint64(100000000);
    QTest::newRow("zero") << 0.0 << qint64(0);
}

void TstArredondamento::centimos()
{
    QFETCH(double, valor);
    QFETCH(qint64, cents);
    QCOMPARE(emCentimos(valor), cents);
    QCOMPARE(arredondarCentimos(valor), double(cents) / 100.0);
    QCOMPARE(arredondarCasas(valor, 2), double(cents) / 100.0);
}

void TstArredondamento::casas_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<int>("casas");
    QTest::addColumn<double>("esperado");
    QTest::newRow("quantity up") << 1.0005 << 3 << 1.001;
    QTest::newRow("quantity to nothing") << 0.0004 << 3 << 0.0;
    QTest::newRow("negative quantity") << -2.0005 << 3 << -2.001;
    QTest::newRow("unit cost") << 2.34565 << 4 << 2.3457;
    QTest::newRow("whole number, half") << 2.5 << 0 << 3.0;
    QTest::newRow("whole number, negative half") << -2.5 << 0 << -3.0;
    QTest::newRow("six decimals") << 0.0000125 << 6 << 0.000013;
    QTest::newRow("beyond the table of powers") << 1.23456789125 << 10 << 1.2345678913;
}

void TstArredondamento::casas()
{
    QFETCH(double, valor);
    QFETCH(int, casas);
    QFETCH(double, esperado);
    QCOMPARE(arredondarCasas(valor, casas), esperado);
}

void TstArredondamento::naoFinitos()
{
    const double inf = std::numeric_limits<double>::infinity();
    QCOMPARE(arredondarCasas(inf, 2), inf);
    QCOMPARE(arredondarCasas(-inf, 3), -inf);
    QVERIFY(std::isnan(arredondarCasas(std::numeric_limits<double>::quiet_NaN(), 2)));
}

QTEST_GUILESS_MAIN(TstArredondamento)
#include "tst_arredondamento.moc"
