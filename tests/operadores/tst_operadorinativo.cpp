// A user set inactive, or deleted, writes nothing more on this station: each
// writer refuses him at once, and the screens are told to go to the login.
#include "FiscalTeste.h"

#include "clientes/ReciboCliente.h"
#include "db/DatabaseManager.h"
#include "db/ValidacaoNumeros.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr int kOperador = 30;

// One write by operador: its outcome and refusal text.
using Escrita = std::function<QPair<bool, QString>(DatabaseManager &, int operador)>;

// The shop: drawer open by the manager, an article, a customer with an open
// credit invoice of 40 (doc 1) and a sale that can be credited (doc 2).
bool prepararLoja(BdTeste &b)
{
    AppFiscal::carregar(&b.db());
    auto tipos = tiposDocumentoTeste();
    tipos.append({11, QStringLiteral("RG")});
    if (!registarSeriesTeste(b, tipos) || !empresaTeste(b) || !abrirCaixaTeste(b)
        || !b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio) "
                   "VALUES (501, 'P1', 'Pão', 2, 100, 1, 0.8)")
        || !b.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                   "VALUES ('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa')")
        || !b.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) "
                                  "VALUES (%1, 'Rui', '582047', 1, 1)")
                       .arg(kOperador)))
        return false;
    return b.db().registarVendaReal({}, {itemTeste(501, "P1", 40)}, {}, 1, {}, Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT").ok
        && b.db().registarVendaReal({}, {itemTeste(501, "P1", 2)}, {Parcela{"cash", 2, 2}}, 1, {}, {}, {}).ok;
}

// Everything one of the writes could touch.
QString estado(BdTeste &b)
{
    QStringList r;
    for (const char *sql : {"SELECT COUNT(*) FROM docs", "SELECT COUNT(*) FROM quebras", "SELECT COUNT(*) FROM recibos",
                            "SELECT COUNT(*) FROM caixa", "SELECT GROUP_CONCAT(estado) FROM caixa_sessao",
                            "SELECT COUNT(*) FROM contas_abertas", "SELECT TOTAL(stock) FROM artigos"})
        r << b.valor(QLatin1String(sql)).toString();
    return r.join(QLatin1Char('|'));
}

} // namespace

Q_DECLARE_METATYPE(Escrita)

class TstOperadorInativo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void escritaRecusada_data();
    void escritaRecusada();

private:
    std::unique_ptr<ChaveTeste> m_chave;
};

void TstOperadorInativo::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    I18n::carregarIdioma(nullptr);
}

void TstOperadorInativo::escritaRecusada_data()
{
    QTest::addColumn<Escrita>("escrita");
    QTest::addColumn<bool>("eliminado");
    const QList<QPair<const char *, Escrita>> escritas{
        {"venda",
         [](DatabaseManager &d, int op) {
             const ResultadoVenda r = d.registarVendaReal({}, {itemTeste(501, "P1", 2)}, {Parcela{"cash", 2, 2}}, op,
                                                          {}, {}, {});
             return qMakePair(r.ok, r.erro);
         }},
        {"fatura a crédito",
         [](DatabaseManager &d, int op) {
             const ResultadoVenda r = d.registarVendaReal({}, {itemTeste(501, "P1", 2)}, {}, op, {}, Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"},
                                                          "FT");
             return qMakePair(r.ok, r.erro);
         }},
        {"levantamento",
         [](DatabaseManager &d, int op) {
             QString erro;
             const bool ok = d.caixaMovimento(op, "Sangria", 2.0, QString(), erro);
             return qMakePair(ok, erro);
         }},
        {"fecho de caixa",
         [](DatabaseManager &d, int op) {
             QString erro;
             double esperado = 0, diferenca = 0;
             const bool ok = d.caixaFechar(op, 50.0, true, esperado, diferenca, erro);
             return qMakePair(ok, erro);
         }},
        {"nota de crédito",
         [](DatabaseManager &d, int op) {
             const ResultadoNotaCredito r = d.emitirNotaCredito(2, "erro_preco", QString(), op);
             return qMakePair(r.ok, r.erro);
         }},
        {"quebra",
         [](DatabaseManager &d, int op) {
             const ResultadoQuebra r = d.registarQuebra({itemTeste(501, "P1", 2)}, "validade", QString(), op, {}, "M1");
             return qMakePair(r.ok, r.erro);
         }},
        {"recibo",
         [](DatabaseManager &d, int op) {
             const ResultadoRecibo r = d.registarRecibo("500100200", {AlocacaoRecibo{1, 10.0}}, "cash", 10.0, op);
             return qMakePair(r.ok, r.erro);
         }},
        {"conta aberta",
         [](DatabaseManager &d, int op) {
             const int id = d.abrirConta(-1, op, "balcão");
             return qMakePair(id > 0, d.ultimoErro());
         }},
    };
    for (const auto &e : escritas)
        QTest::newRow(qPrintable(QStringLiteral("%1, inativo").arg(QLatin1String(e.first)))) << e.second << false;
    // A deleted user was refused before too; the screens are now told as well.
    QTest::newRow("venda, eliminado") << escritas.at(0).second << true;
    QTest::newRow("levantamento, eliminado") << escritas.at(2).second << true;
}

void TstOperadorInativo::escritaRecusada()
{
    QFETCH(Escrita, escrita);
    QFETCH(bool, eliminado);
    BdTeste b;
    QVERIFY(b.valido());
    QVERIFY(prepararLoja(b));
    QVERIFY(b.exec(eliminado ? QStringLiteral("DELETE FROM utilizadores WHERE id = %1").arg(kOperador)
                             : QStringLiteral("UPDATE utilizadores SET ativo = 0 WHERE id = %1").arg(kOperador)));
    const QString antes = estado(b);
    QSignalSpy recusas(&b.db(), &DatabaseManager::operadorRecusado);

    const QPair<bool, QString> r = escrita(b.db(), kOperador);
    QVERIFY(!r.first);
    const QString texto = eliminado ? textoIdInexistente("campo.operador", kOperador)
                                    : I18n::t("erro.operador_inativo", {{"id", kOperador}});
    QCOMPARE(r.second, texto);
    QCOMPARE(estado(b), antes);
    QCOMPARE(recusas.size(), 1);
    QCOMPARE(recusas.first().at(0).toInt(), kOperador);
    QCOMPARE(recusas.first().at(1).toString(), texto);
    // The same writes by an active operator go through (the fixture is sound).
    const QPair<bool, QString> ativo = escrita(b.db(), 1);
    QVERIFY2(ativo.first, qPrintable(ativo.second));
}

QTEST_GUILESS_MAIN(TstOperadorInativo)
#include "tst_operadorinativo.moc"
