/*
 * Checks how tables are listed with their zone and account figures, which of them an operator may
 * see, and when a table charges the deposit. One database is filled in initTestCase and shared;
 * the listing and operator tests read it, and the last test changes a zone and puts it back. The
 * operator filter builds on the text parser for zone lists, so the parser's cases explain the
 * filter's results.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "sala/DbSala.h"
#include "sala/Mesa.h"
#include "sala/RegraSdr.h"

#include <QtTest>

class TstMesas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listaOrdemAgregadosEZona();
    void zonasDeTexto_data();
    void zonasDeTexto();
    void zonasParaTexto();
    void mesasDoOperador_data();
    void mesasDoOperador();
    void regraSdrDaMesa();

private:
    // Shared by all tests, so a test that changes a row must restore it.
    std::unique_ptr<BdTeste> m_sala;
};

// One shop database per test program: the manager's connection name is fixed.
namespace {
// Zones 1 (deposit) and 2 (take-away, inactive); tables without a zone, with
// a missing zone, inactive, and of equal order; accounts on S1, A and Y2.
void montarSala(BdTeste &t)
{
    QVERIFY(t.exec("DELETE FROM mesas"));
    QVERIFY(t.exec("DELETE FROM zonas"));
    QVERIFY(t.exec("DELETE FROM contas_abertas"));
    QVERIFY(t.exec("DELETE FROM utilizadores"));
    // The zones differ in each flag, so a listing that mixes up the columns or the zones gives a
    // wrong value.
    QVERIFY(t.exec("INSERT INTO zonas (id, nome, ordem, ativo, cobra_sdr, takeaway) VALUES "
                   "(1, 'Sala', 0, 1, 1, 0), (2, 'Esplanada', 1, 0, 0, 1)"));
    // Ids run against the expected order: Z2 has id 1 and Y2 id 2 with the same ordem, so a
    // listing by id would put them the wrong way round. Table 6 points to zone 99, which does not
    // exist.
    QVERIFY(t.exec("INSERT INTO mesas (id, nome, lugares, zona_id, multi_conta, ativo, ordem) VALUES "
                   "(1, 'Z2', 4, 2, 0, 1, 1), (2, 'Y2', 2, 2, 1, 1, 1), (3, 'A', 4, 2, 0, 1, 0), "
                   "(4, 'S1', 6, 1, 0, 1, 0), (5, 'Sem zona', 4, NULL, 0, 1, 9), "
                   "(6, 'Fantasma', 4, 99, 0, 1, 0), (7, 'Inativa', 4, 1, 0, 0, 0)"));
    // The last column covers the ways a zone list can be written: NULL, repeated ids, no positive
    // id, separators alone, and empty text.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, zonas_acesso) VALUES "
                   "(1, 'Ana', '1', NULL), (2, 'Rui', '2', '2,2,5'), (3, 'Eva', '3', '0,-1'), "
                   "(4, 'Ivo', '4', ' , ,'), (5, 'Lia', '5', '')"));
    // Table 4 has its newest account from operator 2, and table 2 from operator 999, who has no
    // row. The newest account is not the first one inserted for either table.
    QVERIFY(t.exec("INSERT INTO contas_abertas (mesa_id, operador_id, itens, total, atualizado_em) VALUES "
                   "(4, 1, '[]', 2.50, '2024-05-01 10:00:00'), "
                   "(4, 2, '[]', 0, '2024-05-01 11:30:00'), "
                   "(3, 1, '[]', 0, '2024-05-01 09:00:00'), "
                   "(2, 1, '[]', 1.20, '2024-05-01 08:00:00'), "
                   "(2, 999, '[]', 3.30, '2024-05-01 12:00:00')"));
}

// Reduces a list to its names, so order and selection can be compared in one step.
QStringList nomes(const QList<Mesa> &l)
{
    QStringList r;
    for (const Mesa &m : l)
        r << m.nome;
    return r;
}
} // namespace

void TstMesas::initTestCase()
{
    m_sala = std::make_unique<BdTeste>();
    QVERIFY(m_sala->valido());
    montarSala(*m_sala);
}

void TstMesas::listaOrdemAgregadosEZona()
{
    BdTeste &t = *m_sala;

    const QList<Mesa> l = t.db().mesas();
    // The table without a zone comes first despite its ordem of 9. Zones follow by their own
    // ordem, tables by ordem inside the zone, and the tie between Y2 and Z2 is settled by name.
    // The missing zone comes last and the inactive table is absent.
    QCOMPARE(nomes(l), QStringList({"Sem zona", "S1", "A", "Y2", "Z2", "Fantasma"}));

    const Mesa &s1 = l.at(1);
    QCOMPARE(s1.zona_nome, QStringLiteral("Sala"));
    QCOMPARE(s1.lugares, 6);
    // Both accounts count, including the one of 0, while the sum is 2.50 + 0. The operator and the
    // time come from the newest account, not from the one with money on it.
    QCOMPARE(s1.n_contas, 2);
    QCOMPARE(s1.total_aberto, 2.5);
    QCOMPARE(s1.ultimo_operador, QStringLiteral("Rui"));
    QCOMPARE(s1.ultima_atividade, QStringLiteral("2024-05-01 11:30:00"));
    QVERIFY(s1.zona_cobra_sdr);
    QVERIFY(!s1.zona_takeaway);

    // Inactive zone still listed with its name and flags; newest account's
    // operator is gone, so the name is empty despite an older known one.
    const Mesa &y2 = l.at(3);
    QCOMPARE(y2.zona_nome, QStringLiteral("Esplanada"));
    QVERIFY(y2.zona_takeaway);
    QVERIFY(y2.multi_conta);
    QCOMPARE(y2.n_contas, 2);
    // 1.20 + 3.30 = 4.50; the account of the unknown operator still counts towards the sum.
    QCOMPARE(y2.total_aberto, 4.5);
    QCOMPARE(y2.ultimo_operador, QString());

    const Mesa &fant = l.at(5);
    // The id is kept although the zone is missing; the name is empty and both flags are off.
    QCOMPARE(fant.zona_id, 99);
    QCOMPARE(fant.zona_nome, QString());
    QVERIFY(!fant.zona_cobra_sdr && !fant.zona_takeaway);
    QCOMPARE(fant.n_contas, 0);
    QCOMPARE(fant.total_aberto, 0.0);
    QCOMPARE(fant.ultimo_operador, QString());
    QCOMPARE(fant.ultima_atividade, QString());

    const QVariantList mapas = t.db().mesasQml();
    QCOMPARE(mapas.size(), l.size());
    QCOMPARE(mapas.at(1).toMap().size(), 13);
    // A table is occupied when its open total is above 0, not when it has accounts. A has one
    // account worth 0 and stays free.
    QCOMPARE(mapas.at(1).toMap().value("ocupada").toBool(), true);     // S1: 2.50 + 0
    QCOMPARE(mapas.at(2).toMap().value("n_contas").toInt(), 1);        // A: one account of 0
    QCOMPARE(mapas.at(2).toMap().value("ocupada").toBool(), false);
    QCOMPARE(mapas.at(0).toMap().value("ocupada").toBool(), false);
    // A NULL zone becomes 0 in the map.
    QCOMPARE(mapas.at(0).toMap().value("zona_id").toInt(), 0);
}

void TstMesas::zonasDeTexto_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QList<int>>("esperado");
    QTest::newRow("vazio") << QString() << QList<int>();
    QTest::newRow("simples") << "1,4,7" << QList<int>({1, 4, 7});
    // Spaces around a number and empty parts between commas are skipped.
    QTest::newRow("brancos e partes vazias") << " 1 , 4,,7 ," << QList<int>({1, 4, 7});
    QTest::newRow("repetido") << "2,2,5" << QList<int>({2, 5});
    // Just whole numbers above 0 are kept, and a repeated one stays at its first position: both 3s
    // give one entry, before the 9.
    QTest::newRow("palavra, negativo, zero") << "3,abc,-1,0,3,9" << QList<int>({3, 9});
    QTest::newRow("so letras") << "abc" << QList<int>();
    QTest::newRow("so virgulas") << " , ," << QList<int>();
    // The number does not fit an int and is dropped alone; the 4 after it is still read.
    QTest::newRow("fora de int") << "99999999999,4" << QList<int>({4});
}

void TstMesas::zonasDeTexto()
{
    QFETCH(QString, texto);
    QFETCH(QList<int>, esperado);
    QCOMPARE(db_zonasDeTexto(texto), esperado);
}

void TstMesas::zonasParaTexto()
{
    // The writer leaves out values of 0 or less but keeps the repeated 3. Repeats are removed on
    // reading, so "3,3,7" would come back as 3 and 7.
    QCOMPARE(db_zonasParaTexto({3, 0, 3, 7}), QStringLiteral("3,3,7"));
    QCOMPARE(db_zonasParaTexto({}), QString());
    QCOMPARE(db_zonasParaTexto({-2, 0}), QString());
    // Order survives the round trip; the list is not sorted.
    QCOMPARE(db_zonasDeTexto(db_zonasParaTexto({5, 1})), QList<int>({5, 1}));
}

// An operator whose zone list has no usable id is not restricted and sees all the listed tables.
// The same holds for no operator and for an unknown one.
void TstMesas::mesasDoOperador_data()
{
    QTest::addColumn<int>("operador");
    QTest::addColumn<QStringList>("esperado");
    const QStringList todas{"Sem zona", "S1", "A", "Y2", "Z2", "Fantasma"};
    QTest::newRow("sem operador") << 0 << todas;
    QTest::newRow("NULL") << 1 << todas;
    // Zones 2 and 5 are allowed and zone 5 has no tables, so the three of zone 2 remain. Tables
    // without a zone are hidden from a restricted operator.
    QTest::newRow("2,2,5") << 2 << QStringList({"A", "Y2", "Z2"});
    QTest::newRow("0,-1") << 3 << todas;
    QTest::newRow("brancos e virgulas") << 4 << todas;
    QTest::newRow("texto vazio") << 5 << todas;
    QTest::newRow("utilizador inexistente") << 77 << todas;
}

void TstMesas::mesasDoOperador()
{
    QFETCH(int, operador);
    QFETCH(QStringList, esperado);
    DatabaseManager &db = m_sala->db();
    QCOMPARE(nomes(db.mesasOperador(operador)), esperado);
    QStringList deMapas;
    // The Qml variant must give the same tables in the same order as the typed one.
    for (const QVariant &v : db.mesasOperadorQml(operador))
        deMapas << v.toMap().value("nome").toString();
    QCOMPARE(deMapas, esperado);
}

void TstMesas::regraSdrDaMesa()
{
    BdTeste &t = *m_sala;
    DatabaseManager &db = t.db();

    // Without a real table, for ids of 0 or less, the second argument decides: true gives a
    // take-away that charges, false gives neither.
    RegraSdr r = db.regraSdrMesa(0, true);
    QVERIFY(r.cobra && r.takeaway);
    r = db.regraSdrMesa(-3, false);
    QVERIFY(!r.cobra && !r.takeaway);

    r = db.regraSdrMesa(4, false);          // zone charges the deposit
    QVERIFY(r.cobra && !r.takeaway);
    // Zone 2 has cobra_sdr 0, so the charge comes from its take-away flag. The false passed in
    // does not matter for a table that exists.
    r = db.regraSdrMesa(3, false);          // take-away zone always charges
    QVERIFY(r.cobra && r.takeaway);
    // Its zone charges the deposit and true is passed in, yet both results are off, so neither is
    // used when the table is not found.
    r = db.regraSdrMesa(7, true);           // inactive table: not found
    QVERIFY(!r.cobra && !r.takeaway);

    // The last table asked is remembered for a minute.
    r = db.regraSdrMesa(4, false);
    QVERIFY(t.exec("UPDATE zonas SET cobra_sdr = 0 WHERE id = 1"));
    r = db.regraSdrMesa(4, false);
    // The zone no longer charges in the database, but the remembered answer still does. A change
    // made by direct SQL is therefore not seen at once.
    QVERIFY(r.cobra);
    // Puts the zone back, since the database is shared by the whole program.
    QVERIFY(t.exec("UPDATE zonas SET cobra_sdr = 1 WHERE id = 1"));
}

QTEST_GUILESS_MAIN(TstMesas)
#include "tst_mesas.moc"
