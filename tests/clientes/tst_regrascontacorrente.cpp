/*
 * Runs two sets of table-driven checks that use no database: whether a credit invoice takes a
 * customer's debt over the limit, and how a receipt's amount is spread over pending invoices. Qt
 * Test pairs each `_data` method with the method of the same name, fills the table once, then runs
 * the test once per row. QFETCH finds a column by name and type, so a renamed or retyped column
 * must change in both methods.
 */
#include "clientes/RegrasContaCorrente.h"

#include <QtTest>

// The current account's rules: a credit invoice against the customer's
// limit, and a receipt's amount over the ticked invoices.
class TstRegrasContaCorrente : public QObject {
    Q_OBJECT
private slots:
    void limiteCredito_data();
    void limiteCredito();
    void alocacao_data();
    void alocacao();
};

void TstRegrasContaCorrente::limiteCredito_data()
{
    QTest::addColumn<double>("limite");
    QTest::addColumn<double>("saldo");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("fatura");  // the invoice total, in cents
    QTest::addColumn<double>("divida");
    QTest::addColumn<bool>("excedido");
    // The first three values go in and the last three are expected. Here 60 + 40 = 100 equals the
    // limit and still passes: only a debt above it counts as exceeded.
    QTest::newRow("debt at the limit") << 100.0 << 60.0 << 40.0 << 40.0 << 100.0 << false;
    QTest::newRow("a cent above the limit") << 100.0 << 60.0 << 40.01 << 40.01 << 100.01 << true;
    // The total is rounded to cents before it joins the balance: 40.004 becomes 40.00 and the debt
    // stays at 100.00.
    QTest::newRow("below a cent above is at the limit") << 100.0 << 60.0 << 40.004 << 40.0 << 100.0 << false;
    QTest::newRow("invoice rounded up passes it") << 100.0 << 60.0 << 40.005 << 40.01 << 100.01 << true;
    // A limit of zero switches the check off, yet the debt of 5900 is still computed and returned.
    QTest::newRow("no limit") << 0.0 << 5000.0 << 900.0 << 900.0 << 5900.0 << false;
    QTest::newRow("negative limit is none") << -10.0 << 0.0 << 1.0 << 1.0 << 1.0 << false;
    // A limit with more than cents (not written by the customer editor) counts in cents too.
    QTest::newRow("limit with a fraction of a cent") << 100.006 << 0.0 << 100.01 << 100.01 << 100.01 << false;
}

void TstRegrasContaCorrente::limiteCredito()
{
    QFETCH(double, limite);
    QFETCH(double, saldo);
    QFETCH(double, total);
    QFETCH(double, fatura);
    QFETCH(double, divida);
    QFETCH(bool, excedido);
    const CreditoFatura c = creditoFatura(limite, saldo, total);
    QCOMPARE(c.total, fatura);
    QCOMPARE(c.saldo, saldo);
    QCOMPARE(c.divida, divida);
    // The limit comes back as given, even 100.006; rounding it to cents affects only the
    // comparison.
    QCOMPARE(c.limite, limite);
    QCOMPARE(c.excedido, excedido);
    // The sale registration asks the same question of the same debt.
    QCOMPARE(limiteCreditoExcedido(limite, c.divida), excedido);
}

void TstRegrasContaCorrente::alocacao_data()
{
    QTest::addColumn<QList<double>>("pendentes"); // the ticked invoices, oldest first (ids 1, 2, ...)
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("esperado");        // "id:amount" per allocation
    QTest::newRow("oldest in full, the next in part") << QList<double>{60, 40} << 70.0 << "1:60.00 2:10.00";
    QTest::newRow("everything") << QList<double>{60, 40} << 100.0 << "1:60.00 2:40.00";
    QTest::newRow("part of the oldest only") << QList<double>{60, 40} << 25.5 << "1:25.50";
    QTest::newRow("amount exactly the oldest") << QList<double>{60, 40} << 60.0 << "1:60.00";
    // The third invoice gets 20.67 - 10.33 - 10.33 = 0.01, a cent that must survive the
    // subtraction of doubles.
    QTest::newRow("cents carried over") << QList<double>{10.33, 10.33, 10.33} << 20.67
                                         << "1:10.33 2:10.33 3:0.01";
    QTest::newRow("no invoice ticked") << QList<double>{} << 50.0 << "";
    QTest::newRow("nothing to allocate") << QList<double>{60} << 0.0 << "";
    // The 0.004 left after the first invoice must not produce a second allocation of 0.00.
    QTest::newRow("less than half a cent left") << QList<double>{10, 5} << 10.004 << "1:10.00";
}

void TstRegrasContaCorrente::alocacao()
{
    QFETCH(QList<double>, pendentes);
    QFETCH(double, valor);
    QFETCH(QString, esperado);
    QList<FaturaPendente> faturas;
    for (int i = 0; i < pendentes.size(); ++i) {
        FaturaPendente f;
        f.doc_id = i + 1;
        f.pendente = pendentes.at(i);
        f.total = pendentes.at(i);
        faturas << f;
    }
    QStringList r;
    // Amounts are compared as text with two decimals, so tiny binary differences between doubles
    // do not fail a row.
    for (const AlocacaoRecibo &a : alocarRecibo(faturas, valor))
        r << QStringLiteral("%1:%2").arg(a.doc_id).arg(a.valor, 0, 'f', 2);
    QCOMPARE(r.join(QLatin1Char(' ')), esperado);
}

QTEST_GUILESS_MAIN(TstRegrasContaCorrente)
#include "tst_regrascontacorrente.moc"
