/*
 * Checks the audit trail kept in log_auditoria: the values a write stores, the number of rows
 * kept, what happens when the table cannot be written, and how logins are grouped. Each test opens
 * its own BdTeste, writes through auditoriaGravarQml or the login calls, and reads the table back
 * with SQL. Operators are inserted straight into utilizadores, where the trail finds their names.
 * The login test also steers the time through s_agora, which has to be set before relogioTeste is
 * installed; passing a null pointer to Relogio::definir removes it again.
 */
#include "TestSupport.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
QDateTime s_agora;
// Reads s_agora on each call, so time stands still until a test changes the variable, and the
// clock need not be installed again.
QDateTime relogioTeste() { return s_agora; }
} // namespace

class TstAuditoria : public QObject {
    Q_OBJECT
private slots:
    void colunas_data();
    void colunas();
    void formaSemDetalhePorNome();
    void limite_data();
    void limite();
    void nuncaInterrompe_data();
    void nuncaInterrompe();
    void loginsAgrupados();
};

// Rows: the arguments and the values stored (invalid = NULL).
void TstAuditoria::colunas_data()
{
    // The texts serve as input and as expected value, since they are stored as given or, when
    // empty, as NULL. The ids and the name have expected columns of their own because the write
    // may change them.
    QTest::addColumn<int>("operador");
    QTest::addColumn<QString>("entidade");
    QTest::addColumn<int>("entidadeId");
    QTest::addColumn<QString>("anterior");
    QTest::addColumn<QString>("novo");
    QTest::addColumn<QString>("detalhe");
    QTest::addColumn<QVariant>("opId");
    QTest::addColumn<QVariant>("opNome");
    QTest::addColumn<QVariant>("entId");

    // A default QVariant is null, which the comparison in colunas takes to mean NULL in the
    // database.
    const QVariant nulo;
    QTest::newRow("tudo preenchido") << 40 << "artigo" << 7 << "1.00" << "1.20" << "Café"
                                     << QVariant(40) << QVariant("Marta") << QVariant(7);
    QTest::newRow("textos vazios são NULL") << 40 << "" << 7 << "" << "" << ""
                                            << QVariant(40) << QVariant("Marta") << QVariant(7);
    // Here and in the next row, ids of zero or less are stored as NULL, for the operator and for
    // the entity alike.
    QTest::newRow("operador 0") << 0 << "docs" << 0 << "" << "" << "x" << nulo << nulo << nulo;
    QTest::newRow("ids negativos") << -1 << "docs" << -9 << "" << "" << "x" << nulo << nulo << nulo;
    // The id is kept although no such operator exists; only the name is NULL.
    QTest::newRow("operador inexistente") << 99 << "docs" << 3 << "" << "" << "x" << QVariant(99) << nulo << QVariant(3);
    // Operator 41 is found, but the empty name must become NULL and not an empty string.
    QTest::newRow("operador de nome vazio") << 41 << "docs" << 3 << "" << "" << "x" << QVariant(41) << nulo << QVariant(3);
}

void TstAuditoria::colunas()
{
    QFETCH(int, operador);
    QFETCH(QString, entidade);
    QFETCH(int, entidadeId);
    QFETCH(QString, anterior);
    QFETCH(QString, novo);
    QFETCH(QString, detalhe);
    QFETCH(QVariant, opId);
    QFETCH(QVariant, opNome);
    QFETCH(QVariant, entId);

    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (40, 'Marta', '582047'), (41, '', '')"));
    t.db().auditoriaGravarQml("artigo_preco_alterado", operador, entidade, entidadeId, anterior, novo, detalhe);

    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec("SELECT tipo, operador_id, operador_nome, entidade, entidade_id, valor_anterior, "
                   "valor_novo, detalhe, criado_em FROM log_auditoria ORDER BY id DESC LIMIT 1"));
    QVERIFY(q.next());
    // NULL matches only NULL, so an empty string stored in its place fails. Other values are
    // compared as text, which makes the integer type the driver returns irrelevant.
    auto igual = [](const QVariant &obtido, const QVariant &esperado) {
        if (esperado.isNull())
            return obtido.isNull();
        return !obtido.isNull() && obtido.toString() == esperado.toString();
    };
    auto texto = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    QCOMPARE(q.value(0).toString(), QStringLiteral("artigo_preco_alterado"));
    QVERIFY(igual(q.value(1), opId));
    QVERIFY(igual(q.value(2), opNome));
    QVERIFY(igual(q.value(3), texto(entidade)));
    QVERIFY(igual(q.value(4), entId));
    QVERIFY(igual(q.value(5), texto(anterior)));
    QVERIFY(igual(q.value(6), texto(novo)));
    QVERIFY(igual(q.value(7), texto(detalhe)));
    // The database's UTC time, not the station's.
    const QDateTime criado = QDateTime::fromString(q.value(8).toString(), "yyyy-MM-dd HH:mm:ss");
    QVERIFY(criado.isValid());
    // The stored text names no zone and fromString reads it as local time, so the same date and
    // time are rebuilt as UTC before comparing.
    QDateTime emUtc(criado.date(), criado.time(), QTimeZone::utc());
    // Two minutes leave room for a slow run, yet a clock offset of even one hour, 3600 s, would
    // fail.
    QVERIFY(qAbs(emUtc.secsTo(QDateTime::currentDateTimeUtc())) < 120);
}

void TstAuditoria::formaSemDetalhePorNome()
{
    BdTeste t;
    // Calls by name through the meta-object, as QML does, with six arguments and no detalhe.
    // invokeMethod returns false if the class offers no such form.
    QVERIFY(QMetaObject::invokeMethod(&t.db(), "auditoriaGravarQml", Q_ARG(QString, "guia_anular"), Q_ARG(int, 0),
                                      Q_ARG(QString, "guias"), Q_ARG(int, 5), Q_ARG(QString, ""),
                                      Q_ARG(QString, "anulada")));
    // detalhe is tested with IS NULL, because joining the NULL itself would make the whole result
    // NULL.
    QCOMPARE(t.valor("SELECT tipo || '|' || entidade_id || '|' || valor_novo || '|' || (detalhe IS NULL) "
                     "FROM log_auditoria ORDER BY id DESC LIMIT 1").toString(),
             QStringLiteral("guia_anular|5|anulada|1"));
}

// Rows: rows already in the trail, then one more write.
void TstAuditoria::limite_data()
{
    QTest::addColumn<int>("existentes");
    QTest::addColumn<int>("esperado");
    // The three rows stay within, just pass and far exceed the limit of 2000. In the last one a
    // single write must remove 501 rows.
    QTest::newRow("1999 + 1") << 1999 << 2000;
    QTest::newRow("2000 + 1") << 2000 << 2000;
    QTest::newRow("2500 + 1") << 2500 << 2000;
}

void TstAuditoria::limite()
{
    QFETCH(int, existentes);
    QFETCH(int, esperado);
    BdTeste t;
    // Clears whatever a new database may already have logged, so that existentes is the exact
    // starting count.
    QVERIFY(t.exec("DELETE FROM log_auditoria"));
    // The recursive query counts from 1 up to existentes and inserts one row for each number.
    QVERIFY(t.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                  "INSERT INTO log_auditoria (tipo) SELECT 'antigo' FROM n").arg(existentes)));
    // Ids need not start at 1 after the delete, so the checks below are relative to this value.
    const int maxAntes = t.valor("SELECT MAX(id) FROM log_auditoria").toInt();
    t.db().auditoriaGravarQml("login_falha", 0, "utilizador", 0, "", "", "PIN inválido");
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria").toInt(), esperado);
    // The newest rows by id stay, the new one included.
    QCOMPARE(t.valor("SELECT MAX(id) FROM log_auditoria").toInt(), maxAntes + 1);
    // With 2500 rows numbered 1 to 2500, the new row is 2501 and the lowest one left is 2500 + 2 -
    // 2000 = 502; 502 to 2501 are 2000 rows.
    QCOMPARE(t.valor("SELECT MIN(id) FROM log_auditoria").toInt(), maxAntes + 2 - esperado);
    QCOMPARE(t.valor("SELECT tipo FROM log_auditoria ORDER BY id DESC LIMIT 1").toString(), QStringLiteral("login_falha"));
}

// A trail that cannot be written leaves the callers' work unchanged.
void TstAuditoria::nuncaInterrompe_data()
{
    QTest::addColumn<QString>("sql");
    // query_only refuses writes on the connection but still allows reads, so operators can be
    // looked up.
    QTest::newRow("base só de leitura") << "PRAGMA query_only = ON";
    QTest::newRow("sem tabela") << "DROP TABLE log_auditoria";
}

void TstAuditoria::nuncaInterrompe()
{
    QFETCH(QString, sql);
    BdTeste t;
    // Must come before the statement under test, since query_only would refuse this insert too.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (40, 'Marta', '582047')"));
    QVERIFY(t.exec(sql));

    CapturaLog log;
    t.db().auditoriaGravarQml("recibo", 40, "recibo", 1, "", "10.00", "RG");
    QVERIFY(log.contem("DB: falha a gravar log_auditoria —"));

    int id = 0;
    QString nome;
    // The login has to succeed even though its own audit row cannot be written.
    QVERIFY(t.db().autenticar("582047", id, nome));
    QCOMPARE(id, 40);
    QCOMPARE(t.db().autenticarQml("582047").value("ok").toBool(), true);
    QVERIFY(!t.db().autenticar("000001", id, nome));
    QVERIFY(!t.db().autenticarOperador(40, "000001", id, nome));
    // The failed writes are logged, and those messages must not reveal a PIN, whether it was right
    // or wrong.
    QVERIFY(!log.contem("582047"));
    QVERIFY(!log.contem("000001"));

    // Left out for the read-only case, where the new PIN itself could not be stored either.
    if (sql.startsWith("DROP")) {
        // The PIN change itself is stored even though its audit row is not.
        QString erro;
        QVERIFY2(t.db().alterarPinProprio(40, "582047", "839201", erro), qPrintable(erro));
        QCOMPARE(t.valor("SELECT pin_code FROM utilizadores WHERE id = 40").toString(), QStringLiteral("839201"));
        QVERIFY(!log.contem("839201"));
    }
}

// Accepted logins are grouped like refused ones: one row per operator, origin
// and minute, carrying the count. A flood of 5,000 logins (two operators, from
// this station and from two station addresses, wrong PINs from those among
// them) leaves the older rows of the trail in place; the next minute opens a
// row of its own.
void TstAuditoria::loginsAgrupados()
{
    BdTeste t;
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (40, 'Marta', '582047'), (41, 'Rui', '730215')"));
    for (int i = 1; i <= 10; ++i)
        t.db().auditoriaGravarQml("recibo", 40, "recibo", i, "", "1.00", "RG");
    // The joined ids act as a fingerprint of the ten older rows: losing even one changes the
    // string.
    const QString antigas = t.valor("SELECT group_concat(id) FROM log_auditoria WHERE tipo = 'recibo'").toString();
    // Starts on a full minute; 5000 steps of 10 ms end at 09:00:50, so the whole flood shares one
    // minute.
    s_agora = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0));
    Relogio::definir(relogioTeste);
    // The empty origin is the station itself, which the trail writes as "este posto".
    const QStringList origens{QString(), QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.8")};
    int aceites = 0;
    for (int i = 0; i < 5000; ++i) {
        s_agora = s_agora.addMSecs(10); // the whole flood within 50 s
        const QString &origem = origens.at(i % 3);
        int id = 0;
        QString nome;
        // Wrong PINs come only from the two addresses. Of the 500 values of i ending in 1, 166
        // fall on the empty origin and log in normally, which leaves 334 refusals and 4666
        // accepted logins.
        if (i % 10 == 1 && !origem.isEmpty()) {
            QVERIFY(!t.db().autenticar(QStringLiteral("000000"), id, nome, origem));
            continue;
        }
        // Switches between operator 40, found by PIN alone, and 41, named by id. The cycles of 4
        // and 3 share no factor, so each operator appears with each origin.
        QVERIFY(i % 4 < 2 ? t.db().autenticar(QStringLiteral("582047"), id, nome, origem)
                          : t.db().autenticarOperador(41, QStringLiteral("730215"), id, nome, origem));
        ++aceites;
    }
    // Each row names its origin and its count; the counts add up to the
    // logins once the last are written, shortly after the burst.
    static const QRegularExpression forma(QStringLiteral("^(este posto|10\\.0\\.0\\.[78]): (\\d+) login\\(s\\) neste minuto$"));
    const auto soma = [&t] {
        // A row without a detail adds 0, because the pattern does not match and the empty capture
        // converts to 0.
        int n = 0;
        QSqlQuery q(t.db().ligacao());
        q.exec("SELECT detalhe FROM log_auditoria WHERE tipo = 'login_sucesso'");
        while (q.next())
            n += forma.match(q.value(0).toString()).captured(2).toInt();
        return n;
    };
    // The last counts are written with a delay, so the sum is polled while the event loop runs.
    QTRY_COMPARE_WITH_TIMEOUT(soma(), aceites, 10000);
    Relogio::definir(nullptr);

    QCOMPARE(t.valor("SELECT group_concat(id) FROM log_auditoria WHERE tipo = 'recibo'").toString(), antigas);
    // One row for each of the two addresses that sent wrong PINs, however many they sent.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'login_falha'").toInt(), 2);
    // Two operators times three origins gives six groups, all in the same minute.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'login_sucesso'").toInt(), 6);
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec("SELECT operador_id, entidade_id, detalhe FROM log_auditoria WHERE tipo = 'login_sucesso'"));
    while (q.next()) {
        // For a login the operator is also the entity the row is about, so both ids must agree.
        QCOMPARE(q.value(0).toInt(), q.value(1).toInt());
        QVERIFY2(forma.match(q.value(2).toString()).hasMatch(), qPrintable(q.value(2).toString()));
    }

    // A minute later the same operator and origin start a new row.
    s_agora = s_agora.addSecs(61);
    Relogio::definir(relogioTeste);
    int id = 0;
    QString nome;
    QVERIFY(t.db().autenticar(QStringLiteral("582047"), id, nome, QStringLiteral("10.0.0.7")));
    Relogio::definir(nullptr);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'login_sucesso'").toInt(), 7);
    // A group's first login is stored at once without a detail; no count has been added to this
    // new row yet.
    QVERIFY(t.valor("SELECT detalhe IS NULL FROM log_auditoria ORDER BY id DESC LIMIT 1").toBool());
}

QTEST_GUILESS_MAIN(TstAuditoria)
#include "tst_auditoria.moc"
