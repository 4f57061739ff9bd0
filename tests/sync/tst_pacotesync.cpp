/*
 * Fills a throwaway shop database and checks the upload package that syncRecolherPendentes builds
 * from it: one JSON array per table, with the rows still to send. Two tests load the same fixture,
 * one to compare the key names of the rows and the other their values and which rows are taken.
 * Another uses generated documents to test the row limit and the stored cursor, and the last goes
 * through the program's own writers to check the uids and the signature they store. The small
 * helpers read the expected columns from the database itself and pick package rows by id, so the
 * tests do not depend on a row's position.
 */
#include "FiscalTeste.h"
#include "TestSupport.h"

#include "catalogo/ColunasArtigo.h"
#include "db/DatabaseManager.h"
#include "devices/ImpressoraInfo.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"
#include "producao/LinhaAnulacao.h"
#include "sync/DbSync.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

namespace {

// One row or more of every table of the package, with the special cases.
const char *const kFixture[] = {
    "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, key_bin, uid) VALUES "
    "(1, 1, 1, '2026-03-01', '10:00:00', 'A', 'FS', X'0102FF', 'd1'), "
    "(2, 1, 2, '2026-03-01', '10:05:00', 'A', 'FS', NULL, 'd2')",
    "INSERT INTO doc_linhas (doc_id, designacao, quantidade, preco_unit, valor) VALUES "
    "(1, 'Café', 2, 0.8, 1.6), (1, 'Bolo', 1, 1.5, 1.5)",
    "INSERT INTO consultas (id, tipo_doc, doc_type, doc_serie, numero, uid) VALUES (1, 5, 'CM', 'A', 1, 'c1')",
    "INSERT INTO consulta_linhas (consulta_id, designacao, quantidade) VALUES (1, 'Água', 1)",
    "INSERT INTO quebras (id, numero, data, uid) VALUES (1, 1, '2026-03-01', 'q1')",
    "INSERT INTO quebra_linhas (quebra_id, designacao, quantidade) VALUES (1, 'Pão', 3)",
    "INSERT INTO recibos (id, doc_serie, numero, d_doc, uid) VALUES (1, 'A', 1, '2026-03-01', 'r1')",
    "INSERT INTO recibo_linhas (recibo_id, doc_uid, valor) VALUES (1, 'd1', 3.1)",
    "INSERT INTO guias (id, uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, inicio_transporte, key_bin) "
    "VALUES (1, 'gt1', 20, 'GT', 'A', 1, '2026-03-01', '09:00:00', '2026-03-01 09:10:00', X'00FF10')",
    "INSERT INTO guia_linhas (guia_id, linha, descricao) VALUES (1, 1, 'Caixa')",
    "INSERT INTO clientes (id, contribuinte, nome, sync_pendente, sincronizado) VALUES (1, '123456789', 'Ana', 1, 0)",
    "INSERT INTO compras (id, uid, numero, data) VALUES (1, 'p1', 1, '2026-03-01')",
    "INSERT INTO compra_linhas (compra_id, designacao, quantidade) VALUES (1, 'Farinha', 10)",
    "INSERT INTO mov_armazem (id, uid, numero, tipo, data) VALUES (1, 'm1', 1, 'TR', '2026-03-01')",
    "INSERT INTO mov_armazem_linhas (mov_id, designacao, quantidade) VALUES (1, 'Farinha', 2)",
    "INSERT INTO liquidacoes (id, uid, numero, data) VALUES (1, 'l1', 1, '2026-03-01')",
    "INSERT INTO liquidacao_linhas (liquidacao_id, compra_uid, valor) VALUES (1, 'p1', 5)",
    "INSERT INTO inventarios (id, uid, numero, estado, sync_pendente) VALUES "
    "(1, 'i1', 1, 'aberto', 1), (2, 'i2', 2, 'fechado', 1)",
    "INSERT INTO inventario_linhas (inventario_id, artigo_id, qtd_contada) VALUES (2, 1, 4)",
    "INSERT INTO fornecedores (id, uid, nome, sync_pendente) VALUES (1, 'f1', 'Moagem', 1), (2, NULL, 'Sem uid', 1)",
    "INSERT INTO stock_movimentos (id, artigo_id, qtd, uid) VALUES (1, 1, -2, 's1')",
    "INSERT INTO caixa (id, lid, d, valor, uid) VALUES (1, 1, '2026-03-01', 50, 'cx1')",
    "INSERT INTO caixa_sessao (id, estado, uid) VALUES (1, 'fechada', 'ss1'), (2, 'aberta', 'ss2')",
    "INSERT INTO pedido_anulacoes (id, mesa_id, qtd, uid) VALUES (1, 3, 1, 'an1')",
    "INSERT INTO familias (id, nome, uid, sync_pendente, familia_pai) VALUES "
    "(1, 'Bebidas', 'fam1', 1, NULL), (2, 'Cafés', 'fam2', 1, 1), (3, 'Sem uid', NULL, 0, NULL)",
    "INSERT INTO artigos (id, codigo, designacao, familia, uid, sync_pendente, taxa_sdr, sdr_unidades) VALUES "
    "(1, 'A1', 'Café', 2, 'a1', 1, NULL, NULL), (7, 'A7', 'Sem uid', NULL, NULL, 1, 1, 6), "
    "(3, 'A3', 'Enviado', 1, 'a3', 0, 0, 1)",
    "INSERT INTO seccoes (id, nome, uid, sync_pendente) VALUES (9, 'Bar', 'se1', 1)",
    "INSERT INTO impressoras (id, nome, uid, sync_pendente) VALUES (9, 'Bar', 'im1', 1)",
    "INSERT INTO balancas (id, nome, uid, sync_pendente) VALUES (9, 'Peixe', 'ba1', 1)",
    "INSERT INTO utilizadores (id, nome, pin_code, uid, sync_pendente, zonas_acesso) VALUES "
    "(20, 'Todas nulo', '482913', 'u20', 1, NULL), (21, 'Todas vazio', '573920', 'u21', 1, '')",
    "INSERT INTO comentarios (id, descricao, uid, sync_pendente) VALUES (1, 'Sem gelo', 'co1', 1)",
    "INSERT INTO grupos_opcoes (id, nome, uid, sync_pendente, eliminado) VALUES "
    "(1, 'Tamanho', 'g1', 1, 0), (2, 'Antigo', 'g2', 1, 1), (3, 'Sem uid', NULL, 1, 0)",
    "INSERT INTO opcoes_grupo_itens (id, grupo_id, nome, preco_extra, padrao, ordem) VALUES "
    "(1, 1, 'Grande', 0.5, 0, 2), (2, 1, 'Pequeno', 0, 1, 1), (3, 2, 'Velho', 0, 0, 1)",
    "INSERT INTO artigo_grupos_opcoes (artigo_id, grupo_id, ordem) VALUES (1, 2, 0), (1, 1, 1), (1, 3, 2)",
    "INSERT INTO artigo_barcodes (id, artigo_uid, codigo, uid, sync_pendente, apagado) VALUES "
    "(1, 'a1', '5601', 'b1', 1, 1), (2, 'a1', '5602', 'b2', 1, 0)",
};

// Reads the column names from the live schema, so a column added to a table is expected in the
// package at once, with no list to edit here. A table that does not exist gives an empty list.
QStringList colunas(BdTeste &t, const QString &tabela)
{
    QStringList r;
    QSqlQuery q(t.db().ligacao());
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tabela));
    while (q.next())
        r << q.value(1).toString();
    return r;
}

// Works on its own copy, so the caller's list keeps its order. Sorting both sides makes a
// comparison ignore order but still fail on a missing, extra or repeated name.
QStringList ordenadas(QStringList l)
{
    l.sort();
    return l;
}

// Finds a row by id and returns an empty object when there is none. On that empty object value()
// gives Undefined, which is not the same as a JSON null.
QJsonObject linha(const QJsonObject &pacote, const QString &tabela, qint64 id)
{
    for (const QJsonValue &v : pacote.value(tabela).toArray())
        if (v.toObject().value("id").toInteger() == id)
            return v.toObject();
    return {};
}

// Keeps the order of the package, so comparing with a literal list checks the order of the rows as
// well as which ones were taken.
QList<qint64> ids(const QJsonObject &pacote, const QString &tabela)
{
    QList<qint64> r;
    for (const QJsonValue &v : pacote.value(tabela).toArray())
        r << v.toObject().value("id").toInteger();
    return r;
}

} // namespace

// The upload package: which rows go, with which keys.
class TstPacoteSync : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared. Each one builds its own BdTeste, so none
    // depends on rows left by another.
    void vazio();
    void chavesExatas();
    void linhasEspeciais();
    void limiteECursor();
    void uidsDosEscritores();
};

// With nothing to send, the package still has a key for every table, each with an empty array. The
// reader of the package can therefore count on the keys being there.
void TstPacoteSync::vazio()
{
    BdTeste t;
    const QJsonObject p = t.db().syncRecolherPendentes(500);
    QCOMPARE(ordenadas(p.keys()), ordenadas(db_tabelasPacoteSync()));
    // The name list compared above comes from the program, so a table added there would change
    // both sides together. The literal number makes such a change show up here.
    QCOMPARE(p.keys().size(), 24);
    for (const QString &k : p.keys())
        QVERIFY2(p.value(k).isArray() && p.value(k).toArray().isEmpty(), qPrintable(k));
}

// Compares whole sets of keys, so a column that slips into the package fails just like one that
// goes missing. The first two groups take their expectation from the schema, and the last one
// spells its keys out by hand.
void TstPacoteSync::chavesExatas()
{
    BdTeste t;
    for (const char *sql : kFixture)
        QVERIFY(t.exec(QString::fromUtf8(sql)));
    const QJsonObject p = t.db().syncRecolherPendentes(500);

    // Tables sent with every column (plus their lines).
    for (const char *tabela : {"docs", "consultas", "quebras", "recibos", "compras", "mov_armazem", "liquidacoes"}) {
        const QJsonObject o = p.value(tabela).toArray().first().toObject();
        // For these seven tables a new column travels without any change to this test. The one key
        // that is not a column is "linhas", the array of child rows.
        QCOMPARE(ordenadas(o.keys()), ordenadas(colunas(t, tabela) << "linhas"));
    }
    // These four have no child table, so the keys are the columns and nothing else.
    for (const char *tabela : {"stock_movimentos", "caixa", "caixa_sessao", "pedido_anulacoes"})
        QCOMPARE(ordenadas(p.value(tabela).toArray().first().toObject().keys()), ordenadas(colunas(t, tabela)));
    QStringList guia = colunas(t, "guias");
    // Two differences from the plain tables: the sync_pendente mark stays at home, and the
    // signature travels under another name. replace() needs a valid index, so this relies on guias
    // having a key_bin column.
    guia.removeAll("sync_pendente");
    guia.replace(guia.indexOf("key_bin"), "key_bin_b64");
    QCOMPARE(ordenadas(p.value("guias").toArray().first().toObject().keys()), ordenadas(guia << "linhas"));
    QStringList inventario = colunas(t, "inventarios");
    // Counts leave out the sync_pendente mark too, but otherwise follow the schema.
    inventario.removeAll("sync_pendente");
    QCOMPARE(ordenadas(p.value("inventarios").toArray().first().toObject().keys()), ordenadas(inventario << "linhas"));

    // Tables sent with a fixed set of keys.
    const QList<QPair<const char *, QStringList>> fixas{
        {"clientes",
         {"id", "contribuinte", "nome", "morada", "cod_postal", "localidade", "telefone", "email", "limite_credito",
          "ativo"}},
        {"fornecedores",
         {"id", "uid", "numero", "nome", "contribuinte", "telefone", "telemovel", "email", "morada", "cp",
          "localidade", "pais", "obs", "desactivo", "prazo"}},
        {"artigos", colunasArtigo(ColunaArtigo::Envio) << "familia_uid" << "grupos_opcoes_uids"},
        {"seccoes", {"id", "uid", "nome", "impressora_id", "ordem", "ativo", "modo_envio"}},
        {"impressoras", {"id", "uid", "nome", "tipo", "destino", "ordem", "ativo"}},
        {"balancas", {"id", "uid", "nome", "tipo", "destino", "protocolo", "modelo", "ordem", "ativo"}},
        {"familias", {"id", "uid", "nome", "cor_hex", "img", "ativo", "familia_pai", "familia_pai_uid"}},
        {"utilizadores",
         {"id", "uid", "nome", "email", "pin_code", "idioma", "ativo", "usa_pos", "gestor_pos", "super_user", "papel",
          "zonas_acesso", "pin_alterar"}},
        {"comentarios", {"id", "uid", "descricao"}},
        {"grupos_opcoes", {"id", "uid", "nome", "selecao_min", "selecao_max", "itens"}},
        {"artigo_barcodes", {"id", "uid", "artigo_uid", "codigo", "quantidade", "preco_override"}},
    };
    // Some rows have a set of keys that depends on their values, so the row to compare is chosen
    // for two of the tables: user 21 has '' as zones and keeps the key, and barcode 2 is not
    // deleted. For the rest -1 means the first row; for grupos_opcoes that is group 1, a live one,
    // which has "itens".
    for (const auto &[tabela, chaves] : fixas) {
        // the rows without the special keys (NULL zones, deleted barcode)
        const qint64 id = QLatin1String(tabela) == "utilizadores" ? 21 : QLatin1String(tabela) == "artigo_barcodes" ? 2 : -1;
        const QJsonObject o = id < 0 ? p.value(tabela).toArray().first().toObject() : linha(p, tabela, id);
        QCOMPARE(ordenadas(o.keys()), ordenadas(chaves));
    }
}

// Follows single fixture rows through the package. The fixture sets values against the id order on
// purpose of these checks: option 2 ("Pequeno", ordem 1) must come before option 1 ("Grande",
// ordem 2), so the options follow ordem and not id.
void TstPacoteSync::linhasEspeciais()
{
    BdTeste t;
    for (const char *sql : kFixture)
        QVERIFY(t.exec(QString::fromUtf8(sql)));
    const QJsonObject p = t.db().syncRecolherPendentes(500);

    // Rows taken and left out.
    QCOMPARE(ids(p, "caixa_sessao"), QList<qint64>{1});      // the open session waits until it closes
    // Count 1 has sync_pendente = 1 just like count 2, so the mark is not enough while estado is
    // 'aberto'.
    QCOMPARE(ids(p, "inventarios"), QList<qint64>{2});       // the open count too
    // Supplier 2 is marked as pending, so the missing uid is what keeps it out.
    QCOMPARE(ids(p, "fornecedores"), QList<qint64>{1});      // no uid, not sent
    QCOMPARE(ids(p, "grupos_opcoes"), (QList<qint64>{1, 2})); // no uid, not sent
    // An article goes even without a uid, as 7 shows, unlike suppliers and option groups. Article
    // 3 has a uid but sync_pendente = 0, so it stays out.
    QCOMPARE(ids(p, "artigos"), (QList<qint64>{1, 7}));
    // Family 3 has neither a uid nor the pending mark.
    QCOMPARE(ids(p, "familias"), (QList<qint64>{1, 2}));

    // Lines, in id order, also for a parent without lines.
    QCOMPARE(linha(p, "docs", 1).value("linhas").toArray().size(), 2);
    QCOMPARE(linha(p, "docs", 1).value("linhas").toArray().at(0).toObject().value("designacao").toString(), "Café");
    QCOMPARE(linha(p, "docs", 2).value("linhas").toArray(), QJsonArray());
    QCOMPARE(linha(p, "inventarios", 2).value("linhas").toArray().size(), 1);
    QCOMPARE(linha(p, "guias", 1).value("linhas").toArray().size(), 1);

    // Signatures: documents in Base64 under key_bin (null when none), guides under key_bin_b64.
    QCOMPARE(QByteArray::fromBase64(linha(p, "docs", 1).value("key_bin").toString().toLatin1()),
             QByteArray("\x01\x02\xFF", 3));
    // isNull() is false for a missing key, so the key has to be there with a null in it.
    QVERIFY(linha(p, "docs", 2).value("key_bin").isNull());
    // The explicit length is needed because the first byte is zero and would end a C string at
    // once. The three bytes 00 FF 10 become "AP8Q".
    QCOMPARE(linha(p, "guias", 1).value("key_bin_b64").toString(), QByteArray("\x00\xFF\x10", 3).toBase64());

    // Numbers stay numbers, NULL is null.
    QCOMPARE(linha(p, "docs", 1).value("numero"), QJsonValue(1));
    // The fixture never sets obs, so the column is NULL in the database.
    QVERIFY(linha(p, "docs", 1).value("obs").isNull());

    // Articles: defaults, the family's uid, the live linked groups in link order.
    const QJsonObject a1 = linha(p, "artigos", 1);
    // Article 1 has NULL in both taxa_sdr and sdr_unidades, and the package replaces them with 0
    // and 1. Neither column is sent as null.
    QCOMPARE(a1.value("taxa_sdr"), QJsonValue(0));
    QCOMPARE(a1.value("sdr_unidades"), QJsonValue(1));
    // The article row stores the local number 2 in familia; the package adds the uid of that
    // family, "fam2".
    QCOMPARE(a1.value("familia_uid").toString(), "fam2");
    // Article 1 is linked to groups 2, 1 and 3, in that order. Group 2 is eliminated and group 3
    // has no uid, so "g1" is what remains.
    QCOMPARE(a1.value("grupos_opcoes_uids").toString(), "g1");
    // Article 7 has no family, and the key is still sent, as null.
    QVERIFY(linha(p, "artigos", 7).value("familia_uid").isNull());
    QCOMPARE(linha(p, "artigos", 7).value("grupos_opcoes_uids").toString(), "");
    // Family 2 has familia_pai = 1, whose uid is "fam1".
    QCOMPARE(linha(p, "familias", 2).value("familia_pai_uid").toString(), "fam1");
    QCOMPARE(linha(p, "familias", 1).value("familia_pai_uid").toString(), "");
    // The fixture gives no modo_envio, so this text is a default.
    QCOMPARE(linha(p, "seccoes", 9).value("modo_envio").toString(), "impressora");

    // Users: NULL zones leave the key out, "" stays.
    QVERIFY(!linha(p, "utilizadores", 20).contains("zonas_acesso"));
    // An empty text and a missing key are different answers here: the comparison fails if the key
    // is left out, because Undefined is not equal to "".
    QCOMPARE(linha(p, "utilizadores", 21).value("zonas_acesso"), QJsonValue(""));
    QCOMPARE(linha(p, "utilizadores", 21).value("pin_alterar"), QJsonValue(0));

    // Option groups: a live one with its options in order, an eliminated one bare.
    QCOMPARE(linha(p, "grupos_opcoes", 1).value("itens").toArray(),
             (QJsonArray{QJsonObject{{"nome", "Pequeno"}, {"preco_extra", 0.0}, {"padrao", 1}},
                         QJsonObject{{"nome", "Grande"}, {"preco_extra", 0.5}, {"padrao", 0}}}));
    // The whole object is compared, so "itens" must be absent even though the option 'Velho' still
    // belongs to this group in the database. The limits 0 and 1 are defaults, as the fixture sets
    // neither.
    QCOMPARE(linha(p, "grupos_opcoes", 2),
             (QJsonObject{{"id", 2}, {"uid", "g2"}, {"nome", "Antigo"}, {"selecao_min", 0}, {"selecao_max", 1},
                          {"eliminado", 1}}));

    // Barcodes: "apagado" only on the deleted one.
    QCOMPARE(linha(p, "artigo_barcodes", 1).value("apagado"), QJsonValue(1));
    // Barcode 2 has apagado = 0 in its row, and the key is left out instead of being sent as 0.
    QVERIFY(!linha(p, "artigo_barcodes", 2).contains("apagado"));

    // Closing the session and the count brings them in.
    QVERIFY(t.exec("UPDATE caixa_sessao SET estado = 'fechada' WHERE id = 2"));
    // The state used is 'anulado', not 'fechado', so a cancelled count is sent as well as a closed
    // one.
    QVERIFY(t.exec("UPDATE inventarios SET estado = 'anulado' WHERE id = 1"));
    // Rows 1 and 2 of the first collection come back here beside the new ones: collecting by
    // itself does not mark anything as sent.
    const QJsonObject p2 = t.db().syncRecolherPendentes(500);
    QCOMPARE(ids(p2, "caixa_sessao"), (QList<qint64>{1, 2}));
    QCOMPARE(ids(p2, "inventarios"), (QList<qint64>{1, 2}));
}

// Uses 600 documents against a limit of 500, so the first collection is cut and a second one, with
// the cursor moved, must bring the remaining 100.
void TstPacoteSync::limiteECursor()
{
    BdTeste t;
    // The recursive query counts from 1 to 600 and makes one document per number, with id, numero
    // and uid all taken from it.
    QVERIFY(t.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                   "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, uid) "
                   "SELECT i, 1, i, '2026-03-01', '10:00:00', 'A', 'FS', 'd' || i FROM n"));
    QVERIFY(t.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                   "INSERT INTO doc_linhas (doc_id, designacao, quantidade) SELECT (i + 1) / 2, 'L' || i, 1 FROM n"));
    QVERIFY(t.db().configSet("sync_cursor_docs", "abc")); // not a number: from the first row
    const QJsonArray docs = t.db().syncRecolherPendentes(500).value("docs").toArray();
    // The limit counts documents, not their lines: these 500 carry 1000 lines.
    QCOMPARE(docs.size(), 500);
    for (int i = 0; i < docs.size(); ++i) {
        const QJsonObject d = docs.at(i).toObject();
        // Ids run from 1 without a gap, so the limit takes the lowest ids first. The checks below
        // see that each document has its own two lines and not a neighbour's.
        QCOMPARE(d.value("id").toInteger(), i + 1);
        QCOMPARE(d.value("linhas").toArray().size(), 2);
        QCOMPARE(d.value("linhas").toArray().at(1).toObject().value("doc_id").toInteger(), i + 1);
    }
    // The cursor holds the last id already dealt with, so row 500 itself must not come again.
    QVERIFY(t.db().configSet("sync_cursor_docs", "500"));
    // Collects a single table with the same cursor rule. Of ids 1 to 600, those from 501 to 600
    // remain.
    const TabelaSync resto = t.db().syncRecolherTabela("docs", 500);
    QCOMPARE(resto.size(), 100);
    QCOMPARE(resto.id(0), 501);
}

// The uids the writers give are random version-4 UUIDs in lower case, and a
// sale's signature goes up byte for byte.
void TstPacoteSync::uidsDosEscritores()
{
    // Declared before the database, so it is destroyed after it and is there for the whole test.
    ChaveTeste chave;
    QVERIFY(chave.valida());
    BdTeste t;
    DatabaseManager &db = t.db();
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t, 1));
    // This uid is written by hand and is not a version-4 UUID. Its 'fixo-' prefix lets the query
    // further down tell it from the uids made by the writers.
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, uid) "
                   "VALUES (1, 'A1', 'Café', 2, 50, 1, 'fixo-a1')"));

    const ResultadoVenda venda = db.registarVendaReal({}, {itemTeste(1, "A1", 2.0, 2)}, {Parcela{"cash", 4, 5}}, 1, {},
                                                      {}, QString());
    QVERIFY2(venda.ok, qPrintable(venda.erro));
    const ResultadoVenda consulta = db.registarConsulta({itemTeste(1, "A1", 2.0)}, 3, "Mesa 3", 1, 0);
    QVERIFY2(consulta.ok, qPrintable(consulta.erro));
    const ResultadoQuebra quebra = db.registarQuebra({itemTeste(1, "A1", 2.0)}, "estragado", QString(), 1, {},
                                                     QString());
    QVERIFY2(quebra.ok, qPrintable(quebra.erro));
    QVERIFY(db.caixaMovimentoQml(1, "sangria", 10, "troco").value("ok").toBool());
    const QVariantMap forn = db.fornecedorGravarQml({{"nome", "Moagem"}});
    QVERIFY(forn.value("ok").toBool());
    // The purchase names its supplier by uid, so the uid just created is read back from the table.
    const QString fornUid = t.valor("SELECT uid FROM fornecedores").toString();
    const QVariantMap compra = db.compraGravarQml(
        {{"fornecedor_uid", fornUid},
         {"linhas", QVariantList{QVariantMap{{"artigo_id", 1}, {"quantidade", 3}, {"custo_unit", 1}, {"iva", 0}}}}},
        1);
    QVERIFY2(compra.value("ok").toBool(), qPrintable(compra.value("erro").toString()));
    QString erro;
    QVERIFY(db.gestaoSalvarImpressora(0, "Bar", "fisica", "127.0.0.1:9100", 1, true, false, &erro));
    QVERIFY(db.gestaoSalvarSeccao(0, "Bar", 0, 1, true, "impressora", &erro));
    QVERIFY(db.gestaoSalvarBalanca(0, "Peixe", "rede", "127.0.0.1:8000", "generico", "", 1, true, erro));
    QVERIFY2(db.artigoBarcodeCriar(1, "5601234567890", 1, false, 0, &erro), qPrintable(erro));
    LinhaAnulacao anulada;
    anulada.artigo_id = 1;
    anulada.designacao = "Café";
    anulada.qtd = 1;
    QVERIFY2(db.registarAnulacao(3, "Mesa 3", {anulada}, 1, erro), qPrintable(erro));
    QVERIFY(db.inventarioNovoQml(1, 1).value("ok").toBool());

    // The 4 that opens the third group is the version, and 8, 9, a or b at the start of the fourth
    // is the variant. Letters are matched in lower case only, and the anchors refuse braces around
    // the uid.
    const QRegularExpression v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    int vistos = 0;
    for (const char *tabela : {"docs", "consultas", "quebras", "caixa", "caixa_sessao", "stock_movimentos",
                               "fornecedores", "compras", "impressoras", "seccoes", "balancas", "artigo_barcodes",
                               "pedido_anulacoes", "inventarios"}) {
        // Reads the tables directly and not the package, so rows that the package holds back, such
        // as an open cash session, are checked too.
        QSqlQuery q(db.ligacao());
        // arg() replaces %1 and leaves the % before the quote alone, since no digit follows it;
        // SQL then reads that one as its wildcard. A row whose uid is NULL does not satisfy NOT
        // LIKE and is not read.
        QVERIFY(q.exec(QStringLiteral("SELECT uid FROM %1 WHERE uid NOT LIKE 'fixo-%'").arg(tabela)));
        int n = 0;
        while (q.next()) {
            ++n;
            QVERIFY2(v4.match(q.value(0).toString()).hasMatch(), qPrintable(QString(tabela) + ": " + q.value(0).toString()));
        }
        // Without this, a writer that stored no uid would pass, because the loop above would have
        // nothing to check.
        QVERIFY2(n > 0, tabela);
        vistos += n;
    }
    QVERIFY(vistos >= 14);

    const QJsonObject p = db.syncRecolherPendentes(500);
    const QJsonObject doc = p.value("docs").toArray().first().toObject();
    const QByteArray guardada = t.valor("SELECT key_bin FROM docs").toByteArray();
    // Two empty arrays would compare equal, so the stored signature must first be shown to exist.
    QVERIFY(!guardada.isEmpty());
    QCOMPARE(QByteArray::fromBase64(doc.value("key_bin").toString().toLatin1()), guardada);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstPacoteSync)
#include "tst_pacotesync.moc"
