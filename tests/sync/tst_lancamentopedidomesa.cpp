#include "TestSupport.h"
#include "../devices/ImpressoraFalsa.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/ContaAberta.h"
#include "sync/LancamentoPedidoMesa.h"

#include <QtTest>

#include <memory>

namespace {

QDateTime relogioFixo() { return QDateTime(QDate(2026, 3, 14), QTime(20, 15, 0)); }

LinhaPedidoMesa linha(const QString &uid, const QString &designacao, int qtd, double preco,
                      const QStringList &comentarios = {})
{
    LinhaPedidoMesa l;
    l.uid = uid;
    l.designacao = designacao;
    l.qtd = qtd;
    l.preco_unit = preco;
    l.comentarios = comentarios;
    return l;
}

PedidoMesa pedido(const QString &codigo, int mesa, const QList<LinhaPedidoMesa> &linhas, const QString &nota = {})
{
    PedidoMesa p;
    p.codigo = codigo;
    p.mesa_id = mesa;
    p.mesa_nome = QStringLiteral("Mesa do site %1").arg(mesa);
    p.nota = nota;
    p.linhas = linhas;
    return p;
}

} // namespace

// Putting an online order on its table: the refusals, the lines written with
// the order's code, the production dispatch on fake printers and the notices.
class TstLancamentoPedidoMesa : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void recusas_data();
    void recusas();
    void linhasNaConta();
    void contaNovaEPrimeiraDeDuas();
    void soAsQuantidadesNovasVaoParaProducao();
    void avisos_data();
    void avisos();
    void talaoDeEcra();
    void codigoJaLancado();
    void registoGuardaOs300MaisNovos();
    void falhaNaoDeixaNada();
    void ecraDesatualizadoRecarrega();

private:
    DatabaseManager &db() { return m_t->db(); }
    int contas() { return m_t->valor("SELECT COUNT(*) FROM contas_abertas").toInt(); }
    QList<ItemComanda> linhasDe(int mesa);
    bool lancar(const PedidoMesa &p, QString &erro, QStringList &avisos, bool comListas = true);

    std::unique_ptr<BdTeste> m_t;
    std::unique_ptr<ImpressoraFalsa> m_bar;
    std::unique_ptr<ImpressoraFalsa> m_cozinha;
    QList<PedidoProducao> m_ecra;
    QList<PedidoProducao> m_anulacoes;
};

void TstLancamentoPedidoMesa::initTestCase()
{
    Relogio::definir(&relogioFixo);
}

void TstLancamentoPedidoMesa::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstLancamentoPedidoMesa::init()
{
    m_bar = std::make_unique<ImpressoraFalsa>();
    m_cozinha = std::make_unique<ImpressoraFalsa>();
    QVERIFY(m_bar->iniciar());
    QVERIFY(m_cozinha->iniciar());
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    BdTeste &t = *m_t;
    QVERIFY(t.exec("DELETE FROM seccoes"));
    QVERIFY(t.exec("DELETE FROM impressoras"));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO impressoras (id, nome, tipo, destino, ativo) VALUES "
                                  "(1, 'Imp Bar', 'fisica', '%1', 1), (2, 'Imp Cozinha', 'fisica', '%2', 1), "
                                  "(3, 'Desligada', 'fisica', '127.0.0.1:1', 1)")
                       .arg(m_bar->destino(), m_cozinha->destino())));
    QVERIFY(t.exec("INSERT INTO seccoes (id, nome, impressora_id, ativo, modo_envio) VALUES "
                   "(1, 'Bar', 1, 1, 'impressora'), (2, 'Cozinha', 2, 1, 'ambos'), (3, 'Sala', NULL, 1, 'impressora'), "
                   "(4, 'Forno', 3, 1, 'impressora'), (5, 'Doces', NULL, 1, 'monitor')"));
    // Articles by uid: a beer (bar), soup (kitchen, both), salad (screen),
    // pizza (broken printer), cake (monitor), bread (no section), a retired
    // article not for sale, and a deleted one.
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, iva_codigo, seccao_id, uid, flg_venda, "
                   "apagado) VALUES "
                   "(101, 'IMP', 'Imperial', 1.5, 23, 'normal', 1, 'u-imp', 1, 0),"
                   "(102, 'SOP', 'Sopa', 2.0, 23, 'intermedia', 2, 'u-sop', 1, 0),"
                   "(103, 'SAL', 'Salada', 4.0, 23, 'normal', 3, 'u-sal', 1, 0),"
                   "(104, 'PIZ', 'Pizza', 9.0, 23, 'normal', 4, 'u-piz', 1, 0),"
                   "(105, 'BOL', 'Bolo', 3.0, 23, 'normal', 5, 'u-bol', 1, 0),"
                   "(106, 'PAO', 'Pão', 0.3, 6, '', NULL, 'u-pao', 1, 0),"
                   "(107, 'VEL', 'Velho', 5.0, 13, 'intermedia', 1, 'u-vel', 0, 0),"
                   "(108, 'APG', 'Apagado', 5.0, 23, 'normal', 1, 'u-apg', 1, 1)"));
    QVERIFY(t.exec("UPDATE mesas SET ativo = 0 WHERE id = 6"));
    QString erro;
    QVERIFY2(db().caixaAbrir(1, 50.0, erro), qPrintable(erro));
    m_ecra.clear();
    m_anulacoes.clear();
}

void TstLancamentoPedidoMesa::cleanup()
{
    m_t.reset();
    m_bar.reset();
    m_cozinha.reset();
}

QList<ItemComanda> TstLancamentoPedidoMesa::linhasDe(int mesa)
{
    const QList<ContaAberta> c = db().contasAbertas(mesa);
    return c.isEmpty() ? QList<ItemComanda>() : c.first().itens;
}

bool TstLancamentoPedidoMesa::lancar(const PedidoMesa &p, QString &erro, QStringList &avisos, bool comListas)
{
    return lancarPedidoMesa(&db(), p, 1, QStringLiteral("Gerente"), erro, avisos, comListas ? &m_ecra : nullptr,
                            comListas ? &m_anulacoes : nullptr);
}

void TstLancamentoPedidoMesa::recusas_data()
{
    QTest::addColumn<bool>("caixaFechada");
    QTest::addColumn<int>("mesa");
    QTest::addColumn<QStringList>("uids"); // empty: an order without lines
    QTest::addColumn<QString>("erro");

    QTest::newRow("caixa fechada antes de tudo") << true << 99 << QStringList() << I18n::t("pedmesa.erro_caixa");
    QTest::newRow("mesa inativa") << false << 6 << QStringList{"u-imp"}
                                  << I18n::t("pedmesa.erro_mesa", {{"mesa", "Mesa do site 6"}});
    QTest::newRow("mesa que não existe") << false << 99 << QStringList{"u-imp"}
                                         << I18n::t("pedmesa.erro_mesa", {{"mesa", "Mesa do site 99"}});
    QTest::newRow("vazio") << false << 1 << QStringList() << I18n::t("pedmesa.erro_vazio");
    QTest::newRow("primeiro artigo em falta")
        << false << 1 << QStringList{"u-imp", "u-apg", "nao-existe", ""}
        << I18n::t("pedmesa.erro_artigo", {{"artigo", "linha 2"}});
}

// Each refusal in its order; nothing is written and nothing printed.
void TstLancamentoPedidoMesa::recusas()
{
    QFETCH(bool, caixaFechada);
    QFETCH(int, mesa);
    QFETCH(QStringList, uids);
    QFETCH(QString, erro);
    if (caixaFechada)
        QVERIFY(m_t->exec("UPDATE caixa_sessao SET estado = 'fechada'"));
    QList<LinhaPedidoMesa> linhas;
    for (int i = 0; i < uids.size(); ++i)
        linhas << linha(uids.at(i), QStringLiteral("linha %1").arg(i + 1), 1, 1.0);
    const PedidoMesa p = pedido("R1", mesa, linhas);
    QString texto;
    QVERIFY(!validarPedidoMesa(&db(), p, texto));
    QCOMPARE(texto, erro);
    QStringList avisos;
    texto.clear();
    QVERIFY(!lancar(p, texto, avisos));
    QCOMPARE(texto, erro);
    QVERIFY(avisos.isEmpty());
    QCOMPARE(contas(), 0);
    QVERIFY(db().pedidosMesaLancados().isEmpty());
    QVERIFY(m_bar->recebidos().isEmpty());
}

// Lines from the articles by uid at the order's price, with their rates, the
// note on the first line only, nothing merged, the account's total.
void TstLancamentoPedidoMesa::linhasNaConta()
{
    ItemComanda antiga;
    antiga.artigo_id = 101;
    antiga.codigo = "IMP";
    antiga.designacao = "Imperial";
    antiga.preco_unit = 1.5;
    antiga.quantidade = 2;
    antiga.desconto_pct = 10;
    const int conta = db().abrirConta(2, 1, QString());
    QVERIFY(conta > 0);
    QVERIFY(db().atualizarConta(conta, {antiga}, antiga.totalLiquido()));

    const PedidoMesa p = pedido("L1", 2,
                                {linha("u-imp", "Cerveja", 1, 1.75, {"fresca"}), linha("u-imp", "Cerveja", 1, 1.75),
                                 linha("u-vel", "Velho do site", 2, 4.0), linha("u-sop", "Caldo", 3, 0.3)},
                                "  sem pressa  ");
    QString erro;
    QStringList avisos;
    QVERIFY2(lancar(p, erro, avisos), qPrintable(erro));
    const QList<ItemComanda> l = linhasDe(2);
    QCOMPARE(l.size(), 5);
    QCOMPARE(l.at(0).quantidade, 2.0);
    QCOMPARE(l.at(0).desconto_pct, 10.0);
    // The order's price, the catalogue's code and name; the note after the
    // line's own comments, on the first new line only.
    QCOMPARE(l.at(1).artigo_id, 101);
    QCOMPARE(l.at(1).codigo, QStringLiteral("IMP"));
    QCOMPARE(l.at(1).designacao, QStringLiteral("Imperial"));
    QCOMPARE(l.at(1).preco_unit, 1.75);
    QCOMPARE(l.at(1).comentarios,
             (QStringList{"fresca", I18n::t("pedmesa.nota_pedido", {{"nota", "sem pressa"}})}));
    QCOMPARE(l.at(2).comentarios, QStringList());
    QCOMPARE(l.at(2).quantidade, 1.0);
    // Not for sale: the order's name, no code, the "normal" rate.
    QCOMPARE(l.at(3).artigo_id, 107);
    QCOMPARE(l.at(3).codigo, QString());
    QCOMPARE(l.at(3).designacao, QStringLiteral("Velho do site"));
    QCOMPARE(l.at(3).iva, AppFiscal::taxaPorCodigo("normal"));
    // The rate of the article's VAT code, not its stored rate.
    QCOMPARE(l.at(4).designacao, QStringLiteral("Sopa"));
    QCOMPARE(l.at(4).iva, AppFiscal::taxaPorCodigo("intermedia"));
    QVERIFY(l.at(4).iva != 23.0);
    const double total = 2 * 1.5 - 0.3 + 1.75 + 1.75 + 8.0 + 0.9;
    QVERIFY(qAbs(db().contasAbertas(2).first().total - total) < 0.005);
    QCOMPARE(db().pedidosMesaLancados(), QStringList{"L1"});
}

// A table without an account gets one, under the operator, with no label; a
// table with two gets the lines on the first.
void TstLancamentoPedidoMesa::contaNovaEPrimeiraDeDuas()
{
    QString erro;
    QStringList avisos;
    QVERIFY(lancar(pedido("N1", 3, {linha("u-pao", "Pão", 1, 0.3)}), erro, avisos));
    QCOMPARE(m_t->valor("SELECT operador_id || '|' || COALESCE(label, '-') FROM contas_abertas WHERE mesa_id = 3")
                 .toString(),
             QStringLiteral("1|-"));
    // No operator (a QR order with nobody logged in): the account has none.
    QVERIFY(lancarPedidoMesa(&db(), pedido("N0", 5, {linha("u-pao", "Pão", 1, 0.3)}), 0,
                             I18n::t("pedmesa.operador_qr"), erro, avisos, nullptr, nullptr));
    QVERIFY(m_t->valor("SELECT operador_id FROM contas_abertas WHERE mesa_id = 5").isNull());

    QVERIFY(m_t->exec("UPDATE mesas SET multi_conta = 1 WHERE id = 4"));
    const int a = db().abrirConta(4, 1, "A");
    const int b = db().abrirConta(4, 1, "B");
    QVERIFY(a > 0 && b > a);
    QVERIFY(lancar(pedido("N2", 4, {linha("u-pao", "Pão", 2, 0.3)}), erro, avisos));
    const QList<ContaAberta> c = db().contasAbertas(4);
    QCOMPARE(c.at(0).itens.size(), 1);
    QCOMPARE(c.at(1).itens.size(), 0);
}

// Earlier lines already sent are not sent again: the bar gets the new beer only.
void TstLancamentoPedidoMesa::soAsQuantidadesNovasVaoParaProducao()
{
    QString erro;
    QStringList avisos;
    QVERIFY(lancar(pedido("S1", 1, {linha("u-imp", "Imperial", 2, 1.5)}), erro, avisos));
    QVERIFY(QTest::qWaitFor([&] { return m_bar->recebidos().size() == 1; }, 5000));
    QVERIFY(QString::fromLatin1(m_bar->recebidos().at(0)).contains("2x Imperial"));
    QVERIFY(lancar(pedido("S2", 1, {linha("u-imp", "Imperial", 1, 1.5)}), erro, avisos));
    QVERIFY(QTest::qWaitFor([&] { return m_bar->recebidos().size() == 2; }, 5000));
    const QString segundo = QString::fromLatin1(m_bar->recebidos().at(1));
    QVERIFY2(segundo.contains("1x Imperial") && !segundo.contains("2x") && !segundo.contains("3x"),
             qPrintable(segundo));
}

void TstLancamentoPedidoMesa::avisos_data()
{
    QTest::addColumn<QStringList>("uids");
    QTest::addColumn<bool>("jaEnviado"); // the table's sent quantities already cover the order
    QTest::addColumn<bool>("servidor");  // a serving station, whose monitors take tickets
    QTest::addColumn<QStringList>("avisos"); // "%falha:<secção>": that section's failure notice

    const auto imp = [](const char *s, const QString &d) {
        return I18n::t("pedmesa.enviado_impressora", {{"seccao", s}, {"destino", d}});
    };
    const auto mon = [](const char *s) { return I18n::t("pedmesa.enviado_monitor", {{"seccao", s}}); };
    // Destinations are filled in the test (%bar, %coz).
    QTest::newRow("secção por impressora, ambos, sem secção")
        << QStringList{"u-sop", "u-imp", "u-pao", "u-imp", "u-pao"} << false << true
        << QStringList{imp("Bar", "%bar"), imp("Cozinha", "%coz"), mon("Cozinha"),
                       I18n::t("pedmesa.sem_seccao", {{"artigos", "Pão, Pão"}})};
    // Printed, but no monitor took the kitchen's copy: not told as taken.
    QTest::newRow("ambos sem monitor") << QStringList{"u-sop"} << false << false << QStringList{imp("Cozinha", "%coz")};
    QTest::newRow("só sem secção: sem nada_enviado")
        << QStringList{"u-pao"} << true << false << QStringList{I18n::t("pedmesa.sem_seccao", {{"artigos", "Pão"}})};
    // Nothing printed: no printer notice, only that nothing went.
    QTest::newRow("já enviado: só nada_enviado")
        << QStringList{"u-imp"} << true << false << QStringList{I18n::t("pedmesa.nada_enviado")};
    QTest::newRow("monitor") << QStringList{"u-bol"} << false << true << QStringList{mon("Doces")};
    // No monitor is reachable from a station of its own: the failure, and
    // the ticket goes to the screen.
    QTest::newRow("monitor inalcançável") << QStringList{"u-bol"} << false << false << QStringList{"%falha:Doces"};
    QTest::newRow("impressora em falha: só a falha, e lançado")
        << QStringList{"u-piz"} << false << false << QStringList{"%falha:Forno"};
    // One ticket each: the bar's printed, the oven's refused.
    QTest::newRow("uma aceita, outra recusa")
        << QStringList{"u-piz", "u-imp"} << false << false << QStringList{imp("Bar", "%bar"), "%falha:Forno"};
}

// One notice per ticket, as it went: printed or taken where it did, else its
// failure; a failure after the lines are written is a notice, never a refusal.
void TstLancamentoPedidoMesa::avisos()
{
    QFETCH(QStringList, uids);
    QFETCH(bool, jaEnviado);
    QFETCH(bool, servidor);
    QFETCH(QStringList, avisos);
    if (servidor) {
        QString erro;
        QVERIFY2(db().iniciarServidor(0, erro), qPrintable(erro));
    }
    QList<LinhaPedidoMesa> linhas;
    for (const QString &u : uids)
        linhas << linha(u, u == "u-pao" ? "Pão" : "x", 1, 1.0);
    if (jaEnviado) {
        // An open account first: opening the table's first account forgets
        // what was sent.
        QVERIFY(db().abrirConta(1, 1, QString()) > 0);
        QMap<int, double> enviado;
        for (const QString &u : uids)
            enviado[db().artigoIdPorUid(u)] += 1.0;
        QVERIFY(db().comandaEnviadaGravar(1, enviado));
    }
    QString erro;
    QStringList lidos;
    QVERIFY2(lancar(pedido("A1", 1, linhas), erro, lidos), qPrintable(erro));
    QCOMPARE(linhasDe(1).size(), uids.size());
    QCOMPARE(lidos.size(), avisos.size());
    const QString falha = I18n::t("pedmesa.aviso_impressao", {{"detalhe", ""}});
    for (int i = 0; i < avisos.size(); ++i) {
        QString a = avisos.at(i);
        if (a.startsWith("%falha:")) {
            QVERIFY2(lidos.at(i).startsWith(falha) && lidos.at(i).contains(a.mid(7)), qPrintable(lidos.at(i)));
            continue;
        }
        a.replace("%bar", m_bar->destino()).replace("%coz", m_cozinha->destino());
        QCOMPARE(lidos.at(i), a);
    }
    // What was told printed is what the printers received.
    const bool bar = avisos.contains(I18n::t("pedmesa.enviado_impressora", {{"seccao", "Bar"}, {"destino", "%bar"}}));
    if (bar)
        QVERIFY(m_bar->esperar(1, 5000));
    QCOMPARE(m_bar->recebidos().size(), bar ? 1 : 0);
    if (servidor)
        db().pararServidor();
}

// Screen sections: tickets into the lists, else one notice per group.
void TstLancamentoPedidoMesa::talaoDeEcra()
{
    QString erro;
    QStringList avisos;
    QVERIFY(lancar(pedido("E1", 1, {linha("u-sal", "Salada", 2, 4.0, {"sem cebola"})}), erro, avisos));
    QVERIFY(avisos.isEmpty());
    QCOMPARE(m_ecra.size(), 1);
    QCOMPARE(m_ecra.at(0).chave, QStringLiteral("Sala"));
    QCOMPARE(m_ecra.at(0).rota.tipo, QStringLiteral("ecra"));
    QCOMPARE(m_ecra.at(0).rota.impressora, I18n::t("gestao.tipo_ecra_curto"));
    QCOMPARE(m_ecra.at(0).linhas.size(), 1);
    QCOMPARE(m_ecra.at(0).linhas.at(0).designacao, QStringLiteral("Salada"));
    QCOMPARE(m_ecra.at(0).linhas.at(0).qtd, 2.0);
    QVERIFY(m_anulacoes.isEmpty());

    QVERIFY(lancar(pedido("E2", 2, {linha("u-sal", "Salada", 1, 4.0)}), erro, avisos, false));
    QCOMPARE(avisos, QStringList{"Sala: 1× Salada"});
}

// A code already launched writes nothing and is still a success, with its notice.
void TstLancamentoPedidoMesa::codigoJaLancado()
{
    QString erro;
    QStringList avisos;
    const PedidoMesa p = pedido("J1", 1, {linha("u-imp", "Imperial", 1, 1.5)});
    QVERIFY(lancar(p, erro, avisos));
    QVERIFY(QTest::qWaitFor([&] { return m_bar->recebidos().size() == 1; }, 5000));
    avisos.clear();
    QVERIFY(lancar(p, erro, avisos));
    QCOMPARE(avisos, QStringList{I18n::t("pedmesa.ja_lancado")});
    QCOMPARE(linhasDe(1).size(), 1);
    QTest::qWait(100);
    QCOMPARE(m_bar->recebidos().size(), 1);
}

void TstLancamentoPedidoMesa::registoGuardaOs300MaisNovos()
{
    QVERIFY(m_t->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                      "INSERT INTO pedidos_mesa_lancados (codigo, lancado_em) "
                      "SELECT 'V' || i, '2026-03-14 20:00:00' FROM n"));
    QString erro;
    QStringList avisos;
    QVERIFY(lancar(pedido("NOVO", 1, {linha("u-pao", "Pão", 1, 0.3)}), erro, avisos));
    const QStringList r = db().pedidosMesaLancados();
    QCOMPARE(r.size(), 300);
    QCOMPARE(r.first(), QStringLiteral("V2"));
    QCOMPARE(r.last(), QStringLiteral("NOVO"));
}

// The register cannot be written: neither the lines nor the account the
// launch opened stay.
void TstLancamentoPedidoMesa::falhaNaoDeixaNada()
{
    QVERIFY(m_t->exec("CREATE TRIGGER recusa BEFORE INSERT ON pedidos_mesa_lancados "
                      "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"));
    QString erro;
    QStringList avisos;
    QVERIFY(!lancar(pedido("F1", 1, {linha("u-imp", "Imperial", 1, 1.5)}), erro, avisos));
    QCOMPARE(erro, I18n::t("pedmesa.erro_conta"));
    QCOMPARE(contas(), 0);
    QVERIFY(m_bar->recebidos().isEmpty());
}

// The launch writes at the version it read: a screen that loaded the table
// before cannot overwrite the launched lines, it must reload.
void TstLancamentoPedidoMesa::ecraDesatualizadoRecarrega()
{
    const int conta = db().abrirConta(1, 1, QString());
    QVERIFY(conta > 0);
    const ContaAberta noEcra = db().contasAbertas(1).first();
    QString erro;
    QStringList avisos;
    QVERIFY(lancar(pedido("V1", 1, {linha("u-pao", "Pão", 1, 0.3)}), erro, avisos));
    ItemComanda outra;
    outra.artigo_id = 101;
    outra.preco_unit = 1.5;
    QCOMPARE(db().atualizarConta(conta, noEcra.versao, {outra}, 1.5), DatabaseManager::EscritaConta::Conflito);
    QCOMPARE(linhasDe(1).size(), 1);
    QCOMPARE(linhasDe(1).first().artigo_id, 106);
}

QTEST_GUILESS_MAIN(TstLancamentoPedidoMesa)
#include "tst_lancamentopedidomesa.moc"
