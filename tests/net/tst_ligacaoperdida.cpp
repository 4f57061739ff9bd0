// A terminal against a real serving station that stops answering (its thread
// held, as SIGSTOP holds a process), stops listening, or refuses the key:
// one wait, then every request fails at once with the same text while the
// probe asks in the background; once the serving station answers, the link
// comes back by itself and requests go through again.
#include "FiscalTeste.h"
#include "RedeTeste.h"

#include "caixa/EstadoCaixa.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "net/ChaveRede.h"
#include "net/FalhaRede.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"
#include "sala/ContaAberta.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Generous: a busy machine runs the probe late, never a wall-clock claim.
constexpr int kEsperaVolta = 60000;

// A call a screen makes; ok when the serving station did it.
using Chamada = std::function<bool(DatabaseManager &)>;

bool vender(DatabaseManager &d)
{
    return d.registarVendaReal({}, {itemTeste(501, "P1", 2.0, 3)}, {Parcela{"cash", 6.0, 10.0}}, 1, {}, {}, QString())
        .ok;
}

bool prepararLoja(BdTeste &b)
{
    AppFiscal::carregar(&b.db());
    return registarSeriesTeste(b, tiposDocumentoTeste()) && empresaTeste(b) && abrirCaixaTeste(b)
        && b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio) "
                  "VALUES (501, 'P1', 'Pão', 2, 100, 1, 0.8)");
}

} // namespace

Q_DECLARE_METATYPE(Chamada)

class TstLigacaoPerdida : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void silencioCustaUmaEspera_data();
    void silencioCustaUmaEspera();
    void servidorParadoEReaberto();
    void textosDaLigacao_data();
    void textosDaLigacao();
    void perfilDaLojaEmFundo();

private:
    std::unique_ptr<ChaveTeste> m_chave;
};

void TstLigacaoPerdida::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
}

void TstLigacaoPerdida::cleanupTestCase()
{
    m_chave.reset();
}

void TstLigacaoPerdida::silencioCustaUmaEspera_data()
{
    QTest::addColumn<Chamada>("chamada");
    QTest::newRow("contas da mesa") << Chamada([](DatabaseManager &d) {
        bool ok = false;
        d.contasAbertas(1, &ok);
        return ok;
    });
    QTest::newRow("abrir conta") << Chamada([](DatabaseManager &d) { return d.abrirConta(1, 1, QString()) > 0; });
    QTest::newRow("caixa") << Chamada([](DatabaseManager &d) { return d.caixaSessaoAtual(1) > 0; });
    QTest::newRow("venda") << Chamada(vender);
    QTest::newRow("estado da caixa") << Chamada([](DatabaseManager &d) { return d.caixaEstado(1).aberta; });
}

// The first request waits its limit; the next ones fail at once with its
// text, without a second wait and without a second warning; the serving
// station resumed, the probe brings the link back and the call goes through.
void TstLigacaoPerdida::silencioCustaUmaEspera()
{
    QFETCH(Chamada, chamada);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return prepararLoja(b); }));
    DatabaseManager &terminal = par.terminal.db();
    RemoteDatabaseClient *cliente = terminal.clienteRede();
    QSignalSpy perdidas(&terminal, &DatabaseManager::ligacaoServidorPerdida);
    QSignalSpy retomadas(&terminal, &DatabaseManager::ligacaoServidorRetomada);

    par.servidor.congelar();
    bool ok = true;
    cliente->pedido(QStringLiteral("ping"), {}, ok, 300);
    QVERIFY(!ok);
    const QString texto = textoFalhaRede(FalhaRede::SemResposta, QStringLiteral("127.0.0.1"), par.servidor.porta());
    QCOMPARE(cliente->ultimoErro(), texto);
    QVERIFY(texto.contains(QStringLiteral("127.0.0.1:%1").arg(par.servidor.porta())));
    QCOMPARE(perdidas.count(), 1);
    QVERIFY(cliente->ligacaoEmFalta());
    QVERIFY(!cliente->ligado());

    const qint64 esperas = cliente->esperas();
    QVERIFY(!chamada(terminal));
    QCOMPARE(cliente->esperas(), esperas);
    QCOMPARE(cliente->ultimoErro(), texto);
    QVERIFY(!cliente->pedido(QStringLiteral("ping"), {}, ok, 300).isObject());
    QCOMPARE(cliente->esperas(), esperas);
    QCOMPARE(perdidas.count(), 1);

    par.servidor.descongelar();
    QTRY_COMPARE_WITH_TIMEOUT(retomadas.count(), 1, kEsperaVolta);
    QVERIFY(cliente->ligado());
    QVERIFY(chamada(terminal));
    QCOMPARE(perdidas.count(), 1);
    // A sale tried while the serving station was stopped never reached it.
    if (QTest::currentDataTag() == QByteArray("venda"))
        QCOMPARE(par.servidor.correr([](BdTeste &b) { return b.valor("SELECT COUNT(*) FROM docs").toInt(); }), 1);
}

// A serving station that closes and stops listening: the request that finds
// nothing costs no wait either, and tells why; back on the same port, the
// probe finds it and the next request opens the connection again.
void TstLigacaoPerdida::servidorParadoEReaberto()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &terminal = par.terminal.db();
    RemoteDatabaseClient *cliente = terminal.clienteRede();
    const quint16 porta = par.servidor.porta();
    QSignalSpy retomadas(&terminal, &DatabaseManager::ligacaoServidorRetomada);
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    QTRY_VERIFY(!cliente->ligado());

    bool ok = true;
    QVERIFY(terminal.abrirConta(1, 1, QString()) < 0);
    QCOMPARE(cliente->ultimoErro(), textoFalhaRede(FalhaRede::LigacaoRecusada, QStringLiteral("127.0.0.1"), porta));
    QVERIFY(cliente->ligacaoEmFalta());
    const qint64 esperas = cliente->esperas();
    cliente->pedido(QStringLiteral("ping"), {}, ok);
    QVERIFY(!ok);
    QCOMPARE(cliente->esperas(), esperas);

    QVERIFY(par.servidor.correr([porta](BdTeste &b) {
        QString erro;
        return b.db().iniciarServidor(porta, erro);
    }));
    QTRY_COMPARE_WITH_TIMEOUT(retomadas.count(), 1, kEsperaVolta);
    // Started afresh, the serving station knows no login: the request that
    // opens the connection again (after the refused take-over of the login)
    // is refused, and the manager logs in again.
    QSignalSpy recusas(&terminal, &DatabaseManager::operadorRecusado);
    QVERIFY(terminal.abrirConta(1, 1, QString()) < 0);
    QCOMPARE(cliente->ultimoErro(), I18n::t(QStringLiteral("rede.erro_sem_entrada")));
    QCOMPARE(cliente->esperas(), esperas + 2);
    QTRY_VERIFY(!recusas.isEmpty());
    QCOMPARE(recusas.first().at(0).toInt(), 0);
    QVERIFY(entrarComoGestor(terminal));
    QVERIFY(terminal.abrirConta(1, 1, QString()) > 0);
    // The request that opened the connection again does not announce the
    // link back a second time (screens would read everything again).
    QTest::qWait(100);
    QCOMPARE(retomadas.count(), 1);
}

void TstLigacaoPerdida::textosDaLigacao_data()
{
    QTest::addColumn<int>("caso"); // 0 another key, 1 no key, 2 nothing listening
    QTest::addColumn<QString>("lingua");
    QTest::addColumn<int>("falha");
    QTest::newRow("chave errada") << 0 << "pt" << int(FalhaRede::ChaveRecusada);
    QTest::newRow("chave errada, inglês") << 0 << "en" << int(FalhaRede::ChaveRecusada);
    QTest::newRow("sem chave") << 1 << "nl" << int(FalhaRede::SemChave);
    QTest::newRow("nada à escuta") << 2 << "en" << int(FalhaRede::LigacaoRecusada);
}

// Each failure to connect is told in the operator's language with the
// serving station's address, never with the socket's own text.
void TstLigacaoPerdida::textosDaLigacao()
{
    QFETCH(int, caso);
    QFETCH(QString, lingua);
    QFETCH(int, falha);
    PostoServidor s;
    QVERIFY(s.valido());
    const quint16 porta = caso == 2 ? portaLivre() : s.porta();
    QVERIFY(porta != 0);
    BdTeste operador;
    QVERIFY(operador.valido());
    I18n::definirIdiomaGlobal(&operador.db(), lingua);
    RemoteDatabaseClient c;
    c.definirChave(caso == 0 ? ChaveRede::gerar() : caso == 1 ? QString() : s.chave());
    QString erro;
    const bool ligou = c.ligar(QStringLiteral("127.0.0.1"), porta, erro, 5000);
    const QString esperado = textoFalhaRede(FalhaRede(falha), QStringLiteral("127.0.0.1"), porta);
    I18n::definirIdiomaGlobal(&operador.db(), QStringLiteral("pt"));
    QVERIFY(!ligou);
    QCOMPARE(erro, esperado);
    if (lingua != QLatin1String("pt"))
        QVERIFY(erro != textoFalhaRede(FalhaRede(falha), QStringLiteral("127.0.0.1"), porta));
    QCOMPARE(c.ultimoErro(), erro);
    QVERIFY2(!erro.contains(QStringLiteral("remote host"), Qt::CaseInsensitive), qPrintable(erro));
    QVERIFY2(!erro.contains(QStringLiteral("Connection refused"), Qt::CaseInsensitive), qPrintable(erro));
    if (falha != int(FalhaRede::SemChave))
        QVERIFY(erro.contains(QStringLiteral("127.0.0.1:%1").arg(porta)));
}

// The periodic pull of the shop profile runs off the window's thread: it
// brings a change in, and against a stopped serving station the call
// returns at once, its answer comes later as a failure and the link is lost.
void TstLigacaoPerdida::perfilDaLojaEmFundo()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &terminal = par.terminal.db();
    RemoteDatabaseClient *cliente = terminal.clienteRede();
    QVERIFY(par.servidor.correr([](BdTeste &b) { return b.db().configSet("loja_nome", "Café do Largo"); }));

    QObject contexto;
    int respostas = 0;
    bool mudou = false;
    const auto fim = [&](bool m) {
        ++respostas;
        mudou = m;
    };
    terminal.ressincronizarTerminalEmFundo(&contexto, fim);
    QCOMPARE(respostas, 0);
    QTRY_COMPARE_WITH_TIMEOUT(respostas, 1, kEsperaVolta);
    QVERIFY(mudou);
    QCOMPARE(terminal.configStr("loja_nome"), QStringLiteral("Café do Largo"));

    QSignalSpy perdidas(&terminal, &DatabaseManager::ligacaoServidorPerdida);
    par.servidor.congelar();
    const qint64 esperas = cliente->esperas();
    terminal.ressincronizarTerminalEmFundo(&contexto, fim);
    QCOMPARE(respostas, 1);
    QTRY_COMPARE_WITH_TIMEOUT(respostas, 2, kEsperaVolta);
    QVERIFY(!mudou);
    QCOMPARE(perdidas.count(), 1);
    QVERIFY(cliente->ligacaoEmFalta());
    QCOMPARE(cliente->esperas(), esperas);
    // While lost, it does not even try.
    terminal.ressincronizarTerminalEmFundo(&contexto, fim);
    QCOMPARE(respostas, 3);
    par.servidor.descongelar();
    QSignalSpy retomadas(&terminal, &DatabaseManager::ligacaoServidorRetomada);
    QTRY_COMPARE_WITH_TIMEOUT(retomadas.count(), 1, kEsperaVolta);
}

QTEST_MAIN(TstLigacaoPerdida)
#include "tst_ligacaoperdida.moc"
