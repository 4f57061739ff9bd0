#include "CentralFalsa.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/ContaAberta.h"
#include "sync/PedidosMesaClient.h"
#include "ui/CoresTema.h"
#include "ui/MainWindow.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/pedidos/PedidosMesaDialog.h"
#include "ui/producao/ComandaProducaoDialog.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

int g_bips = 0;
void bip() { ++g_bips; }

const QByteArray kCaminho = "/api/sync/pedidos_mesa.php";

PedidoMesa pedido(const QString &codigo, int mesa, const QString &uid = "u-pao", const QString &criado = {})
{
    PedidoMesa p;
    p.codigo = codigo;
    p.mesa_id = mesa;
    p.mesa_nome = QStringLiteral("Site %1").arg(mesa);
    p.criado_em = criado;
    p.total = 1.5;
    LinhaPedidoMesa l;
    l.uid = uid;
    l.designacao = QStringLiteral("Pão");
    l.qtd = 2;
    l.preco_unit = 0.75;
    p.linhas << l;
    return p;
}

QString textoSimples(const QLabel *l)
{
    QTextDocument d;
    d.setHtml(l->text());
    return d.toPlainText();
}

// The actions the fake back office received, as "acao codigo".
QStringList acoes(const CentralFalsa &c)
{
    QStringList r;
    for (const PedidoCentral &p : c.pedidosPara(kCaminho))
        if (p.metodo == "POST")
            r << p.json().value("acao").toString() + ' ' + p.json().value("codigo").toString();
    return r;
}

} // namespace

// The online orders dialog and the main window's bell and automatic launch,
// on a shop file with an open drawer and the fake back office.
class TstPedidosMesa : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cartoes();
    void aceitarRecusadoAntesDeEnviar();
    void aceitarRespostas_data();
    void aceitarRespostas();
    void aceitarLancaEMostra();
    void aceitarComFalhaNoLancamento();
    void recusar();
    void consultasIgnoradasDuranteADecisao();
    void sino();
    void lancamentoAutomatico();
    void semLogin();
    void novaSerieNaCentral();

private:
    void configurar(BdTeste &t);
    std::unique_ptr<MainWindow> janela();
    std::unique_ptr<PedidosMesaDialog> dialogo(std::function<QString(int)> verificar = {});

    std::unique_ptr<BdTeste> m_t;
    std::unique_ptr<CentralFalsa> m_central;
    std::unique_ptr<PedidosMesaClient> m_cliente;
};

void TstPedidosMesa::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    DatabaseManager::definirSomAlerta(&bip);
}

void TstPedidosMesa::init()
{
    g_bips = 0;
    m_central = std::make_unique<CentralFalsa>();
    QVERIFY(m_central->iniciar());
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    configurar(*m_t);
    m_cliente = std::make_unique<PedidosMesaClient>(&m_t->db());
    QVERIFY(m_cliente->configurado());
}

void TstPedidosMesa::cleanup()
{
    m_cliente.reset();
    m_t.reset();
    m_central.reset();
}

void TstPedidosMesa::configurar(BdTeste &t)
{
    DatabaseManager &db = t.db();
    QVERIFY(db.configSet("sync_servidor_url", m_central->url()));
    QVERIFY(db.configSet("sync_api_key", "chave"));
    QVERIFY(db.configSet("sync_loja_id", "7"));
    QVERIFY(t.exec("DELETE FROM seccoes"));
    QVERIFY(t.exec("INSERT INTO seccoes (id, nome, impressora_id, ativo, modo_envio) VALUES "
                   "(1, 'Sala', NULL, 1, 'impressora')"));
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva_codigo, seccao_id, uid) VALUES "
                   "(101, 'PAO', 'Pão', 0.75, 'normal', NULL, 'u-pao'), "
                   "(102, 'SAL', 'Salada', 4.0, 'normal', 1, 'u-sal')"));
    db.seriesEmFalta();
    QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
    QString erro;
    QVERIFY2(db.caixaAbrir(1, 50.0, erro), qPrintable(erro));
    AppFiscal::carregar(&db);
}

std::unique_ptr<MainWindow> TstPedidosMesa::janela()
{
    auto w = std::make_unique<MainWindow>(&m_t->db());
    w->resize(1366, 768);
    w->show();
    return w;
}

std::unique_ptr<PedidosMesaDialog> TstPedidosMesa::dialogo(std::function<QString(int)> verificar)
{
    auto d = std::make_unique<PedidosMesaDialog>(&m_t->db(), m_cliente.get(), 1, QStringLiteral("Gerente"),
                                                 std::move(verificar));
    d->show();
    return d;
}

// Cards: the empty text alone, or one card per order; ages from the back
// office's times; names and notes shown literally.
void TstPedidosMesa::cartoes()
{
    auto d = dialogo();
    auto *vazio = d->findChild<QLabel *>("semPedidos");
    QVERIFY(vazio->isVisible());
    const QString hora = "2026-03-14 20:15:00";
    PedidoMesa a = pedido("A", 1, "u-pao", "2026-03-14 20:14:01");
    a.mesa_nome = "Esplanada <b>&amp; Terraço</b> — mesa comprida do fundo";
    a.linhas[0].designacao = "<b>Tosta & Sumo</b>";
    a.linhas[0].comentarios = {"sem <i>sal</i>"};
    a.nota = "  Aniversário <3 & bolo ";
    const PedidoMesa b = pedido("B", 2, "u-pao", "2026-03-14 20:14:00");
    const PedidoMesa c = pedido("C", 3, "u-pao", "2026-03-14 20:13:01");
    const PedidoMesa e = pedido("E", 4, "u-pao", "2026-03-14T20:13:01");
    const PedidoMesa f = pedido("F", 5, "u-pao", "2026-03-14 20:16:00");
    d->definirPedidos({a, b, c, e, f}, hora);
    QVERIFY(!vazio->isVisible());
    const QList<QLabel *> idades = d->findChildren<QLabel *>("idadePedido");
    QCOMPARE(idades.size(), 5);
    const QString total = QStringLiteral("   ") + AppFiscal::fmtMoeda(1.5);
    QCOMPARE(idades.at(0)->text(), I18n::t("pedmesa.agora") + total);
    QCOMPARE(idades.at(1)->text(), I18n::t("pedmesa.ha_min", {{"n", 1}}) + total);
    QCOMPARE(idades.at(2)->text(), I18n::t("pedmesa.ha_min", {{"n", 1}}) + total);
    QCOMPARE(idades.at(3)->text(), total);
    QCOMPARE(idades.at(4)->text(), I18n::t("pedmesa.agora") + total);
    const QList<QLabel *> linhas = d->findChildren<QLabel *>("linhaPedido");
    QVERIFY(textoSimples(linhas.at(0)).contains("2× <b>Tosta & Sumo</b>"));
    QVERIFY(textoSimples(linhas.at(0)).contains("💬 sem <i>sal</i>"));
    QCOMPARE(textoSimples(d->findChild<QLabel *>("notaPedido")).simplified(), QStringLiteral("📝 Aniversário <3 & bolo"));
    QCOMPARE(d->findChildren<QLabel *>("notaPedido").size(), 1);
    QCOMPARE(d->findChildren<QLabel *>("mesaPedido").at(0)->textFormat(), Qt::PlainText);
    for (QPushButton *bt : d->findChildren<QPushButton *>("aceitarPedido"))
        QVERIFY(bt->minimumHeight() >= 44);

    d->definirAviso("Site 9: falhou");
    QVERIFY(d->findChild<QLabel *>("avisoPedidos")->isVisible());
    d->definirAviso(QString());
    QVERIFY(!d->findChild<QLabel *>("avisoPedidos")->isVisible());
    d->definirPedidos({}, hora);
    QVERIFY(vazio->isVisible());
    QTRY_COMPARE(d->findChildren<QWidget *>("cartao").size(), 0);
}

// The table is open on this screen, or the order fails validation: a warning,
// no request, no signal.
void TstPedidosMesa::aceitarRecusadoAntesDeEnviar()
{
    auto d = dialogo([](int mesa) { return mesa == 2 ? QStringLiteral("A Mesa 2 está aberta") : QString(); });
    QSignalSpy decidido(d.get(), &PedidosMesaDialog::pedidoDecidido);
    QStringList vistos;
    QuandoModal<QMessageBox> caixas(
        [&](QMessageBox *m) {
            vistos << m->text();
            m->accept();
        },
        QuandoModal<QMessageBox>::Sempre);
    d->aceitar(pedido("M2", 2));
    QVERIFY(m_t->exec("UPDATE caixa_sessao SET estado = 'fechada'"));
    d->aceitar(pedido("M3", 3));
    QCOMPARE(vistos, (QStringList{"A Mesa 2 está aberta", I18n::t("pedmesa.erro_caixa")}));
    QCOMPARE(decidido.size(), 0);
    QVERIFY(m_central->pedidos.isEmpty());
}

void TstPedidosMesa::aceitarRespostas_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("texto");
    QTest::newRow("409: o texto da central") << 409 << "Pedido já recusado";
    QTest::newRow("500: dentro de erro_rede")
        << 500 << I18n::t("pedmesa.erro_rede", {{"detalhe", "Pedido já recusado"}});
}

// A refusal of the back office is shown; the card stays; nothing is written.
void TstPedidosMesa::aceitarRespostas()
{
    QFETCH(int, estado);
    QFETCH(QString, texto);
    m_central->rota(kCaminho, RespostaCentral::json(R"({"ok":false,"erro":"Pedido já recusado"})", estado));
    auto d = dialogo();
    d->definirPedidos({pedido("P1", 1)}, "2026-03-14 20:15:00");
    QSignalSpy decidido(d.get(), &PedidosMesaDialog::pedidoDecidido);
    QString visto;
    QuandoModal<QMessageBox> caixa([&](QMessageBox *m) {
        visto = m->text();
        m->accept();
    });
    d->findChild<QPushButton *>("aceitarPedido")->click();
    QCOMPARE(visto, texto);
    QCOMPARE(decidido.size(), 1);
    QCOMPARE(d->findChildren<QWidget *>("cartao").size(), 1);
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM contas_abertas").toInt(), 0);
}

// Accepted: the lines go on the table, the screen ticket shows, then the
// notices; the back office hears the launch; the card goes.
void TstPedidosMesa::aceitarLancaEMostra()
{
    auto d = dialogo();
    PedidoMesa p = pedido("P2", 1, "u-sal");
    LinhaPedidoMesa pao = p.linhas.first();
    pao.uid = "u-pao";
    p.linhas << pao;
    d->definirPedidos({p, pedido("P3", 2)}, "2026-03-14 20:15:00");
    QString producao;
    QString info;
    QuandoModal<ComandaProducaoDialog> talao([&](ComandaProducaoDialog *c) {
        producao = c->html();
        c->accept();
    });
    QuandoModal<QMessageBox> caixa([&](QMessageBox *m) {
        info = m->text();
        m->accept();
    });
    QSignalSpy decidido(d.get(), &PedidosMesaDialog::pedidoDecidido);
    d->aceitar(p);
    QVERIFY(producao.contains("Salada"));
    QCOMPARE(info, I18n::t("pedmesa.lancado_avisos",
                           {{"mesa", "Site 1"}, {"detalhe", I18n::t("pedmesa.sem_seccao", {{"artigos", "Pão"}})}}));
    QCOMPARE(decidido.size(), 1);
    QCOMPARE(m_t->db().contasAbertas(1).first().itens.size(), 2);
    QTRY_COMPARE(acoes(*m_central), (QStringList{"decidir P2", "lancado P2"}));
    QTRY_COMPARE(d->findChildren<QWidget *>("cartao").size(), 1);
}

// Accepted on the back office but not launched: the critical box lists the
// lines to add by hand; the back office is not told of a failure.
void TstPedidosMesa::aceitarComFalhaNoLancamento()
{
    QVERIFY(m_t->exec("CREATE TRIGGER recusa BEFORE INSERT ON pedidos_mesa_lancados "
                      "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"));
    auto d = dialogo();
    PedidoMesa p = pedido("P4", 1);
    p.linhas[0].comentarios = {"torrado", "sem manteiga"};
    QString critico;
    QuandoModal<QMessageBox> caixa([&](QMessageBox *m) {
        QCOMPARE(m->icon(), QMessageBox::Critical);
        critico = m->text();
        m->accept();
    });
    d->aceitar(p);
    QCOMPARE(critico, I18n::t("pedmesa.erro_lancar", {{"mesa", "Site 1"},
                                                      {"erro", I18n::t("pedmesa.erro_conta")},
                                                      {"linhas", "2× Pão (torrado, sem manteiga)"}}));
    QTest::qWait(50);
    QCOMPARE(acoes(*m_central), QStringList{"decidir P4"});
}

// A cancelled reason box sends nothing; an empty typed reason is sent empty;
// a failed refusal still takes the card away until the next poll.
void TstPedidosMesa::recusar()
{
    auto d = dialogo();
    d->definirPedidos({pedido("R1", 1), pedido("R2", 2)}, QString());
    QSignalSpy decidido(d.get(), &PedidosMesaDialog::pedidoDecidido);
    {
        QuandoModal<QInputDialog> motivo([](QInputDialog *i) {
            QCOMPARE(i->comboBoxItems().first(), I18n::t("pedmesa.motivo_esgotado"));
            i->reject();
        });
        d->recusar("R1");
    }
    QCOMPARE(decidido.size(), 0);
    QVERIFY(m_central->pedidos.isEmpty());
    {
        QuandoModal<QInputDialog> motivo([](QInputDialog *i) {
            i->setTextValue("   ");
            i->accept();
        });
        d->recusar("R1");
    }
    QCOMPARE(decidido.size(), 1);
    QCOMPARE(m_central->pedidos.at(0).json().value("motivo").toString(), QString());
    QCOMPARE(m_central->pedidos.at(0).json().value("aceitar").toBool(true), false);
    QTRY_COMPARE(d->findChildren<QWidget *>("cartao").size(), 1);
}

// Polls that arrive while the decision waits do not touch the cards; the
// main window's launch of the same order, listed meanwhile, writes nothing
// twice: one set of lines, one ticket.
void TstPedidosMesa::consultasIgnoradasDuranteADecisao()
{
    auto w = janela();
    emit w->findChild<LoginWidget *>()->loginSucesso(1, QStringLiteral("Gerente"));
    // Long enough that the timer below fires while the decision waits, on any machine.
    RespostaCentral lenta = RespostaCentral::json(R"({"ok":true})");
    lenta.atrasoMs = 2000;
    m_central->rota(kCaminho, lenta);
    auto d = dialogo();
    const PedidoMesa p = pedido("D1", 1, "u-sal");
    d->definirPedidos({p}, QString());
    QTimer::singleShot(100, this, [&] {
        QVERIFY(d->ocupado());
        d->definirPedidos({pedido("X1", 2), pedido("X2", 3)}, QString());
        w->lancarAceitesNoSite({p});
    });
    int taloes = 0;
    QuandoModal<ComandaProducaoDialog> talao(
        [&](ComandaProducaoDialog *c) {
            ++taloes;
            c->accept();
        },
        QuandoModal<ComandaProducaoDialog>::Sempre);
    QuandoModal<QMessageBox> caixas([](QMessageBox *m) { m->accept(); }, QuandoModal<QMessageBox>::Sempre);
    d->aceitar(p);
    QTRY_VERIFY(!d->ocupado());
    QCOMPARE(m_t->db().contasAbertas(1).first().itens.size(), 1);
    // The window's launch opened its card window; the dialog found the code
    // launched and showed none.
    const auto janelas = w->findChildren<ComandaProducaoDialog *>();
    QCOMPARE(taloes + int(janelas.size()), 1);
    QTRY_COMPARE(d->findChildren<QWidget *>("cartao").size(), 0);
}

// The bell: pending plus failing orders in red, grey when none; a beep for a
// new code only.
void TstPedidosMesa::sino()
{
    auto w = janela();
    auto *sino = w->findChild<QPushButton *>("pedidosBotao");
    QVERIFY(sino->isVisible());
    QCOMPARE(sino->text(), QStringLiteral("🔔"));
    QVERIFY(sino->styleSheet().contains(COR_CINZA_400));
    w->onPedidosMesaRecebidos({pedido("A", 1), pedido("B", 2)}, QString());
    QCOMPARE(g_bips, 1);
    w->onPedidosMesaRecebidos({pedido("A", 1), pedido("B", 2)}, QString());
    QCOMPARE(g_bips, 1);
    w->onPedidosMesaRecebidos({pedido("B", 2)}, QString());
    QCOMPARE(g_bips, 1);
    w->onPedidosMesaRecebidos({pedido("B", 2), pedido("C", 3)}, QString());
    QCOMPARE(g_bips, 2);
    w->lancarAceitesNoSite({pedido("F", 99)});
    QCOMPARE(g_bips, 3);
    QCOMPARE(sino->text(), QStringLiteral("🔔 3"));
    QVERIFY(sino->styleSheet().contains(COR_VERMELHO_SINO));
    w->onPedidosMesaRecebidos({}, QString());
    w->lancarAceitesNoSite({});
    QCOMPARE(sino->text(), QStringLiteral("🔔"));
    QCOMPARE(g_bips, 3);
}

// Launched once, even by a new window on the same file; a failure reported
// once per reason and listed in the dialog's warning until it is no longer
// listed; screen tickets in a card window that is not modal.
void TstPedidosMesa::lancamentoAutomatico()
{
    const QString falha = "Site 99: " + I18n::t("pedmesa.erro_mesa", {{"mesa", "Site 99"}});
    // The actions reach the back office over separate connections.
    const auto ordenadas = [this] {
        QStringList a = acoes(*m_central);
        a.sort();
        return a;
    };
    {
        auto w = janela();
        w->lancarAceitesNoSite({pedido("L1", 1, "u-sal")});
        auto *cartoes = w->findChild<ComandaProducaoDialog *>();
        QVERIFY(cartoes);
        QVERIFY(cartoes->isVisible());
        QVERIFY(!cartoes->isModal());
        w->lancarAceitesNoSite({pedido("L1", 1, "u-sal"), pedido("F1", 99)});
        w->lancarAceitesNoSite({pedido("F1", 99)});
        emit w->findChild<LoginWidget *>()->loginSucesso(1, QStringLiteral("Gerente"));
        w->findChild<QPushButton *>("pedidosBotao")->click();
        auto *d = w->findChild<PedidosMesaDialog *>();
        QVERIFY(d);
        auto *aviso = d->findChild<QLabel *>("avisoPedidos");
        QVERIFY(aviso->isVisible());
        QCOMPARE(aviso->text(), I18n::t("pedmesa.por_lancar_aviso", {{"lista", falha}}));
        // No longer listed by the back office: gone from the warning and the bell.
        w->lancarAceitesNoSite({});
        QVERIFY(!aviso->isVisible());
        QCOMPARE(w->findChild<QPushButton *>("pedidosBotao")->text(), QStringLiteral("🔔"));
        QTRY_COMPARE(ordenadas(), (QStringList{"falha_lancar F1", "lancado L1", "lancado L1"}));
    }
    // A new window on the same file launches nothing twice.
    auto w2 = janela();
    w2->lancarAceitesNoSite({pedido("L1", 1, "u-sal")});
    QCOMPARE(m_t->db().contasAbertas(1).first().itens.size(), 1);
    QVERIFY(!w2->findChild<ComandaProducaoDialog *>());
    QTRY_COMPARE(ordenadas(), (QStringList{"falha_lancar F1", "lancado L1", "lancado L1", "lancado L1"}));
}

// No login: the bell shows the login box; accepted orders still launch as
// "Pedido QR".
void TstPedidosMesa::semLogin()
{
    auto w = janela();
    QString texto;
    QuandoModal<QMessageBox> caixa([&](QMessageBox *m) {
        texto = m->text();
        m->accept();
    });
    w->findChild<QPushButton *>("pedidosBotao")->click();
    QCOMPARE(texto, I18n::t("pedmesa.login"));
    QVERIFY(!w->findChild<PedidosMesaDialog *>());
    w->lancarAceitesNoSite({pedido("Q1", 2)});
    QCOMPARE(m_t->db().contasAbertas(2).size(), 1);
    QVERIFY(m_t->valor("SELECT operador_id FROM contas_abertas WHERE mesa_id = 2").isNull());
}

// In the running window the new-series dialog takes its proposal from the
// back office and starts the revision there.
void TstPedidosMesa::novaSerieNaCentral()
{
    m_central->rota("/api/sync/serie_info.php",
                    RespostaCentral::json(R"({"ok":true,"serie_revisao":3,"revisoes_usadas":[0,1,2,3]})"));
    m_central->rota("/api/sync/nova_serie.php", RespostaCentral::json(R"({"ok":true,"serie_revisao":4})"));
    auto w = janela();
    auto *gestao = w->findChild<GestaoWidget *>();
    QVERIFY(gestao);
    gestao->definirOperador(1);
    QString proposta;
    QuandoModal<QDialog> modais({[&](QDialog *d) {
                                     for (QLabel *l : d->findChildren<QLabel *>())
                                         proposta += l->text() + '\n';
                                     d->accept();
                                 },
                                 [](QDialog *d) {
                                     for (QPushButton *b : d->findChildren<QPushButton *>())
                                         if (b->text() == I18n::t("app.sim"))
                                             b->click();
                                 },
                                 [](QDialog *d) { d->accept(); }});
    QVERIFY(gestao->dialogoNovaSerie(false));
    QVERIFY2(proposta.contains(m_t->db().prefixoSerie(m_t->db().postoAtual()) + "E"), qPrintable(proposta));
    QCOMPARE(m_central->pedidosPara("/api/sync/serie_info.php").size(), 1);
    const QList<PedidoCentral> nova = m_central->pedidosPara("/api/sync/nova_serie.php");
    QCOMPARE(nova.size(), 1);
    QCOMPARE(nova.at(0).corpo, QByteArray(R"({"revisao":4})"));
    QCOMPARE(m_t->db().configStr("serie_revisao"), QStringLiteral("4"));
}

QTEST_MAIN(TstPedidosMesa)
#include "tst_pedidosmesa.moc"
