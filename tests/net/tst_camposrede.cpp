// Every field a terminal sends is read as its type: a request whose field is
// of another type (sent raw, as a terminal with a fault or a hostile one
// would) is refused naming the field and writes nothing; a request uid that
// is not text is refused like a malformed one; the uids a delivery to the
// kitchen screens gives back are cleaned; and the refusals speak the serving
// station's language.
#include "FiscalTeste.h"
#include "RedeTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

// What any of these requests could have written.
QString estado(BdTeste &b)
{
    QStringList partes;
    for (const char *sql :
         {"SELECT COUNT(*) FROM docs", "SELECT COUNT(*) FROM quebras", "SELECT COUNT(*) FROM recibos",
          "SELECT COUNT(*) FROM caixa", "SELECT GROUP_CONCAT(estado) FROM caixa_sessao",
          "SELECT GROUP_CONCAT(id || ':' || itens || ':' || versao) FROM contas_abertas",
          "SELECT COUNT(*) FROM mesa_comandas_enviadas", "SELECT COUNT(*) FROM producao_pedidos",
          "SELECT COUNT(*) FROM clientes", "SELECT COUNT(*) FROM pedidos_registo"})
        partes << b.valor(QLatin1String(sql)).toString();
    return partes.join(QLatin1Char('|'));
}

QJsonObject objeto(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TstCamposRede : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void campoDeOutroTipo_data();
    void campoDeOutroTipo();
    void uidQueNaoETexto_data();
    void uidQueNaoETexto();
    void recusadosDaProducaoLimpos();

private:
    // The request as the terminal's client sends it: ok, and the refusal
    // (the answer's or its result's).
    QPair<bool, QString> enviar(const QString &op, const QJsonObject &params);

    std::unique_ptr<ChaveTeste> m_chave;
    std::unique_ptr<ParRede> m_par;
};

void TstCamposRede::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    m_par = std::make_unique<ParRede>();
    QVERIFY(m_par->valido());
    // A shop where a terminal's sale of article 501 would be signed, with its
    // drawer open and table 1's account 50 (version 0, one line).
    QVERIFY(m_par->servidor.correr([](BdTeste &b) {
        AppFiscal::carregar(&b.db());
        return registarSeriesTeste(b, tiposDocumentoTeste()) && empresaTeste(b) && abrirCaixaTeste(b)
            && b.exec("INSERT INTO artigos (id, codigo, designacao, preco1) VALUES (501, 'P1', 'Pão', 2)")
            && b.exec("INSERT INTO contas_abertas (id, mesa_id, itens) VALUES (50, 1, "
                      "'[{\"artigo_id\":501,\"codigo\":\"P1\",\"designacao\":\"Pão\",\"preco_unit\":2,"
                      "\"iva\":23,\"quantidade\":1}]')");
    }));
    QVERIFY(FiscalManager::assinaturaDisponivel());
}

void TstCamposRede::cleanupTestCase()
{
    m_par.reset();
    m_chave.reset();
}

QPair<bool, QString> TstCamposRede::enviar(const QString &op, const QJsonObject &params)
{
    RemoteDatabaseClient *c = m_par->terminal.db().clienteRede();
    bool ok = false;
    const QJsonObject dados = c->pedido(op, params, ok, 15000).toObject();
    if (!ok)
        return {false, c->ultimoErro()};
    if (dados.contains(QStringLiteral("ok")) && !dados.value(QStringLiteral("ok")).toBool())
        return {false, dados.value(QStringLiteral("erro")).toString()};
    return {true, QString()};
}

// Each request would be carried out with the field read leniently (the
// version check skipped, the table's account left open, another station's
// drawer, a close without its count...).
void TstCamposRede::campoDeOutroTipo_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QString>("campo");     // the field the refusal names

    const QByteArray linha = R"({"artigo_id": 501, "codigo": "P1", "designacao": "Pão", "preco_unit": 2, "iva": 23,
                                 "quantidade": 1})";
    const QByteArray venda = R"("itens": [)" + linha + R"(], "operador_id": 1,
                                "pagamentos": [{"metodo": "cash", "valor": 2, "recebido": 2}])";
    const auto vendaCom = [&venda](const QByteArray &mais) { return "{" + venda + ", " + mais + "}"; };
    QTest::newRow("versão da conta em texto") << "registar_venda" << vendaCom(R"("conta_id": 50, "conta_versao": "0")")
                                             << "conta_versao";
    QTest::newRow("versão da conta negativa") << "registar_venda" << vendaCom(R"("conta_id": 50, "conta_versao": -1)")
                                              << "conta_versao";
    QTest::newRow("versão da conta fracionária")
        << "registar_venda" << vendaCom(R"("conta_id": 50, "conta_versao": 0.5)") << "conta_versao";
    QTest::newRow("versão da conta enorme") << "registar_venda" << vendaCom(R"("conta_id": 50, "conta_versao": 1e12)")
                                            << "conta_versao";
    QTest::newRow("quebra: versão da conta em texto")
        << "registar_quebra"
        << QByteArray(R"({"itens": [)" + linha + R"(], "motivo": "validade", "operador_id": 1, "conta_id": 50,
                          "conta_versao": "0"})")
        << "conta_versao";
    QTest::newRow("conta em texto") << "registar_venda" << vendaCom(R"("conta_id": "50")") << "conta_id";
    QTest::newRow("artigo de uma linha em texto")
        << "registar_venda"
        << QByteArray(R"({"itens": [{"artigo_id": "501", "codigo": "P1", "designacao": "Pão", "preco_unit": 2,
                          "iva": 23, "quantidade": 1}], "operador_id": 1,
                          "pagamentos": [{"metodo": "cash", "valor": 2, "recebido": 2}]})")
        << "itens[0].artigo_id";
    QTest::newRow("consulta em texto") << "registar_venda" << vendaCom(R"("consulta_ids": ["1"])") << "consulta_ids[0]";
    QTest::newRow("posto em texto") << "caixa_movimento"
                                    << QByteArray(R"({"operador_id": 1, "tipo": "Sangria", "valor": 1, "posto": "1"})")
                                    << "posto";
    QTest::newRow("contagem em texto")
        << "caixa_fechar" << QByteArray(R"({"operador_id": 1, "saldo_contado": 0, "com_contagem": "true"})")
        << "com_contagem";
    QTest::newRow("fatura do recibo em texto")
        << "registar_recibo"
        << QByteArray(R"({"contribuinte": "123456789", "metodo": "cash", "recebido": 1, "operador_id": 1,
                          "alocacoes": [{"doc_id": "1", "valor": 1}]})")
        << "alocacoes[0].doc_id";
    QTest::newRow("quantidade enviada em texto")
        << "comanda_enviada_gravar" << QByteArray(R"({"mesa_id": 1, "itens": [{"artigo_id": 501, "qtd": "2"}]})")
        << "itens[0].qtd";
    QTest::newRow("linha de produção em texto")
        << "producao_enviar"
        << QByteArray(R"({"pedidos": [{"uid": "8c5e3b1a-2f4d-4a6b-9e7c-1d2f3a4b5c70", "seccao_nome": "Cozinha",
                          "linhas": [{"designacao": "Sopa", "qtd": "1"}]}]})")
        << "pedidos[0].linhas[0].qtd";
    QTest::newRow("cliente: limite em texto")
        << "cliente_gravar"
        << QByteArray(R"({"cliente": {"contribuinte": "987654321", "nome": "Ana", "limite_credito": "100"}})")
        << "cliente.limite_credito";
    QTest::newRow("linhas da conta com versão negativa")
        << "atualizar_conta" << QByteArray(R"({"conta_id": 50, "total": 2, "versao": -1, "itens": []})") << "versao";
}

void TstCamposRede::campoDeOutroTipo()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, params);
    QFETCH(QString, campo);
    const QJsonObject p = objeto(params);
    QVERIFY(!p.isEmpty());
    const auto estadoServidor = [this] { return m_par->servidor.correr([](BdTeste &b) { return estado(b); }); };
    const QString antes = estadoServidor();
    const QPair<bool, QString> r = enviar(op, p);
    QVERIFY(!r.first);
    QVERIFY2(r.second.contains(QLatin1Char('"') + campo + QLatin1Char('"')), qPrintable(r.second));
    QCOMPARE(estadoServidor(), antes);
}

// The same request twice, with a uid of another type: refused both times like
// a malformed uid, with no document; in the language the serving station
// speaks.
void TstCamposRede::uidQueNaoETexto_data()
{
    QTest::addColumn<QByteArray>("uid");
    QTest::addColumn<QString>("lingua");
    QTest::newRow("número") << QByteArray("12345") << "pt";
    QTest::newRow("verdadeiro") << QByteArray("true") << "pt";
    QTest::newRow("texto vazio") << QByteArray(R"("")") << "pt";
    QTest::newRow("objeto, em inglês") << QByteArray(R"({"uid": "8c5e3b1a-2f4d-4a6b-9e7c-1d2f3a4b5c71"})") << "en";
}

void TstCamposRede::uidQueNaoETexto()
{
    QFETCH(QByteArray, uid);
    QFETCH(QString, lingua);
    const QJsonObject p = objeto(R"({"itens": [{"artigo_id": 501, "codigo": "P1", "designacao": "Pão",
                                    "preco_unit": 2, "iva": 23, "quantidade": 1}], "operador_id": 1,
                                    "pagamentos": [{"metodo": "cash", "valor": 2, "recebido": 2}],
                                    "pedido_uid": )"
                                 + uid + "}");
    QVERIFY(!p.isEmpty());
    m_par->servidor.correr([&lingua](BdTeste &b) { I18n::definirIdiomaGlobal(&b.db(), lingua); });
    const QString esperado = I18n::t(QStringLiteral("rede.pedido_uid_invalido"));
    const QString docs = QStringLiteral("SELECT COUNT(*) FROM docs");
    const int antes = m_par->servidor.correr([&](BdTeste &b) { return b.valor(docs).toInt(); });
    for (int vez = 0; vez < 2; ++vez) {
        const QPair<bool, QString> r = enviar(QStringLiteral("registar_venda"), p);
        QVERIFY(!r.first);
        QCOMPARE(r.second, esperado);
    }
    m_par->servidor.correr([](BdTeste &b) { I18n::definirIdiomaGlobal(&b.db(), QStringLiteral("pt")); });
    QCOMPARE(m_par->servidor.correr([&](BdTeste &b) { return b.valor(docs).toInt(); }), antes);
}

// Orders the kitchen screens cannot take come back by their uid as the
// terminal sent it, without control or bidi characters.
void TstCamposRede::recusadosDaProducaoLimpos()
{
    RemoteDatabaseClient *c = m_par->terminal.db().clienteRede();
    bool ok = false;
    const QJsonObject p = objeto(R"({"pedidos": [{"uid": "\u202e8c5e\u001b\u0085-uid\u2066", "seccao_nome": "Cozinha",
                                    "linhas": []}]})");
    const QJsonObject dados = c->pedido(QStringLiteral("producao_enviar"), p, ok, 8000).toObject();
    QVERIFY2(ok, qPrintable(c->ultimoErro()));
    QCOMPARE(dados.value(QStringLiteral("nao_entregues")).toArray(), QJsonArray{QStringLiteral("8c5e-uid")});
}

QTEST_MAIN(TstCamposRede)
#include "tst_camposrede.moc"
