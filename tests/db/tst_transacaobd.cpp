#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"

#include <QSqlQuery>
#include <QtTest>

// The scoped transaction and savepoint guard: what stays written and what goes.
class TstTransacaoBd : public QObject {
    Q_OBJECT
private slots:
    void guarda_data();
    void guarda();
    void commitRecusado();
    void erroSemTexto();
    void desfeitaPelaBase_data();
    void desfeitaPelaBase();
};

namespace {

bool inserir(BdTeste &t, const QString &valor)
{
    return t.exec(QStringLiteral("INSERT INTO config (chave, valor) VALUES ('tt_%1', '%1')").arg(valor));
}

QString gravados(BdTeste &t)
{
    return t.valor("SELECT group_concat(valor, ',') FROM (SELECT valor FROM config WHERE chave LIKE 'tt_%' "
                   "ORDER BY valor)")
        .toString();
}

} // namespace

void TstTransacaoBd::guarda_data()
{
    QTest::addColumn<bool>("exterior");       // a caller's transaction around the guard
    QTest::addColumn<bool>("confirmaInterior");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("transação confirmada") << false << true << "a";
    QTest::newRow("transação abandonada") << false << false << "";
    QTest::newRow("savepoint confirmado dentro de outra") << true << true << "a,antes,depois";
    // Only the savepoint's own work goes; the caller's stays and commits.
    QTest::newRow("savepoint abandonado dentro de outra") << true << false << "antes,depois";
}

void TstTransacaoBd::guarda()
{
    QFETCH(bool, exterior);
    QFETCH(bool, confirmaInterior);
    QFETCH(QString, esperado);
    BdTeste t;
    QVERIFY(t.valido());
    std::unique_ptr<TransacaoBd> fora;
    if (exterior) {
        fora = std::make_unique<TransacaoBd>(t.db().ligacao());
        QVERIFY(fora->aberta());
        QVERIFY(inserir(t, "antes"));
    }
    {
        TransacaoBd dentro(t.db().ligacao(), exterior ? QStringLiteral("sp_teste") : QString());
        QVERIFY2(dentro.aberta(), qPrintable(dentro.erro()));
        QVERIFY(inserir(t, "a"));
        if (confirmaInterior)
            QVERIFY(dentro.confirmar());
    }
    if (exterior) {
        QVERIFY(inserir(t, "depois"));
        QVERIFY(fora->confirmar());
    }
    QCOMPARE(gravados(t), esperado);
    // Nothing is left open: a new transaction starts.
    TransacaoBd outra(t.db().ligacao());
    QVERIFY(outra.aberta());
}

// A commit the database refuses is reported, and the work is undone at once.
void TstTransacaoBd::commitRecusado()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("PRAGMA foreign_keys = ON"));
    QVERIFY(t.exec("CREATE TABLE tt_pai (id INTEGER PRIMARY KEY)"));
    QVERIFY(t.exec("CREATE TABLE tt_filho (pai INTEGER REFERENCES tt_pai(id) DEFERRABLE INITIALLY DEFERRED)"));
    {
        TransacaoBd tr(t.db().ligacao());
        QVERIFY(tr.aberta());
        QVERIFY(inserir(t, "a"));
        QVERIFY(t.exec("INSERT INTO tt_filho (pai) VALUES (7)"));
        QVERIFY(!tr.confirmar());
        QVERIFY(tr.erro().contains("FOREIGN KEY", Qt::CaseInsensitive));
    }
    QCOMPARE(gravados(t), QString());
    QCOMPARE(t.valor("SELECT COUNT(*) FROM tt_filho").toInt(), 0);
    TransacaoBd outra(t.db().ligacao());
    QVERIFY(outra.aberta());
}

// A guard that cannot start says why and undoes nothing of the caller's.
void TstTransacaoBd::erroSemTexto()
{
    BdTeste t;
    QVERIFY(t.valido());
    TransacaoBd primeira(t.db().ligacao());
    QVERIFY(primeira.aberta());
    QVERIFY(inserir(t, "a"));
    {
        // A second BEGIN on the same connection is refused.
        TransacaoBd segunda(t.db().ligacao());
        QVERIFY(!segunda.aberta());
        QVERIFY(!segunda.erro().trimmed().isEmpty());
    }
    QVERIFY(primeira.confirmar());
    QCOMPARE(gravados(t), QStringLiteral("a"));
    QSqlQuery q(t.db().ligacao());
    QVERIFY(!q.exec("SELECT * FROM tabela_que_nao_existe"));
    QVERIFY(textoErroSql(q).contains("tabela_que_nao_existe"));
}

void TstTransacaoBd::desfeitaPelaBase_data()
{
    QTest::addColumn<bool>("exterior"); // the guard is a savepoint inside a caller's transaction
    QTest::newRow("transação") << false;
    QTest::newRow("savepoint dentro de outra") << true;
}

// A statement that makes the database undo the whole transaction itself:
// the guard has nothing left to roll back, writes nothing more to the log,
// and the connection starts a new transaction at once.
void TstTransacaoBd::desfeitaPelaBase()
{
    QFETCH(bool, exterior);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("CREATE TRIGGER tt_desfaz BEFORE INSERT ON config WHEN NEW.chave = 'tt_x' "
                   "BEGIN SELECT RAISE(ROLLBACK, 'recusado pelo gatilho'); END"));
    CapturaLog log;
    {
        std::unique_ptr<TransacaoBd> fora;
        if (exterior) {
            fora = std::make_unique<TransacaoBd>(t.db().ligacao());
            QVERIFY(fora->aberta());
        }
        TransacaoBd tr(t.db().ligacao(), exterior ? QStringLiteral("sp_teste") : QString());
        QVERIFY(tr.aberta());
        QVERIFY(inserir(t, "a"));
        QSqlQuery q(t.db().ligacao());
        QVERIFY(!q.exec("INSERT INTO config (chave, valor) VALUES ('tt_x', 'x')"));
    }
    for (const QString &m : log.mensagens())
        QVERIFY2(!m.contains("desfazer") && !m.contains("libertar") && !m.contains("rollback"), qPrintable(m));
    QCOMPARE(gravados(t), QString());
    TransacaoBd outra(t.db().ligacao());
    QVERIFY(outra.aberta());
}

QTEST_MAIN(TstTransacaoBd)
#include "tst_transacaobd.moc"
