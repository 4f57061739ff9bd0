// Who acts on the station network: the serving station keeps the operator of
// each connection's login, takes writes only in that operator's name, asks
// the permissions the screens ask, and stops an operator set inactive at once.
// Against the real serving station, raw clients and terminals over TLS-PSK.
#include "FiscalTeste.h"
#include "RedeTeste.h"

#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The cashier of these tests: no role unless a test gives one.
constexpr int kCaixa = 20;
const QString kPinCaixa = QStringLiteral("246813");

QJsonArray linhaPao()
{
    return QJsonArray{QJsonObject{{"artigo_id", 501}, {"codigo", "P1"}, {"designacao", "Pão"}, {"preco_unit", 2.0},
                                  {"iva", 23}, {"quantidade", 1}}};
}

// A write as a terminal sends it, in the name of operador.
struct Escrita {
    QString op;
    QJsonObject params;
    QJsonObject em(int operador) const
    {
        QJsonObject p = params;
        p.insert("operador_id", operador);
        return p;
    }
};

Escrita escrita(const QString &nome)
{
    const QJsonObject cliente{{"nome_cf", "Ana Lda"}, {"contribuinte", "500100200"}, {"morada", "Rua 1"},
                              {"cod_postal", "1000-001"}, {"localidade", "Lisboa"}};
    if (nome == "venda")
        return {"registar_venda",
                {{"itens", linhaPao()},
                 {"pagamentos", QJsonArray{QJsonObject{{"metodo", "cash"}, {"valor", 2.0}, {"recebido", 2.0}}}}}};
    if (nome == "fatura a crédito") {
        QJsonObject p = cliente;
        p.insert("itens", linhaPao());
        p.insert("doc_type_forcado", "FT");
        return {"registar_venda", p};
    }
    if (nome == "consulta")
        return {"registar_consulta", {{"itens", linhaPao()}, {"mesa_id", 1}, {"mesa_nome", "Mesa 1"}}};
    if (nome == "quebra")
        return {"registar_quebra", {{"itens", linhaPao()}, {"motivo", "validade"}, {"mesa_nome", "Mesa 1"}}};
    if (nome == "nota de crédito")
        return {"emitir_nota_credito", {{"doc_id", 2}, {"motivo", "erro_preco"}}};
    if (nome == "recibo")
        return {"registar_recibo",
                {{"contribuinte", "500100200"},
                 {"metodo", "cash"},
                 {"recebido", 10.0},
                 {"alocacoes", QJsonArray{QJsonObject{{"doc_id", 1}, {"valor", 10.0}}}}}};
    if (nome == "levantamento")
        return {"caixa_movimento", {{"tipo", "Sangria"}, {"valor", 2.0}, {"posto", 1}}};
    if (nome == "fecho de caixa")
        return {"caixa_fechar", {{"saldo_contado", 50.0}, {"com_contagem", true}, {"posto", 1}}};
    if (nome == "segunda via")
        return {"preparar_reimpressao", {{"doc_id", 2}, {"primeira", false}}};
    if (nome == "conta")
        return {"abrir_conta", {{"mesa_id", 1}}};
    if (nome == "anulação")
        return {"registar_anulacao",
                {{"mesa_id", 1},
                 {"mesa_nome", "Mesa 1"},
                 {"itens", QJsonArray{QJsonObject{{"artigo_id", 501}, {"designacao", "Pão"}, {"seccao", "Cozinha"},
                                                  {"qtd", 1}}}}}};
    return {};
}

// The shop: drawer open by the manager, bread, a customer with an open
// credit invoice of 40 (doc 1), a sale that can be credited (doc 2), the
// cashier with a PIN.
bool prepararLoja(BdTeste &b)
{
    AppFiscal::carregar(&b.db());
    auto tipos = tiposDocumentoTeste();
    tipos.append({11, QStringLiteral("RG")});
    return registarSeriesTeste(b, tipos) && empresaTeste(b) && abrirCaixaTeste(b)
        && b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio) "
                  "VALUES (501, 'P1', 'Pão', 2, 100, 1, 0.8)")
        && b.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, limite_credito) "
                  "VALUES ('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa', 0)")
        && b.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) "
                                 "VALUES (%1, 'Rita', '%2', 1, 1)")
                      .arg(kCaixa)
                      .arg(kPinCaixa))
        && b.db().registarVendaReal({}, {itemTeste(501, "P1", 40)}, {}, 1, {}, Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT").ok
        && b.db().registarVendaReal({}, {itemTeste(501, "P1", 2)}, {Parcela{"cash", 2, 2}}, 1, {}, {}, {}).ok;
}

// Everything one of the writes could leave behind.
QString estado(BdTeste &b)
{
    QStringList r;
    for (const char *sql :
         {"SELECT COUNT(*) FROM docs", "SELECT COUNT(*) FROM consultas", "SELECT COUNT(*) FROM quebras",
          "SELECT COUNT(*) FROM recibos", "SELECT COUNT(*) FROM caixa", "SELECT GROUP_CONCAT(estado) FROM caixa_sessao",
          "SELECT COUNT(*) FROM contas_abertas", "SELECT COUNT(*) FROM pedido_anulacoes",
          "SELECT TOTAL(stock) FROM artigos", "SELECT GROUP_CONCAT(limite_credito) FROM clientes", "SELECT TOTAL(n_reimp) FROM docs",
          "SELECT COUNT(*) FROM log_auditoria WHERE tipo NOT LIKE 'login%'"})
        r << b.valor(QLatin1String(sql)).toString();
    return r.join(QLatin1Char('|'));
}

QString estadoDe(PostoServidor &s)
{
    return s.correr([](BdTeste &b) { return estado(b); });
}

// The refusal text of an answer, from the answer or from inside its dados.
QString recusaDe(const QJsonObject &resposta)
{
    if (!resposta.value("ok").toBool())
        return resposta.value("erro").toString();
    const QJsonObject d = resposta.value("dados").toObject();
    return d.contains("ok") && !d.value("ok").toBool() ? d.value("erro").toString() : QString();
}

bool terminada(const QJsonObject &resposta)
{
    return resposta.value("dados").toObject().value("sessao").toString() == QLatin1String("terminada");
}

} // namespace

class TstQuemAge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void soOOperadorQueEntrou_data();
    void soOOperadorQueEntrou();
    void permissaoPedidaNoServidor_data();
    void permissaoPedidaNoServidor();
    void inativoDeixaDeAgir();
    void sessaoNoutraLigacao();
    void terminalAntigoReligado();
    void limiteDeCreditoNoServidor();
    void recusaGuardaOAlvo();

private:
    std::unique_ptr<ChaveTeste> m_chave;
};

void TstQuemAge::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    I18n::carregarIdioma(nullptr);
}

// Every write that names its operator, without a login on the connection or
// in the name of another operator than the one logged in: refused, nothing
// written, and the terminal told to log in again. In the name of the one
// logged in (as a terminal of an earlier version sends it) it goes through.
void TstQuemAge::soOOperadorQueEntrou_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("comEntrada");
    for (const char *nome : {"venda", "fatura a crédito", "consulta", "quebra", "nota de crédito", "recibo",
                             "levantamento", "fecho de caixa", "conta", "anulação"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, sem entrada").arg(QString::fromUtf8(nome)))) << nome << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, outro operador").arg(QString::fromUtf8(nome)))) << nome << true;
    }
}

void TstQuemAge::soOOperadorQueEntrou()
{
    QFETCH(QString, nome);
    QFETCH(bool, comEntrada);
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr(prepararLoja));
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    const Escrita e = escrita(nome);
    if (comEntrada)
        QCOMPARE(c.entrar(kPinCaixa).value("id").toInt(), kCaixa);
    const QString antes = estadoDe(s);

    // Without a login it names the cashier; logged in as the cashier, the manager.
    const QJsonObject r = c.pedir(e.op, e.em(comEntrada ? 1 : kCaixa));
    QVERIFY(!r.value("ok").toBool());
    QCOMPARE(r.value("erro").toString(), I18n::t(comEntrada ? "rede.erro_outro_operador" : "rede.erro_sem_entrada"));
    QVERIFY(terminada(r));
    QCOMPARE(estadoDe(s), antes);

    if (!comEntrada)
        QCOMPARE(c.entrar(kPinCaixa).value("id").toInt(), kCaixa);
    const QJsonObject proprio = c.pedir(e.op, e.em(kCaixa));
    QVERIFY2(proprio.value("ok").toBool() && recusaDe(proprio).isEmpty(), qPrintable(recusaDe(proprio)));
    QVERIFY(estadoDe(s) != antes);
}

// What the screens ask before a write is asked again on the serving station,
// for the connection's operator: a role that refuses it gets nothing written,
// and so does any operator while the rules cannot be read.
void TstQuemAge::permissaoPedidaNoServidor_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("grupo"); // empty: the rules cannot be read
    QTest::addColumn<QString>("texto");
    const QString negado = I18n::t("perm.negado_msg");
    QTest::newRow("venda") << "venda" << "venda_fechar_conta" << negado;
    QTest::newRow("fatura a crédito") << "fatura a crédito" << "venda_fatura_credito" << negado;
    QTest::newRow("consulta") << "consulta" << "venda_imprimir_conta" << negado;
    QTest::newRow("quebra") << "quebra" << "venda_desperdicio" << negado;
    QTest::newRow("nota de crédito") << "nota de crédito" << "misc_nota_credito" << I18n::t("nc.erro_sem_permissao");
    QTest::newRow("recibo") << "recibo" << "venda_recibos" << negado;
    QTest::newRow("segunda via") << "segunda via" << "gestao" << negado;
    QTest::newRow("regras ilegíveis") << "venda" << "" << negado;
}

void TstQuemAge::permissaoPedidaNoServidor()
{
    QFETCH(QString, nome);
    QFETCH(QString, grupo);
    QFETCH(QString, texto);
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr(prepararLoja));
    QVERIFY(s.correr([&](BdTeste &b) {
        if (!b.exec(QStringLiteral("UPDATE utilizadores SET papel = 'caixa' WHERE id = %1").arg(kCaixa)))
            return false;
        return grupo.isEmpty()
            ? b.exec("ALTER TABLE papel_permissoes RENAME TO papel_permissoes_fora")
            : b.exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', '%1', 0)")
                         .arg(grupo));
    }));
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    QCOMPARE(c.entrar(kPinCaixa).value("id").toInt(), kCaixa);
    const QString antes = estadoDe(s);
    const Escrita e = escrita(nome);
    const QJsonObject r = c.pedir(e.op, e.em(kCaixa));
    QCOMPARE(recusaDe(r), texto);
    // A permission refused is no lost login.
    QVERIFY(!terminada(r));
    QCOMPARE(estadoDe(s), antes);
}

// A user set inactive while logged in on a terminal: the next write is
// refused at once, the terminal is told (its screens go to the login), and
// the serving station has forgotten that login.
void TstQuemAge::inativoDeixaDeAgir()
{
    ParRede par(false);
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr(prepararLoja));
    DatabaseManager &t = par.terminal.db();
    int id = 0;
    QString nome;
    QVERIFY(t.autenticar(kPinCaixa, id, nome));
    QString erro;
    QVERIFY2(t.caixaMovimento(kCaixa, "Sangria", 2.0, QString(), erro), qPrintable(erro));

    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec(QStringLiteral("UPDATE utilizadores SET ativo = 0 WHERE id = %1").arg(kCaixa));
    }));
    const QString antes = estadoDe(par.servidor);
    QSignalSpy recusas(&t, &DatabaseManager::operadorRecusado);
    const QString inativo = I18n::t("erro.operador_inativo", {{"id", kCaixa}});
    QVERIFY(!t.caixaMovimento(kCaixa, "Sangria", 2.0, QString(), erro));
    QCOMPARE(erro, inativo);
    QTRY_COMPARE(recusas.size(), 1);
    QCOMPARE(recusas.first().at(0).toInt(), 0);
    QCOMPARE(recusas.first().at(1).toString(), inativo);
    const ResultadoVenda v = t.registarVendaReal({}, {itemTeste(501, "P1", 2)}, {Parcela{"cash", 2, 2}}, kCaixa, {}, {},
                                                 {});
    QVERIFY(!v.ok);
    QCOMPARE(v.erro, I18n::t("rede.erro_sem_entrada"));
    QVERIFY(!t.operadorPodePermissao(kCaixa, "venda_fechar_conta"));
    QCOMPARE(estadoDe(par.servidor), antes);
    // Nor does the login let him in again.
    QVERIFY(!t.autenticar(kPinCaixa, id, nome));
}

// A terminal's login carries over to a new connection of its own (after the
// old one closed), only from its address and only while the serving station
// keeps it; a later login on a connection replaces the one before.
void TstQuemAge::sessaoNoutraLigacao()
{
    ParRede par(false);
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr(prepararLoja));
    PostoServidor &s = par.servidor;
    DatabaseManager &t = par.terminal.db();
    int id = 0;
    QString nome;
    QVERIFY(t.autenticar(kPinCaixa, id, nome));
    QCOMPARE(t.clienteRede()->operadorSessao(), kCaixa);
    t.clienteRede()->desligar();
    QVERIFY(t.abrirConta(1, kCaixa, QString()) > 0);

    LigacaoCrua a;
    QVERIFY(a.ligar(s.porta(), s.chave()));
    const QString token = a.entrar(kPinCaixa).value("sessao").toString();
    QCOMPARE(token.size(), 64);
    // Another address with the token: refused, and it acts for nobody.
    LigacaoCrua outra;
    QVERIFY(outra.ligar(s.porta(), s.chave(), 3000, QHostAddress(QStringLiteral("127.0.0.2"))));
    QJsonObject r = outra.pedir("retomar_sessao", {{"sessao", token}});
    QVERIFY(!r.value("ok").toBool());
    QCOMPARE(r.value("erro").toString(), I18n::t("rede.erro_sessao_perdida"));
    QVERIFY(terminada(r));
    QCOMPARE(outra.pedir("abrir_conta", {{"mesa_id", 1}, {"operador_id", kCaixa}}).value("erro").toString(),
             I18n::t("rede.erro_sem_entrada"));
    // The same address with it: the cashier acts there.
    LigacaoCrua b;
    QVERIFY(b.ligar(s.porta(), s.chave()));
    r = b.pedir("retomar_sessao", {{"sessao", token}});
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("dados").toObject().value("id").toInt(), kCaixa);
    QVERIFY(b.pedir("abrir_conta", {{"mesa_id", 1}, {"operador_id", kCaixa}}).value("ok").toBool());

    // The manager logs in on the first connection: his writes now, not hers,
    // and her session is gone.
    QCOMPARE(a.entrar().value("id").toInt(), 1);
    QCOMPARE(a.pedir("abrir_conta", {{"mesa_id", 1}, {"operador_id", kCaixa}}).value("erro").toString(),
             I18n::t("rede.erro_outro_operador"));
    QVERIFY(a.pedir("abrir_conta", {{"mesa_id", 1}, {"operador_id", 1}}).value("ok").toBool());
    LigacaoCrua depois;
    QVERIFY(depois.ligar(s.porta(), s.chave()));
    QVERIFY(!depois.pedir("retomar_sessao", {{"sessao", token}}).value("ok").toBool());

    // A serving station started again knows no session: the terminal is told.
    const quint16 porta = s.porta();
    QVERIFY(s.correr([porta](BdTeste &b) {
        QString e;
        b.db().pararServidor();
        return b.db().iniciarServidor(porta, e);
    }));
    QTRY_VERIFY(!t.clienteRede()->ligado());
    QSignalSpy recusas(&t, &DatabaseManager::operadorRecusado);
    QVERIFY(t.abrirConta(1, kCaixa, QString()) < 0);
    QCOMPARE(t.clienteRede()->ultimoErro(), I18n::t("rede.erro_sem_entrada"));
    QTRY_VERIFY(!recusas.isEmpty());
    QCOMPARE(t.clienteRede()->operadorSessao(), 0);
}

// A terminal of an earlier version keeps no token: when its connection is
// taken anew, its writes there without a login act for the latest login from
// its address, and only in that operator's name; from another address, for
// nobody; an operator set inactive meanwhile, not at all.
void TstQuemAge::terminalAntigoReligado()
{
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr(prepararLoja));
    {
        LigacaoCrua a;
        QVERIFY(a.ligar(s.porta(), s.chave()));
        QCOMPARE(a.entrar(kPinCaixa).value("id").toInt(), kCaixa);
    }
    const QString antes = estadoDe(s);
    const Escrita conta = escrita("conta");
    LigacaoCrua outra;
    QVERIFY(outra.ligar(s.porta(), s.chave(), 3000, QHostAddress(QStringLiteral("127.0.0.2"))));
    QCOMPARE(recusaDe(outra.pedir(conta.op, conta.em(kCaixa))), I18n::t("rede.erro_sem_entrada"));
    LigacaoCrua b;
    QVERIFY(b.ligar(s.porta(), s.chave()));
    QJsonObject r = b.pedir(conta.op, conta.em(1));
    QCOMPARE(recusaDe(r), I18n::t("rede.erro_sem_entrada"));
    QVERIFY(terminada(r));
    QCOMPARE(estadoDe(s), antes);
    r = b.pedir(conta.op, conta.em(kCaixa));
    QVERIFY2(recusaDe(r).isEmpty(), qPrintable(recusaDe(r)));
    QCOMPARE(s.correr([](BdTeste &t) {
        return t.valor("SELECT COUNT(*) FROM contas_abertas WHERE mesa_id = 1").toInt() == 1;
    }), true);
    // Still hers on that connection: another operator's name is refused.
    QCOMPARE(recusaDe(b.pedir(conta.op, conta.em(1))), I18n::t("rede.erro_outro_operador"));
    // A write that names nobody, on a new connection: hers, the only login here.
    const QJsonObject semNome{{"mesa_id", 1}};
    LigacaoCrua d;
    QVERIFY(d.ligar(s.porta(), s.chave()));
    r = d.pedir("comanda_enviada_limpar", semNome);
    QVERIFY2(recusaDe(r).isEmpty(), qPrintable(recusaDe(r)));

    QVERIFY(s.correr([](BdTeste &t) {
        return t.exec(QStringLiteral("UPDATE utilizadores SET ativo = 0 WHERE id = %1").arg(kCaixa));
    }));
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    QCOMPARE(recusaDe(c.pedir(conta.op, conta.em(kCaixa))), I18n::t("erro.operador_inativo", {{"id", kCaixa}}));
    QCOMPARE(recusaDe(c.pedir(conta.op, conta.em(kCaixa))), I18n::t("rede.erro_sem_entrada"));

    // Two operators logged in from this address: a write that names nobody is
    // nobody's; one in the latest login's name is his.
    QVERIFY(s.correr([](BdTeste &t) {
        return t.exec(QStringLiteral("UPDATE utilizadores SET ativo = 1 WHERE id = %1").arg(kCaixa));
    }));
    for (const QString &pin : {kPinCaixa, pinGestorTeste()}) {
        LigacaoCrua g;
        QVERIFY(g.ligar(s.porta(), s.chave()));
        QVERIFY(g.entrar(pin).value("id").toInt() > 0);
    }
    LigacaoCrua e;
    QVERIFY(e.ligar(s.porta(), s.chave()));
    QCOMPARE(recusaDe(e.pedir("comanda_enviada_limpar", semNome)), I18n::t("rede.erro_sem_entrada"));
    QCOMPARE(recusaDe(e.pedir(conta.op, conta.em(kCaixa))), I18n::t("rede.erro_sem_entrada"));
    r = e.pedir(conta.op, QJsonObject{{"mesa_id", 2}, {"operador_id", 1}});
    QVERIFY2(recusaDe(r).isEmpty(), qPrintable(recusaDe(r)));
}

// A customer saved from a terminal keeps its credit limit unless the
// operator logged in there may set limits; a change is audited with him, and
// a save without a login is refused.
void TstQuemAge::limiteDeCreditoNoServidor()
{
    ParRede par(false);
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr(prepararLoja));
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec("UPDATE clientes SET limite_credito = 10")
            && b.exec(QStringLiteral("UPDATE utilizadores SET papel = 'caixa' WHERE id = %1").arg(kCaixa))
            && b.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'misc_limite_credito', 0)");
    }));
    const auto limite = [&par] {
        return par.servidor.correr([](BdTeste &b) { return b.valor("SELECT limite_credito FROM clientes").toDouble(); });
    };
    const auto auditoria = [&par] {
        return par.servidor.correr([](BdTeste &b) {
            return b.valor("SELECT GROUP_CONCAT(operador_id || '|' || valor_anterior || '>' || valor_novo) "
                           "FROM log_auditoria WHERE tipo = 'cliente_limite_credito'")
                .toString();
        });
    };
    DatabaseManager &t = par.terminal.db();
    Cliente c;
    QVERIFY(t.clienteObter("500100200", c));
    c.limite_credito = 99999;

    LigacaoCrua semEntrada;
    QVERIFY(semEntrada.ligar(par.servidor.porta(), par.servidor.chave()));
    const QJsonObject r = semEntrada.pedir("cliente_gravar", {{"cliente", QJsonObject{{"contribuinte", "500100200"},
                                                                                      {"nome", "Ana Lda"},
                                                                                      {"morada", "Rua 1"},
                                                                                      {"cod_postal", "1000-001"},
                                                                                      {"localidade", "Lisboa"},
                                                                                      {"limite_credito", 99999}}}});
    QCOMPARE(r.value("erro").toString(), I18n::t("rede.erro_sem_entrada"));

    int id = 0;
    QString nome, erro;
    QVERIFY(t.autenticar(kPinCaixa, id, nome));
    QVERIFY2(t.clienteGravar(c, erro, kCaixa), qPrintable(erro));
    QCOMPARE(limite(), 10.0);
    QCOMPARE(auditoria(), QString());
    // The old limit still holds for a credit invoice.
    const ResultadoVenda ft = t.registarVendaReal({}, {itemTeste(501, "P1", 2)}, {}, kCaixa, {}, Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
    QVERIFY(!ft.ok);
    QVERIFY2(ft.erro.startsWith(I18n::t("erro.ft_limite_credito").section(QLatin1Char('.'), 0, 0)), qPrintable(ft.erro));

    QVERIFY(entrarComoGestor(t));
    QVERIFY2(t.clienteGravar(c, erro, 1), qPrintable(erro));
    QCOMPARE(limite(), 99999.0);
    QCOMPARE(auditoria(), QStringLiteral("1|10.00>99999.00"));
}

// Refused PINs from one address are grouped per target: a refused PIN change
// against the manager keeps him as the row's entity, apart from a wrong PIN
// alone and from the cashier's.
void TstQuemAge::recusaGuardaOAlvo()
{
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr(prepararLoja));
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    QVERIFY(!c.pedir("autenticar", {{"pin", "000111"}}).value("ok").toBool());
    for (int i = 0; i < 2; ++i)
        QVERIFY(!c.pedir("alterar_pin", {{"operador_id", 1}, {"pin_atual", "000111"}, {"pin_novo", "582047"}})
                     .value("ok")
                     .toBool());
    QVERIFY(!c.pedir("autenticar_operador", {{"operador_id", kCaixa}, {"pin", "000111"}}).value("ok").toBool());
    const auto linhas = [&s] {
        return s.correr([](BdTeste &b) {
            return b.valor("SELECT GROUP_CONCAT(COALESCE(entidade_id, '-') || ' ' || detalhe, ' | ') FROM "
                           "(SELECT * FROM log_auditoria WHERE tipo = 'login_falha' AND operador_id IS NULL ORDER BY id)")
                .toString();
        });
    };
    QTRY_COMPARE(linhas(), QStringLiteral("- PIN inválido — 127.0.0.1: 1 recusa(s) neste minuto | "
                                          "1 PIN atual inválido (alterar PIN) — 127.0.0.1: 2 recusa(s) neste minuto | "
                                          "%1 PIN inválido (modo operador) — 127.0.0.1: 1 recusa(s) neste minuto")
                                .arg(kCaixa));
}

QTEST_MAIN(TstQuemAge)
#include "tst_quemage.moc"
