/*
 * Drives CaixaValorDialog through its on-screen buttons and through key events, then reads back
 * the display, the amount and the dialog result. The table-driven slots take their rows from the
 * matching _data slot, and every run builds a fresh dialog, so no typed amount carries over. Child
 * widgets are found by object name, which makes those names part of what the tests depend on.
 * Where a confirm may be refused, a modal handler is set up first and the texts gathered in a
 * CaixasVistas are compared afterwards.
 */
#include "UiTeste.h"

#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/caixa/CaixaValorDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// The cash amount dialog: on-screen keys, physical keys, the long press and
// the checks on confirm.
class TstCaixaValor : public QObject {
    Q_OBJECT
private slots:
    void teclas_data();
    void teclas();
    void teclado_data();
    void teclado();
    void pressaoLongaLimpa();
    void zeroRecusadoSalvoSePermitido_data();
    void zeroRecusadoSalvoSePermitido();
    void motivoObrigatorio();
};

namespace {

// The lookup is dereferenced directly, so the dialog must own a QLabel with the object name visor.
QString visor(CaixaValorDialog &d)
{
    return achar<QLabel>(&d, QStringLiteral("visor"))->text();
}

// Splits the sequence at spaces and clicks the button named tecla_ plus the token, so "1 00 <"
// clicks tecla_1, tecla_00 and tecla_apagar. The spaces are needed because 00 is one key, not two.
void premir(CaixaValorDialog &d, const QString &sequencia)
{
    const QStringList teclas = sequencia.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &t : teclas) {
        const QString nome = t == QLatin1String("<") ? QStringLiteral("tecla_apagar") : QStringLiteral("tecla_") + t;
        QPushButton *b = achar<QPushButton>(&d, nome);
        // Leaves before the click when no button was found and puts the missing name in the
        // message. QVERIFY2 returns from this helper, not from the calling slot.
        QVERIFY2(b, qPrintable(nome));
        b->click();
    }
}

} // namespace

void TstCaixaValor::teclas_data()
{
    QTest::addColumn<QString>("sequencia");
    QTest::addColumn<QString>("mostra");
    QTest::addColumn<double>("valor");
    QTest::newRow("decimal") << "1 2 . 5" << "€12,5" << 12.50;
    QTest::newRow("duplo zero") << "1 2 00" << "€1200,00" << 1200.0;
    // After the point, 00 fills the decimal places instead of adding two integer digits as in the
    // row above.
    QTest::newRow("ponto e 00") << ". 00" << "€0,00" << 0.0;
    // Each erase undoes one step: €12,5 becomes €12, with the point still open, then €12,00 once
    // decimal mode ends, then €1,00 as the integer loses its last digit.
    QTest::newRow("apagar decimal") << "1 2 . 5 <" << "€12," << 12.0;
    QTest::newRow("apagar sai do modo") << "1 2 . 5 < <" << "€12,00" << 12.0;
    QTest::newRow("apagar inteiro") << "1 2 . 5 < < <" << "€1,00" << 1.0;
    // What counts is the amount before the key: at 9999999 one more digit is ignored, while at
    // 9999998 a 7 still gives 99999987. For 00 the split lies between 99999, which stays, and
    // 99998, which becomes 9999800.
    QTest::newRow("digito acima do limite") << "9 9 9 9 9 9 9 1" << "€9999999,00" << 9999999.0;
    QTest::newRow("digito no limite") << "9 9 9 9 9 9 8 7" << "€99999987,00" << 99999987.0;
    QTest::newRow("00 acima do limite") << "9 9 9 9 9 00" << "€99999,00" << 99999.0;
    QTest::newRow("00 no limite") << "9 9 9 9 8 00" << "€9999800,00" << 9999800.0;
    QTest::newRow("terceira decimal") << "1 . 2 3 4" << "€1,23" << 1.23;
    // One decimal place is left, so 00 adds a single zero; unfilled, the display would end in one
    // decimal, as €12,5 does.
    QTest::newRow("00 apos uma decimal") << "1 . 2 00" << "€1,20" << 1.20;
    QTest::newRow("decimal com zero") << "3 . 0 5" << "€3,05" << 3.05;
}

void TstCaixaValor::teclas()
{
    QFETCH(QString, sequencia);
    QFETCH(QString, mostra);
    QFETCH(double, valor);
    CaixaValorDialog d(QStringLiteral("Abrir"), QString(), false);
    QCOMPARE(visor(d), QStringLiteral("€0,00"));
    premir(d, sequencia);
    QCOMPARE(visor(d), mostra);
    // QCOMPARE allows doubles a tiny relative difference, so an amount such as 1.23 need not match
    // bit for bit.
    QCOMPARE(d.valor(), valor);
}

void TstCaixaValor::teclado_data()
{
    QTest::addColumn<QList<int>>("teclas");
    QTest::addColumn<QString>("mostra");
    QTest::newRow("digitos e virgula") << QList<int>{Qt::Key_1, Qt::Key_2, Qt::Key_Comma, Qt::Key_5} << "€12,5";
    QTest::newRow("ponto") << QList<int>{Qt::Key_7, Qt::Key_Period, Qt::Key_2, Qt::Key_5} << "€7,25";
    QTest::newRow("backspace") << QList<int>{Qt::Key_4, Qt::Key_2, Qt::Key_Backspace} << "€4,00";
    QTest::newRow("C limpa") << QList<int>{Qt::Key_4, Qt::Key_Period, Qt::Key_2, Qt::Key_C, Qt::Key_3} << "€3,00";
    QTest::newRow("Delete limpa") << QList<int>{Qt::Key_8, Qt::Key_Delete} << "€0,00";
    QTest::newRow("outras teclas ignoradas") << QList<int>{Qt::Key_5, Qt::Key_Tab, Qt::Key_A, Qt::Key_Insert} << "€5,00";
}

void TstCaixaValor::teclado()
{
    QFETCH(QList<int>, teclas);
    QFETCH(QString, mostra);
    CaixaValorDialog d(QStringLiteral("Abrir"), QString(), false);
    d.show();
    for (int k : teclas)
        QTest::keyClick(&d, static_cast<Qt::Key>(k));
    QCOMPARE(visor(d), mostra);

    // Return confirms through the same checks; Escape rejects.
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    QTest::keyClick(&d, Qt::Key_Return);
    // The Delete row ends at €0,00, so its confirm is refused with one box and result() keeps its
    // initial Rejected. The other rows hold an amount and are accepted without a box.
    const bool zero = mostra == QStringLiteral("€0,00");
    QCOMPARE(d.result(), int(zero ? QDialog::Rejected : QDialog::Accepted));
    QCOMPARE(caixas.textos.size(), zero ? 1 : 0);
    CaixaValorDialog e(QStringLiteral("Abrir"), QString(), false);
    e.show();
    QTest::keyClick(&e, Qt::Key_Escape);
    QCOMPARE(e.result(), int(QDialog::Rejected));
    // A new dialog already reports Rejected, so the closed window is what shows that Escape had an
    // effect.
    QVERIFY(!e.isVisible());
}

void TstCaixaValor::pressaoLongaLimpa()
{
    CaixaValorDialog d(QStringLiteral("Abrir"), QString(), false);
    premir(d, QStringLiteral("5 . 2"));
    QPushButton *ponto = achar<QPushButton>(&d, QStringLiteral("tecla_."));
    QTest::mousePress(ponto, Qt::LeftButton);
    // Retries while the event loop runs, so the hold can last long enough with the button still
    // down.
    QTRY_COMPARE(visor(d), QStringLiteral("€0,00"));
    QTest::mouseRelease(ponto, Qt::LeftButton);
    // The release after a hold adds no decimal point.
    premir(d, QStringLiteral("7"));
    // Had the release counted as a tap, the 7 would have landed after the decimal point instead of
    // in the integer part.
    QCOMPARE(visor(d), QStringLiteral("€7,00"));
    // A tap still is the decimal point.
    QTest::mouseClick(ponto, Qt::LeftButton);
    QCOMPARE(visor(d), QStringLiteral("€7,"));
}

void TstCaixaValor::zeroRecusadoSalvoSePermitido_data()
{
    QTest::addColumn<bool>("permitirZero");
    QTest::newRow("recusado") << false;
    QTest::newRow("permitido") << true;
}

void TstCaixaValor::zeroRecusadoSalvoSePermitido()
{
    QFETCH(bool, permitirZero);
    CaixaValorDialog d(QStringLiteral("Abrir"), QStringLiteral("Fundo"), false, nullptr, permitirZero);
    d.show();
    premir(d, QStringLiteral(". 00"));
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    achar<QPushButton>(&d, QStringLiteral("btnConfirmar"))->click();
    if (permitirZero) {
        QVERIFY(caixas.textos.isEmpty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(caixas.titulos, QStringList{I18n::t("caixa.valor_titulo")});
        QCOMPARE(caixas.textos, QStringList{I18n::t("caixa.valor_msg")});
        QVERIFY(d.isVisible());
        QCOMPARE(visor(d), QStringLiteral("€0,00"));
    }
}

void TstCaixaValor::motivoObrigatorio()
{
    CaixaValorDialog d(QStringLiteral("Saída"), QStringLiteral("Valor a retirar"), true);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    premir(d, QStringLiteral("5"));
    auto *motivo = achar<QLineEdit>(&d, QStringLiteral("campoMotivo"));
    QVERIFY(motivo);
    QCOMPARE(motivo->placeholderText(), I18n::t("caixa.motivo_placeholder"));
    motivo->setText(QStringLiteral("   "));
    CaixasVistas caixas;
    {
        // The inner scope ends this handler before the second confirm, which is expected to be
        // accepted.
        QuandoModal<QMessageBox> quando(responderCaixa(&caixas));
        achar<QPushButton>(&d, QStringLiteral("btnConfirmar"))->click();
    }
    QCOMPARE(caixas.textos, QStringList{I18n::t("caixa.motivo_msg")});
    QVERIFY(d.isVisible());
    // Qt keeps a focus child for each window even while it is inactive, so this asks the window
    // itself. After the refusal the focus must be in the reason field.
    QCOMPARE(motivo->window()->focusWidget(), motivo);

    motivo->setText(QStringLiteral("  Troco para o banco  "));
    achar<QPushButton>(&d, QStringLiteral("btnConfirmar"))->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.motivo(), QStringLiteral("Troco para o banco"));
    QCOMPARE(d.valor(), 5.0);
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TstCaixaValor)
#include "tst_caixavalor.moc"
