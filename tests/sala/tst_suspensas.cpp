/*
 * Checks parking a sale and taking it back, on the contas_abertas table. A parked sale is an open
 * account with mesa_id -1 and a label; taking it back returns its lines and deletes the row, so it
 * can succeed only once. The tests share one database, emptied of accounts by init(), and use
 * SQLite triggers to stand in for a failed write or another station. Failures are read through the
 * -1 result or the ok flag, together with ultimoErro().
 */
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "sala/ContaAberta.h"

#include <QtTest>

class TstSuspensas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void vendaVaziaRecusada();
    void etiquetaECorte();
    void referenciaPorOmissao();
    void listaEContagem();
    void falhaAoGuardarRemoveALinha();
    void recuperarSoUmaVez();
    void recuperarPerdeACorrida();
    void recuperarContaDeMesaRecusado();
    void recuperarSemLinhas();

private:
    std::unique_ptr<BdTeste> m_bd;
};

namespace {
// One message serves three cases below: a sale already taken, a race lost to another station, and
// an id that belongs to a table's account.
const QString kJaNaoExiste = QStringLiteral("venda suspensa já não existe (recuperada noutro posto?)");

ItemComanda linha(const QString &nome, double qtd)
{
    // The price is fixed at 2 so that totals are easy to follow: 1.5 + 3 units make 9.
    ItemComanda it;
    it.artigo_id = 1;
    it.designacao = nome;
    it.preco_unit = 2;
    it.quantidade = qtd;
    return it;
}

// onde is pasted into the SQL as it is, so it must be a complete condition; the default 1=1 counts
// the whole table.
int contar(BdTeste &t, const QString &onde = QStringLiteral("1=1"))
{
    return t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE ") + onde).toInt();
}
} // namespace

void TstSuspensas::initTestCase()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // The operator who parks in etiquetaECorte().
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (3, 'Maria', '')"));
}

void TstSuspensas::init()
{
    // The triggers have to go before the DELETE below: t_corrida makes SQLite skip deletions on
    // this table without an error, so the old accounts would stay.
    QVERIFY(m_bd->exec("DROP TRIGGER IF EXISTS t_corrida"));
    QVERIFY(m_bd->exec("DROP TRIGGER IF EXISTS t_falha"));
    QVERIFY(m_bd->exec("DELETE FROM contas_abertas"));
}

void TstSuspensas::vendaVaziaRecusada()
{
    QCOMPARE(m_bd->db().suspenderVenda({}, 0, 1, "Maria"), -1);
    QCOMPARE(m_bd->db().ultimoErro(), QStringLiteral("venda vazia"));
    QCOMPARE(contar(*m_bd), 0);
}

void TstSuspensas::etiquetaECorte()
{
    DatabaseManager &db = m_bd->db();
    // The minute may change while the sale is being parked, so the times before and after are both
    // accepted, for example 10:59 and 11:00.
    const QTime antes = QTime::currentTime();
    const int id = db.suspenderVenda({linha("Agua", 1)}, 2, 3, "  Maria  ");
    QVERIFY(id > 0);
    const QString label = m_bd->valor(QStringLiteral("SELECT label FROM contas_abertas WHERE id = %1").arg(id)).toString();
    const QStringList aceites{QStringLiteral("Maria · ") + antes.toString("HH:mm"),
                              QStringLiteral("Maria · ") + QTime::currentTime().toString("HH:mm")};
    QVERIFY2(aceites.contains(label), qPrintable(label));
    // -1 is what sets a parked sale apart from a table's account, although both live in the same
    // table.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT mesa_id FROM contas_abertas WHERE id = %1").arg(id)).toInt(), -1);
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT operador_id FROM contas_abertas WHERE id = %1").arg(id)).toInt(), 3);

    // Sixty characters, of which the label keeps the first 50: no "b" may remain. The separator
    // adds 3 characters and HH:mm adds 5, so the size is 58.
    const QString longa = QString(50, QLatin1Char('a')) + QString(10, QLatin1Char('b'));
    const int id2 = db.suspenderVenda({linha("Agua", 1)}, 2, 3, longa);
    const QString label2 = m_bd->valor(QStringLiteral("SELECT label FROM contas_abertas WHERE id = %1").arg(id2)).toString();
    QVERIFY(label2.startsWith(QString(50, QLatin1Char('a')) + QStringLiteral(" · ")));
    QCOMPARE(label2.size(), 50 + 3 + 5);
}

// A name of spaces only is replaced by a running number: one parked sale with lines is already
// there, so this one becomes 2.
void TstSuspensas::referenciaPorOmissao()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.suspenderVenda({linha("A", 1)}, 2, 1, "X") > 0);
    QVERIFY(db.abrirConta(-1, 1, "vazia") > 0);              // no lines: not counted
    const int id = db.suspenderVenda({linha("B", 1)}, 2, 1, "   ");
    QVERIFY(m_bd->valor(QStringLiteral("SELECT label FROM contas_abertas WHERE id = %1").arg(id))
                .toString().startsWith(QStringLiteral("2 · ")));
}

void TstSuspensas::listaEContagem()
{
    DatabaseManager &db = m_bd->db();
    const int a = db.suspenderVenda({linha("A", 1.5), linha("B", 3)}, 9, 1, "Um");
    QVERIFY(db.abrirConta(-1, 1, "sem linhas") > 0);
    QVERIFY(db.abrirConta(4, 1, QString()) > 0);              // a table's account
    const int b = db.suspenderVenda({linha("C", 1)}, 2, 1, "Dois");

    // Four accounts exist, but the one without lines and the one of table 4 are left out, both
    // here and in the list.
    QCOMPARE(db.vendasSuspensasContagem(), 2);
    const QVariantList l = db.vendasSuspensasQml();
    QCOMPARE(l.size(), 2);
    const QVariantMap m = l.at(0).toMap();
    QCOMPARE(m.value("id").toInt(), a);
    // linhas counts the lines, artigos adds up their quantities: 2 lines, 1.5 + 3 = 4.5.
    QCOMPARE(m.value("linhas").toLongLong(), 2);
    QCOMPARE(m.value("artigos").toDouble(), 4.5);
    QCOMPARE(m.value("total").toDouble(), 9.0);
    QVERIFY(m.value("label").toString().startsWith("Um · "));
    QCOMPARE(l.at(1).toMap().value("id").toInt(), b);
}

// Parking first inserts the account and then writes its lines with an UPDATE. The trigger hits
// only that second step, so the row already inserted has to be removed again; otherwise an empty
// account would stay behind.
void TstSuspensas::falhaAoGuardarRemoveALinha()
{
    QVERIFY(m_bd->exec("CREATE TRIGGER t_falha BEFORE UPDATE OF itens ON contas_abertas "
                       "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"));
    QCOMPARE(m_bd->db().suspenderVenda({linha("A", 1)}, 2, 1, "Maria"), -1);
    QVERIFY(m_bd->db().ultimoErro().contains("disco cheio"));
    QCOMPARE(contar(*m_bd), 0);
}

void TstSuspensas::recuperarSoUmaVez()
{
    DatabaseManager &db = m_bd->db();
    // Only two fields are given; the line still comes back with its full set of 9 keys.
    const int id = db.suspenderVendaQml({QVariantMap{{"designacao", "A"}, {"quantidade", 2}}}, 4, 1, "Rui");
    QVERIFY(id > 0);

    const QVariantList linhas = db.recuperarVendaQml(id);
    QCOMPARE(linhas.size(), 1);
    QCOMPARE(linhas.first().toMap().size(), 9);
    QCOMPARE(linhas.first().toMap().value("quantidade").toDouble(), 2.0);
    QCOMPARE(contar(*m_bd), 0);

    // Starts as true, so the false checked below must have been written by the call.
    bool ok = true;
    QVERIFY(db.recuperarVenda(id, &ok).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(db.ultimoErro(), kJaNaoExiste);
}

// Another station deletes the row between this station's read and its
// deletion: the deletion removes nothing, so this take must fail.
void TstSuspensas::recuperarPerdeACorrida()
{
    DatabaseManager &db = m_bd->db();
    const int id = db.suspenderVenda({linha("A", 1)}, 2, 1, "Ana");
    // RAISE(IGNORE) skips the deletion without an error: the statement succeeds but affects no
    // row. Success therefore has to be judged by the number of rows deleted, not by the query's
    // result, or two stations could both get the same sale.
    QVERIFY(m_bd->exec("CREATE TRIGGER t_corrida BEFORE DELETE ON contas_abertas "
                       "BEGIN SELECT RAISE(IGNORE); END"));
    bool ok = true;
    const QList<ItemComanda> itens = db.recuperarVenda(id, &ok);
    QVERIFY(!ok);
    QVERIFY(itens.isEmpty());
    QCOMPARE(db.ultimoErro(), kJaNaoExiste);
    QVERIFY(db.recuperarVendaQml(id).isEmpty());
}

// An account of table 3 is given a line first, so the refusal comes from its table and not from
// being empty. The account must still be open afterwards.
void TstSuspensas::recuperarContaDeMesaRecusado()
{
    DatabaseManager &db = m_bd->db();
    const int mesa = db.abrirConta(3, 1, QString());
    QVERIFY(db.atualizarConta(mesa, {linha("A", 1)}, 2));
    bool ok = true;
    QVERIFY(db.recuperarVenda(mesa, &ok).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(db.ultimoErro(), kJaNaoExiste);
    QCOMPARE(db.contasAbertas(3).size(), 1);
}

// An account without lines can be taken: the list is empty, ok is true and the row is gone. An
// empty list alone therefore does not mean failure; the caller has to look at ok.
void TstSuspensas::recuperarSemLinhas()
{
    DatabaseManager &db = m_bd->db();
    const int id = db.abrirConta(-1, 1, "meia");
    bool ok = false;
    QVERIFY(db.recuperarVenda(id, &ok).isEmpty());
    QVERIFY(ok);
    QCOMPARE(contar(*m_bd), 0);
}

QTEST_GUILESS_MAIN(TstSuspensas)
#include "tst_suspensas.moc"
