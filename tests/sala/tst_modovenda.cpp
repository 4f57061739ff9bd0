/*
 * Checks how DatabaseManager reads, sets and shares the sale mode, kept locally under the config
 * key modo_venda and per station in postos_config. One BdTeste database serves the whole class, so
 * init() wipes those rows before each test or data row. The tests go from the local read, through
 * setting a mode, which also queues it as pending, to clearing what was sent and applying the
 * values of the centre. A QSignalSpy on modoVendaAlterado separates a real change from a mere
 * rewrite.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

class TstModoVenda : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void leitura_data();
    void leitura();
    void definirRecusaValorInvalido();
    void definirGravaPendenteEAvisa();
    void limparPendentesSoDoValorEnviado();
    void gravarFalhaUmaChave();
    void aplicarCentral();
    void terminalSemRedeNaoSincroniza();

private:
    // Created once in initTestCase(), so whatever a test leaves behind reaches the next one unless
    // init() removes it.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {
QJsonObject obj(const QString &k, const QJsonValue &v)
{
    QJsonObject o;
    o.insert(k, v);
    return o;
}
} // namespace

void TstModoVenda::initTestCase()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
}

void TstModoVenda::init()
{
    // Removing sync_posto puts the station number back to its default. aplicarCentral() counts on
    // that being 1, while definirGravaPendenteEAvisa() sets it to 3.
    QVERIFY(m_bd->exec("DELETE FROM config WHERE chave IN ('modo_venda', 'sync_posto')"));
    QVERIFY(m_bd->exec("DELETE FROM postos_config"));
    // gravarFalhaUmaChave() leaves its trigger in place, so it is dropped here.
    QVERIFY(m_bd->exec("DROP TRIGGER IF EXISTS t_mau"));
}

void TstModoVenda::leitura_data()
{
    QTest::addColumn<QString>("guardado");   // null: no row
    QTest::addColumn<QString>("modo");
    // QString() is null, so leitura() writes no row. The "" of the next row is empty but not null,
    // so there a row with an empty value does exist.
    QTest::newRow("ausente") << QString() << "restauracao";
    QTest::newRow("vazio") << "" << "restauracao";
    // The stored text is compared exactly: a capital letter or a trailing space is enough to fall
    // back to restauracao.
    QTest::newRow("maiuscula") << "Retalho" << "restauracao";
    QTest::newRow("branco no fim") << "retalho " << "restauracao";
    QTest::newRow("retalho") << "retalho" << "retalho";
    QTest::newRow("restauracao") << "restauracao" << "restauracao";
}

void TstModoVenda::leitura()
{
    QFETCH(QString, guardado);
    QFETCH(QString, modo);
    if (!guardado.isNull())
        QVERIFY(m_bd->db().configSet("modo_venda", guardado));
    QCOMPARE(m_bd->db().modoVenda(), modo);
    QCOMPARE(m_bd->db().modoRetalho(), modo == QLatin1String("retalho"));
}

void TstModoVenda::definirRecusaValorInvalido()
{
    QSignalSpy sinal(&m_bd->db(), &DatabaseManager::modoVendaAlterado);
    QVERIFY(!m_bd->db().definirModoVenda("Retalho"));
    QCOMPARE(sinal.count(), 0);
    QVERIFY(m_bd->valor("SELECT COUNT(*) FROM config WHERE chave = 'modo_venda'").toInt() == 0);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM postos_config").toInt(), 0);
}

// The station is set to 3 first, so the mode has to land in the postos_config row of station 3 as
// well as in the local config.
void TstModoVenda::definirGravaPendenteEAvisa()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.configSet("sync_posto", "3"));
    QSignalSpy sinal(&db, &DatabaseManager::modoVendaAlterado);

    QVERIFY(db.definirModoVenda("retalho"));
    QCOMPARE(sinal.count(), 1);
    QVERIFY(db.modoRetalho());
    QCOMPARE(db.postoConfigObter(3), obj("modo_venda", "retalho"));

    // Same mode again: written again, pending again, no signal.
    QVERIFY(m_bd->exec("UPDATE postos_config SET pendente = 0"));
    QVERIFY(db.definirModoVenda("retalho"));
    QCOMPARE(sinal.count(), 1);
    // The flag was put to 0 by hand above, so reading 1 proves that an unchanged mode is still
    // queued for sending.
    QCOMPARE(m_bd->valor("SELECT pendente FROM postos_config WHERE posto = 3").toInt(), 1);

    QVERIFY(db.definirModoVenda("restauracao"));
    QCOMPARE(sinal.count(), 2);
    // The new mode replaces the value of station 3 in place; a second row would make this 2.
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM postos_config").toInt(), 1);
    QCOMPARE(db.postoConfigPendentes(), obj("3", obj("modo_venda", "restauracao")));
}

// Clearing takes the value that was sent and drops the pending mark only if the row still holds
// it. Station 1 still has retalho and is cleared; station 2 has moved on to restauracao and stays
// pending, so its newer value is not lost.
void TstModoVenda::limparPendentesSoDoValorEnviado()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.postoConfigGravar(1, obj("modo_venda", "retalho"), true));
    QVERIFY(db.postoConfigGravar(2, obj("modo_venda", "retalho"), true));
    // Station 2 changed after the upload.
    QVERIFY(db.postoConfigGravar(2, obj("modo_venda", "restauracao"), true));
    db.postoConfigLimparPendentes(1, obj("modo_venda", "retalho"));
    db.postoConfigLimparPendentes(2, obj("modo_venda", "retalho"));
    QCOMPARE(db.postoConfigPendentes(), obj("2", obj("modo_venda", "restauracao")));
}

// One refused key makes the call return false, yet the other keys are kept: there is no rollback
// of the whole object. QJsonObject sorts its keys, so "z" stands after the refused "mau" and is
// still stored.
void TstModoVenda::gravarFalhaUmaChave()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(m_bd->exec("CREATE TRIGGER t_mau BEFORE INSERT ON postos_config WHEN NEW.chave = 'mau' "
                       "BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    QJsonObject v;
    v.insert("a", "1");
    v.insert("mau", "x");
    v.insert("z", 5);     // not a string: stored empty
    QVERIFY(!db.postoConfigGravar(4, v, false));
    QVERIFY(db.ultimoErro().contains("recusado"));
    QJsonObject esperado;
    esperado.insert("a", "1");
    esperado.insert("z", "");
    QCOMPARE(db.postoConfigObter(4), esperado);
}

void TstModoVenda::aplicarCentral()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.configSet("modo_venda", "restauracao"));
    // Pending is true here, so this local value must survive the central retalho for station 5
    // below.
    QVERIFY(db.postoConfigGravar(5, obj("modo_venda", "restauracao"), true));   // local, not yet sent
    QSignalSpy sinal(&db, &DatabaseManager::modoVendaAlterado);

    QJsonObject postos;
    postos.insert("1", obj("modo_venda", "retalho"));
    postos.insert("5", obj("modo_venda", "retalho"));
    // A number where text is expected: the row is stored with an empty value, as checked for
    // station 6 below.
    postos.insert("6", obj("modo_venda", 7));
    postos.insert("0", obj("modo_venda", "retalho"));
    postos.insert("-2", obj("modo_venda", "retalho"));
    postos.insert("x", obj("modo_venda", "retalho"));
    postos.insert("7", QJsonValue(3));
    db.postoConfigAplicarCentral(postos);

    // Covers "0" and "-2", and also "x", which QString::toInt() would turn into 0.
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM postos_config WHERE posto <= 0").toInt(), 0);
    QCOMPARE(db.postoConfigObter(5), obj("modo_venda", "restauracao"));
    QCOMPARE(m_bd->valor("SELECT pendente FROM postos_config WHERE posto = 5").toInt(), 1);
    QCOMPARE(db.postoConfigObter(6), obj("modo_venda", ""));
    // Values that come from the centre are stored as not pending, so they are not queued to go
    // back.
    QCOMPARE(m_bd->valor("SELECT pendente FROM postos_config WHERE posto = 1").toInt(), 0);
    // This station (1) takes the central mode.
    QVERIFY(db.modoRetalho());
    QCOMPARE(sinal.count(), 1);
    // Applying the same object again changes nothing for station 1, so the signal count stays at
    // 1.
    db.postoConfigAplicarCentral(postos);
    QCOMPARE(sinal.count(), 1);
}

void TstModoVenda::terminalSemRedeNaoSincroniza()
{
    QVERIFY(!m_bd->db().postoConfigSincronizarTerminal());
}

QTEST_GUILESS_MAIN(TstModoVenda)
#include "tst_modovenda.moc"
