// Terminal client: request and answer exchange and its failures, against a
// scripted station on its own thread.
#include "i18n/I18n.h"
#include "net/CanalRede.h"
#include "net/ChaveRede.h"
#include "net/FalhaRede.h"
#include "net/LinhasRede.h"
#include "net/RecursosRede.h"
#include "net/RemoteDatabaseClient.h"
#include "comanda/ItemComanda.h"
#include "fiscal/Adquirente.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"
#include "sala/ContaLida.h"
#include "sala/Artigo.h"

#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QThread>

// Answers each request as its "op" says.
class EstacaoGuiada : public QObject {
public:
    // The key text becomes the pre-shared key once, here, before the object moves to its thread;
    // the handshake later only reads it.
    explicit EstacaoGuiada(const QString &chave)
        : m_psk(ChaveRede::psk(chave))
    {
    }

    // Has to run on the station's thread (init() goes through naEstacao), because the server and
    // its sockets belong to the thread that creates them. Gives the port the system picked, or 0
    // when listening failed, which init() checks.
    quint16 iniciar()
    {
        m_srv = new QSslServer(this);
        m_srv->setSslConfiguration(CanalRede::configuracao());
        // The key has to be in the authenticator before this handler returns, since the handshake
        // goes on right after it. Both ends live on one thread, so the call is direct.
        connect(m_srv, &QSslServer::preSharedKeyAuthenticationRequired, this,
                [this](QSslSocket *, QSslPreSharedKeyAuthenticator *a) { a->setPreSharedKey(m_psk); });
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left. m_ligacao ends up as the last one accepted.
        connect(m_srv, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *s = m_srv->nextPendingConnection()) {
                m_ligacao = s;
                connect(s, &QIODevice::readyRead, this, [this, s] { ler(s); });
                // A request that arrived before readyRead was connected gives no new signal, so
                // what is already there is read at once.
                ler(s);
            }
        });
        m_srv->listen(QHostAddress::LocalHost, 0);
        return m_srv->serverPort();
    }
    // Cuts the last accepted connection without an orderly close. The socket is used from its own
    // thread only, so tests call this through naEstacao.
    void fecharLigacao()
    {
        if (m_ligacao)
            m_ligacao->abort();
    }
    // Only stops new connections: a terminal already connected stays connected until
    // fecharLigacao().
    void pararEscuta() { m_srv->close(); }
    // A copy taken under the lock, in order of arrival, without the pings that ler() leaves out.
    QList<int> ids()
    {
        QMutexLocker l(&m_mutex);
        return m_ids;
    }
    QStringList ops()
    {
        QMutexLocker l(&m_mutex);
        return m_ops;
    }
    // The last request line of op as it came, its request uid left out.
    QByteArray linha(const QString &op)
    {
        // An op that never came gives an empty line, which fails a byte comparison instead of
        // crashing it.
        QMutexLocker l(&m_mutex);
        return m_linhas.value(op);
    }
    // Answers "capacidades" as this version does.
    void declararRecursos() { m_atual = true; }

private:
    // Takes one complete line per call, records it, then plays the part its op names. An op with
    // no branch is recorded and left unanswered, which is how "silencio" makes the client time
    // out.
    void ler(QTcpSocket *s)
    {
        // Each connection has its own buffer, so a line that comes in pieces waits there for its
        // newline and never mixes with another connection's bytes.
        QByteArray &buffer = m_buffers[s];
        buffer.append(s->readAll());
        const qsizetype fim = buffer.indexOf('\n');
        if (fim < 0)
            return;
        QJsonObject p;
        const QByteArray linha = buffer.left(fim);
        objetoDeLinha(linha, p);
        buffer.remove(0, fim + 1);
        const int id = p.value(QStringLiteral("id")).toInt();
        const QString op = p.value(QStringLiteral("op")).toString();
        const auto resposta = [](int i, const QJsonValue &dados) {
            return linhaDeObjeto({{"tipo", "resposta"}, {"id", i}, {"ok", true}, {"dados", dados}});
        };
        {
            // The request is recorded before any answer is written: once the client's pedido() has
            // returned, ids(), ops() and linha() already hold it. The braces release the lock
            // before the writes.
            QMutexLocker l(&m_mutex);
            m_ops << op;
            // The uid differs in each request and would defeat a byte comparison. The pattern
            // takes the comma before it too, which works because the keys are written in
            // alphabetical order and "pedido_uid" follows others such as "operador_id".
            static const QRegularExpression uid(QStringLiteral(",\"pedido_uid\":\"[^\"]*\""));
            m_linhas.insert(op, QString::fromUtf8(linha).remove(uid).toUtf8());
            // The terminal's probe (on a connection of its own) is not one of the requests counted.
            if (op != QLatin1String("ping"))
                m_ids << id;
        }
        const QJsonObject x{{"x", 1}};
        if (op == QLatin1String("ping")) {
            s->write(resposta(id, QJsonObject()));
        } else if (op == QLatin1String("responder")) {
            s->write(resposta(id, x));
        } else if (op == QLatin1String("recusar")) {
            // A well-formed answer that says no: the exchange works and the link stays up, unlike
            // the cases below that break it.
            s->write(linhaDeObjeto({{"tipo", "resposta"}, {"id", id}, {"ok", false}, {"erro", "recusado aqui"}}));
        } else if (op == QLatin1String("fechar")) {
            // The request was read but gets no answer, so the client sees the link drop in the
            // middle of its wait.
            s->abort();
        } else if (op == QLatin1String("responder_e_fechar")) {
            s->write(resposta(id, x));
            // Unlike abort(), this sends what is still to be written before closing, so the answer
            // gets there together with the close.
            s->disconnectFromHost();
        } else if (op == QLatin1String("outro_id")) {
            // For request 1 this answers 101, which no one is waiting for; the client must not
            // take it as its own answer.
            s->write(resposta(id + 100, x));
        } else if (op == QLatin1String("duplicado")) {
            // Both answers go out in one write, so the client finds the second one along with the
            // first.
            s->write(resposta(id, QJsonObject{{"v", 1}}) + resposta(id, QJsonObject{{"v", 2}}));
        } else if (op == QLatin1String("artigos")) {
            s->write(resposta(id, QJsonArray{QJsonObject{{"id", 7}, {"designacao", "Bica"}, {"preco", 0.8}},
                                             QJsonObject{{"id", 9}, {"designacao", "Galão"}, {"preco", 1.4}}}));
        } else if (op == QLatin1String("capacidades") && m_atual) {
            // Must come before the branch that refuses "capacidades": with m_atual false the op
            // falls through to that one and the station looks like an older one.
            s->write(resposta(id, QJsonObject{{"recursos", QJsonArray::fromStringList(RecursosRede::todos())}}));
        } else if (op == QLatin1String("registar_venda") || op == QLatin1String("registar_quebra")) {
            // Two levels of ok: the outer one says the request was carried out, this inner one is
            // the result of the sale or waste record.
            s->write(resposta(id, QJsonObject{{"ok", true}}));
        } else if (op == QLatin1String("artigos_alterados") || op == QLatin1String("capacidades")) {
            // A serving station of an older version.
            s->write(linhaDeObjeto(
                {{"tipo", "resposta"}, {"id", id}, {"ok", false}, {"erro", "operação desconhecida: " + op}}));
        } else if (op == QLatin1String("eventos")) {
            // Five lines in one write, the answer last: a named event, an event with no name, a
            // line of a type the client does not expect, a line that is not JSON, and the answer.
            // Only the two events may reach the test as signals.
            s->write(linhaDeObjeto({{"tipo", "evento"}, {"nome", "mesas_alteradas"}, {"posto", 1}})
                     + linhaDeObjeto({{"tipo", "evento"}}) + linhaDeObjeto({{"tipo", "pedido"}, {"id", id}})
                     + "lixo\n" + resposta(id, x));
        }
        // "silencio": nothing.
    }

    QSslServer *m_srv = nullptr;
    QTcpSocket *m_ligacao = nullptr;
    QByteArray m_psk;
    // Unfinished input by connection; used only on the station's thread, so it needs no lock.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Guards m_ids, m_ops and m_linhas, the record of what was received.
    QMutex m_mutex;
    QList<int> m_ids;
    // Every op received, pings included, unlike m_ids.
    QStringList m_ops;
    QHash<QString, QByteArray> m_linhas;
    // Set and read on the station's thread, through naEstacao, and so kept outside the mutex.
    bool m_atual = false;
};

// The client runs on the test's thread and blocks it while it waits for an answer, so the station
// needs a thread of its own to be able to reply. Each test and each data row gets a new station,
// key and port.
class TstClienteRede : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void falhasDoPedido_data();
    void falhasDoPedido();
    void semServidorConfigurado();
    void religaDepoisDeQuedaEmRepouso();
    void religacaoFalhada();
    void eventosSoDepoisDoPedido();
    void respostaRepetidaFicaAUltima();
    void chaveErradaNaoLiga();
    void servidorAntigoDaArtigosTodos();
    void servidorAntigoDitoUmaVez();
    void pedidosDeDocumento_data();
    void pedidosDeDocumento();

private:
    // Runs f on the station's thread and waits for its result. Calling it from that thread would
    // deadlock, and it needs the thread's event loop running, so it is only for use between init()
    // and cleanup().
    template <class F>
    auto naEstacao(F f)
    {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(m_estacao, f, Qt::BlockingQueuedConnection);
        } else {
            // The result is assigned from the other thread, so R needs a default value first; void
            // has none, hence the separate branch above.
            R r{};
            QMetaObject::invokeMethod(m_estacao, [&] { r = f(); }, Qt::BlockingQueuedConnection);
            return r;
        }
    }
    // The key goes in before connecting, since the handshake needs it. The reason for a failure is
    // dropped here; tests that check it call the client directly.
    bool ligar(RemoteDatabaseClient &c)
    {
        c.definirChave(m_chave);
        QString erro;
        return c.ligar(QStringLiteral("127.0.0.1"), m_porta, erro, 3000);
    }

    QThread m_thread;
    // Owned by its thread: deleted there when the thread finishes, not by the test.
    EstacaoGuiada *m_estacao = nullptr;
    QString m_chave;
    quint16 m_porta = 0;
};

void TstClienteRede::init()
{
    m_chave = ChaveRede::gerar();
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    m_estacao = new EstacaoGuiada(m_chave);
    m_estacao->moveToThread(&m_thread);
    // Deletes the station on its own thread, where its server and sockets live. The connection
    // goes with the object, so reusing m_thread for the next test does not pile them up.
    connect(&m_thread, &QThread::finished, m_estacao, &QObject::deleteLater);
    m_thread.start();
    m_porta = naEstacao([this] { return m_estacao->iniciar(); });
    QVERIFY(m_porta != 0);
}

void TstClienteRede::cleanup()
{
    m_thread.quit();
    // Deferred deletions run before the thread ends, so after this wait the old station is gone
    // and the next init() can start the thread again.
    m_thread.wait();
}

void TstClienteRede::falhasDoPedido_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("erro"); // the serving station's text, or the failure's (below)
    QTest::addColumn<int>("falha");    // -1: the serving station's text
    // How many times ligacaoPerdida must be emitted during the request.
    QTest::addColumn<int>("perdidas");
    QTest::addColumn<bool>("ligadoDepois");
    QTest::newRow("resposta") << "responder" << true << "" << -1 << 0 << true;
    QTest::newRow("ok false do servidor") << "recusar" << false << "recusado aqui" << -1 << 0 << true;
    // A time-out loses the link: the warning at once, no second wait.
    QTest::newRow("sem resposta") << "silencio" << false << "" << int(FalhaRede::SemResposta) << 1 << false;
    QTest::newRow("só resposta de outro id") << "outro_id" << false << "" << int(FalhaRede::SemResposta) << 1
                                             << false;
    QTest::newRow("ligação cai a meio") << "fechar" << false << "" << int(FalhaRede::PerdidaAMeio) << 1 << false;
    // The answer came before the close, so the request succeeds and no loss is announced, even
    // though the link is down afterwards.
    QTest::newRow("resposta chega com o fecho") << "responder_e_fechar" << true << "" << -1 << 0 << false;
}

// Makes the row's request twice: first through pedido(), checking the result, the warnings and the
// state of the link, then through pedidoComErro(), checking that the error it hands back is the
// one ultimoErro() keeps.
void TstClienteRede::falhasDoPedido()
{
    QFETCH(QString, op);
    QFETCH(bool, ok);
    QFETCH(QString, erro);
    QFETCH(int, falha);
    QFETCH(int, perdidas);
    QFETCH(bool, ligadoDepois);
    // The text names the port, which is only known once the station listens, so the table holds
    // the failure's number and the text is built here.
    if (falha >= 0)
        erro = textoFalhaRede(FalhaRede(falha), QStringLiteral("127.0.0.1"), m_porta);
    RemoteDatabaseClient c;
    QVERIFY(ligar(c));
    QSignalSpy perdida(&c, &RemoteDatabaseClient::ligacaoPerdida);
    // Short only where no answer is to come.
    const int limite = op == QLatin1String("silencio") || op == QLatin1String("outro_id") ? 400 : 10000;
    // Starts as the opposite of what is expected, so a request that left it untouched would fail
    // the test.
    bool okPedido = !ok;
    const QJsonValue dados = c.pedido(op, {}, okPedido, limite);
    QCOMPARE(okPedido, ok);
    QCOMPARE(perdida.count(), perdidas);
    if (ok)
        QCOMPARE(dados.toObject().value(QStringLiteral("x")).toInt(), 1);
    else
        QCOMPARE(c.ultimoErro(), erro);
    if (ligadoDepois)
        QVERIFY(c.ligado());
    else
        QTRY_VERIFY(!c.ligado());
    QString copia;
    c.pedidoComErro(op, {}, okPedido, copia, limite);
    if (!okPedido)
        QCOMPARE(copia, c.ultimoErro());
}

// A key but no address: the request must fail by itself, with a null value, its own message and
// one warning, and nothing may reach the station.
void TstClienteRede::semServidorConfigurado()
{
    RemoteDatabaseClient c;
    c.definirChave(m_chave);
    QSignalSpy perdida(&c, &RemoteDatabaseClient::ligacaoPerdida);
    bool ok = true;
    QVERIFY(c.pedido(QStringLiteral("responder"), {}, ok).isNull());
    QVERIFY(!ok);
    QCOMPARE(c.ultimoErro(), I18n::t(QStringLiteral("rede.falha_sem_servidor")));
    QCOMPARE(perdida.count(), 1);
    QVERIFY(naEstacao([this] { return m_estacao->ids(); }).isEmpty());
}

void TstClienteRede::religaDepoisDeQuedaEmRepouso()
{
    RemoteDatabaseClient c;
    QVERIFY(ligar(c));
    bool ok = false;
    c.pedido(QStringLiteral("responder"), {}, ok);
    QVERIFY(ok);
    naEstacao([this] { m_estacao->fecharLigacao(); });
    // Lets the client's event loop see the close; without it the next request could still be
    // written to the dead link and fail midway instead of reconnecting.
    QTRY_VERIFY(!c.ligado());
    // Watches only from here on, so the count is about the reconnection and not the drop itself.
    QSignalSpy perdida(&c, &RemoteDatabaseClient::ligacaoPerdida);
    c.pedido(QStringLiteral("responder"), {}, ok);
    QVERIFY(ok);
    QCOMPARE(perdida.count(), 0);
    // The id count goes on over the reconnection.
    QCOMPARE(naEstacao([this] { return m_estacao->ids(); }), (QList<int>{1, 2}));
}

// The link is cut and nothing listens any more: the first request tries to reconnect and fails,
// the second one fails at once with the same text and no new warning.
void TstClienteRede::religacaoFalhada()
{
    RemoteDatabaseClient c;
    QVERIFY(ligar(c));
    // Listening stops before the link is cut, both in one call on the station's thread, so the
    // client has no moment in which it could reconnect.
    naEstacao([this] {
        m_estacao->pararEscuta();
        m_estacao->fecharLigacao();
    });
    QTRY_VERIFY(!c.ligado());
    QSignalSpy perdida(&c, &RemoteDatabaseClient::ligacaoPerdida);
    bool ok = true;
    c.pedido(QStringLiteral("responder"), {}, ok, 1000);
    QVERIFY(!ok);
    const QString texto = textoFalhaRede(FalhaRede::LigacaoRecusada, QStringLiteral("127.0.0.1"), m_porta);
    QCOMPARE(c.ultimoErro(), texto);
    QCOMPARE(perdida.count(), 1);
    // The link is lost: the next request does not try again itself.
    QVERIFY(c.ligacaoEmFalta());
    const qint64 esperas = c.esperas();
    c.pedido(QStringLiteral("responder"), {}, ok, 1000);
    QVERIFY(!ok);
    // The count of waits has not moved, which shows that the second request failed without waiting
    // on the network.
    QCOMPARE(c.esperas(), esperas);
    QCOMPARE(c.ultimoErro(), texto);
    QCOMPARE(perdida.count(), 1);
}

void TstClienteRede::eventosSoDepoisDoPedido()
{
    RemoteDatabaseClient c;
    QVERIFY(ligar(c));
    QSignalSpy eventos(&c, &RemoteDatabaseClient::alteracoesRemotas);
    bool ok = false;
    c.pedido(QStringLiteral("eventos"), {}, ok);
    QVERIFY(ok);
    // The events came ahead of the answer on the wire, yet are held back, so a screen is not
    // refreshed in the middle of a request. They are delivered once the event loop runs, below.
    QCOMPARE(eventos.count(), 0);
    QTRY_COMPARE(eventos.count(), 2);
    QCOMPARE(eventos.at(0).at(0).toString(), QStringLiteral("mesas_alteradas"));
    // An event without a name is still announced, with an empty one.
    QCOMPARE(eventos.at(1).at(0).toString(), QString());
}

void TstClienteRede::respostaRepetidaFicaAUltima()
{
    RemoteDatabaseClient c;
    QVERIFY(ligar(c));
    bool ok = false;
    const QJsonValue d = c.pedido(QStringLiteral("duplicado"), {}, ok);
    QVERIFY(ok);
    QCOMPARE(d.toObject().value(QStringLiteral("v")).toInt(), 2);
}

void TstClienteRede::chaveErradaNaoLiga()
{
    RemoteDatabaseClient c;
    // A second generated key, valid in form but not the station's, so it is the handshake that
    // fails.
    c.definirChave(ChaveRede::gerar());
    QSignalSpy perdida(&c, &RemoteDatabaseClient::ligacaoPerdida);
    QString erro;
    QVERIFY(!c.ligar(QStringLiteral("127.0.0.1"), m_porta, erro, 3000));
    QCOMPARE(erro, textoFalhaRede(FalhaRede::ChaveRecusada, QStringLiteral("127.0.0.1"), m_porta));
    QCOMPARE(c.ultimoErro(), erro);
    // There was no link yet, so this is a failure to connect and not a loss.
    QCOMPARE(perdida.count(), 0);
    QVERIFY(!c.ligado());
    QVERIFY(naEstacao([this] { return m_estacao->ids(); }).isEmpty());
}

// A serving station that does not know "artigos_alterados" still gives the
// terminal its articles: the whole list, asked again next time.
void TstClienteRede::servidorAntigoDaArtigosTodos()
{
    RemoteDatabaseClient c;
    QVERIFY(ligar(c));
    // The client first asks for changes since -1, is refused, and falls back to the full list; the
    // station's two articles come back with tudo set.
    const ArtigosAlterados r = c.artigosVendaAlterados(-1);
    QVERIFY(r.lido);
    QVERIFY(r.tudo);
    // The mark stays at -1, so the next call starts from the beginning again.
    QCOMPARE(r.marca, -1);
    QCOMPARE(r.artigos.size(), 2);
    QCOMPARE(r.artigos.at(1).designacao, QString::fromUtf8("Galão"));
    QVERIFY(c.ligado());
}

// A serving station of an earlier version does not know "capacidades": the
// terminal says so once, naming what to update and what it lacks, and pays
// no table there, since nothing on that station would stop a second payment.
void TstClienteRede::servidorAntigoDitoUmaVez()
{
    RemoteDatabaseClient c;
    QVERIFY(ligar(c));
    QSignalSpy aviso(&c, &RemoteDatabaseClient::servidorDesatualizado);
    // Two answers in one: the Resultado tells whether the question could be put, its value whether
    // the station has the feature. Here the first is true and the second false.
    const Resultado<bool> tem = c.recursoDoServidor(RecursosRede::kCaixaPedidoUid);
    QVERIFY2(tem, qPrintable(tem.erro()));
    QVERIFY(!*tem);
    QCOMPARE(aviso.count(), 1);
    const QString endereco = enderecoServidor(QStringLiteral("127.0.0.1"), m_porta);
    QStringList falta;
    // The station refused "capacidades", so every feature this terminal knows counts as lacking.
    for (const QString &r : RecursosRede::todos())
        falta << I18n::t(QStringLiteral("rede.recurso_") + r);
    QCOMPARE(c.tomarAvisoVersao(),
             I18n::t("rede.servidor_antigo", {{"endereco", endereco}, {"falta", falta.join(QStringLiteral("; "))}}));
    // Taking the warning empties it, so it is shown once.
    QVERIFY(c.tomarAvisoVersao().isEmpty());

    const QString recusa = I18n::t("rede.servidor_antigo_mesa", {{"endereco", endereco}});
    const ResultadoVenda v = c.registarVenda(ContaLida{5, 3}, {}, {Parcela{"cash", 6.0, 6.0}}, 1, {}, {}, QString());
    QVERIFY(!v.ok);
    QCOMPARE(v.erro, recusa);
    const ResultadoQuebra q = c.registarQuebra({}, QStringLiteral("danificado"), QString(), 1, ContaLida{5, 3}, "M5");
    QVERIFY(!q.ok);
    QCOMPARE(q.erro, recusa);
    // The station would have answered both ops with ok, so the refusals above are the client's
    // own, made before anything was sent.
    QVERIFY(!naEstacao([this] { return m_estacao->ops(); }).contains(QStringLiteral("registar_venda")));
    QVERIFY(!naEstacao([this] { return m_estacao->ops(); }).contains(QStringLiteral("registar_quebra")));

    // Another connection to it: asked again, not said again.
    naEstacao([this] { m_estacao->fecharLigacao(); });
    QTRY_VERIFY(!c.ligado());
    bool ok = false;
    // Any request reconnects; this one only serves to open the second connection.
    c.pedido(QStringLiteral("responder"), {}, ok);
    QVERIFY(ok);
    const Resultado<bool> temConta = c.recursoDoServidor(RecursosRede::kContaVersao);
    QVERIFY(temConta);
    QVERIFY(!*temConta);
    // Two in all, one for each connection: what was learned on the first served the refusals above
    // without asking again.
    QCOMPARE(naEstacao([this] { return m_estacao->ops(); }).count(QStringLiteral("capacidades")), 2);
    QCOMPARE(aviso.count(), 1);
}

// What a terminal sends for a sale and a waste record, byte for byte, as
// serving stations of every version read it: the buyer under "nome_cf",
// "contribuinte", "morada", "cod_postal" and "localidade", the account under
// "conta_id" and, when known, its version under "conta_versao".
void TstClienteRede::pedidosDeDocumento_data()
{
    QTest::addColumn<bool>("quebra");
    QTest::addColumn<int>("conta");
    // -1 stands for a version not known, which leaves "conta_versao" out of the request.
    QTest::addColumn<int>("versao");
    QTest::addColumn<bool>("comCliente");
    QTest::addColumn<QByteArray>("esperado");
    // The line as built from the item in pedidosDeDocumento(): the article id and the VAT rate are
    // not set there, so 0 and 23 are the item's defaults. Keys are in alphabetical order, as
    // QJsonObject writes them.
    const QByteArray itens =
        R"("itens":[{"artigo_id":0,"codigo":"A1","designacao":"Bica","iva":23,"preco_unit":0.8,"quantidade":2}])";
    // A counter sale asks nothing first: its request is the first one.
    QTest::newRow("counter sale, no buyer")
        << false << 0 << -1 << false
        << QByteArray(R"({"id":1,"op":"registar_venda","params":{"cod_postal":"","consulta_ids":[],"conta_id":0,)"
                      R"("contribuinte":"",)" + itens + R"(,"localidade":"","morada":"","nome_cf":"","operador_id":1,)"
                      R"("pagamentos":[{"metodo":"cash","recebido":2,"valor":1.6}]},"tipo":"pedido"})");
    // The id is 2 because a request that names an account is preceded by "capacidades", which
    // takes 1. The forced type "FT" appears here, while the empty one in the row above is left
    // out.
    QTest::newRow("credit invoice of a table read at version 3")
        << false << 5 << 3 << true
        << QByteArray(R"({"id":2,"op":"registar_venda","params":{"cod_postal":"1000-001","consulta_ids":[7],)"
                      R"("conta_id":5,"conta_versao":3,"contribuinte":"500100200","doc_type_forcado":"FT",)" + itens
                      + R"(,"localidade":"Lisboa","morada":"Rua 1","nome_cf":"Ana Lda","operador_id":1,)"
                        R"("pagamentos":[]},"tipo":"pedido"})");
    QTest::newRow("waste of a table read at version 3")
        << true << 5 << 3 << false
        << QByteArray(R"({"id":2,"op":"registar_quebra","params":{"conta_id":5,"conta_versao":3,)" + itens
                      + R"(,"mesa_nome":"M5","motivo":"danificado","obs":"obs","operador_id":1},"tipo":"pedido"})");
    // Without a version the request still asks for the features first, hence id 2 again.
    QTest::newRow("waste of a table, version not known")
        << true << 5 << -1 << false
        << QByteArray(R"({"id":2,"op":"registar_quebra","params":{"conta_id":5,)" + itens
                      + R"(,"mesa_nome":"M5","motivo":"danificado","obs":"obs","operador_id":1},"tipo":"pedido"})");
}

void TstClienteRede::pedidosDeDocumento()
{
    QFETCH(bool, quebra);
    QFETCH(int, conta);
    QFETCH(int, versao);
    QFETCH(bool, comCliente);
    QFETCH(QByteArray, esperado);
    // Has to come before the documents: with the features not declared, the client would refuse
    // the table rows without sending them, as in servidorAntigoDitoUmaVez().
    naEstacao([this] { m_estacao->declararRecursos(); });
    RemoteDatabaseClient c;
    QVERIFY(ligar(c));
    ItemComanda bica;
    bica.codigo = QStringLiteral("A1");
    bica.designacao = QStringLiteral("Bica");
    bica.preco_unit = 0.8;
    bica.quantidade = 2;
    ContaLida lida;
    lida.id = conta;
    lida.versao = versao;
    if (quebra) {
        QVERIFY(c.registarQuebra({bica}, QStringLiteral("danificado"), QStringLiteral("obs"), 1, lida, "M5").ok);
    } else {
        Adquirente ana;
        if (comCliente) {
            ana.nif = QStringLiteral("500100200");
            ana.nome = QStringLiteral("Ana Lda");
            ana.morada = QStringLiteral("Rua 1");
            ana.cod_postal = QStringLiteral("1000-001");
            ana.localidade = QStringLiteral("Lisboa");
        }
        // The credit invoice is sent with no payment. The counter sale pays 2 x 0.8 = 1.6 out of
        // 2.0 handed over, and the 2.0 is written as 2 in the JSON.
        const QList<Parcela> pagamentos = comCliente ? QList<Parcela>{} : QList<Parcela>{Parcela{"cash", 1.6, 2.0}};
        const QList<int> consultas = comCliente ? QList<int>{7} : QList<int>{};
        QVERIFY(c.registarVenda(lida, {bica}, pagamentos, 1, consultas, ana, comCliente ? "FT" : "").ok);
    }
    const QString op = quebra ? QStringLiteral("registar_quebra") : QStringLiteral("registar_venda");
    // The call above returned, so the station has already stored the line, and it can be compared
    // without waiting.
    QCOMPARE(naEstacao([&] { return m_estacao->linha(op); }), esperado);
}

QTEST_MAIN(TstClienteRede)
#include "tst_clienterede.moc"
