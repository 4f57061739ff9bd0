// The layout check of the screen list on small windows made to break one rule
// each: what it must report and what it must let pass.
#include "VerificacaoEcra.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TstVerificacaoEcra : public QObject {
    Q_OBJECT
private slots:
    void botoes_data();
    void botoes();
};

void TstVerificacaoEcra::botoes_data()
{
    QTest::addColumn<QString>("estilo");   // the button's own sheet
    QTest::addColumn<int>("altura");       // its fixed height
    QTest::addColumn<bool>("sobreExcecao"); // in a box opened over a listed dialog
    QTest::addColumn<QString>("problema"); // what the check says, or "" for nothing

    QTest::newRow("44 px, text inside") << "padding: 4px 12px;" << 44 << false << "";
    QTest::newRow("36 px: too low for a finger") << "padding: 4px 12px;" << 36 << false << "para o dedo";
    QTest::newRow("36 px over a listed desk dialog") << "padding: 4px 12px;" << 36 << true << "";
    // The line reaches 1 px into each 9 px padding: nothing is hidden.
    QTest::newRow("text line in the empty padding") << "padding: 9px 12px;" << 34 << true << "";
    // Padding that leaves the line no room: it is drawn past the edges.
    QTest::newRow("text past the button's edges") << "padding: 18px 12px;" << 12 << true << "texto cortado";
}

void TstVerificacaoEcra::botoes()
{
    QFETCH(QString, estilo);
    QFETCH(int, altura);
    QFETCH(bool, sobreExcecao);
    QFETCH(QString, problema);

    QWidget janela;
    janela.resize(800, 600);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    QDialog balcao(&janela);
    balcao.setObjectName(QStringLiteral("balcao"));
    balcao.resize(400, 300);
    balcao.show();
    QDialog caixa(sobreExcecao ? static_cast<QWidget *>(&balcao) : &janela);
    auto *v = new QVBoxLayout(&caixa);
    auto *b = new QPushButton(QStringLiteral("Guardar"), &caixa);
    b->setStyleSheet(estilo + QStringLiteral(" font-size: 13px;"));
    b->setFixedSize(200, altura);
    v->addWidget(b);
    caixa.show();
    QVERIFY(QTest::qWaitForWindowExposed(&caixa));

    const QList<ExcecaoToque> excecoes{{QStringLiteral("balcao"), QStringLiteral("*"), QStringLiteral("at the desk")}};
    QString erro;
    const QStringList problemas = verificarEcra(&janela, excecoes, familiasInstaladas(&erro));
    QStringList doBotao;
    for (const QString &p : problemas)
        if (p.contains(QStringLiteral("Guardar")))
            doBotao << p;
    if (problema.isEmpty())
        QVERIFY2(doBotao.isEmpty(), qPrintable(doBotao.join(QLatin1Char('\n'))));
    else
        QVERIFY2(doBotao.size() == 1 && doBotao.first().contains(problema), qPrintable(problemas.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstVerificacaoEcra)
#include "tst_verificacaoecra.moc"
