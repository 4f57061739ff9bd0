/*
 * Checks waste records: what registarQuebra writes, what it refuses, and the ticket printed from
 * its result. Most tests build their own BdTeste, fill it through preparar() with two stocked
 * articles and an open account, register the same two lines and read the tables back. A record
 * touches the header, its lines, stock movements, article stock, the audit log and possibly the
 * account, so the failure tests check that these change together or not at all. The ticket tests
 * fill a ResultadoQuebra by hand, as the text depends on the result and the settings, not on a
 * stored record.
 */
#include "TaxasTeste.h"
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/TextoTalao.h"
#include "i18n/I18n.h"
#include "sala/ContaLida.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Builds an order line as the till would hold it. The cost is not part of it: the registration
// takes that from the article.
ItemComanda item(int artigoId, const QString &codigo, const QString &designacao, double qtd)
{
    ItemComanda it;
    it.artigo_id = artigoId;
    it.codigo = codigo;
    it.designacao = designacao;
    it.quantidade = qtd;
    it.preco_unit = 9.99; // selling price: plays no part
    it.iva = taxaIva(QStringLiteral("normal"));
    return it;
}

// The usual input, worth 3.72 + 0.25 = 3.97 at cost. The order matters to the failure tests, whose
// triggers wait for article 51 so that article 50 has already been handled.
const QList<ItemComanda> kDuasLinhas{item(50, QStringLiteral("P1"), QStringLiteral("Pão"), 3),
                                     item(51, QStringLiteral("L2"), QStringLiteral("Leite"), 0.5)};

} // namespace

class TstQuebras : public QObject {
    Q_OBJECT
private slots:
    void registoCompleto();
    void numeracaoPorPosto();
    void motivo_data();
    void motivo();
    void nota_data();
    void nota();
    void linhasSemQuantidade();
    void artigoDesconhecido();
    void recusas();
    void contaDaMesa_data();
    void contaDaMesa();
    void falhaTardiaDesfazTudo_data();
    void falhaTardiaDesfazTudo();
    void semTransacaoSemRegisto();
    void talao();
    void talaoSemControlo();
    void invocavel();

private:
    // Articles 50 (average cost 1.237, stock 10) and 51 (0.50, stock 5) that
    // move stock, and the open account 9 of table 1.
    void preparar(BdTeste &t);
};

void TstQuebras::preparar(BdTeste &t)
{
    QVERIFY(t.valido());
    AppFiscal::carregar(&t.db());
    // A cost with three decimals makes the rounding visible: 1.237 becomes 1.24 before it is
    // multiplied.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO artigos (id, codigo, designacao, stock, baixa_stock, custo_medio) VALUES "
                                  "(50, 'P1', 'Pão', 10, 1, 1.237), (51, 'L2', 'Leite', 5, 1, 0.5)")));
    // The account's stored lines are empty although the tests register two. The registration works
    // from the lines it is given and does not compare them with the stored ones; only the version
    // can tell that the account changed.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO contas_abertas (id, mesa_id, itens, total) VALUES (9, 1, '[]', 4)")));
}

void TstQuebras::registoCompleto()
{
    BdTeste t;
    preparar(t);
    QList<ItemComanda> itens = kDuasLinhas;
    // Two extra lines that must disappear without a refusal. -0.0 is not less than zero, so it
    // counts as a zero quantity, not as a negative one.
    itens << item(51, QStringLiteral("L2"), QStringLiteral("Leite"), 0)
          << item(50, QStringLiteral("P1"), QStringLiteral("Pão"), -0.0);
    const ResultadoQuebra r = t.db().registarQuebra(itens, QStringLiteral("validade"),
                                                    QStringLiteral("  fora de prazo "), 1, ContaLida{9},
                                                    QStringLiteral("Mesa 3"));
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.numero, 1);
    QCOMPARE(r.posto, 1);
    QCOMPARE(r.motivo, QStringLiteral("validade"));
    // 1.237 -> 1.24 x 3 = 3.72; 0.50 x 0.5 = 0.25
    QCOMPARE(r.valor_total, 3.97);
    QCOMPARE(r.linhas.size(), 2);
    QCOMPARE(r.linhas.at(0).custo_unit, 1.24);
    // Rounding only after the multiplication would give 3 x 1.237 = 3.711, hence 3.71. The unit
    // cost is rounded first, so that the printed cost times the quantity gives the printed value.
    QCOMPARE(r.linhas.at(0).valor, 3.72);
    QCOMPARE(r.linhas.at(1).designacao, QStringLiteral("Leite"));
    QCOMPARE(r.linhas.at(1).valor, 0.25);

    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT numero, posto, data, hora, motivo, obs, num_operador, armazem_id, mesa_nome, "
                                  "valor_total, uid FROM quebras")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toString(), r.data);
    QCOMPARE(q.value(3).toString(), r.hora);
    QCOMPARE(q.value(4).toString(), QStringLiteral("validade"));
    // The note is stored without the spaces around it.
    QCOMPARE(q.value(5).toString(), QStringLiteral("fora de prazo"));
    QCOMPARE(q.value(6).toInt(), 1);
    QCOMPARE(q.value(7).toInt(), t.db().armazemStockVenda());
    QCOMPARE(q.value(8).toString(), QStringLiteral("Mesa 3"));
    QCOMPARE(q.value(9).toDouble(), 3.97);
    // A uid in plain hyphenated form has 36 characters; with braces it would have 38.
    QCOMPARE(q.value(10).toString().size(), 36);
    // One call writes exactly one header.
    QVERIFY(!q.next());

    QVERIFY(q.exec(QStringLiteral("SELECT quebra_id, artigo_id, codigo, designacao, quantidade, motivo, custo_unit, valor "
                                  "FROM quebra_linhas ORDER BY id")));
    QStringList linhas;
    while (q.next()) {
        QStringList c;
        // The bound is the number of columns selected above; the two must change together.
        for (int i = 0; i < 8; ++i)
            c << q.value(i).toString();
        linhas << c.join(QLatin1Char('|'));
    }
    // Each line carries the reason again and the rounded unit cost, not the article's 1.237.
    QCOMPARE(linhas, QStringList({QStringLiteral("%1|50|P1|Pão|3|validade|1.24|3.72").arg(r.id),
                                  QStringLiteral("%1|51|L2|Leite|0.5|validade|0.5|0.25").arg(r.id)}));

    // Stock leaves at the sale warehouse; lines of 0 or less move nothing.
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 50")).toDouble(), 7.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 51")).toDouble(), 4.5);
    QVERIFY(q.exec(QStringLiteral("SELECT tipo, doc_type, doc_serie, doc_id, numero, obs, qtd FROM stock_movimentos "
                                  "ORDER BY id")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("quebra"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("QB"));
    // toString() gives an empty string for NULL as well, so this check is what proves the series
    // is stored as empty text and not as NULL.
    QVERIFY(!q.isNull(2));
    QCOMPARE(q.value(2).toString(), QString());
    QCOMPARE(q.value(3).toLongLong(), r.id);
    QCOMPARE(q.value(4).toInt(), 1);
    // The reference reads station/number, which the 1/1 here cannot show; numeracaoPorPosto checks
    // it with 2/1.
    QCOMPARE(q.value(5).toString(), QStringLiteral("Desperdício QB 1/1"));
    // Stock going out is recorded as a negative quantity.
    QCOMPARE(q.value(6).toDouble(), -3.0);
    // One movement for each line kept: a second must exist and a third must not.
    QVERIFY(q.next());
    QVERIFY(!q.next());

    // Closing an account deletes its row.
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE id = 9")).toInt(), 0);

    QVERIFY(q.exec(QStringLiteral("SELECT entidade, entidade_id, valor_anterior, valor_novo, detalhe FROM log_auditoria "
                                  "WHERE tipo = 'desperdicio'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("quebra"));
    QCOMPARE(q.value(1).toLongLong(), r.id);
    QCOMPARE(q.value(2).toString(), QString());
    QCOMPARE(q.value(3).toString(), QStringLiteral("3.97"));
    // Counts the two lines kept, not the four that were sent.
    QCOMPARE(q.value(4).toString(), QStringLiteral("QB 1/1 \u2014 validade \u2014 2 linha(s) (mesa Mesa 3)"));
}

void TstQuebras::numeracaoPorPosto()
{
    BdTeste t;
    preparar(t);
    // Numbers run per station: station 1 takes 1 and 2, then station 2 starts again at 1. A number
    // therefore identifies a record only together with its station.
    QCOMPARE(t.db().registarQuebra(kDuasLinhas, QStringLiteral("outro"), QString(), 1, {}, QString()).numero, 1);
    QCOMPARE(t.db().registarQuebra(kDuasLinhas, QStringLiteral("outro"), QString(), 1, {}, QString()).numero, 2);
    QVERIFY(t.db().configSet(QStringLiteral("sync_posto"), QStringLiteral("2")));
    const ResultadoQuebra r = t.db().registarQuebra(kDuasLinhas, QStringLiteral("outro"), QString(), 1, {}, QString());
    QVERIFY(r.ok);
    QCOMPARE(r.numero, 1);
    QCOMPARE(r.posto, 2);
    QCOMPARE(t.valor(QStringLiteral("SELECT posto FROM quebras WHERE id = %1").arg(r.id)).toInt(), 2);
    QCOMPARE(t.valor(QStringLiteral("SELECT obs FROM stock_movimentos WHERE doc_id = %1 LIMIT 1").arg(r.id)).toString(),
             QStringLiteral("Desperdício QB 2/1"));
    // The ticket names the station that numbered the record, wherever it is printed.
    QVERIFY(t.db().configSet(QStringLiteral("sync_posto"), QStringLiteral("3")));
    QVERIFY(t.db().textoTalaoQuebra(r, QStringLiteral("Ana"), QString()).contains(QStringLiteral("\nQB 2/1\n")));
}

// A reason must match a known key exactly. Unlike the note, it is neither trimmed nor compared
// without regard to case, and whatever does not match is stored as "outro" rather than refused.
void TstQuebras::motivo_data()
{
    QTest::addColumn<QString>("pedido");
    QTest::addColumn<QString>("guardado");
    QTest::newRow("validade") << "validade" << "validade";
    QTest::newRow("furto_perda") << "furto_perda" << "furto_perda";
    QTest::newRow("maiuscula") << "Validade" << "outro";
    QTest::newRow("espaco inicial") << " danificado" << "outro";
    QTest::newRow("vazio") << "" << "outro";
}

void TstQuebras::motivo()
{
    QFETCH(QString, pedido);
    QFETCH(QString, guardado);
    BdTeste t;
    preparar(t);
    const ResultadoQuebra r = t.db().registarQuebra(kDuasLinhas, pedido, QString(), 1, {}, QString());
    QVERIFY(r.ok);
    QCOMPARE(r.motivo, guardado);
    QCOMPARE(t.valor(QStringLiteral("SELECT motivo FROM quebras")).toString(), guardado);
    // Both lines must carry the normalised reason, not the text that was asked for.
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM quebra_linhas WHERE motivo = '%1'").arg(guardado)).toInt(), 2);
}

void TstQuebras::nota_data()
{
    QTest::addColumn<QString>("obs");
    QTest::addColumn<QVariant>("guardada");
    // Two spaces and 300 letters must leave 255 letters. Cutting before trimming would leave only
    // 253, so this row also fixes the order of the two steps.
    const QString longa = QStringLiteral("  ") + QString(300, QLatin1Char('n'));
    QTest::newRow("300 caracteres") << longa << QVariant(QString(255, QLatin1Char('n')));
    QTest::newRow("so espacos") << "   " << QVariant();
}

void TstQuebras::nota()
{
    QFETCH(QString, obs);
    QFETCH(QVariant, guardada);
    BdTeste t;
    preparar(t);
    QVERIFY(t.db().registarQuebra(kDuasLinhas, QStringLiteral("outro"), obs, 1, {}, QString()).ok);
    const QVariant v = t.valor(QStringLiteral("SELECT obs FROM quebras"));
    // Compared first because a NULL and an empty note look the same once turned into text; a note
    // of only spaces must be stored as NULL.
    QCOMPARE(v.isNull(), guardada.isNull());
    if (!guardada.isNull())
        QCOMPARE(v.toString(), guardada.toString());
}

void TstQuebras::linhasSemQuantidade()
{
    BdTeste t;
    preparar(t);
    // A negative quantity is refused, with nothing written.
    const ResultadoQuebra negativa =
        t.db().registarQuebra({item(50, QStringLiteral("P1"), QStringLiteral("Pão"), 1), item(51, QStringLiteral("L2"), QStringLiteral("Leite"), -2)},
                              QStringLiteral("outro"), QString(), 1, ContaLida{9}, QString());
    QVERIFY(!negativa.ok);
    QVERIFY2(negativa.erro.contains(I18n::t("campo.quantidade")), qPrintable(negativa.erro));
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM quebras")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas")).toInt(), 1);

    // A list holding only zero quantities is still accepted: it leaves a header worth 0, with no
    // lines or movements, and closes the account. An empty list is refused instead, as recusas()
    // checks.
    const QList<ItemComanda> zeros{item(50, QStringLiteral("P1"), QStringLiteral("Pão"), 0),
                                   item(51, QStringLiteral("L2"), QStringLiteral("Leite"), 0)};
    const ResultadoQuebra r = t.db().registarQuebra(zeros, QStringLiteral("outro"), QString(), 1, ContaLida{9},
                                                    QString());
    QVERIFY(r.ok);
    QCOMPARE(r.linhas.size(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT valor_total FROM quebras")).toDouble(), 0.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM quebra_linhas")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas")).toInt(), 0);

    // conta_id 0 closes no account.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO contas_abertas (id, mesa_id) VALUES (10, 2)")));
    QVERIFY(t.db().registarQuebra(kDuasLinhas, QStringLiteral("outro"), QString(), 1, {}, QString()).ok);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas")).toInt(), 1);
}

void TstQuebras::artigoDesconhecido()
{
    BdTeste t;
    preparar(t);
    // Neither id nor code: no stock to take, still a line at cost 0.
    const QList<ItemComanda> itens{item(0, QString(), QStringLiteral("Avulso"), 2), kDuasLinhas.first()};
    // The unknown article comes first, to show that it does not stop the known one after it: the
    // total is 0 + 3 x 1.24 = 3.72.
    const ResultadoQuebra r = t.db().registarQuebra(itens, QStringLiteral("danificado"), QString(), 1, {}, QString());
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.linhas.size(), 2);
    QCOMPARE(r.linhas.at(0).valor, 0.0);
    // The missing id is stored as NULL, not as 0, which would look like a reference to an article.
    QVERIFY(t.valor(QStringLiteral("SELECT artigo_id FROM quebra_linhas WHERE designacao = 'Avulso'")).isNull());
    QCOMPARE(r.valor_total, 3.72);
}

void TstQuebras::recusas()
{
    BdTeste t;
    preparar(t);
    // Account 9 is passed in each refusal so that the last count can show it was left open.
    ResultadoQuebra r = t.db().registarQuebra({}, QStringLiteral("outro"), QString(), 1, ContaLida{9}, QString());
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, I18n::t(QStringLiteral("erro.conta_vazia")));

    // User 7 has a role whose permission for this operation is explicitly set to 0.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, papel) VALUES (7, 'Rui', 'x', 'empregado')")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) "
                                  "VALUES ('empregado', 'venda_desperdicio', 0)")));
    // The registration checks the permission itself, as a terminal's request reaches it directly.
    r = t.db().registarQuebra(kDuasLinhas, QStringLiteral("outro"), QString(), 7, ContaLida{9}, QString());
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, I18n::t(QStringLiteral("perm.negado_msg")));

    // The QML entry point must report the same refusal. QVariantMap keeps its keys sorted, so the
    // list compared below is in alphabetical order and shows that a refusal carries nothing but
    // these two.
    const QVariantMap m = t.db().registarQuebraQml({QVariantMap{{QStringLiteral("artigo_id"), 50}}},
                                                   QStringLiteral("outro"), 7, 9, QStringLiteral("Mesa 1"),
                                                   QStringLiteral("Rui"));
    QCOMPARE(m.keys(), QStringList({QStringLiteral("erro"), QStringLiteral("ok")}));
    QCOMPARE(m.value(QStringLiteral("ok")).toBool(), false);
    QCOMPARE(m.value(QStringLiteral("erro")).toString(), I18n::t(QStringLiteral("perm.negado_msg")));

    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM quebras")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas")).toInt(), 1);
}

// The account a waste record closes must still be open and, with a version,
// hold the lines read with it; otherwise nothing is written.
void TstQuebras::contaDaMesa_data()
{
    QTest::addColumn<QString>("sql"); // another station, after the lines were read
    QTest::addColumn<int>("versao");
    QTest::addColumn<bool>("aceite");
    QTest::newRow("como foi lida") << "" << 0 << true;
    // A new account has version 0, so version 1 means it was saved again after the lines were
    // read. Passing 0 is then refused, while -1 skips the version check and closes the account as
    // it stands.
    QTest::newRow("mudada noutro posto") << "UPDATE contas_abertas SET versao = 1 WHERE id = 9" << 0 << false;
    QTest::newRow("mudada, sem versao") << "UPDATE contas_abertas SET versao = 1 WHERE id = 9" << -1 << true;
    QTest::newRow("paga noutro posto") << "DELETE FROM contas_abertas WHERE id = 9" << 0 << false;
    // Leaving out the version does not help when the account is gone: there is nothing left to
    // close, so the waste must not be recorded a second time.
    QTest::newRow("paga, sem versao") << "DELETE FROM contas_abertas WHERE id = 9" << -1 << false;
}

void TstQuebras::contaDaMesa()
{
    QFETCH(QString, sql);
    QFETCH(int, versao);
    QFETCH(bool, aceite);
    BdTeste t;
    preparar(t);
    if (!sql.isEmpty())
        QVERIFY(t.exec(sql));
    const ResultadoQuebra r = t.db().registarQuebra(kDuasLinhas, QStringLiteral("validade"), QString(), 1,
                                                    ContaLida{9, versao}, QStringLiteral("Mesa 1"));
    QCOMPARE(r.ok, aceite);
    QCOMPARE(r.conta_alterada, !aceite);
    // The flag must survive the trip through JSON, so that whoever receives the answer in that
    // form can still tell this refusal from others.
    QCOMPARE(ResultadoQuebra::deJson(r.paraJson()).conta_alterada, !aceite);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM quebras")).toInt(), aceite ? 1 : 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos")).toInt(), aceite ? 2 : 0);
    // One row is left only when the request was refused over a changed account. In the other cases
    // the account was closed by the record or had already been deleted by the row's own SQL.
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE id = 9")).toInt(),
             aceite || !sql.startsWith(QLatin1String("UPDATE")) ? 0 : 1);
    if (!aceite)
        QCOMPARE(r.erro, I18n::t(QStringLiteral("erro.conta_paga_noutro_posto")));
}

// Each row stops the registration at a different write, from the header to the closing of the
// account. The two that wait for article 51 fail after article 50 went through, so there is
// partial work to undo.
void TstQuebras::falhaTardiaDesfazTudo_data()
{
    QTest::addColumn<QString>("gatilho");
    QTest::newRow("cabecalho") << "BEFORE INSERT ON quebras";
    QTest::newRow("baixa de stock") << "BEFORE INSERT ON stock_movimentos WHEN NEW.artigo_id = 51";
    QTest::newRow("segunda linha") << "BEFORE INSERT ON quebra_linhas WHEN NEW.artigo_id = 51";
    // The header is inserted first and its total filled in by a later UPDATE, which is the step
    // stopped here.
    QTest::newRow("total") << "BEFORE UPDATE OF valor_total ON quebras";
    QTest::newRow("fecho da conta") << "BEFORE DELETE ON contas_abertas";
}

void TstQuebras::falhaTardiaDesfazTudo()
{
    QFETCH(QString, gatilho);
    BdTeste t;
    preparar(t);
    // ABORT cancels only the failing statement, so the zero counts below depend on the
    // registration rolling back its whole transaction.
    QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER falha %1 BEGIN SELECT RAISE(ABORT, 'falha forcada'); END")
                       .arg(gatilho)));
    const ResultadoQuebra r = t.db().registarQuebra(kDuasLinhas, QStringLiteral("validade"), QString(), 1, ContaLida{9},
                                                    QStringLiteral("Mesa 3"));
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.contains(QStringLiteral("falha forcada")), qPrintable(r.erro));
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM quebras")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM quebra_linhas")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos")).toInt(), 0);
    // Stock is checked apart from the movements because it is held in the article's own row and
    // must be restored with them.
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 50")).toDouble(), 10.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE id = 9")).toInt(), 1);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'desperdicio'")).toInt(), 0);

    QVERIFY(t.exec(QStringLiteral("DROP TRIGGER falha")));
    // The same request succeeds once the trigger is gone, and gets number 1: the failed attempt
    // left no gap in the numbering and kept the account open.
    const ResultadoQuebra ok = t.db().registarQuebra(kDuasLinhas, QStringLiteral("validade"), QString(), 1,
                                                     ContaLida{9}, QStringLiteral("Mesa 3"));
    QVERIFY2(ok.ok, qPrintable(ok.erro));
    QCOMPARE(ok.numero, 1);
}

void TstQuebras::semTransacaoSemRegisto()
{
    BdTeste t;
    preparar(t);
    // SQLite does not allow a transaction inside another, so with this one open the registration
    // cannot start its own. It must then refuse, because it could not undo its writes by itself.
    QVERIFY(t.exec(QStringLiteral("BEGIN")));
    const ResultadoQuebra r = t.db().registarQuebra(kDuasLinhas, QStringLiteral("validade"), QString(), 1, ContaLida{9},
                                                    QString());
    // Ends the outer transaction before any check, since a failing QVERIFY would leave the test
    // with it still open.
    QVERIFY(t.exec(QStringLiteral("ROLLBACK")));
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.startsWith(QStringLiteral("Erro ao gravar: ")), qPrintable(r.erro));
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM quebras")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 50")).toDouble(), 10.0);
}

void TstQuebras::talao()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet(QStringLiteral("loja_nome"), QStringLiteral("Padaria Central")));
    AppFiscal::carregar(&t.db());

    // Filled by hand so that date, number and amounts are fixed and the whole text can be compared
    // line by line.
    ResultadoQuebra r;
    r.ok = true;
    r.numero = 12;
    r.posto = 2;
    r.data = QStringLiteral("2026-03-05");
    r.hora = QStringLiteral("14:07:09");
    r.motivo = QStringLiteral("danificado");
    r.valor_total = 3.10;
    const QString longa = QStringLiteral("Bolo de chocolate com cobertura de avelã e nata!");
    QCOMPARE(longa.size(), 48);
    // The first name has 50 characters, more than a line can hold. The quantities cover a whole
    // number and a fraction, printed as "1x" and "0,5x".
    r.linhas << LinhaQuebra{longa + QStringLiteral("XY"), 1, 1.5, 1.5} << LinhaQuebra{QStringLiteral("Bolo"), 0.5, 2, 1}
             << LinhaQuebra{QStringLiteral("Água"), 2, 0.3, 0.6};

    const QString rg(40, QLatin1Char('-'));
    // The paper is 40 characters wide. Titles are centred by leading spaces, (40 - 15) / 2 = 12
    // for the shop name, and amounts are pushed to the right edge. "1x " takes 3 characters, which
    // leaves 37 for the article name. The two empty strings at the end mean that the text ends
    // with two line breaks after the signature.
    const QStringList esperado{
        QString(12, QLatin1Char(' ')) + QStringLiteral("Padaria Central"),
        QStringLiteral("          DESPERDICIO / QUEBRA"),
        QStringLiteral("         NAO E DOCUMENTO FISCAL"),
        rg,
        QStringLiteral("QB 2/12"),
        QStringLiteral("Data: 2026-03-05  14:07:09"),
        QStringLiteral("Operador: Ana"),
        QStringLiteral("Motivo: ") + I18n::t(QStringLiteral("comanda.motivo_danificado")),
        rg,
        QStringLiteral("1x ") + longa.left(37),
        QStringLiteral("custo 1,50   1,50").rightJustified(40),
        QStringLiteral("0,5x Bolo"),
        QStringLiteral("custo 2,00   1,00").rightJustified(40),
        QStringLiteral("2x Água"),
        QStringLiteral("custo 0,30   0,60").rightJustified(40),
        rg,
        QStringLiteral("Total ao custo: 3,10").rightJustified(40),
        QString(),
        QStringLiteral("Assinatura: ____________________"),
        QString(),
        QString(),
    };
    const QString texto = t.db().textoTalaoQuebra(r, QStringLiteral("Ana"), QString());
    QCOMPARE(texto.split(QLatin1Char('\n')), esperado);
    QCOMPARE(texto.split(QLatin1Char('\n')).at(9).size(), 40);
    // The table line appears only when a name is given, between the operator and the reason.
    QVERIFY(t.db().textoTalaoQuebra(r, QStringLiteral("Ana"), QStringLiteral("Mesa 5"))
                .contains(QStringLiteral("\nOperador: Ana\nMesa: Mesa 5\nMotivo: ")));
}

void TstQuebras::talaoSemControlo()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Control characters are put in each free text that reaches the ticket: shop, article,
    // operator and table. On a receipt printer, ESC starts a command instead of printing.
    QVERIFY(t.db().configSet(QStringLiteral("loja_nome"), QStringLiteral("Loja\x1b@")));
    AppFiscal::carregar(&t.db());
    ResultadoQuebra r;
    r.posto = 1;
    r.numero = 1;
    r.motivo = QStringLiteral("outro");
    // The literal is split because a hex escape takes every hex digit that follows: joined, "\x1b"
    // and "d" would be read as one character. U+0085 lies outside ASCII but is a control character
    // too.
    r.linhas << LinhaQuebra{QStringLiteral("Bolo\n\x1b" "d\x03" "X\t\u0085"), 1, 1, 1};
    const QString texto = t.db().textoTalaoQuebra(r, QStringLiteral("Ana\r\nX"), QStringLiteral("M\x07" "1"));
    const QStringList l = texto.split(QLatin1Char('\n'));
    // The 21 lines of talao() less two articles of two lines each, plus the table line, make 18. A
    // line break left in any of the texts would raise the count.
    QCOMPARE(l.size(), 18);
    QCOMPARE(l.at(0).trimmed(), QStringLiteral("Loja@"));
    QVERIFY(l.contains(QStringLiteral("1x BolodX")));
    QVERIFY(l.contains(QStringLiteral("Operador: AnaX")));
    QVERIFY(l.contains(QStringLiteral("Mesa: M1")));
    // The line break is itself in the control category, so it has to be excepted: it is the one
    // control character the layout uses.
    for (const QChar c : texto)
        QVERIFY(c == QLatin1Char('\n') || c.category() != QChar::Other_Control);
}

void TstQuebras::invocavel()
{
    BdTeste t;
    preparar(t);
    // The maps are incomplete on purpose: the first has no quantity, and the second no code or
    // name, which leaves artigo_id as the only way to find its cost.
    const QVariantList itens{QVariantMap{{QStringLiteral("artigo_id"), 50}, {QStringLiteral("codigo"), QStringLiteral("P1")},
                                         {QStringLiteral("designacao"), QStringLiteral("Pão")}},
                             QVariantMap{{QStringLiteral("artigo_id"), 51}, {QStringLiteral("quantidade"), 2.0}}};
    const QVariantMap m = t.db().registarQuebraQml(itens, QStringLiteral("validade"), 1, 9, QStringLiteral("Mesa 3"),
                                                   QStringLiteral("Ana"));
    QVERIFY2(m.value(QStringLiteral("ok")).toBool(), qPrintable(m.value(QStringLiteral("erro")).toString()));
    QCOMPARE(m.value(QStringLiteral("numero")).toInt(), 1);
    // Quantity 1 when absent: 1.24 + 2 x 0.50
    QCOMPARE(m.value(QStringLiteral("valor_total")).toDouble(), 2.24);
    QVERIFY(m.value(QStringLiteral("texto")).toString().contains(QStringLiteral("Mesa: Mesa 3")));
    // Only the presence of the printing keys is checked, as their values depend on whether a
    // printer is available.
    for (const char *k : {"impresso", "sem_impressora", "erro_impressao"})
        QVERIFY2(m.contains(QLatin1String(k)), k);
    // This entry point takes no note, so the column must stay NULL.
    QCOMPARE(t.valor(QStringLiteral("SELECT obs FROM quebras")).isNull(), true);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas")).toInt(), 0);

    // Each reason pairs the key to be stored with a translated label to show; "validade" comes
    // first.
    const QVariantList motivos = t.db().motivosQuebraQml();
    QCOMPARE(motivos.size(), 4);
    QCOMPARE(motivos.first().toMap().value(QStringLiteral("chave")).toString(), QStringLiteral("validade"));
    QCOMPARE(motivos.first().toMap().value(QStringLiteral("rotulo")).toString(),
             I18n::t(QStringLiteral("comanda.motivo_validade")));
}

QTEST_GUILESS_MAIN(TstQuebras)
#include "tst_quebras.moc"
