/*
 * Checks that a sale, consulta, credit note or waste record sent with a request uid is registered
 * once. The signing key is made once for the run, while init() builds a new database for each test
 * row, so counts and numbers start afresh. Most tests go through registar(), which turns an
 * operation name into the matching DatabaseManager call, and then compare the returned JSON with
 * the operation's own table and with pedidos_registo, where accepted uids are kept. Triggers and
 * hand-written rows produce the failures and the old entries that ordinary calls would not.
 */
#include "FiscalTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"

#include <QtTest>

// Registrations that carry a request uid: a repeat returns the first answer
// and writes nothing; a failure takes the uid back with the document.
class TstPedidosRegisto : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void repeticao_data();
    void repeticao();
    void vendaRepetidaComOutrasLinhas();
    void falhaDesfazPedido_data();
    void falhaDesfazPedido();
    void uidDeOutraOperacao();
    void semUidRegistaSempre();
    void uidForaDaForma_data();
    void uidForaDaForma();
    void limpezaSemanal();

private:
    std::unique_ptr<ChaveTeste> m_chave;
    std::unique_ptr<BdTeste> m_bd;
    int m_artigo = 0;
    // Registers op with uid; the answer's JSON and the id of the written row.
    QJsonObject registar(const QString &op, const QString &uid);
    // The table name is joined into the SQL because a name cannot be bound as a parameter; callers
    // pass fixed names only.
    int contar(const QString &tabela) { return m_bd->valor("SELECT COUNT(*) FROM " + tabela).toInt(); }
};

namespace {

// Anything other than consulta and quebra falls through to docs, so sales and credit notes are
// counted in the same table. A count for "nc" therefore includes the sale that the note credits.
QString tabelaDe(const QString &op)
{
    if (op == "consulta")
        return "consultas";
    if (op == "quebra")
        return "quebras";
    return "docs";
}

} // namespace

void TstPedidosRegisto::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    QVERIFY(FiscalManager::assinaturaDisponivel());
}

void TstPedidosRegisto::cleanupTestCase()
{
    // Releases in the reverse order of creation: the last row's database first, then the key.
    m_bd.reset();
    m_chave.reset();
}

void TstPedidosRegisto::init()
{
    // Runs before every data row as well as every plain test. The new database is built before the
    // assignment destroys the previous one, and AppFiscal is then loaded again with the new one.
    m_bd = std::make_unique<BdTeste>();
    BdTeste &t = *m_bd;
    QVERIFY(t.valido());
    AppFiscal::carregar(&t.db());
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t));
    QVERIFY(t.exec("INSERT INTO artigos (codigo, designacao, preco1, stock, baixa_stock, custo_medio) "
                   "VALUES ('P1', 'Pão', 2, 100, 1, 0.8)"));
    m_artigo = t.valor("SELECT MAX(id) FROM artigos").toInt();
}

// Every operation uses the same line, 3 units at 2.0, worth 6.0. Any op not matched by an if is
// taken as a credit note, which adds two rows to docs: a new sale without a uid, then the note
// with it. Calling this twice for "nc" would credit two different sales, so tests that repeat a
// note call emitirNotaCredito themselves.
QJsonObject TstPedidosRegisto::registar(const QString &op, const QString &uid)
{
    DatabaseManager &db = m_bd->db();
    const QList<ItemComanda> itens{itemTeste(m_artigo, "P1", 2.0, 3)};
    if (op == "venda")
        return db.registarVendaReal({}, itens, {Parcela{"cash", 6.0, 10.0}}, 1, {}, {}, QString(), uid)
            .paraJson();
    if (op == "consulta")
        return db.registarConsulta(itens, 1, "Mesa 1", 1, 0, uid).paraJson();
    if (op == "quebra")
        return db.registarQuebra(itens, "validade", QString(), 1, {}, "Mesa 1", uid).paraJson();
    // A credit note on a sale made without a uid.
    const ResultadoVenda v = db.registarVendaReal({}, itens, {Parcela{"cash", 6.0, 6.0}}, 1, {}, {}, QString());
    // QVERIFY expands to a bare return, which does not compile in a function that returns a value;
    // this macro is given the value to hand back. An empty object has no "ok", so callers read it
    // as a failure.
    VERIFICAR_OU_DEVOLVER(v.ok, QJsonObject());
    return db.emitirNotaCredito(int(v.doc_id), "erro_preco", QString(), 1, uid).paraJson();
}

void TstPedidosRegisto::repeticao_data()
{
    QTest::addColumn<QString>("op");
    // The answer names its row id differently for each operation, so the key to look up travels
    // with the row.
    QTest::addColumn<QString>("chaveId");
    QTest::newRow("venda") << "venda" << "doc_id";
    QTest::newRow("consulta") << "consulta" << "doc_id";
    QTest::newRow("nota de credito") << "nc" << "nc_id";
    QTest::newRow("quebra") << "quebra" << "id";
}

void TstPedidosRegisto::repeticao()
{
    QFETCH(QString, op);
    QFETCH(QString, chaveId);
    // The length of op supplies the last digit: 5 for venda, 8 for consulta, 2 for nc, 6 for
    // quebra. It must stay a single digit, or the uid would no longer have its 36 characters.
    const QString uid = "6f1c2a9e-0000-4000-8000-00000000000" + QString::number(op.size());
    const QJsonObject primeira = registar(op, uid);
    QVERIFY2(primeira.value("ok").toBool(), qPrintable(primeira.value("erro").toString()));
    QVERIFY(primeira.value(chaveId).toInteger() > 0);
    const QString tabela = tabelaDe(op);
    // Both figures are taken after the first registration, so the comparisons below isolate what
    // the repeat did.
    const int linhas = contar(tabela);
    const int stock = m_bd->valor("SELECT stock FROM artigos WHERE codigo = 'P1'").toInt();

    // A repeat (a credit note repeat also sells nothing new: its sale is made
    // again, so only the note's own rows are compared).
    const QJsonObject segunda = op == "nc" ? m_bd->db().emitirNotaCredito(1, "erro_preco", QString(), 1, uid).paraJson()
                                           : registar(op, uid);
    // Compares the whole object, not just the id: the repeat must return every field with the
    // value it had the first time.
    QCOMPARE(segunda, primeira);
    QCOMPARE(contar(tabela), linhas);
    QCOMPARE(m_bd->valor("SELECT stock FROM artigos WHERE codigo = 'P1'").toInt(), stock);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM pedidos_registo").toInt(), 1);
    // The stored op is the name of the registration call, not the short name used in these rows.
    QCOMPARE(m_bd->valor("SELECT op FROM pedidos_registo").toString(),
             QString(op == "venda"      ? "registar_venda"
                     : op == "consulta" ? "registar_consulta"
                     : op == "quebra"   ? "registar_quebra"
                                        : "emitir_nota_credito"));
    // No number was taken by the repeat: the chain holds one signed document.
    if (op == "venda")
        QCOMPARE(cadeiaValida(*m_bd, *m_chave, "docs", "FS", m_bd->db().serieAtual(1)), 1);
    if (op == "nc")
        QCOMPARE(m_bd->valor("SELECT COUNT(*) || '/' || MAX(numero) FROM docs WHERE doc_type = 'NC'").toString(),
                 QString("1/1"));
    if (op == "consulta")
        QCOMPARE(cadeiaValida(*m_bd, *m_chave, "consultas", "CM", m_bd->db().serieAtual(1)), 1);
}

// The first answer stands, whatever the repeat carries.
void TstPedidosRegisto::vendaRepetidaComOutrasLinhas()
{
    DatabaseManager &db = m_bd->db();
    const QJsonObject primeira = registar("venda", "0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b70");
    QVERIFY(primeira.value("ok").toBool());
    // Same uid, but 9 units and another payment method for 18.0. The answer must still be the one
    // for 3 units, with no second document or payment row.
    const ResultadoVenda outra =
        db.registarVendaReal({}, {itemTeste(m_artigo, "P1", 2.0, 9)}, {Parcela{"mb", 18.0, 18.0}}, 1, {}, {}, QString(),
                             "0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b70");
    QCOMPARE(outra.paraJson(), primeira);
    QCOMPARE(contar("docs"), 1);
    QCOMPARE(contar("doc_pagamentos"), 1);
}

void TstPedidosRegisto::falhaDesfazPedido_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("tabelaFalha");
    QTest::newRow("venda: pagamentos") << "venda" << "doc_pagamentos";
    QTest::newRow("consulta: linhas") << "consulta" << "consulta_linhas";
    QTest::newRow("quebra: linhas") << "quebra" << "quebra_linhas";
    QTest::newRow("nota de credito: guardar a resposta") << "nc" << "pedidos_registo";
}

// A step that fails after the uid was claimed undoes the uid with the
// document: the retry registers it, under the number the failure left unused.
void TstPedidosRegisto::falhaDesfazPedido()
{
    QFETCH(QString, op);
    QFETCH(QString, tabelaFalha);
    BdTeste &t = *m_bd;
    const QString tabela = tabelaDe(op);
    // The uid is claimed by an INSERT and the answer saved later by an UPDATE. Blocking the UPDATE
    // lets the claim through and fails the last step, when the note is already written.
    const QString evento = tabelaFalha == "pedidos_registo" ? "UPDATE" : "INSERT";
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction
    // open, so earlier writes vanish only if the registration rolls back.
    QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER falha BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'falha de teste'); "
                                  "END")
                       .arg(evento, tabelaFalha)));
    const int antes = contar(tabela);
    const QJsonObject falhada = registar(op, "0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b71");
    QVERIFY(!falhada.value("ok").toBool());
    QVERIFY2(falhada.value("erro").toString().contains("falha de teste"), qPrintable(falhada.value("erro").toString()));
    // The credit note's own sale stands; the note does not.
    QCOMPARE(contar(tabela), antes + (op == "nc" ? 1 : 0));
    QCOMPARE(contar("pedidos_registo"), 0);

    // The trigger must go before the retry, which would otherwise fail in the same way.
    QVERIFY(t.exec("DROP TRIGGER falha"));
    // The credit note is retried on document 1, the sale left by the failed call; registar() would
    // make another sale. Number 1 in the answer shows that the failure used up no number.
    const QJsonObject r = op == "nc" ? t.db().emitirNotaCredito(1, "erro_preco", QString(), 1, "0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b71").paraJson()
                                     : registar(op, "0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b71");
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    if (op == "nc")
        QCOMPARE(r.value("ref").toString(), QStringLiteral("NC %1/1").arg(t.db().serieAtual(1)));
    else
        QCOMPARE(r.value("numero").toInt(), 1);
    QCOMPARE(contar("pedidos_registo"), 1);
}

void TstPedidosRegisto::uidDeOutraOperacao()
{
    QVERIFY(registar("venda", "0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b72").value("ok").toBool());
    // A uid belongs to the operation that first used it. Reuse by another one is refused with an
    // error naming the holder, rather than answered with a document of the wrong kind.
    const QJsonObject c = registar("consulta", "0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b72");
    QVERIFY(!c.value("ok").toBool());
    QVERIFY(c.value("erro").toString().contains("registar_venda"));
    QCOMPARE(contar("consultas"), 0);
}

void TstPedidosRegisto::semUidRegistaSempre()
{
    // Without a uid two identical sales cannot be told from a repeat, so both are registered and
    // pedidos_registo stays empty.
    QVERIFY(registar("venda", QString()).value("ok").toBool());
    QVERIFY(registar("venda", QString()).value("ok").toBool());
    QCOMPARE(contar("docs"), 2);
    QCOMPARE(contar("pedidos_registo"), 0);
}

// A request uid that is not a uid could not tell a repeat: the request is
// refused and registers nothing.
void TstPedidosRegisto::uidForaDaForma_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("uid");
    QTest::newRow("maiúsculas") << "venda" << "0B7A6C2E-5D1F-4E8A-9C3B-2F6D8E1A4B70";
    QTest::newRow("chavetas") << "venda" << "{0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b70}";
    // Has the right length of 36, but the last character is a control character instead of a hex
    // digit, so a check on length alone would let it through.
    QTest::newRow("carácter de controlo") << "venda" << "0b7a6c2e-5d1f-4e8a-9c3b-2f6d8e1a4b7\x1b";
    // Differs from a valid uid only in the version digit that opens the third group: 1 instead of
    // 4.
    QTest::newRow("versão 1") << "venda" << "0b7a6c2e-5d1f-1e8a-9c3b-2f6d8e1a4b70";
    QTest::newRow("texto qualquer") << "consulta" << "pedido-1";
    QTest::newRow("quebra") << "quebra" << "0b7a6c2e5d1f4e8a9c3b2f6d8e1a4b70";
}

void TstPedidosRegisto::uidForaDaForma()
{
    QFETCH(QString, op);
    QFETCH(QString, uid);
    const QJsonObject r = registar(op, uid);
    QVERIFY(!r.value("ok").toBool());
    QVERIFY2(r.value("erro").toString().contains("pedido_uid"), qPrintable(r.value("erro").toString()));
    QCOMPARE(contar(tabelaDe(op)), 0);
    QCOMPARE(contar("pedidos_registo"), 0);
}

void TstPedidosRegisto::limpezaSemanal()
{
    const QDateTime agora = Relogio::agora();
    // Gives the moment that many seconds ago, in a text form whose alphabetical order is also its
    // order in time.
    const auto texto = [&](int segundos) {
        return agora.addSecs(-segundos).toString("yyyy-MM-dd HH:mm:ss");
    };
    const int semana = 7 * 24 * 3600;
    // The entries lie a minute either side of the 604800-second limit, at 604860 and 604740
    // seconds. The margin keeps the result the same if the test takes a few seconds to reach the
    // cleanup.
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO pedidos_registo (pedido_uid, op, resultado, criado_em) VALUES "
                                      "('velho', 'registar_venda', '{}', '%1'), "
                                      "('quase', 'registar_venda', '{}', '%2')")
                           .arg(texto(semana + 60), texto(semana - 60))));
    QCOMPARE(m_bd->db().pedidosRegistoLimpar(), 1);
    QCOMPARE(m_bd->valor("SELECT group_concat(pedido_uid) FROM pedidos_registo").toString(), QString("quase"));
}

// Runs on QCoreApplication, without a display. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstPedidosRegisto)
#include "tst_pedidosregisto.moc"
