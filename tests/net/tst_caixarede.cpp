// Drawer writes between a terminal and the serving station: a lost answer
// never writes twice, and a terminal of an earlier version (no request uid)
// is served as before.
#include "FiscalTeste.h"
#include "ProxyControlado.h"
#include "RedeTeste.h"

#include "caixa/EstadoCaixa.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "net/FalhaRede.h"
#include "net/RemoteDatabaseClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The serving station's drawer: sessions (open ones), movements and the expected cash.
QString gaveta(PostoServidor &s)
{
    return s.correr([](BdTeste &b) {
        bool lido = false;
        const EstadoCaixa e = b.db().caixaEstado(1, &lido);
        return QStringLiteral("%1 sessões (%2 aberta), %3 movimentos, saldo %4")
            .arg(b.valor("SELECT COUNT(*) FROM caixa_sessao").toInt())
            .arg(b.valor("SELECT COUNT(*) FROM caixa_sessao WHERE estado = 'aberta'").toInt())
            .arg(b.valor("SELECT COUNT(*) FROM caixa").toInt())
            .arg(lido ? QString::number(e.saldo, 'f', 2) : QStringLiteral("?"));
    });
}

// One drawer write from the terminal, by its name in the rows below.
bool escrever(DatabaseManager &t, const QString &acao, QString &erro)
{
    erro.clear();
    if (acao == QLatin1String("abrir"))
        return t.caixaAbrir(1, 100, erro, 1);
    if (acao == QLatin1String("fechar")) {
        double esperado = 0.0;
        double diferenca = 0.0;
        const bool ok = t.caixaFechar(1, 95, true, esperado, diferenca, erro, 1);
        // The close's answer, first or repeated: what the serving station recorded.
        if (ok && (esperado != 100.0 || diferenca != -5.0))
            erro = QStringLiteral("fecho respondeu %1 / %2").arg(esperado).arg(diferenca);
        return ok && erro.isEmpty();
    }
    return t.caixaMovimento(1, acao, 20, acao == QLatin1String("Saída") ? QStringLiteral("Gás") : QString(), erro, 1);
}

// Sends one request line and gives its answer; eventos counts the events before it.
QJsonObject pedir(LigacaoCrua &c, const QJsonObject &params, int &eventos)
{
    const QJsonObject p{{"tipo", "pedido"}, {"id", 7}, {"op", "caixa_movimento"}, {"params", params}};
    c.escrever(QJsonDocument(p).toJson(QJsonDocument::Compact) + "\n");
    for (;;) {
        const QJsonObject o = c.lerObjeto();
        if (o.isEmpty() || o.value("tipo").toString() == "resposta")
            return o;
        ++eventos;
    }
}

} // namespace

class TstCaixaRede : public QObject {
    Q_OBJECT
private slots:
    void respostaPerdida_data();
    void respostaPerdida();
    void uidDoPedido_data();
    void uidDoPedido();
};

// Float 100; the answer of each drawer write is cut on its way back after the
// serving station carried it out. The cashier is told it may have been
// recorded; the same write again gets the first answer and writes nothing.
void TstCaixaRede::respostaPerdida_data()
{
    QTest::addColumn<QString>("acao");
    QTest::addColumn<QString>("depois");
    QTest::newRow("abertura") << "abrir" << "1 sessões (1 aberta), 0 movimentos, saldo 100.00";
    QTest::newRow("sangria") << "Sangria" << "1 sessões (1 aberta), 1 movimentos, saldo 80.00";
    QTest::newRow("saída") << "Saída" << "1 sessões (1 aberta), 1 movimentos, saldo 80.00";
    QTest::newRow("fecho") << "fechar" << "1 sessões (0 aberta), 0 movimentos, saldo 0.00";
}

void TstCaixaRede::respostaPerdida()
{
    QFETCH(QString, acao);
    QFETCH(QString, depois);
    PostoServidor s;
    QVERIFY(s.valido());
    ProxyControlado proxy;
    const quint16 porta = proxy.iniciar(s.porta());
    QVERIFY(porta != 0);
    const bool abrir = acao == QLatin1String("abrir");
    QVERIFY(s.correr([abrir](BdTeste &b) { return operadorTeste(b, 1) && (abrir || abrirCaixaTeste(b, 1, 100)); }));
    BdTeste terminal;
    DatabaseManager &t = terminal.db();
    QString erro;
    QVERIFY2(t.ligarComoTerminal("127.0.0.1", porta, erro, 3000, s.chave()), qPrintable(erro));
    QVERIFY(entrarComoGestor(t));

    proxy.cortarProximaResposta();
    QVERIFY(!escrever(t, acao, erro));
    QCOMPARE(proxy.cortes(), 1);
    QCOMPARE(erro, I18n::t("rede.caixa_resultado_incerto", {{"endereco", enderecoServidor("127.0.0.1", porta)}}));
    QVERIFY(t.clienteRede()->ultimoSemDesfecho());
    QCOMPARE(gaveta(s), depois);

    QVERIFY2(escrever(t, acao, erro), qPrintable(erro));
    QVERIFY(t.clienteRede()->ultimaCaixaRepetida());
    QCOMPARE(gaveta(s), depois);

    if (acao == QLatin1String("Sangria")) {
        // Answered: the uid goes, and the next withdrawal of the same amount is a new one.
        QVERIFY2(escrever(t, acao, erro), qPrintable(erro));
        QVERIFY(!t.clienteRede()->ultimaCaixaRepetida());
        QCOMPARE(gaveta(s), QString("1 sessões (1 aberta), 2 movimentos, saldo 60.00"));
    }
    t.desligarTerminalQml();
}

// The serving station reads a movement's "pedido_uid" as text: absent (a
// terminal of an earlier version) it writes every time, as before; the same
// uid writes once and the repeat is marked and heard by nobody; a uid that is
// not text, or not of a uid's form, is refused and nothing is written.
void TstCaixaRede::uidDoPedido_data()
{
    QTest::addColumn<QJsonValue>("uid");
    QTest::addColumn<bool>("aceite");
    QTest::addColumn<int>("movimentos");
    QTest::newRow("sem uid") << QJsonValue(QJsonValue::Undefined) << true << 2;
    QTest::newRow("uid") << QJsonValue("6f1c2a9e-3b4d-4e5f-8a7b-1c2d3e4f5a6b") << true << 1;
    QTest::newRow("uid número") << QJsonValue(12345) << false << 0;
    QTest::newRow("uid mal formado") << QJsonValue("abc") << false << 0;
}

void TstCaixaRede::uidDoPedido()
{
    QFETCH(QJsonValue, uid);
    QFETCH(bool, aceite);
    QFETCH(int, movimentos);
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr([](BdTeste &b) { return abrirCaixaTeste(b, 1, 100); }));
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    QCOMPARE(c.entrar().value("id").toInt(), 1);
    QJsonObject params{{"operador_id", 1}, {"tipo", "Sangria"}, {"valor", 20}, {"posto", 1}};
    if (!uid.isUndefined())
        params.insert("pedido_uid", uid);
    QList<int> eventos{0, 0};
    const QJsonObject primeira = pedir(c, params, eventos[0]);
    const QJsonObject segunda = pedir(c, params, eventos[1]);
    QCOMPARE(primeira.value("ok").toBool(), aceite);
    QCOMPARE(segunda.value("ok").toBool(), aceite);
    if (!aceite)
        QVERIFY(primeira.value("erro").toString().contains("pedido_uid"));
    const bool repetida = uid.isString() && aceite;
    QCOMPARE(segunda.value("dados").toObject().value("repetido").toBool(), repetida);
    QCOMPARE(eventos, (QList<int>{aceite ? 1 : 0, aceite && !repetida ? 1 : 0}));
    QCOMPARE(s.correr([](BdTeste &b) { return b.valor("SELECT COUNT(*) FROM caixa").toInt(); }), movimentos);
}

QTEST_MAIN(TstCaixaRede)
#include "tst_caixarede.moc"
