// The layout check of the screen list on small windows made to break one rule
// each: what it must report and what it must let pass.
#include "VerificacaoEcra.h"

#include "ui/layout/EstiloToque.h"
#include "ui/teclados/Teclados.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>

class TstVerificacaoEcra : public QObject {
    Q_OBJECT
private slots:
    void botoes_data();
    void botoes();
    void partesDoControlo_data();
    void partesDoControlo();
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

void TstVerificacaoEcra::partesDoControlo_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("problema"); // what the check says of the control, or "" for nothing

    // Qt's own rows, about 23 px; the program's style makes them 44 px.
    QTest::newRow("combo list, closed") << "lista" << "linha \"Devolução\" da lista com";
    QTest::newRow("combo list, open") << "lista aberta" << "linha \"Devolução\" da lista com";
    QTest::newRow("combo list, the program's style") << "lista toque" << "";
    QTest::newRow("combo list, open, the program's style") << "lista aberta toque" << "";
    // Stacked arrows are half the spin box each; the keypad's are whole.
    QTest::newRow("spin box, stacked arrows") << "setas" << "setas com 21 px";
    QTest::newRow("spin box, keypad's arrows") << "setas teclado" << "";
    QTest::newRow("menu behind its button") << "menu" << "item \"Anular\" do menu com";
    QTest::newRow("menu open") << "menu aberto" << "item \"Anular\" do menu com";
    QTest::newRow("menu open, the program's style") << "menu aberto toque" << "";
    QTest::newRow("tabs of 30 px") << "separadores" << "separador \"Hoje\" com 30 px";
}

// The parts a finger taps inside or behind a control of 44 px: each is
// measured as drawn, open or not.
void TstVerificacaoEcra::partesDoControlo()
{
    QFETCH(QString, caso);
    QFETCH(QString, problema);

    std::unique_ptr<QStyle> estilo; // outlives the widgets that use it
    if (caso.endsWith(QLatin1String("toque")))
        estilo = std::make_unique<EstiloToque>(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget janela;
    janela.resize(800, 600);
    auto *v = new QVBoxLayout(&janela);
    QWidget *controlo = nullptr;
    QComboBox *combo = nullptr;
    QMenu *menu = nullptr;
    if (caso.startsWith(QLatin1String("lista"))) {
        combo = new QComboBox;
        combo->addItems({QStringLiteral("Devolução"), QStringLiteral("Erro de preço"), QStringLiteral("Outro")});
        controlo = combo;
    } else if (caso.startsWith(QLatin1String("setas"))) {
        auto *s = new QSpinBox;
        s->setStyleSheet(QStringLiteral("QSpinBox { min-height: 42px; }"));
        if (caso.endsWith(QLatin1String("teclado")))
            instalarTecladoSpin(s, QStringLiteral("Mínimo"), &janela);
        controlo = s;
    } else if (caso.startsWith(QLatin1String("menu"))) {
        auto *b = new QPushButton(QStringLiteral("Ações"));
        menu = new QMenu(b);
        menu->addAction(QStringLiteral("Anular"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Consultar"));
        b->setMenu(menu);
        controlo = b;
    } else {
        auto *t = new QTabBar;
        t->addTab(QStringLiteral("Hoje"));
        t->addTab(QStringLiteral("Mês"));
        t->setStyleSheet(QStringLiteral("QTabBar::tab { height: 30px; }"));
        controlo = t;
    }
    controlo->setMinimumHeight(44);
    if (estilo) {
        controlo->setStyle(estilo.get());
        if (menu)
            menu->setStyle(estilo.get());
    }
    v->addWidget(controlo);
    v->addStretch(1);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    if (caso.contains(QLatin1String("aberta"))) {
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
    }
    if (caso.contains(QLatin1String("aberto"))) {
        menu->popup(janela.mapToGlobal(QPoint(10, 60)));
        QTRY_VERIFY(menu->isVisible());
    }

    QString erro;
    const QStringList problemas = verificarEcra(&janela, {}, familiasInstaladas(&erro));
    QStringList doDedo;
    for (const QString &p : problemas)
        if (p.contains(QStringLiteral("para o dedo")))
            doDedo << p;
    if (combo)
        combo->hidePopup();
    if (menu)
        menu->hide();
    if (problema.isEmpty())
        QVERIFY2(doDedo.isEmpty(), qPrintable(doDedo.join(QLatin1Char('\n'))));
    else
        QVERIFY2(doDedo.size() == 1 && doDedo.first().contains(problema), qPrintable(problemas.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstVerificacaoEcra)
#include "tst_verificacaoecra.moc"
