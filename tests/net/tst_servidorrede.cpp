// Serving station: framing, authentication of peers, limits and events.
#include "RedeTeste.h"

#include "db/DatabaseManager.h"
#include "net/ChaveRede.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>

// Each case builds its own station, or its own pair in conflitosDePapel, so no row, connection or
// role carries over from one case to the next.
class TstServidorRede : public QObject {
    Q_OBJECT
private slots:
    void enquadramento_data();
    void enquadramento();
    void estranhosNaoChegamAsOperacoes_data();
    void estranhosNaoChegamAsOperacoes();
    void linhaAcimaDoLimiteFechaLigacao();
    void eventosChegamATodosAntesDaResposta();
    void conflitosDePapel();
    void chaveDeRedeSoDoDono();
};

// Sends the chunks, then a "ping" with id 999, and lists what came back
// before the ping's answer as "id:ok:erro".
static QStringList respostasAte999(LigacaoCrua &c, const QList<QByteArray> &pedacos)
{
    // The pieces are written exactly as given and bring their own line feeds, so a row can cut a
    // request at any byte or put several into one write.
    for (const QByteArray &p : pedacos)
        c.escrever(p);
    // The ping works as an end mark: when its answer arrives, the lines before it have been dealt
    // with. A piece that must get no answer is thus proved silent without waiting for a timeout.
    c.escrever(R"({"tipo":"pedido","id":999,"op":"ping","params":{}})" "\n");
    QStringList r;
    // The bound ends the loop even if the station keeps sending lines that are not the answer to
    // 999.
    for (int i = 0; i < 20; ++i) {
        const QJsonObject o = c.lerObjeto();
        // An empty object means nothing usable was read. The marker keeps this apart from an empty
        // list, so a row that expects no answers still fails if the ping goes unanswered.
        if (o.isEmpty()) {
            r << QStringLiteral("<nada>");
            break;
        }
        // toInt gives 0 for a missing id, so an event arriving here would be listed as "0:0:" and
        // fail the row.
        const int id = o.value(QStringLiteral("id")).toInt();
        if (id == 999)
            break;
        // The bool is printed as 1 or 0, so a successful ping with id 1 becomes "1:1:" with
        // nothing after the last colon. The error text goes in last, so a percent sign in it
        // cannot be taken for a place marker.
        r << QStringLiteral("%1:%2:%3").arg(id).arg(o.value(QStringLiteral("ok")).toBool()).arg(
                 o.value(QStringLiteral("erro")).toString());
    }
    return r;
}

void TstServidorRede::enquadramento_data()
{
    QTest::addColumn<QList<QByteArray>>("pedacos");
    QTest::addColumn<QStringList>("esperado");
    // Neither request has its line feed yet; the rows add it, which lets them choose where a line
    // ends.
    const QByteArray p1 = R"({"tipo":"pedido","id":1,"op":"ping","params":{}})";
    const QByteArray p2 = R"({"tipo":"pedido","id":2,"op":"ping"})";
    QTest::newRow("dois pedidos num pedaço") << QList<QByteArray>{p1 + "\n" + p2 + "\n"}
                                             << QStringList{"1:1:", "2:1:"};
    // Bytes 0 to 4, 5 to 24 and 25 to the end make up p1 again. Only the last piece has a line
    // feed, so exactly one answer is due.
    QTest::newRow("pedido partido em três") << QList<QByteArray>{p1.left(5), p1.mid(5, 20), p1.mid(25) + "\n"}
                                            << QStringList{"1:1:"};
    QTest::newRow("CRLF e espaços à volta") << QList<QByteArray>{"  " + p1 + " \r\n"} << QStringList{"1:1:"};
    // Blank lines must be skipped without an answer and without closing the connection, or the
    // ping would fail.
    QTest::newRow("linhas em branco e CR") << QList<QByteArray>{"\n   \n\r\n\t\n"} << QStringList{};
    // Four lines, none of them a JSON object: each is dropped silently, and the connection goes on
    // working.
    QTest::newRow("não JSON, array, escalar") << QList<QByteArray>{"{abc\n[1,2]\n42\n\"x\"\n"} << QStringList{};
    // The adjacent literals join into one piece of three lines. The last has an op but no "tipo",
    // which is not enough to make it a request.
    QTest::newRow("outros tipos ignorados")
        << QList<QByteArray>{R"({"tipo":"resposta","id":5,"ok":true})" "\n"
                             R"({"tipo":"evento","nome":"mesas_alteradas"})" "\n"
                             R"({"id":6,"op":"ping"})" "\n"}
        << QStringList{};
    QTest::newRow("sem id responde 0") << QList<QByteArray>{R"({"tipo":"pedido","op":"ping"})" "\n"}
                                       << QStringList{"0:1:"};
    QTest::newRow("id fracionário responde 0")
        << QList<QByteArray>{R"({"tipo":"pedido","id":1.5,"op":"ping"})" "\n"} << QStringList{"0:1:"};
    QTest::newRow("operação desconhecida")
        << QList<QByteArray>{R"({"tipo":"pedido","id":3,"op":"apagar_tudo"})" "\n"}
        << QStringList{"3:0:operação desconhecida: apagar_tudo"};
    QTest::newRow("maiúsculas não são a operação")
        << QList<QByteArray>{R"({"tipo":"pedido","id":3,"op":"PING"})" "\n"}
        << QStringList{"3:0:operação desconhecida: PING"};
    // An op that is missing or not a string reads as empty text, so the error ends right after the
    // colon and the space.
    QTest::newRow("sem op e op numérica")
        << QList<QByteArray>{R"({"tipo":"pedido","id":4})" "\n" R"({"tipo":"pedido","id":5,"op":7})" "\n"}
        << QStringList{"4:0:operação desconhecida: ", "5:0:operação desconhecida: "};
    // The array is replaced by empty params instead of being refused, and caixa_estado succeeds
    // without any.
    QTest::newRow("params não objeto usa vazio")
        << QList<QByteArray>{R"({"tipo":"pedido","id":8,"op":"caixa_estado","params":[1]})" "\n"}
        << QStringList{"8:1:"};
}

void TstServidorRede::enquadramento()
{
    QFETCH(QList<QByteArray>, pedacos);
    QFETCH(QStringList, esperado);
    PostoServidor s;
    QVERIFY(s.valido());
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    QCOMPARE(respostasAte999(c, pedacos), esperado);
}

void TstServidorRede::estranhosNaoChegamAsOperacoes_data()
{
    // 0 and 1 go through LigacaoCrua with a wrong or an empty key; 2 opens a bare socket and
    // presents no key at all.
    QTest::addColumn<int>("modo");
    QTest::newRow("outra chave") << 0;
    QTest::newRow("sem chave") << 1;
    QTest::newRow("TCP simples") << 2;
}

void TstServidorRede::estranhosNaoChegamAsOperacoes()
{
    QFETCH(int, modo);
    PostoServidor s;
    QVERIFY(s.valido());
    // This request would add a row to contas_abertas if it were carried out, so the count further
    // down shows whether it got through.
    const QByteArray pedido = R"({"tipo":"pedido","id":1,"op":"abrir_conta","params":{"mesa_id":1}})" "\n";
    if (modo < 2) {
        LigacaoCrua c;
        // The connection must fail, yet the request is still written afterwards to show that
        // nothing answers it.
        QVERIFY(!c.ligar(s.porta(), modo == 0 ? ChaveRede::gerar() : QString()));
        c.escrever(pedido);
        QByteArray linha;
        QVERIFY(!c.lerLinha(linha, 500));
    } else {
        QTcpSocket t;
        t.connectToHost(QStringLiteral("127.0.0.1"), s.porta());
        QVERIFY(t.waitForConnected(3000));
        t.write(pedido);
        t.waitForBytesWritten(3000);
        // Closed without a JSON answer.
        QByteArray recebido;
        // Reads until the station closes or stays silent for 3 s. In the second case the socket is
        // still connected and the state check below fails.
        while (t.state() == QAbstractSocket::ConnectedState && t.waitForReadyRead(3000))
            recebido += t.readAll();
        // Picks up bytes that arrived together with the close, after which the loop no longer
        // runs.
        recebido += t.readAll();
        QVERIFY(!recebido.contains("resposta"));
        QCOMPARE(t.state(), QAbstractSocket::UnconnectedState);
    }
    QCOMPARE(s.correr([](BdTeste &b) { return b.valor("SELECT COUNT(*) FROM contas_abertas").toInt(); }), 0);
    // The station still serves its own.
    LigacaoCrua bom;
    QVERIFY(bom.ligar(s.porta(), s.chave()));
    // With no pieces only the ping is sent, so an empty list means its answer was the first line
    // back.
    QCOMPARE(respostasAte999(bom, {}), QStringList());
}

void TstServidorRede::linhaAcimaDoLimiteFechaLigacao()
{
    PostoServidor s;
    QVERIFY(s.valido());
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    // A request just under the limit is still served...
    QByteArray grande = R"({"tipo":"pedido","id":1,"op":"ping","params":{"x":")";
    // The filler sits inside params, so the whole request is one valid line of slightly more than
    // 8 MiB.
    grande += QByteArray(8 * 1024 * 1024, 'a') + "\"}}\n";
    c.escrever(grande);
    QCOMPARE(c.lerObjeto(60000).value(QStringLiteral("id")).toInt(), 1);
    // ...one line past 32 MiB without a line feed closes the connection.
    const QByteArray bloco(1024 * 1024, 'b');
    // 33 blocks of 1 MiB pass the 32 MiB mark by one block. The state is checked before each write
    // because the station may close before the last one.
    for (int i = 0; i < 33 && c.socket().state() == QAbstractSocket::ConnectedState; ++i)
        c.escrever(bloco);
    QTRY_COMPARE_WITH_TIMEOUT(c.socket().state(), QAbstractSocket::UnconnectedState, 60000);
    QByteArray linha;
    QVERIFY(!c.lerLinha(linha, 100));
}

void TstServidorRede::eventosChegamATodosAntesDaResposta()
{
    PostoServidor s;
    QVERIFY(s.valido());
    LigacaoCrua pedinte, ouvinte;
    QVERIFY(pedinte.ligar(s.porta(), s.chave()));
    QVERIFY(ouvinte.ligar(s.porta(), s.chave()));
    // Waits until the station itself counts both connections; an event sent before that could miss
    // the listener.
    QTRY_COMPARE(s.correr([](BdTeste &b) { return b.db().clientesLigados(); }), 2);
    QCOMPARE(pedinte.entrar().value(QStringLiteral("id")).toInt(), 1);

    pedinte.escrever(R"({"tipo":"pedido","id":7,"op":"caixa_abrir","params":{"operador_id":1,"fundo":50}})" "\n");
    const QJsonObject ev = pedinte.lerObjeto();
    QCOMPARE(ev.value(QStringLiteral("tipo")).toString(), QStringLiteral("evento"));
    QCOMPARE(ev.value(QStringLiteral("nome")).toString(), QStringLiteral("caixa_alterada"));
    QCOMPARE(ev.value(QStringLiteral("posto")).toInt(), 1);
    const QJsonObject resp = pedinte.lerObjeto();
    QCOMPARE(resp.value(QStringLiteral("id")).toInt(), 7);
    QVERIFY(resp.value(QStringLiteral("ok")).toBool());
    // The listener asked for nothing, so this line can only have been sent to it as an event.
    QCOMPARE(ouvinte.lerObjeto().value(QStringLiteral("nome")).toString(), QStringLiteral("caixa_alterada"));

    // A refused change sends no event: the next line is the answer.
    pedinte.escrever(R"({"tipo":"pedido","id":8,"op":"caixa_abrir","params":{"operador_id":1,"fundo":50}})" "\n");
    // The request repeats the one with id 7 while that cash session is still open, which is why it
    // is refused.
    const QJsonObject recusa = pedinte.lerObjeto();
    QCOMPARE(recusa.value(QStringLiteral("tipo")).toString(), QStringLiteral("resposta"));
    QVERIFY(!recusa.value(QStringLiteral("ok")).toBool());
    QByteArray linha;
    QVERIFY(!ouvinte.lerLinha(linha, 300));

    // Stopping drops every connection.
    s.correr([](BdTeste &b) { b.db().pararServidor(); });
    // The station's count must be 0 as soon as pararServidor returns. The client learns of the
    // close through its own event loop, so its state is awaited.
    QCOMPARE(s.correr([](BdTeste &b) { return b.db().clientesLigados(); }), 0);
    QTRY_COMPARE(ouvinte.socket().state(), QAbstractSocket::UnconnectedState);
}

void TstServidorRede::conflitosDePapel()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    QString erro;
    QVERIFY(!t.iniciarServidor(0, erro));
    QCOMPARE(erro, QStringLiteral("este posto está em modo Terminal — não pode também ser Servidor"));
    const QString erroServidor = par.servidor.correr([](BdTeste &b) {
        QString e;
        const bool ok = b.db().ligarComoTerminal(QStringLiteral("127.0.0.1"), 1, e, 500);
        // Success is turned into an empty string, so a connection that was wrongly accepted fails
        // the comparison below.
        return ok ? QString() : e;
    });
    // The exact text shows that the role caused the refusal, not a failed connection to port 1.
    QCOMPARE(erroServidor, QStringLiteral("este posto está em modo Servidor — não pode também ser Terminal"));
    t.desligarTerminalQml();
    QVERIFY(!t.modoTerminalQml());
    // The same call was refused above; leaving the terminal role is all that changed.
    QVERIFY2(t.iniciarServidor(0, erro), qPrintable(erro));
    QVERIFY(t.servidorAtivo());
    t.pararServidor();
    QVERIFY(!t.servidorAtivo());
}

void TstServidorRede::chaveDeRedeSoDoDono()
{
    PostoServidor s;
    QVERIFY(s.valido());
    const QString caminho = ChaveRede::caminho(s.pasta());
    // Qt has separate bits for the owner and the current user, so both pairs are masked out. Any
    // bit left over, such as group or other access, fails.
    QCOMPARE(QFile::permissions(caminho) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFile::Permissions());
    // Never in the shop database.
    const QString chave = ChaveRede::normalizar(s.chave());
    QCOMPARE(s.correr([&](BdTeste &b) {
                 // Only %1 is replaced, which leaves a percent sign on each side of the key: the
                 // pattern finds it anywhere within a value.
                 return b.valor(QStringLiteral("SELECT COUNT(*) FROM config WHERE valor LIKE '%%1%'").arg(chave)).toInt();
             }),
             0);
    // Typed in lower case, with blanks or dashes, it is the same key.
    QCOMPARE(ChaveRede::normalizar(ChaveRede::formatar(chave).toLower().replace('-', ' ')), chave);
    // An empty result is how normalizar refuses a key: here one cut to 27 characters, then the
    // same with a letter O added.
    QVERIFY(ChaveRede::normalizar(chave.left(27)).isEmpty());
    QVERIFY(ChaveRede::normalizar(chave.left(27) + QLatin1Char('O')).isEmpty());
}

QTEST_MAIN(TstServidorRede)
#include "tst_servidorrede.moc"
