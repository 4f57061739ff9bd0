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
    void comparacao_data();
    void comparacao();
    void comparacaoEmCentimos();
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

// Money compared through the one tolerance of half a cent.
void TstArredondamento::comparacao_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("mesmo");
    QTest::addColumn<bool>("maior"); // a more than b
    QTest::newRow("sum with the double's error") << 0.1 + 0.2 << 0.3 << true << false;
    QTest::newRow("one cent more") << 10.01 << 10.00 << false << true;
    QTest::newRow("one cent less") << 10.00 << 10.01 << false << false;
    QTest::newRow("negative, one cent more") << -5.00 << -5.01 << false << true;
    QTest::newRow("largest amounts, one cent apart") << 999999.99 << 999999.98 << false << true;
    QTest::newRow("thirds that make the whole") << 33.33 + 33.33 + 33.34 << 100.0 << true << false;
    QTest::newRow("under half a cent") << 1.004 << 1.0 << true << false;
    QTest::newRow("over half a cent") << 1.006 << 1.0 << false << true;
}

void TstArredondamento::comparacao()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, mesmo);
    QFETCH(bool, maior);
    QCOMPARE(mesmoValor(a, b), mesmo);
    QCOMPARE(mesmoValor(b, a), mesmo);
    QCOMPARE(valorMaior(a, b), maior);
    // Exactly one of the same, more and less.
    QCOMPARE(int(mesmoValor(a, b)) + int(valorMaior(a, b)) + int(valorMaior(b, a)), 1);
}

// On amounts in cents, made as the program makes them (products and sums
// carrying the double's error), the tolerance gives what whole cents give,
// and what the comparisons it replaced gave ("a > b + 0.001", "a - b > 0.005").
void TstArredondamento::comparacaoEmCentimos()
{
    for (const qint64 base : {qint64(0), qint64(99999900)}) {
        double somado = base / 100.0;
        for (int j = 0; j <= 200; ++j, somado += 0.01) {
            for (qint64 i = base - 150; i <= base + 350; ++i) {
                const double a = double(i) * 0.01;
                const qint64 ca = emCentimos(a);
                const qint64 cb = emCentimos(somado);
                QVERIFY(cb == base + j);
                if (valorMaior(a, somado) != (ca > cb) || valorMaior(a, somado) != (a > somado + 0.001)
                    || valorMaior(a, somado) != (a - somado > 0.005) || mesmoValor(a, somado) != (ca == cb))
                    QFAIL(qPrintable(QStringLiteral("%1 against %2").arg(a, 0, 'f', 12).arg(somado, 0, 'f', 12)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TstArredondamento)
#include "tst_arredondamento.moc"
