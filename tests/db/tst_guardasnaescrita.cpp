#include "EscritorEntre.h"
#include "TestSupport.h"

#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "db/Resultado.h"
#include "i18n/I18n.h"
#include "operadores/UtilizadorGestao.h"

#include <QtTest>

#include <functional>

namespace {

using Acao = std::function<QString(DatabaseManager &)>;

// The refusal text of a map answer ("ok", "erro"), empty when it was saved.
QString recusaDe(const QVariantMap &r)
{
    return r.value(QStringLiteral("ok")).toBool() ? QString() : r.value(QStringLiteral("erro")).toString();
}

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

} // namespace

Q_DECLARE_METATYPE(Acao)

// A writer's rule checked on rows another writer changes (the catalogue pull,
// a count on a connection of its own): a second connection writes between
// the moment the writer would read and the moment it writes, and the writer
// still keeps its rule, because it reads under its own write lock.
class TstGuardasNaEscrita : public QObject {
    Q_OBJECT
private slots:
    void regraComEscritaEntre_data();
    void regraComEscritaEntre();
};

void TstGuardasNaEscrita::regraComEscritaEntre_data()
{
    QTest::addColumn<QStringList>("antes");
    QTest::addColumn<QStringList>("entre");
    QTest::addColumn<Acao>("acao");
    QTest::addColumn<QString>("recusa"); // "?": any refusal
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("cliente novo com o NIF que a outra escrita acrescentou: atualiza-o")
        << QStringList()
        << QStringList{"INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, ativo, sincronizado) "
                       "VALUES ('501234567', 'Ana do catálogo', 'Rua 2', '2000-002', 'Porto', 1, 1)"}
        << Acao([](DatabaseManager &db) {
               QString erro;
               return db.clienteGravar(clienteNovo(), erro) ? QString() : erro;
           })
        << QString() << "SELECT COUNT(*) || ':' || MAX(nome) FROM clientes WHERE contribuinte = '501234567'"
        << "1:Ana do ecrã";
    QTest::newRow("fornecedor com o NIF que a outra escrita acrescentou")
        << QStringList()
        << QStringList{"INSERT INTO fornecedores (nome, contribuinte, uid, sync_pendente) "
                       "VALUES ('Frutas do Vale', '509999999', 'FV', 0)"}
        << Acao([](DatabaseManager &db) {
               return recusaDe(db.fornecedorGravarQml(
                   {{"nome", "Frutas Lda"}, {"contribuinte", "509999999"}}));
           })
        << I18n::t(QStringLiteral("forn.erro_nif_repetido"), {{QStringLiteral("nome"), QStringLiteral("Frutas do Vale")}})
        << "SELECT COUNT(*) FROM fornecedores WHERE contribuinte = '509999999'" << "1";
    QTest::newRow("código de barras que a outra escrita deu a outro artigo")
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
    QTest::newRow("família a que a outra escrita juntou um artigo")
        << QStringList{"INSERT INTO familias (id, nome, uid) VALUES (5, 'Chás', 'F5')"}
        << QStringList{"INSERT INTO artigos (id, designacao, familia, uid) VALUES (9, 'Chá verde', 5, 'A9')"}
        << Acao([](DatabaseManager &db) {
               const Feito f = db.gestaoEliminarFamilia(5);
               return f ? QString() : f.erro();
           })
        << I18n::t(QStringLiteral("err.familia_em_uso")) << "SELECT COUNT(*) FROM familias WHERE id = 5" << "1";
    QTest::newRow("eliminar um super utilizador quando a outra escrita desativou o outro")
        << QStringList{"INSERT INTO utilizadores (id, nome, pin_code, ativo, usa_pos, gestor_pos, super_user) "
                       "VALUES (2, 'Sara', '246810', 1, 1, 1, 1)"}
        << QStringList{"UPDATE utilizadores SET ativo = 0 WHERE id = 1"}
        << Acao([](DatabaseManager &db) {
               QString erro;
               return db.gestaoEliminarUtilizador(2, 1, erro) ? QString() : erro;
           })
        << I18n::t(QStringLiteral("erro.ultimo_super_user")) << "SELECT COUNT(*) FROM utilizadores WHERE id = 2" << "1";
    QTest::newRow("desativar um super utilizador quando a outra escrita desativou o outro")
        << QStringList{"INSERT INTO utilizadores (id, nome, pin_code, ativo, usa_pos, gestor_pos, super_user) "
                       "VALUES (2, 'Sara', '246810', 1, 1, 1, 1)"}
        << QStringList{"UPDATE utilizadores SET ativo = 0 WHERE id = 1"}
        << Acao([](DatabaseManager &db) {
               UtilizadorGestao u = sara(false);
               QString erro;
               return db.gestaoSalvarUtilizador(u, 1, erro) ? QString() : erro;
           })
        << I18n::t(QStringLiteral("erro.ultimo_super_user")) << "SELECT ativo FROM utilizadores WHERE id = 2" << "1";
    QTest::newRow("liquidação de uma compra que a outra escrita pagou")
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
}

void TstGuardasNaEscrita::regraComEscritaEntre()
{
    QFETCH(QStringList, antes);
    QFETCH(QStringList, entre);
    QFETCH(Acao, acao);
    QFETCH(QString, recusa);
    QFETCH(QString, estado);
    QFETCH(QString, esperado);
    BdTeste t;
    QVERIFY(t.valido());
    for (const QString &sql : antes)
        QVERIFY(t.exec(sql));

    QString obtida;
    {
        EscritorEntre outro(t.db());
        QVERIFY2(outro.escrever(entre), qPrintable(outro.erro()));
        obtida = acao(t.db());
        // The write waited for the other one, which then committed.
        QVERIFY(outro.confirmado());
        QCOMPARE(outro.esperas(), 1);
    }
    if (recusa == QLatin1String("?"))
        QVERIFY(!obtida.isEmpty());
    else
        QCOMPARE(obtida, recusa);
    QCOMPARE(t.valor(estado).toString(), esperado);
}

QTEST_MAIN(TstGuardasNaEscrita)
#include "tst_guardasnaescrita.moc"
