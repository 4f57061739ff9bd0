// Every operation of the station network that stores a text a terminal sends,
// each sent raw over the wire as a hostile terminal would, with control
// characters (C0, C1, DEL, line breaks) and bidirectional overrides and
// isolates hidden in "Café": the serving station's writer stores "Café". The
// writers of texts from the back office and from files are listed in
// tests/catalogo/tst_textoscatalogo.cpp.
#include "FiscalTeste.h"
#include "RedeTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

// "Café" in JSON, with the characters no writer may store around and inside it.
const QByteArray kHostil = R"("\u202e\u001bC\u0007a\u0085f\u009b\u00e9\u007f\u2066\u202a\r\n\t")";
const QString kLimpo = QString::fromUtf8("Café");

} // namespace

// All rows share one server and terminal pair, so the database fills up as they run. Each row
// therefore reads back either the newest record or one with a known id, uid or contribuinte.
class TstTextosRede : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void escritores_data();
    void escritores();

private:
    // Declared before m_par, so that the pair is destroyed first even if cleanupTestCase does not
    // run.
    std::unique_ptr<ChaveTeste> m_chave;
    std::unique_ptr<ParRede> m_par;
    // Id of the sale made in initTestCase, put in place of @DOC@ in the credit note row; 0 means
    // there is no sale.
    qint64 m_fatura = 0;
};

void TstTextosRede::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    // Checked on its own, so that missing signing is reported here and not as a sale that yields
    // no document.
    QVERIFY(FiscalManager::assinaturaDisponivel());
    m_par = std::make_unique<ParRede>();
    QVERIFY(m_par->valido());
    // A shop that sells, an open cash session, an open account (50) and a
    // sale to credit.
    m_fatura = m_par->servidor.correr([](BdTeste &b) -> qint64 {
        AppFiscal::carregar(&b.db());
        // The chain stops at the first step that fails and returns 0, which the check on m_fatura
        // then reports. The sale needs the series, company, cash session and article to be in
        // place first.
        if (!registarSeriesTeste(b, tiposDocumentoTeste()) || !empresaTeste(b) || !abrirCaixaTeste(b)
            || !b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio) "
                       "VALUES (501, 'P1', 'Pão', 2, 100, 1, 0.8)")
            || !b.exec("INSERT INTO contas_abertas (id, mesa_id, itens) VALUES (50, 1, '[]')"))
            return 0;
        // Sells the article 501 inserted above and pays 2.0 in cash, handing over the same amount.
        const ResultadoVenda r = b.db().registarVendaReal({}, {itemTeste(501, "P1", 2.0)}, {Parcela{"cash", 2.0, 2.0}},
                                                          1, {}, {}, QString());
        return r.ok ? r.doc_id : 0;
    });
    QVERIFY(m_fatura > 0);
}

void TstTextosRede::cleanupTestCase()
{
    // The pair goes first, while the key it was started with still exists.
    m_par.reset();
    m_chave.reset();
}

void TstTextosRede::escritores_data()
{
    QTest::addColumn<QString>("op");
    // The templates are not valid JSON until escritores fills them in. The markers stand without
    // quotes because kHostil brings its own.
    QTest::addColumn<QByteArray>("params"); // "@T@" stands for the hostile text
    // In SQLite, joining with a NULL gives NULL. One missing text therefore empties the whole
    // result, and the row fails as "nothing stored".
    QTest::addColumn<QString>("leitura");    // the stored texts, joined by '|'

    // One document line shared by the sale, the table bill and the waste rows. The tax rate is
    // filled in here from taxaIva, while @T@ stays for escritores to replace.
    const QByteArray linha =
        QByteArray(R"({"artigo_id": 501, "codigo": "P1", "designacao": @T@, "preco_unit": 2, "iva": @IVA@,
                       "quantidade": 1})")
            .replace("@IVA@", txtTaxa(taxaIva("normal")).toUtf8());
    // Account 50 is already in the table, so the new account is found as the one with the highest
    // id.
    QTest::newRow("conta aberta: nome") << "abrir_conta" << QByteArray(R"({"mesa_id": 1, "operador_id": 1, "label": @T@})")
                                        << "SELECT label FROM contas_abertas ORDER BY id DESC LIMIT 1";
    // The lines are stored as JSON text. json_extract decodes them, so the comparison sees the
    // real characters and not their escapes.
    QTest::newRow("conta aberta: linhas")
        << "atualizar_conta"
        << QByteArray(R"({"conta_id": 50, "total": 2, "itens": [{"artigo_id": 501, "codigo": @T@, "designacao": @T@,
                          "preco_unit": 2, "quantidade": 1, "comentarios": [@T@]}]})")
        << "SELECT json_extract(itens, '$[0].codigo') || '|' || json_extract(itens, '$[0].designacao') || '|' || "
           "json_extract(itens, '$[0].comentarios[0]') FROM contas_abertas WHERE id = 50";
    // Writes to the same account 50 as the row above but to another column, so neither row
    // disturbs the other.
    QTest::newRow("conta aberta: dados fiscais")
        << "conta_fiscal_gravar"
        << QByteArray(R"({"conta_id": 50, "dados": {"nome": @T@, "morada": @T@, "cp": @T@, "localidade": @T@}})")
        << "SELECT json_extract(cliente_fiscal, '$.nome') || '|' || json_extract(cliente_fiscal, '$.morada') || '|' || "
           "json_extract(cliente_fiscal, '$.cp') || '|' || json_extract(cliente_fiscal, '$.localidade') "
           "FROM contas_abertas WHERE id = 50";
    // The type of the movement is sent as free text as well, so it is checked along with the
    // reason.
    QTest::newRow("movimento de caixa: tipo e motivo")
        << "caixa_movimento" << QByteArray(R"({"operador_id": 1, "tipo": @T@, "valor": 1, "motivo": @T@, "posto": 1})")
        << "SELECT tipo || '|' || descricao FROM caixa WHERE doc_mov = 'M' ORDER BY lid DESC LIMIT 1";
    // The fixed uid picks out this record directly, so no ordering by id is needed.
    QTest::newRow("anulação de produção: mesa e linha")
        << "registar_anulacao"
        << QByteArray(R"({"mesa_id": 1, "mesa_nome": @T@, "operador_id": 1, "itens": [{"artigo_id": 501,
                          "codigo": @T@, "designacao": @T@, "seccao": @T@, "qtd": 1, "uid": "8c5e3b1a-2f4d-4a6b-9e7c-1d2f3a4b5c6d"}]})")
        << "SELECT mesa_nome || '|' || codigo || '|' || designacao || '|' || seccao FROM pedido_anulacoes "
           "WHERE uid = '8c5e3b1a-2f4d-4a6b-9e7c-1d2f3a4b5c6d'";
    // The section's name too: cleaned, it names the section "Cozinha".
    QTest::newRow("pedido de produção")
        << "producao_enviar"
        << QByteArray(R"({"pedidos": [{"uid": "8c5e3b1a-2f4d-4a6b-9e7c-1d2f3a4b5c6e", "seccao_nome": "Coz\u001binha\u202e", "mesa_id": 1,
                          "mesa_nome": @T@, "origem": @T@, "operador": @T@, "posto": 1, "anulacao": false,
                          "linhas": [{"designacao": @T@, "qtd": 1, "comentarios": @T@}]}]})")
        << "SELECT p.mesa_nome || '|' || p.origem || '|' || p.operador_nome || '|' || l.designacao || '|' || "
           "l.comentarios FROM producao_pedidos p JOIN producao_linhas l ON l.pedido_id = p.id "
           "WHERE p.uid = '8c5e3b1a-2f4d-4a6b-9e7c-1d2f3a4b5c6e' AND p.seccao_nome = 'Cozinha'";
    // contribuinte and cod_postal are sent as plain values; the first one is what the query finds
    // the customer by.
    QTest::newRow("cliente")
        << "cliente_gravar"
        << QByteArray(R"({"cliente": {"contribuinte": "123456789", "nome": @T@, "morada": @T@,
                          "cod_postal": "1000-001", "localidade": @T@, "ativo": true}})")
        << "SELECT nome || '|' || morada || '|' || localidade FROM clientes WHERE contribuinte = '123456789'";
    // The buyer has the same contribuinte as the customer above, but the texts are read from docs
    // and doc_linhas, so the customer's record cannot satisfy this row. The payment of 2 matches
    // one unit at price 2. The newest FS document is taken because initTestCase has already made a
    // sale.
    QTest::newRow("venda: comprador e linha")
        << "registar_venda"
        << QByteArray(R"({"conta_id": 0, "itens": [)" + linha + R"(], "operador_id": 1,
                          "pagamentos": [{"metodo": "cash", "valor": 2, "recebido": 2}], "nome_cf": @T@,
                          "contribuinte": "123456789", "morada": @T@, "cod_postal": "1000-001", "localidade": @T@})")
        << "SELECT d.nome_cf || '|' || d.cliente_morada || '|' || d.cliente_localidade || '|' || l.designacao FROM docs d "
           "JOIN doc_linhas l ON l.doc_id = d.id WHERE d.doc_type = 'FS' ORDER BY d.id DESC LIMIT 1";
    // The name is read from the bill's header and the designation from its line, so both tables
    // are covered by one request.
    QTest::newRow("consulta de mesa: mesa e linha")
        << "registar_consulta"
        << QByteArray(R"({"itens": [)" + linha + R"(], "mesa_id": 1, "mesa_nome": @T@, "operador_id": 1,
                          "conta_aberta_id": 0})")
        << "SELECT c.mesa_nome || '|' || l.designacao FROM consultas c JOIN consulta_linhas l ON l.consulta_id = c.id "
           "ORDER BY c.id DESC LIMIT 1";
    // motivo holds a fixed word here; the free text travels in obs, mesa_nome and the line.
    QTest::newRow("quebra: notas, mesa e linha")
        << "registar_quebra"
        << QByteArray(R"({"itens": [)" + linha + R"(], "motivo": "validade", "obs": @T@, "operador_id": 1,
                          "conta_id": 0, "mesa_nome": @T@})")
        << "SELECT q.obs || '|' || q.mesa_nome || '|' || l.designacao FROM quebras q "
           "JOIN quebra_linhas l ON l.quebra_id = q.id ORDER BY q.id DESC LIMIT 1";
    // Stored as "Outro: " and the detail.
    QTest::newRow("nota de crédito: detalhe do motivo")
        << "emitir_nota_credito"
        << QByteArray(R"({"doc_id": @DOC@, "motivo": "outro", "detalhe": @T@, "operador_id": 1})")
        << "SELECT substr(nc_motivo, 8) FROM docs WHERE doc_type = 'NC' ORDER BY id DESC LIMIT 1";
}

// Fills in the template, sends it from the terminal, then reads the stored texts directly from the
// server's database, so the terminal's own view plays no part in the result.
void TstTextosRede::escritores()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, params);
    QFETCH(QString, leitura);
    QByteArray json = params;
    // Templates without @DOC@ pass through the second replacement unchanged.
    json.replace("@T@", kHostil).replace("@DOC@", QByteArray::number(m_fatura));
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
    // Catches a mistake in a template here, before it could look like a request the station
    // refused. Parsing also turns the escapes into the real control characters.
    QVERIFY2(e.error == QJsonParseError::NoError, qPrintable(e.errorString()));

    bool ok = false;
    // ok tells whether the request as a whole succeeded; an operation can still report a failure
    // inside its answer, which is checked next.
    const QJsonValue dados = m_par->terminal.db().clienteRede()->pedido(op, doc.object(), ok, 15000);
    QVERIFY2(ok, qPrintable(m_par->terminal.db().clienteRede()->ultimoErro()));
    // The operations that answer a result of their own say there whether they wrote.
    const QJsonObject r = dados.toObject();
    if (r.contains(QStringLiteral("ok")))
        QVERIFY2(r.value(QStringLiteral("ok")).toBool(), qPrintable(r.value(QStringLiteral("erro")).toString()));
    // An answer without this list passes, because a missing value converts to an empty array.
    QVERIFY(r.value(QStringLiteral("nao_entregues")).toArray().isEmpty());

    const QString lido = m_par->servidor.correr([&](BdTeste &b) { return b.valor(leitura).toString(); });
    // Splitting an empty string still gives one empty part, which would fail below with a blank
    // message; this check names the cause.
    QVERIFY2(!lido.isEmpty(), "nothing stored");
    // The expected text contains no '|', so each part is one stored column. Percent encoding makes
    // invisible leftovers readable in the failure message: U+202E, for instance, shows as
    // %E2%80%AE.
    for (const QString &texto : lido.split(QLatin1Char('|')))
        QVERIFY2(texto == kLimpo, qPrintable(QString::fromLatin1(lido.toUtf8().toPercentEncoding())));
}

QTEST_MAIN(TstTextosRede)
#include "tst_textosrede.moc"
