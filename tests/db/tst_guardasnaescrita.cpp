/*
 * Runs writes of DatabaseManager against a database that changes under them, and checks both the
 * refusal text they give and the rows left behind. A table of rows supplies the set-up, the SQL of
 * a second writer, the action and the expected outcome; one shared body plays them in that order
 * on a new BdTeste. Actions reduce their differing answers to one QString, empty when the write
 * was accepted, so the body can compare them all alike. A second, smaller table drops a column
 * that a check reads and expects the write to be refused with the database's own error.
 */
#include "EscritorEntre.h"
#include "FiscalTeste.h"
#include "TestSupport.h"

#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "db/DatabaseManager.h"
#include "db/Resultado.h"
#include "i18n/I18n.h"
#include "operadores/UtilizadorGestao.h"

#include <QtTest>

#include <functional>

namespace {

using Acao = std::function<QString(DatabaseManager &)>;
// Set-up beyond SQL (series, an open drawer); empty for none.
using Preparar = std::function<bool(BdTeste &)>;

// The refusal text of a map answer ("ok", "erro"), empty when it was saved.
QString recusaDe(const QVariantMap &r)
{
    // A missing "ok" reads as false, so an answer without that key counts as a refusal and gives
    // whatever text "erro" holds.
    return r.value(QStringLiteral("ok")).toBool() ? QString() : r.value(QStringLiteral("erro")).toString();
}

// The tax number has to stay equal to the one in the first row's SQL, and the name different from
// it: the final query finds the customer by the number and tells by the name whose data stayed.
Cliente clienteNovo()
{
    Cliente c;
    c.contribuinte = QStringLiteral("501234567");
    c.nome = QStringLiteral("Ana do ecrã");
    c.morada = QStringLiteral("Rua 1");
    c.cod_postal = QStringLiteral("1000-001");
    c.localidade = QStringLiteral("Lisboa");
    return c;
}

// The id and flags repeat the user inserted by the row that uses this, so with ativo false the
// active flag is the only one of them that the save changes.
UtilizadorGestao sara(bool ativo)
{
    UtilizadorGestao u;
    u.id = 2;
    u.nome = QStringLiteral("Sara");
    u.ativo = ativo;
    u.usa_pos = true;
    u.gestor_pos = true;
    u.super_user = true;
    return u;
}

// A shop that issues receipts: the series registered and the drawer open.
bool prepararRecibo(BdTeste &t)
{
    // The drawer is not opened when the series fail to register; either failure returns false,
    // which ends the test before any SQL of the row runs.
    return registarSeriesTeste(t, {{11, QStringLiteral("RG")}}) && abrirCaixaTeste(t, 1);
}

// A customer with one invoice of 10 open.
const QStringList kFaturaAberta{
    "INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
    "VALUES ('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa')",
    "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, contribuinte, tot_valor, pendente, uid) "
    "VALUES (1, 3, 1, '2026-01-05', '10:00:00', 'A', 'FT', '500100200', 10, 10, 'D1')"};

// A receipt in cash that settles that invoice whole.
QString reciboDeDez(DatabaseManager &db)
{
    // Id and amount must match kFaturaAberta: document 1 has 10 pending and the receipt takes 10,
    // so an accepted receipt would leave nothing open.
    AlocacaoRecibo a;
    a.doc_id = 1;
    a.valor = 10;
    return db.registarRecibo(QStringLiteral("500100200"), {a}, QStringLiteral("cash"), 0, 1).erro;
}

} // namespace

// The test table keeps its cells by meta type, so QFETCH can only hand back these std::function
// types once they are declared. The macro has to stand at global scope, which is why it comes
// after the unnamed namespace closes.
Q_DECLARE_METATYPE(Acao)
Q_DECLARE_METATYPE(Preparar)

// A writer's rule checked on rows another writer changes (the catalogue pull,
// a count on a connection of its own): a second connection writes between
// the moment the writer would read and the moment it writes, and the writer
// still keeps its rule, because it reads under its own write lock.
class TstGuardasNaEscrita : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once for each row. Renaming one without the other breaks the pair.
    void regraComEscritaEntre_data();
    void regraComEscritaEntre();
    void verificacaoQueFalhaRecusa_data();
    void verificacaoQueFalhaRecusa();
};

void TstGuardasNaEscrita::regraComEscritaEntre_data()
{
    // Cells are matched to columns by position and exact type. That is why the rows wrap their
    // lambdas in Acao(...) and write Preparar() when there is nothing to prepare, while plain
    // literals are stored as QString.
    QTest::addColumn<Preparar>("preparar");
    QTest::addColumn<QStringList>("antes");
    QTest::addColumn<QStringList>("entre");
    QTest::addColumn<Acao>("acao");
    QTest::addColumn<QString>("recusa"); // "?": any refusal
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("esperado");

    // The one row here that expects success. "1:Ana do ecrã" means one customer with that number,
    // carrying the name from clienteNovo: a second insert would give 2, and a write that was
    // dropped would leave "Ana do catálogo".
    QTest::newRow("cliente novo com o NIF que a outra escrita acrescentou: atualiza-o")
        << Preparar()
        << QStringList()
        << QStringList{"INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, ativo, sincronizado) "
                       "VALUES ('501234567', 'Ana do catálogo', 'Rua 2', '2000-002', 'Porto', 1, 1)"}
        << Acao([](DatabaseManager &db) {
               QString erro;
               return db.clienteGravar(clienteNovo(), erro) ? QString() : erro;
           })
        << QString() << "SELECT COUNT(*) || ':' || MAX(nome) FROM clientes WHERE contribuinte = '501234567'"
        << "1:Ana do ecrã";
    // The refusal has to name the supplier that the second writer inserted, a name the action can
    // only learn by reading after that insert. The count of 1 is that writer's own row.
    QTest::newRow("fornecedor com o NIF que a outra escrita acrescentou")
        << Preparar()
        << QStringList()
        << QStringList{"INSERT INTO fornecedores (nome, contribuinte, uid, sync_pendente) "
                       "VALUES ('Frutas do Vale', '509999999', 'FV', 0)"}
        << Acao([](DatabaseManager &db) {
               return recusaDe(db.fornecedorGravarQml(
                   {{"nome", "Frutas Lda"}, {"contribuinte", "509999999"}}));
           })
        << I18n::t(QStringLiteral("forn.erro_nif_repetido"), {{QStringLiteral("nome"), QStringLiteral("Frutas do Vale")}})
        << "SELECT COUNT(*) FROM fornecedores WHERE contribuinte = '509999999'" << "1";
    // Neither article has the code beforehand. The query lists its holders, so "AU2" alone shows
    // that article 1 did not get it as well.
    QTest::newRow("código de barras que a outra escrita deu a outro artigo")
        << Preparar()
        << QStringList{"INSERT INTO artigos (id, designacao, uid) VALUES (1, 'Água', 'AU1'), (2, 'Sumo', 'AU2')"}
        << QStringList{"INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, uid) "
                       "VALUES ('AU2', '5601234000017', 1, 'B2')"}
        << Acao([](DatabaseManager &db) {
               QString erro;
               return db.artigoBarcodeCriar(1, QStringLiteral("5601234000017"), 1, false, 0, &erro) ? QString() : erro;
           })
        << I18n::t(QStringLiteral("erro.codigo_barras_em_uso"),
                   {{QStringLiteral("codigo"), QStringLiteral("5601234000017")}, {QStringLiteral("artigo"), QStringLiteral("Sumo")}})
        << "SELECT group_concat(artigo_uid) FROM artigo_barcodes WHERE codigo = '5601234000017'" << "AU2";
    // The family is empty until the second writer puts article 9 in it; deleting it on an earlier
    // read would leave that article pointing at a family that is gone.
    QTest::newRow("família a que a outra escrita juntou um artigo")
        << Preparar()
        << QStringList{"INSERT INTO familias (id, nome, uid) VALUES (5, 'Chás', 'F5')"}
        << QStringList{"INSERT INTO artigos (id, designacao, familia, uid) VALUES (9, 'Chá verde', 5, 'A9')"}
        << Acao([](DatabaseManager &db) {
               const Feito f = db.gestaoEliminarFamilia(5);
               return f ? QString() : f.erro();
           })
        << I18n::t(QStringLiteral("err.familia_em_uso")) << "SELECT COUNT(*) FROM familias WHERE id = 5" << "1";
    // Before the second write there are two active super users, ids 1 and 2, and removing one
    // would be allowed. Id 1 is not inserted here: the row counts on the test database already
    // having it.
    QTest::newRow("eliminar um super utilizador quando a outra escrita desativou o outro")
        << Preparar()
        << QStringList{"INSERT INTO utilizadores (id, nome, pin_code, ativo, usa_pos, gestor_pos, super_user) "
                       "VALUES (2, 'Sara', '246810', 1, 1, 1, 1)"}
        << QStringList{"UPDATE utilizadores SET ativo = 0 WHERE id = 1"}
        << Acao([](DatabaseManager &db) {
               QString erro;
               return db.gestaoEliminarUtilizador(2, 1, erro) ? QString() : erro;
           })
        << I18n::t(QStringLiteral("erro.ultimo_super_user")) << "SELECT COUNT(*) FROM utilizadores WHERE id = 2" << "1";
    QTest::newRow("desativar um super utilizador quando a outra escrita desativou o outro")
        << Preparar()
        << QStringList{"INSERT INTO utilizadores (id, nome, pin_code, ativo, usa_pos, gestor_pos, super_user) "
                       "VALUES (2, 'Sara', '246810', 1, 1, 1, 1)"}
        << QStringList{"UPDATE utilizadores SET ativo = 0 WHERE id = 1"}
        << Acao([](DatabaseManager &db) {
               UtilizadorGestao u = sara(false);
               QString erro;
               return db.gestaoSalvarUtilizador(u, 1, erro) ? QString() : erro;
           })
        << I18n::t(QStringLiteral("erro.ultimo_super_user")) << "SELECT ativo FROM utilizadores WHERE id = 2" << "1";
    // With 100 owed and 0 paid, a settlement of 60 fits; once the other writer has set pago to
    // 100, nothing is left to settle. "0:100" means no settlement was stored and pago did not grow
    // to 160.
    QTest::newRow("liquidação de uma compra que a outra escrita pagou")
        << Preparar()
        << QStringList{"INSERT INTO fornecedores (id, nome, uid) VALUES (3, 'Frutas do Vale', 'FV')",
                       "INSERT INTO compras (id, uid, posto, numero, data, fornecedor_uid, total, pagamento, pago) "
                       "VALUES (1, 'C1', 1, 1, '2026-01-05', 'FV', 100, 'cc', 0)"}
        << QStringList{"UPDATE compras SET pago = 100 WHERE id = 1"}
        << Acao([](DatabaseManager &db) {
               return recusaDe(db.liquidacaoGravarQml(
                   {{"fornecedor_uid", "FV"},
                    {"meio", "transferencia"},
                    {"linhas", QVariantList{QVariantMap{{"compra_id", 1}, {"valor", 60.0}}}}},
                   0));
           })
        << "?" << "SELECT (SELECT COUNT(*) FROM liquidacoes) || ':' || (SELECT pago FROM compras WHERE id = 1)"
        << "0:100";
    // The guide moved 5 units from warehouse 1 to warehouse 2. A second cancellation would add
    // 'anulacao' movements and replace the reason with "engano"; "noutro posto:0" shows that
    // neither happened.
    QTest::newRow("anular uma guia que a outra escrita anulou: nada é revertido duas vezes")
        << Preparar()
        << QStringList{"INSERT INTO artigos (id, codigo, designacao, baixa_stock, uid) VALUES (1, 'CX', 'Caixa', 1, 'A1')",
                       "INSERT INTO guias (id, uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, "
                       "inicio_transporte) VALUES (1, 'G1', 6, 'GT', 'A', 1, '2026-01-05', '10:00:00', "
                       "'2026-01-05 11:00:00')",
                       "INSERT INTO stock_movimentos (artigo_id, armazem_id, tipo, qtd, doc_id, doc_type, doc_serie, "
                       "numero) VALUES (1, 1, 'transferencia', -5, 1, 'GT', 'A', 1), "
                       "(1, 2, 'transferencia', 5, 1, 'GT', 'A', 1)"}
        << QStringList{"UPDATE guias SET anulado = 1, estado = 'A', anulado_motivo = 'noutro posto' WHERE id = 1"}
        << Acao([](DatabaseManager &db) {
               QString erro;
               return db.anularGuia(1, QStringLiteral("engano"), 0, erro) ? QString() : erro;
           })
        << I18n::t(QStringLiteral("guia.erro_ja_anulada"))
        << "SELECT anulado_motivo || ':' || (SELECT COUNT(*) FROM stock_movimentos WHERE tipo = 'anulacao') "
           "FROM guias WHERE id = 1"
        << "noutro posto:0";
    // The set-up opens the drawer and the second writer closes it. In the result "0:1", 0 is the
    // receipts stored and 1 the invoice still pending above 9, so its 10 were not touched.
    QTest::newRow("recibo com a caixa que a outra escrita fechou")
        << Preparar(&prepararRecibo) << kFaturaAberta
        << QStringList{"UPDATE caixa_sessao SET estado = 'fechada'"} << Acao(&reciboDeDez)
        << I18n::t(QStringLiteral("erro.caixa_fechada_venda"))
        << "SELECT (SELECT COUNT(*) FROM recibos) || ':' || (SELECT COUNT(*) FROM docs WHERE pendente > 9)" << "0:1";
    // The invoice outlives its customer here, so finding the open document is not enough to accept
    // the receipt; the customer has to be looked up as well.
    QTest::newRow("recibo a um cliente que a outra escrita apagou")
        << Preparar(&prepararRecibo) << kFaturaAberta
        << QStringList{"DELETE FROM clientes WHERE contribuinte = '500100200'"} << Acao(&reciboDeDez)
        << I18n::t(QStringLiteral("erro.ft_cliente_inexistente"))
        << "SELECT (SELECT COUNT(*) FROM recibos) || ':' || (SELECT COUNT(*) FROM docs WHERE pendente > 9)" << "0:1";
    // The count is open when the row starts and closed by the second writer, so a line stored
    // afterwards would belong to a closed count. The query expects none.
    QTest::newRow("contagem numa contagem que a outra escrita fechou")
        << Preparar()
        << QStringList{"INSERT INTO artigos (id, designacao, uid) VALUES (1, 'Água', 'AU1')",
                       "INSERT INTO inventarios (id, numero, armazem_id, estado) VALUES (1, 1, 1, 'aberto')"}
        << QStringList{"UPDATE inventarios SET estado = 'fechado' WHERE id = 1"}
        << Acao([](DatabaseManager &db) { return recusaDe(db.inventarioContarQml(1, 1, 3, false)); })
        << I18n::t(QStringLiteral("inv.erro_fechado")) << "SELECT COUNT(*) FROM inventario_linhas" << "0";
}

void TstGuardasNaEscrita::regraComEscritaEntre()
{
    QFETCH(Preparar, preparar);
    QFETCH(QStringList, antes);
    QFETCH(QStringList, entre);
    QFETCH(Acao, acao);
    QFETCH(QString, recusa);
    QFETCH(QString, estado);
    QFETCH(QString, esperado);
    BdTeste t;
    QVERIFY(t.valido());
    // An empty std::function tests as false, so rows built with Preparar() skip this. It runs
    // before the SQL in antes.
    if (preparar)
        QVERIFY(preparar(t));
    for (const QString &sql : antes)
        QVERIFY(t.exec(sql));

    // Declared outside the block because the second writer must be gone before the answer and the
    // stored rows are checked.
    QString obtida;
    {
        EscritorEntre outro(t.db());
        // The second write has to be under way before the action starts; the other way round the
        // action would finish first and meet no conflict. On failure the macro returns from the
        // function, which also destroys outro.
        QVERIFY2(outro.escrever(entre), qPrintable(outro.erro()));
        obtida = acao(t.db());
        // The write waited for the other one, which then committed.
        QVERIFY(outro.confirmado());
        // This proves that the two writes really overlapped, not that the rule held: a writer that
        // read too early could wait just once too. The comparisons after the block catch that one.
        QCOMPARE(outro.esperas(), 1);
    }
    // "?" serves rows that need a refusal but do not fix its text. An empty recusa takes the other
    // branch and demands that the action succeeded.
    if (recusa == QLatin1String("?"))
        QVERIFY(!obtida.isEmpty());
    else
        QCOMPARE(obtida, recusa);
    // The value is compared as text, so a count is written "1" and joined values "0:100".
    QCOMPARE(t.valor(estado).toString(), esperado);
}

// A check whose read fails refuses the write, as a code or tax number in use
// would: a failed read is never taken for "free". The column the check reads
// is gone; the write itself would not need it.
void TstGuardasNaEscrita::verificacaoQueFalhaRecusa_data()
{
    QTest::addColumn<QStringList>("antes");
    QTest::addColumn<Acao>("acao");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("esperado");

    // The number really is taken here, so a refusal alone proves little; the error text checked in
    // the body tells the failed read from an ordinary duplicate.
    QTest::newRow("NIF de fornecedor")
        << QStringList{"INSERT INTO fornecedores (nome, contribuinte, uid) VALUES ('Frutas do Vale', '509999999', 'FV')",
                       "ALTER TABLE fornecedores DROP COLUMN fora_loja"}
        << Acao([](DatabaseManager &db) {
               return recusaDe(db.fornecedorGravarQml({{"nome", "Frutas Lda"}, {"contribuinte", "509999999"}}));
           })
        << "SELECT COUNT(*) FROM fornecedores WHERE contribuinte = '509999999'" << "1";
    // No barcode exists, so the code is free and the failed read is the only ground for refusing
    // it. A stored row would mean that the failure was taken for "not in use".
    QTest::newRow("código de barras")
        << QStringList{"INSERT INTO artigos (id, designacao, uid) VALUES (1, 'Água', 'AU1')",
                       "ALTER TABLE artigo_barcodes DROP COLUMN apagado"}
        << Acao([](DatabaseManager &db) {
               QString erro;
               return db.artigoBarcodeCriar(1, QStringLiteral("5601234000017"), 1, false, 0, &erro) ? QString() : erro;
           })
        << "SELECT COUNT(*) FROM artigo_barcodes" << "0";
}

void TstGuardasNaEscrita::verificacaoQueFalhaRecusa()
{
    QFETCH(QStringList, antes);
    QFETCH(Acao, acao);
    QFETCH(QString, estado);
    QFETCH(QString, esperado);
    BdTeste t;
    QVERIFY(t.valido());
    for (const QString &sql : antes)
        QVERIFY(t.exec(sql));
    const QString recusa = acao(t.db());
    // These are SQLite's words for the dropped column. An accepted write gives an empty text and
    // fails here too.
    QVERIFY2(recusa.contains(QStringLiteral("no such column")), qPrintable(recusa));
    QCOMPARE(t.valor(estado).toString(), esperado);
}

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(TstGuardasNaEscrita)
#include "tst_guardasnaescrita.moc"
