/*
 * Applies the first-run wizard's answers to a fresh test database, once for each zone name in the
 * data table, and compares the names of the two tables asked for, in ordem order, with the
 * expected list.
 */
#include "app/DadosAssistente.h"
#include "db/DatabaseManager.h"
#include "TestSupport.h"

#include <QtTest>

// Table names the first-run wizard makes from the zone names typed by the owner.
class TstAssistente : public QObject {
    Q_OBJECT
private slots:
    void nomesDasMesas_data();
    void nomesDasMesas();
};

void TstAssistente::nomesDasMesas_data()
{
    QTest::addColumn<QString>("zona");
    QTest::addColumn<QString>("mesas");
    QTest::newRow("simples") << "Sala" << "Sala 1,Sala 2";
    // A marker typed by the owner must survive as text: "Sala %1" gives "Sala %1 1", whereas
    // chained QString::arg() calls could fill the typed marker instead.
    QTest::newRow("marcador 1") << "Sala %1" << "Sala %1 1,Sala %1 2";
    QTest::newRow("marcador 2") << "%2 Terraço" << "%2 Terraço 1,%2 Terraço 2";
    QTest::newRow("percentagem") << "100%" << "100% 1,100% 2";
}

void TstAssistente::nomesDasMesas()
{
    QFETCH(QString, zona);
    QFETCH(QString, mesas);
    BdTeste t;
    QVERIFY(t.valido());
    // Marks the setup as not done before the wizard's answers are applied.
    QVERIFY(t.exec("UPDATE config SET valor = '0' WHERE chave = 'setup_concluido'"));
    DadosAssistente d;
    d.idioma = "pt";
    d.moduloFiscal = "PT";
    d.adminNome = "Maria";
    d.adminPin = "246813";
    d.zonas = {{zona, 2}};
    QString erro;
    PassoAssistente passo = PassoAssistente::Nenhum;
    QVERIFY2(t.db().aplicarAssistenteInicial(d, erro, passo), qPrintable(erro));
    QCOMPARE(t.valor("SELECT group_concat(nome, ',') FROM (SELECT nome FROM mesas ORDER BY ordem)").toString(),
             mesas);
}

QTEST_MAIN(TstAssistente)
#include "tst_assistente.moc"
