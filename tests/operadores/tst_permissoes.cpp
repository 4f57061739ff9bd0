#include "TestSupport.h"

#include "db/DatabaseManager.h"

#include <QtTest>

class TstPermissoes : public QObject {
    Q_OBJECT
private slots:
    void decisao_data();
    void decisao();
    void semCache();
};

// One operator (id 30) with the given flags and role, at most one rule for
// the role, an optional broken table, then the three questions.
void TstPermissoes::decisao_data()
{
    QTest::addColumn<int>("superUser");
    QTest::addColumn<int>("gestorPos");
    QTest::addColumn<int>("ativo");
    QTest::addColumn<QVariant>("papel");     // invalid = NULL
    QTest::addColumn<QString>("regraPapel"); // empty = no rule row
    QTest::addColumn<QString>("regraGrupo");
    QTest::addColumn<int>("permitido");
    QTest::addColumn<int>("operador");       // id asked about
    QTest::addColumn<QString>("falha");      // table made unreadable
    QTest::addColumn<QString>("chave");
    QTest::addColumn<bool>("pode");
    QTest::addColumn<bool>("ehSuper");
    QTest::addColumn<bool>("gere");

    const QString g = QStringLiteral("venda_descontos");
    const QVariant caixa("caixa");
    //                                      super gestor ativo papel  regra papel/grupo/permitido op  falha chave pode super gere
    QTest::newRow("tabela vazia")           << 0 << 0 << 1 << caixa << "" << "" << 1 << 30 << "" << g << true << false << false;
    QTest::newRow("regra recusa")           << 0 << 0 << 1 << caixa << "caixa" << g << 0 << 30 << "" << g << false << false << false;
    QTest::newRow("regra permite")          << 0 << 0 << 1 << caixa << "caixa" << g << 1 << 30 << "" << g << true << false << false;
    QTest::newRow("permitido 2")            << 0 << 0 << 1 << caixa << "caixa" << g << 2 << 30 << "" << g << true << false << false;
    QTest::newRow("regra de outro grupo")   << 0 << 0 << 1 << caixa << "caixa" << "gestao" << 0 << 30 << "" << g << true << false << false;
    QTest::newRow("regra de outro papel")   << 0 << 0 << 1 << caixa << "mesas" << g << 0 << 30 << "" << g << true << false << false;
    QTest::newRow("grupo com outra caixa")  << 0 << 0 << 1 << caixa << "caixa" << g << 0 << 30 << "" << "Venda_descontos" << true << false << false;
    QTest::newRow("papel com brancos")      << 0 << 0 << 1 << QVariant("  caixa ") << "caixa" << g << 0 << 30 << "" << g << false << false << false;
    QTest::newRow("sem papel (NULL)")       << 0 << 0 << 1 << QVariant() << "caixa" << g << 0 << 30 << "" << g << true << false << false;
    QTest::newRow("papel só brancos")       << 0 << 0 << 1 << QVariant("   ") << "" << "" << 1 << 30 << "" << g << true << false << false;
    QTest::newRow("super user recusado")    << 1 << 0 << 1 << caixa << "caixa" << g << 0 << 30 << "" << g << true << true << true;
    // An inactive or deleted user acts no more; an inactive super user is still reported as one.
    QTest::newRow("super user inativo")     << 1 << 0 << 0 << caixa << "caixa" << g << 0 << 30 << "" << g << false << true << true;
    QTest::newRow("inativo sem regra")      << 0 << 0 << 0 << caixa << "" << "" << 1 << 30 << "" << g << false << false << false;
    QTest::newRow("gestor_pos")             << 0 << 1 << 1 << caixa << "caixa" << g << 0 << 30 << "" << g << false << false << true;
    QTest::newRow("operador 0")             << 1 << 1 << 1 << caixa << "caixa" << g << 0 << 0 << "" << g << true << false << false;
    QTest::newRow("operador negativo")      << 1 << 1 << 1 << caixa << "caixa" << g << 0 << -3 << "" << g << true << false << false;
    QTest::newRow("operador inexistente")   << 0 << 0 << 1 << caixa << "caixa" << g << 0 << 77 << "" << g << false << false << false;
    // A check that cannot be answered refuses.
    QTest::newRow("falha utilizadores")     << 0 << 0 << 1 << caixa << "" << "" << 1 << 30 << "utilizadores" << g << false << false << false;
    QTest::newRow("falha utilizadores super") << 1 << 1 << 1 << caixa << "" << "" << 1 << 30 << "utilizadores" << g << false << false << false;
    QTest::newRow("falha regras")           << 0 << 0 << 1 << caixa << "" << "" << 1 << 30 << "papel_permissoes" << g << false << false << false;
    // ...unless the answer is known before the failing query.
    QTest::newRow("falha regras, super")    << 1 << 0 << 1 << caixa << "" << "" << 1 << 30 << "papel_permissoes" << g << true << true << true;
    QTest::newRow("falha regras, sem papel") << 0 << 0 << 1 << QVariant("") << "" << "" << 1 << 30 << "papel_permissoes" << g << true << false << false;
}

void TstPermissoes::decisao()
{
    QFETCH(int, superUser);
    QFETCH(int, gestorPos);
    QFETCH(int, ativo);
    QFETCH(QVariant, papel);
    QFETCH(QString, regraPapel);
    QFETCH(QString, regraGrupo);
    QFETCH(int, permitido);
    QFETCH(int, operador);
    QFETCH(QString, falha);
    QFETCH(QString, chave);
    QFETCH(bool, pode);
    QFETCH(bool, ehSuper);
    QFETCH(bool, gere);

    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM papel_permissoes"));
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.prepare("INSERT INTO utilizadores (id, nome, pin_code, super_user, gestor_pos, ativo, papel) "
                      "VALUES (30, 'Op', '582047', ?, ?, ?, ?)"));
    q.addBindValue(superUser);
    q.addBindValue(gestorPos);
    q.addBindValue(ativo);
    q.addBindValue(papel.isValid() ? papel : QVariant(QMetaType(QMetaType::QString)));
    QVERIFY(q.exec());
    if (!regraPapel.isEmpty()) {
        QVERIFY(q.prepare("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES (?, ?, ?)"));
        q.addBindValue(regraPapel);
        q.addBindValue(regraGrupo);
        q.addBindValue(permitido);
        QVERIFY(q.exec());
    }
    if (!falha.isEmpty())
        QVERIFY(t.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_fora").arg(falha)));

    QCOMPARE(t.db().operadorPodePermissao(operador, chave), pode);
    QCOMPARE(t.db().operadorEhSuperUser(operador), ehSuper);
    QCOMPARE(t.db().operadorPodeGerirUtilizadores(operador), gere);
}

// Every question reads the tables at the moment it is asked.
void TstPermissoes::semCache()
{
    BdTeste t;
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, papel) VALUES (30, 'Op', '582047', 'caixa')"));
    QVERIFY(t.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'gestao', 0)"));
    QCOMPARE(t.db().operadorPodePermissao(30, "gestao"), false);
    QVERIFY(t.exec("UPDATE utilizadores SET papel = 'gerente' WHERE id = 30"));
    QCOMPARE(t.db().operadorPodePermissao(30, "gestao"), true);
    QVERIFY(t.exec("UPDATE utilizadores SET papel = 'caixa', super_user = 1 WHERE id = 30"));
    QCOMPARE(t.db().operadorPodePermissao(30, "gestao"), true);
    QVERIFY(t.exec("UPDATE utilizadores SET super_user = 0 WHERE id = 30"));
    QCOMPARE(t.db().operadorPodePermissao(30, "gestao"), false);
    QVERIFY(t.exec("DELETE FROM papel_permissoes"));
    QCOMPARE(t.db().operadorPodePermissao(30, "gestao"), true);
}

QTEST_GUILESS_MAIN(TstPermissoes)
#include "tst_permissoes.moc"
