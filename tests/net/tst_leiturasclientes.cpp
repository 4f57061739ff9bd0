// Reads a terminal forwards for customers, an account's customer data, an
// operator's name and the close summary, against a real serving station on
// 127.0.0.1: an empty answer ("nothing there") is a read, while a serving
// station that cannot read its own table, or that is gone, is told as a
// failure with its reason, never as an empty list, a 0 or a blank.
#include "FiscalTeste.h"
#include "RedeTeste.h"

#include "app/Relogio.h"
#include "caixa/ResumoFechoCaixa.h"
#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A read as a screen makes it: with nada the arguments of "nothing there".
// Gives whether it was read and whether it found something.
struct Lido {
    bool lido = false;
    bool algo = false;
};
using Leitura = std::function<Lido(DatabaseManager &, bool nada)>;

constexpr int kConta = 7;
int g_sessao = 0;

// A customer with an open credit invoice of 40, a table account that holds
// customer data, and a cash sale in the open drawer.
bool prepararLoja(BdTeste &b)
{
    AppFiscal::carregar(&b.db());
    // Receipts too: a receipt reads its customer after its series check.
    QList<QPair<int, QString>> tipos = tiposDocumentoTeste();
    tipos.append({11, QStringLiteral("RG")});
    if (!registarSeriesTeste(b, tipos) || !empresaTeste(b) || !abrirCaixaTeste(b)
        || !b.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) VALUES "
                   "('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa'),"
                   "('501964843', 'Bruno SA', 'Rua 2', '4000-001', 'Porto')")
        || !b.exec(QStringLiteral("INSERT INTO contas_abertas (id, mesa_id, operador_id, cliente_fiscal) VALUES "
                                  "(%1, 1, 1, '{\"nome\":\"Ana Sá\"}'), (%2, 2, 1, NULL)")
                       .arg(kConta)
                       .arg(kConta + 1)))
        return false;
    const ResultadoVenda ft = b.db().registarVendaReal({}, {itemTeste(0, "X", 40)}, {}, 1, {}, Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
    const ResultadoVenda fs = b.db().registarVendaReal({}, {itemTeste(0, "Y", 5)}, {Parcela{"cash", 5, 5}}, 1, {}, {},
                                                       QString());
    g_sessao = b.db().caixaSessaoAtual(1);
    return ft.ok && fs.ok && g_sessao > 0;
}

QDateTime g_agora;
QDateTime agoraTeste()
{
    return g_agora;
}

} // namespace

Q_DECLARE_METATYPE(Leitura)
using Registo = std::function<QPair<bool, QString>(DatabaseManager &)>;
Q_DECLARE_METATYPE(Registo)

class TstLeiturasClientes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lidoOuFalhado_data();
    void lidoOuFalhado();
    void registoSemCliente_data();
    void registoSemCliente();
    void depositosNaoSePerdem();

private:
    std::unique_ptr<ChaveTeste> m_chave;
};

void TstLeiturasClientes::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
}

void TstLeiturasClientes::cleanupTestCase()
{
    m_chave.reset();
}

void TstLeiturasClientes::lidoOuFalhado_data()
{
    QTest::addColumn<Leitura>("leitura");
    QTest::addColumn<QString>("tabela"); // the serving station's table that stops being readable
    QTest::newRow("lista de clientes") << Leitura([](DatabaseManager &d, bool nada) {
        Lido r;
        r.algo = !d.clientesListar(nada ? "zzz" : "Ana", &r.lido).isEmpty();
        return r;
    }) << "clientes";
    QTest::newRow("cliente") << Leitura([](DatabaseManager &d, bool nada) {
        Lido r;
        Cliente c;
        c.nome = "intacto";
        r.algo = d.clienteObter(nada ? "123456789" : "500100200", c, &r.lido);
        // Not found or not read: the record is left as it was.
        if (!r.algo && c.nome != "intacto")
            r.algo = true;
        return r;
    }) << "clientes";
    QTest::newRow("saldo") << Leitura([](DatabaseManager &d, bool nada) {
        Lido r;
        const double saldo = d.clienteSaldo(nada ? "501964843" : "500100200", &r.lido);
        r.algo = saldo != 0.0;
        if (!nada && r.lido && saldo != 40.0)
            r.lido = false;
        return r;
    }) << "docs";
    QTest::newRow("faturas pendentes") << Leitura([](DatabaseManager &d, bool nada) {
        Lido r;
        r.algo = !d.faturasPendentes(nada ? "501964843" : "500100200", &r.lido).isEmpty();
        return r;
    }) << "docs";
    QTest::newRow("dados do cliente da conta") << Leitura([](DatabaseManager &d, bool nada) {
        Lido r;
        r.algo = !d.contaDadosFiscaisQml(nada ? kConta + 1 : kConta, &r.lido).isEmpty();
        return r;
    }) << "contas_abertas";
    QTest::newRow("nome do operador") << Leitura([](DatabaseManager &d, bool nada) {
        Lido r;
        r.algo = !d.nomeOperador(nada ? 999 : 1, &r.lido).isEmpty();
        return r;
    }) << "utilizadores";
    QTest::newRow("resumo do fecho, anulações") << Leitura([](DatabaseManager &d, bool nada) {
        Lido r;
        const ResumoFechoCaixa f = d.resumoFechoCaixa(nada ? g_sessao + 100 : g_sessao, 1, &r.lido);
        r.algo = f.nDocs != 0;
        return r;
    }) << "pedido_anulacoes";
}

void TstLeiturasClientes::lidoOuFalhado()
{
    QFETCH(Leitura, leitura);
    QFETCH(QString, tabela);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return prepararLoja(b); }));
    DatabaseManager &t = par.terminal.db();
    RemoteDatabaseClient *cliente = t.clienteRede();

    Lido r = leitura(t, false);
    QVERIFY(r.lido);
    QVERIFY(r.algo);
    r = leitura(t, true);
    QVERIFY(r.lido);
    QVERIFY(!r.algo);

    // The serving station cannot read: its own method says so, and so does
    // the terminal, with the serving station's reason; the link stays up.
    QVERIFY(par.servidor.correr([tabela](BdTeste &b) {
        return b.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_fora").arg(tabela));
    }));
    const QString erroServidor = par.servidor.correr([&leitura](BdTeste &b) {
        const Lido local = leitura(b.db(), false);
        return local.lido || local.algo ? QString() : b.db().ultimoErro();
    });
    QVERIFY(!erroServidor.isEmpty());
    r = leitura(t, false);
    QVERIFY(!r.lido);
    QVERIFY(!r.algo);
    QCOMPARE(t.ultimoErro(), erroServidor);
    QVERIFY(cliente->ligado());

    // The serving station gone: a failure with the connection's text.
    QVERIFY(par.servidor.correr([tabela](BdTeste &b) {
        return b.exec(QStringLiteral("ALTER TABLE %1_fora RENAME TO %1").arg(tabela));
    }));
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    QTRY_VERIFY(!cliente->ligado());
    r = leitura(t, false);
    QVERIFY(!r.lido);
    QVERIFY(!r.algo);
    QVERIFY(!cliente->ultimoErro().isEmpty());
    QCOMPARE(t.ultimoErro(), cliente->ultimoErro());
}

void TstLeiturasClientes::registoSemCliente_data()
{
    QTest::addColumn<Registo>("registo");
    QTest::newRow("fatura a crédito") << Registo([](DatabaseManager &d) {
        const ResultadoVenda r = d.registarVendaReal({}, {itemTeste(0, "X", 10)}, {}, 1, {}, Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
        return qMakePair(r.ok, r.erro);
    });
    QTest::newRow("recibo") << Registo([](DatabaseManager &d) {
        const ResultadoRecibo r = d.registarRecibo("500100200", {AlocacaoRecibo{1, 10.0}}, "cash", 0, 1);
        return qMakePair(r.ok, r.erro);
    });
}

// A customer the serving station cannot read refuses the registration with
// the reason (not "no such customer"), and nothing is written.
void TstLeiturasClientes::registoSemCliente()
{
    QFETCH(Registo, registo);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return prepararLoja(b) && b.exec("ALTER TABLE clientes RENAME TO clientes_fora");
    }));
    const auto contar = [&par] {
        return par.servidor.correr([](BdTeste &b) {
            return b.valor("SELECT (SELECT COUNT(*) FROM docs) + (SELECT COUNT(*) FROM recibos)").toInt();
        });
    };
    const int antes = contar();
    const QPair<bool, QString> r = registo(par.terminal.db());
    const QString erroServidor = par.servidor.correr([](BdTeste &b) {
        Cliente c;
        bool lido = true;
        b.db().clienteObter("500100200", c, &lido);
        return lido ? QString() : I18n::t("clientes.erro_leitura", {{"erro", b.db().ultimoErro()}});
    });
    QVERIFY(!r.first);
    QVERIFY(!erroServidor.isEmpty());
    QCOMPARE(r.second, erroServidor);
    QCOMPARE(contar(), antes);
}

// The deposit articles a terminal read stay when a later read fails (the
// serving station gone): an order does not lose its deposits.
void TstLeiturasClientes::depositosNaoSePerdem()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, taxa_sdr, sdr_unidades) "
                      "VALUES (601, 'AG', 'Água', 1, 1, 2)");
    }));
    DatabaseManager &t = par.terminal.db();
    g_agora = QDateTime::currentDateTime();
    Relogio::definir(&agoraTeste);
    const QList<ItemComanda> itens{itemTeste(601, "AG", 1.0, 3)};
    const double antes = t.totaisSdr(itens, 0, true);

    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    QTRY_VERIFY(!t.clienteRede()->ligado());
    g_agora = g_agora.addSecs(120);
    const double depois = t.totaisSdr(itens, 0, true);
    Relogio::definir(nullptr);
    QCOMPARE(antes, 6.0);
    QCOMPARE(depois, antes);
}

QTEST_MAIN(TstLeiturasClientes)
#include "tst_leiturasclientes.moc"
