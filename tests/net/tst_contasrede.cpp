// One payment per open account across stations: two terminals, or the serving
// station's own screen and a terminal, settling the same table at once or one
// after the other give one document, and the other station is told; a repeat
// of the same request still gets the first document.
#include "FiscalTeste.h"
#include "ProxyControlado.h"
#include "RedeTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "sala/ContaAberta.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace {

constexpr int kMesa = 3;

const QList<ItemComanda> &linhas()
{
    static const QList<ItemComanda> l{itemTeste(501, "P1", 2.0, 3)};
    return l;
}

// The shop: series, company and drawer; article 501 Pão at 2.00 with stock
// 100; table 3's open account holding 3 x Pão. Gives the account's id.
int prepararLoja(BdTeste &b)
{
    AppFiscal::carregar(&b.db());
    if (!registarSeriesTeste(b, tiposDocumentoTeste()) || !empresaTeste(b) || !abrirCaixaTeste(b)
        || !b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio) "
                   "VALUES (501, 'P1', 'Pão', 2, 100, 1, 0.8)"))
        return 0;
    const int conta = b.db().abrirConta(kMesa, 1, QString());
    return conta > 0 && b.db().atualizarConta(conta, linhas(), 6.0) ? conta : 0;
}

// A serving station with that shop, reached directly or through a proxy.
struct LojaEmRede {
    PostoServidor s;
    ProxyControlado proxy;
    int conta = 0;      // table 3's account
    quint16 porta = 0;  // the proxy's

    bool preparar()
    {
        if (!s.valido())
            return false;
        conta = s.correr([](BdTeste &b) { return prepararLoja(b); });
        porta = proxy.iniciar(s.porta());
        return conta > 0 && porta != 0;
    }
};

// What one station did and what it was told.
struct Desfecho {
    bool ok = false;
    bool contaAlterada = false;
    QString erro;
};

// A sale ("venda", paid with metodo) or a waste record ("quebra") of the
// table's lines, naming its account as read with versao.
Desfecho agir(DatabaseManager &db, const QString &acao, int conta, int versao, const QString &metodo)
{
    if (acao == QLatin1String("quebra")) {
        const ResultadoQuebra q = db.registarQuebra(linhas(), "danificado", QString(), 1, ContaLida{conta, versao},
                                                    "Mesa 3");
        return {q.ok, q.conta_alterada, q.erro};
    }
    const ResultadoVenda r = db.registarVendaReal(ContaLida{conta, versao}, linhas(), {Parcela{metodo, 6.0, 6.0}}, 1,
                                                  {}, {}, QString());
    return {r.ok, r.conta_alterada, r.erro};
}

// A terminal on a thread of its own: its shop file, manager and client live
// there, and a call blocks only that thread, as a real terminal blocks its
// own while the test drives the others.
class PostoTerminal {
public:
    PostoTerminal(const QString &nome, quint16 porta, const QString &chave)
    {
        m_contexto = new QObject;
        m_contexto->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_contexto, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_contexto,
            [&] {
                m_bd = std::make_unique<BdTeste>(nome);
                QString erro;
                m_ok = m_bd->valido()
                    && m_bd->db().ligarComoTerminal(QStringLiteral("127.0.0.1"), porta, erro, 3000, chave)
                    && entrarComoGestor(m_bd->db());
                if (!m_ok)
                    qWarning("PostoTerminal: %s", qPrintable(erro));
            },
            Qt::BlockingQueuedConnection);
    }
    ~PostoTerminal()
    {
        QMetaObject::invokeMethod(m_contexto, [this] { m_bd.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool valido() const { return m_ok; }

    template <class F>
    auto correr(F f) -> std::invoke_result_t<F, DatabaseManager &>
    {
        using R = std::invoke_result_t<F, DatabaseManager &>;
        R r{};
        QMetaObject::invokeMethod(m_contexto, [&] { r = f(m_bd->db()); }, Qt::BlockingQueuedConnection);
        return r;
    }
    // Starts f there without waiting; pronto() once it returned.
    void lancar(std::function<void(DatabaseManager &)> f)
    {
        m_pronto = false;
        QMetaObject::invokeMethod(m_contexto, [this, f] {
            f(m_bd->db());
            m_pronto = true;
        });
    }
    bool pronto() const { return m_pronto; }

private:
    QThread m_thread;
    QObject *m_contexto = nullptr;
    std::unique_ptr<BdTeste> m_bd;
    bool m_ok = false;
    std::atomic<bool> m_pronto{false};
};

// The account's version as a station reads it; -1 when it is not there.
int versaoLida(DatabaseManager &db, int conta)
{
    for (const ContaAberta &c : db.contasAbertas(kMesa))
        if (c.id == conta)
            return c.versao;
    return -1;
}

// Documents, waste records, the table's open accounts, the stock of Pão and
// the payments' methods.
QString fotografia(BdTeste &b)
{
    return QStringLiteral("%1 docs, %2 QB, %3 contas, stock %4, %5")
        .arg(b.valor("SELECT COUNT(*) FROM docs").toInt())
        .arg(b.valor("SELECT COUNT(*) FROM quebras").toInt())
        .arg(b.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE mesa_id = %1").arg(kMesa)).toInt())
        .arg(b.valor("SELECT stock FROM artigos WHERE id = 501").toDouble())
        .arg(b.valor("SELECT COALESCE(GROUP_CONCAT(metodo_label), '-') FROM doc_pagamentos").toString());
}

// A registering request as a terminal of an earlier version sends it: no
// account version.
QByteArray pedidoAntigo(int id, const QString &op, int conta, const QString &uid)
{
    QJsonObject params{{"itens", QJsonArray{QJsonObject{{"artigo_id", 501}, {"codigo", "P1"}, {"designacao", "Pão"},
                                                        {"preco_unit", 2.0}, {"iva", taxaIva("normal")},
                                                        {"quantidade", 3}}}},
                       {"operador_id", 1},
                       {"conta_id", conta},
                       {"pedido_uid", uid}};
    if (op == QLatin1String("registar_venda"))
        params.insert("pagamentos", QJsonArray{QJsonObject{{"metodo", "cash"}, {"valor", 6.0}, {"recebido", 6.0}}});
    else
        params.insert("motivo", "danificado");
    return QJsonDocument(QJsonObject{{"tipo", "pedido"}, {"id", id}, {"op", op}, {"params", params}})
               .toJson(QJsonDocument::Compact)
        + '\n';
}

} // namespace

class TstContasRede : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void umaSoVezPorConta_data();
    void umaSoVezPorConta();
    void repeticaoDoPagamento();
    void terminalAntigo_data();
    void terminalAntigo();

private:
    std::unique_ptr<ChaveTeste> m_chave;
};

void TstContasRede::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    QVERIFY(FiscalManager::assinaturaDisponivel());
}

// Two stations hold table 3 at the same version and each settles it: with
// both requests out at once (arriving in either order), or the second after
// the first has finished. Stations: terminals "t1" (paying by card) and "t2"
// (cash), and the serving station's own call ("servidor", MB Way), the one
// its payment screen makes.
void TstContasRede::umaSoVezPorConta_data()
{
    QTest::addColumn<QString>("primeiro");
    QTest::addColumn<QString>("acaoPrimeiro");
    QTest::addColumn<QString>("segundo");
    QTest::addColumn<QString>("acaoSegundo");
    QTest::addColumn<bool>("aoMesmoTempo");
    QTest::addColumn<QString>("pagamentos");
    QTest::newRow("dois terminais ao mesmo tempo, chega o 1") << "t1" << "venda" << "t2" << "venda" << true << "MB";
    QTest::newRow("dois terminais ao mesmo tempo, chega o 2") << "t2" << "venda" << "t1" << "venda" << true << "CASH";
    QTest::newRow("o segundo terminal depois do primeiro") << "t1" << "venda" << "t2" << "venda" << false << "MB";
    QTest::newRow("servidor com o terminal a caminho") << "servidor" << "venda" << "t1" << "venda" << true << "MBWAY";
    QTest::newRow("servidor depois do terminal") << "t2" << "venda" << "servidor" << "venda" << false << "CASH";
    QTest::newRow("quebra numa mesa paga") << "t1" << "venda" << "t2" << "quebra" << false << "MB";
    QTest::newRow("venda com a quebra a caminho") << "t2" << "quebra" << "t1" << "venda" << true << "-";
}

void TstContasRede::umaSoVezPorConta()
{
    QFETCH(QString, primeiro);
    QFETCH(QString, acaoPrimeiro);
    QFETCH(QString, segundo);
    QFETCH(QString, acaoSegundo);
    QFETCH(bool, aoMesmoTempo);
    QFETCH(QString, pagamentos);

    LojaEmRede loja;
    QVERIFY(loja.preparar());
    PostoServidor &s = loja.s;
    ProxyControlado &proxy = loja.proxy;
    const int conta = loja.conta;
    const quint16 porta = loja.porta;
    // Connection 0 is t1's, 1 is t2's.
    PostoTerminal t1(QStringLiteral("t1"), porta, s.chave());
    QVERIFY(t1.valido());
    PostoTerminal t2(QStringLiteral("t2"), porta, s.chave());
    QVERIFY(t2.valido());
    QCOMPARE(proxy.ligacoes(), 2);
    auto terminal = [&](const QString &nome) -> PostoTerminal & { return nome == QLatin1String("t1") ? t1 : t2; };
    auto ligacao = [](const QString &nome) { return nome == QLatin1String("t1") ? 0 : 1; };
    auto metodo = [](const QString &nome) {
        return nome == QLatin1String("t1")   ? QStringLiteral("mb")
            : nome == QLatin1String("t2") ? QStringLiteral("cash")
                                          : QStringLiteral("mbway");
    };

    // Every station reads the table at one version.
    const int versao = s.correr([&](BdTeste &b) { return versaoLida(b.db(), conta); });
    QVERIFY(versao > 0);
    QCOMPARE(t1.correr([&](DatabaseManager &d) { return versaoLida(d, conta); }), versao);
    QCOMPARE(t2.correr([&](DatabaseManager &d) { return versaoLida(d, conta); }), versao);

    struct Vez {
        QString posto;
        QString acao;
        Desfecho *desfecho;
    };
    Desfecho d1, d2;
    const Vez vezes[] = {{primeiro, acaoPrimeiro, &d1}, {segundo, acaoSegundo, &d2}};
    auto agirEm = [&](const Vez &v) {
        if (v.posto == QLatin1String("servidor"))
            *v.desfecho = s.correr([&](BdTeste &b) { return agir(b.db(), v.acao, conta, versao, metodo(v.posto)); });
        else
            *v.desfecho =
                terminal(v.posto).correr([&](DatabaseManager &db) { return agir(db, v.acao, conta, versao, metodo(v.posto)); });
    };
    if (!aoMesmoTempo) {
        agirEm(vezes[0]);
        agirEm(vezes[1]);
    } else {
        // The terminals' requests both out before either reaches the serving station.
        proxy.reter();
        for (const Vez &v : vezes) {
            if (v.posto == QLatin1String("servidor"))
                continue;
            terminal(v.posto).lancar([v, conta, versao, m = metodo(v.posto)](DatabaseManager &db) {
                *v.desfecho = agir(db, v.acao, conta, versao, m);
            });
            QTRY_VERIFY_WITH_TIMEOUT(proxy.retido(ligacao(v.posto)) > 0, 10000);
        }
        if (primeiro == QLatin1String("servidor")) {
            agirEm(vezes[0]);
        } else {
            proxy.libertar(ligacao(primeiro));
            QTRY_VERIFY_WITH_TIMEOUT(terminal(primeiro).pronto(), 20000);
        }
        QVERIFY(!terminal(segundo).pronto());
        proxy.libertar(ligacao(segundo));
        QTRY_VERIFY_WITH_TIMEOUT(terminal(segundo).pronto(), 20000);
    }

    QVERIFY2(d1.ok, qPrintable(d1.erro));
    QVERIFY(!d2.ok);
    QVERIFY(d2.contaAlterada);
    QCOMPARE(d2.erro, I18n::t("erro.conta_paga_noutro_posto"));
    // One document or waste record, its stock out once, the table free.
    const bool venda = acaoPrimeiro == QLatin1String("venda");
    QCOMPARE(s.correr([](BdTeste &b) { return fotografia(b); }),
             QStringLiteral("%1 docs, %2 QB, 0 contas, stock 97, %3").arg(venda ? 1 : 0).arg(venda ? 0 : 1).arg(pagamentos));
    if (venda) {
        const QString serie = s.correr([](BdTeste &b) { return b.db().serieAtual(1); });
        QCOMPARE(s.correr([&](BdTeste &b) { return cadeiaValida(b, *m_chave, "docs", "FS", serie); }), 1);
    }
}

// A payment whose answer is lost is sent again with its uid and gets the
// first document, though the account is gone by then; a new payment of the
// table (a new uid) is refused.
void TstContasRede::repeticaoDoPagamento()
{
    LojaEmRede loja;
    QVERIFY(loja.preparar());
    PostoServidor &s = loja.s;
    const int conta = loja.conta;
    BdTeste terminal;
    QString erro;
    QVERIFY2(terminal.db().ligarComoTerminal("127.0.0.1", loja.porta, erro, 3000, s.chave()), qPrintable(erro));
    DatabaseManager &t = terminal.db();
    QVERIFY(entrarComoGestor(t));
    const int versao = versaoLida(t, conta);
    QVERIFY(versao > 0);

    loja.proxy.cortarProximaResposta();
    const Desfecho perdido = agir(t, "venda", conta, versao, "cash");
    QCOMPARE(loja.proxy.cortes(), 1);
    QVERIFY(!perdido.ok);
    QCOMPARE(perdido.erro, I18n::t("rede.resultado_incerto"));
    const QString vendida = QStringLiteral("1 docs, 0 QB, 0 contas, stock 97, CASH");
    QCOMPARE(s.correr([](BdTeste &b) { return fotografia(b); }), vendida);
    const qint64 docId = s.correr([](BdTeste &b) { return b.valor("SELECT id FROM docs").toLongLong(); });

    const ResultadoVenda repetida = t.registarVendaReal(ContaLida{conta, versao}, linhas(), {Parcela{"cash", 6.0, 6.0}},
                                                        1, {}, {}, QString());
    QVERIFY2(repetida.ok, qPrintable(repetida.erro));
    QCOMPARE(repetida.doc_id, docId);
    QCOMPARE(repetida.numero, 1);

    const Desfecho nova = agir(t, "venda", conta, versao, "cash");
    QVERIFY(!nova.ok);
    QVERIFY(nova.contaAlterada);
    QCOMPARE(s.correr([](BdTeste &b) { return fotografia(b); }), vendida);
    t.desligarTerminalQml();
}

// A terminal of an earlier version sends no account version: a table changed
// since it was read is still settled as before, a table already paid is
// refused.
void TstContasRede::terminalAntigo_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("paga");
    QTest::newRow("venda numa mesa mudada") << "registar_venda" << false;
    QTest::newRow("venda numa mesa paga") << "registar_venda" << true;
    QTest::newRow("quebra numa mesa mudada") << "registar_quebra" << false;
    QTest::newRow("quebra numa mesa paga") << "registar_quebra" << true;
}

void TstContasRede::terminalAntigo()
{
    QFETCH(QString, op);
    QFETCH(bool, paga);
    LojaEmRede loja;
    QVERIFY(loja.preparar());
    PostoServidor &s = loja.s;
    const int conta = loja.conta;
    // Another station's change, or its payment, after the old terminal read the table.
    QVERIFY(s.correr([&](BdTeste &b) {
        return paga ? agir(b.db(), "venda", conta, -1, "mb").ok
                    : b.db().atualizarConta(conta, {itemTeste(501, "P1", 2.0, 4)}, 8.0);
    }));
    const QString antes = s.correr([](BdTeste &b) { return fotografia(b); });

    LigacaoCrua antigo;
    QVERIFY(antigo.ligar(s.porta(), s.chave()));
    QCOMPARE(antigo.entrar().value("id").toInt(), 1);
    antigo.escrever(pedidoAntigo(7, op, conta, QStringLiteral("6d0f3a1e-2b7c-4c59-8e4a-1f9b3d2c7a05")));
    QJsonObject r = antigo.lerObjeto();
    while (!r.isEmpty() && r.value("tipo").toString() != QLatin1String("resposta"))
        r = antigo.lerObjeto();
    QCOMPARE(r.value("id").toInt(), 7);
    QVERIFY(r.value("ok").toBool());
    const QJsonObject dados = r.value("dados").toObject();
    QCOMPARE(dados.value("ok").toBool(), !paga);
    QCOMPARE(dados.value("conta_alterada").toBool(), paga);
    if (paga) {
        QCOMPARE(dados.value("erro").toString(), I18n::t("erro.conta_paga_noutro_posto"));
        QCOMPARE(s.correr([](BdTeste &b) { return fotografia(b); }), antes);
        return;
    }
    // The lines the request named were settled, and the table is free.
    const bool venda = op == QLatin1String("registar_venda");
    QCOMPARE(s.correr([](BdTeste &b) { return fotografia(b); }),
             QStringLiteral("%1 docs, %2 QB, 0 contas, stock 97, %3").arg(venda ? 1 : 0).arg(venda ? 0 : 1)
                 .arg(venda ? "CASH" : "-"));
}

QTEST_MAIN(TstContasRede)
#include "tst_contasrede.moc"
