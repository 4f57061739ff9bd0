/*
 * Tests the login widget on its own, in two configured modes: typed PIN and operator tiles. A
 * helper adds one operator whose name is markup, shows the widget and spies on its success signal.
 * One test types PINs against a clock it moves by hand and reads the error label, the audit log
 * and the failure count; the other clicks the operator's tile and inspects the labels that show
 * the name.
 */
#include "TestSupport.h"
#include "UiTeste.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/login/LoginWidget.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The login screen against guessing and against markup in operator names.
class TstLoginLimite : public QObject {
    Q_OBJECT
private slots:
    void pinsErradosEsperam();
    void nomeEmTextoSimples();
};

namespace {

struct Ecra {
    // Declared first so that it is destroyed last: the widget is built on this database, and the
    // spy watches the widget.
    BdTeste t;
    std::unique_ptr<LoginWidget> w;
    std::unique_ptr<QSignalSpy> entrou;
    explicit Ecra(const QString &modo)
    {
        QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                       "(10, '<b>Ana</b> <img src=x>', '246810', 1, 1)"));
        QVERIFY(t.db().configSet(QStringLiteral("login_modo"), modo));
        w = std::make_unique<LoginWidget>(&t.db());
        entrou = std::make_unique<QSignalSpy>(w.get(), &LoginWidget::loginSucesso);
        w->resize(1366, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void pin(const QString &p)
    {
        QTest::keyClicks(w.get(), p);
        QTest::keyClick(w.get(), Qt::Key_Return);
    }
    QString erro() { return achar<QLabel>(w.get(), QStringLiteral("erroLabel"))->text(); }
    // The screen draws in that state.
    void capturar(const QString &nome) { QVERIFY2(!w->grab().isNull(), qPrintable(nome)); }
};

} // namespace

void TstLoginLimite::pinsErradosEsperam()
{
    Ecra e(QStringLiteral("pin"));
    qint64 agora = 0;
    // The limiter reads agora by reference, so adding to the variable passes time without
    // sleeping.
    e.w->limitadorPin() = LimitadorTentativas([&agora] { return agora; });
    const QString errado = I18n::t(QStringLiteral("login.pin_incorreto"));
    for (int i = 0; i < 5; ++i) {
        e.pin("111111");
        QCOMPARE(e.erro(), errado);
    }
    // Even the right PIN waits: it is not checked at all.
    e.pin("246810");
    QCOMPARE(e.entrou->count(), 0);
    QCOMPARE(e.erro(), I18n::t(QStringLiteral("login.aguardar"), {{QStringLiteral("segundos"), 1}}));
    e.capturar(QStringLiteral("login_aguardar.png"));
    const int falhas = e.t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'login_falha'").toInt();

    agora += 1000;
    e.pin("111111");
    QCOMPARE(e.erro(), errado);
    // The sixth wrong PIN raised the wait from 1 to 2 seconds. At 1999 ms one millisecond is left,
    // which the message rounds up to 1 second. The refused try logs no failure, hence falhas + 1
    // and not + 2.
    agora += 1999;
    e.pin("246810");
    QCOMPARE(e.entrou->count(), 0);
    QCOMPARE(e.erro(), I18n::t(QStringLiteral("login.aguardar"), {{QStringLiteral("segundos"), 1}}));
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'login_falha'").toInt(), falhas + 1);

    agora += 1;
    e.pin("246810");
    QCOMPARE(e.entrou->count(), 1);
    // A success starts the count again.
    QCOMPARE(e.w->limitadorPin().falhas(), 0);
}

void TstLoginLimite::nomeEmTextoSimples()
{
    Ecra e(QStringLiteral("operador"));
    QPushButton *mosaico = nullptr;
    for (QPushButton *b : e.w->findChildren<QPushButton *>())
        if (b->property("operadorId").toInt() == 10)
            mosaico = b;
    QVERIFY(mosaico);
    QTest::mouseClick(mosaico, Qt::LeftButton);
    int mostrado = 0;
    for (QLabel *l : acharTodos<QLabel>(e.w.get())) {
        if (!l->text().contains(QLatin1String("<b>")))
            continue;
        ++mostrado;
        QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->objectName()));
    }
    // Without this the loop would also pass when no label shows the name.
    QVERIFY(mostrado > 0);
    e.capturar(QStringLiteral("login_nome_marcacao.png"));
}

QTEST_MAIN(TstLoginLimite)
#include "tst_loginlimite.moc"
