// Network forms of the sales-floor and cash records: what a terminal makes
// of missing or mistyped keys.
#include "caixa/EstadoCaixa.h"
#include "comanda/ItemComandaJson.h"
#include "net/JsonRede.h"
#include "net/LinhasRede.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Checks the JSON that passes between stations: what the readers make of missing, mistyped or
// out-of-range values, whether a record comes back unchanged after being written, how a buffer
// cuts incoming bytes into lines, and whether the direct text writers match QJsonDocument byte for
// byte. Each method ending in _data fills the table from which Qt Test runs the method of the same
// name, once per row. Rows share no state, since records and buffers are local to each run.
class TstJsonRede : public QObject {
    Q_OBJECT
private slots:
    void artigoLido_data();
    void artigoLido();
    void idaEVolta();
    void inteirosLidos_data();
    void inteirosLidos();
    void linhasPorPedacos_data();
    void linhasPorPedacos();
    void textoIgualAoDocumento_data();
    void textoIgualAoDocumento();
};

// Text that does not parse, or whose top level is an array, gives an empty object and no error, so
// a typo in a row reads as if the keys were absent.
static QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

void TstJsonRede::artigoLido_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("esperado"); // iva|ativo|flg_venda|unidade|iva_codigo|sdr_unidades
    QTest::newRow("vazio") << QByteArray("{}") << "0|1|1|un|normal|1";
    QTest::newRow("sdr 0 e negativo") << QByteArray(R"({"sdr_unidades":0})") << "0|1|1|un|normal|1";
    QTest::newRow("sdr 6") << QByteArray(R"({"sdr_unidades":6,"iva":13.5})") << "13.5|1|1|un|normal|6";
    // Each key holds the wrong JSON type, and the expected text equals that of the empty object: a
    // mistyped key counts as absent. Thus flg_venda 0 gives 1, because a number is not a boolean.
    QTest::newRow("tipos errados") << QByteArray(R"({"ativo":"0","unidade":5,"iva":"23","flg_venda":0})")
                                   << "0|1|1|un|normal|1";
    QTest::newRow("valores dados") << QByteArray(R"({"ativo":false,"flg_venda":false,"unidade":"kg","iva_codigo":"reduzida"})")
                                   << "0|0|0|kg|reduzida|1";
}

void TstJsonRede::artigoLido()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, esperado);
    const Artigo a = artigoDeJson(obj(json));
    // All six fields are joined so that a failing row shows the whole record. The booleans print
    // as 1 or 0, and a double prints in its short form, 13.5 or 0.
    QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5|%6").arg(a.iva).arg(a.ativo).arg(a.flg_venda).arg(a.unidade, a.iva_codigo)
                 .arg(a.sdr_unidades),
             esperado);
}

// The table goes through compact text, which also exercises the quotes in its name; the cash state
// and the account are converted from object to object without becoming text.
void TstJsonRede::idaEVolta()
{
    Mesa m;
    m.id = 7;
    m.nome = QStringLiteral("Esplanada \"A\"");
    m.lugares = 6;
    m.total_aberto = 12.345;
    m.multi_conta = true;
    m.zona_takeaway = true;
    const Mesa m2 = mesaDeJson(obj(QJsonDocument(mesaParaJson(m)).toJson(QJsonDocument::Compact)));
    QCOMPARE(m2.nome, m.nome);
    QCOMPARE(m2.total_aberto, m.total_aberto);
    QCOMPARE(m2.multi_conta, true);
    QCOMPARE(m2.zona_takeaway, true);
    QCOMPARE(mesaDeJson({}).lugares, 0);

    EstadoCaixa e;
    e.aberta = true;
    e.sessao_id = 3;
    e.data_abertura = QStringLiteral("2026-01-02 08:00:00");
    e.saldo_inicial = 100.1;
    // The sum is 0.30000000000000004, not the double nearest to 0.3.
    e.saldo = 0.1 + 0.2;
    const EstadoCaixa e2 = estadoCaixaDeJson(estadoCaixaParaJson(e));
    QCOMPARE(e2.saldo, e.saldo);
    QCOMPARE(e2.data_abertura, e.data_abertura);
    // The number 1 is not a JSON true, so the drawer reads as closed.
    QCOMPARE(estadoCaixaDeJson(obj(R"({"aberta":1,"sessao_id":"3"})")).aberta, false);

    ContaAberta c;
    c.id = 4;
    c.mesa_id = -1;
    c.label = QStringLiteral("Suspensa");
    c.total = 3.3;
    c.itens.resize(2);
    const ContaAberta c2 = contaAbertaDeJson(contaAbertaParaJson(c));
    QCOMPARE(c2.mesa_id, -1);
    QCOMPARE(c2.itens.size(), 2);
    QCOMPARE(contaAbertaDeJson(obj(R"({"itens":"x"})")).itens.size(), 0);
}

void TstJsonRede::inteirosLidos_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("esperado");
    QTest::newRow("inteiro") << QByteArray(R"({"v":42})") << 42;
    QTest::newRow("negativo") << QByteArray(R"({"v":-3})") << -3;
    // A fraction is refused as a whole, not cut to 1.
    QTest::newRow("fração") << QByteArray(R"({"v":1.5})") << 0;
    QTest::newRow("acima de 32 bits") << QByteArray(R"({"v":4294967296})") << 0;
    QTest::newRow("texto") << QByteArray(R"({"v":"7"})") << 0;
    QTest::newRow("ausente") << QByteArray("{}") << 0;
}

void TstJsonRede::inteirosLidos()
{
    QFETCH(QByteArray, json);
    QFETCH(int, esperado);
    QCOMPARE(jsonInteiro(obj(json), QStringLiteral("v")), esperado);
}

// The search for a line feed resumes where the previous chunk's search
// stopped, also after the buffer dropped the lines already taken.
void TstJsonRede::linhasPorPedacos_data()
{
    QTest::addColumn<QList<QByteArray>>("pedacos");
    QTest::addColumn<QList<QByteArray>>("linhas");
    QTest::newRow("uma linha em três") << QList<QByteArray>{"ab", "cd", "e\n"} << QList<QByteArray>{"abcde"};
    // After "aaaa" is taken, "bb" stays and has already been searched; the next chunk completes
    // "bbb" and leaves "cc".
    QTest::newRow("resto já procurado, fim no pedaço seguinte")
        << QList<QByteArray>{"aaaa\nbb", "b\ncc", "c\n"} << QList<QByteArray>{"aaaa", "bbb", "ccc"};
    QTest::newRow("várias num pedaço, vazia no fim")
        << QList<QByteArray>{"a\nb\nc", "\n\n"} << QList<QByteArray>{"a", "b", "c", ""};
    // The empty chunk must change nothing, and the final "f" stays pending because no line feed
    // follows it.
    QTest::newRow("linhas por tirar e resto")
        << QList<QByteArray>{"a\nb", "c\nd", "", "e\nf"} << QList<QByteArray>{"a", "bc", "de"};
    QTest::newRow("longa, fim no último pedaço")
        << QList<QByteArray>{"x\n" + QByteArray(100000, 'y'), QByteArray(100000, 'z'), "\nw"}
        << QList<QByteArray>{"x", QByteArray(100000, 'y') + QByteArray(100000, 'z')};
}

void TstJsonRede::linhasPorPedacos()
{
    QFETCH(QList<QByteArray>, pedacos);
    QFETCH(QList<QByteArray>, linhas);
    // Lines taken as each chunk arrives, or only after all of them (a
    // connection that was not read for a while).
    for (const bool aoChegar : {true, false}) {
        BufferLinhas b;
        QList<QByteArray> lidas;
        QByteArray l;
        for (const QByteArray &p : pedacos) {
            QVERIFY(b.acrescentar(p));
            while (aoChegar && b.proximaLinha(l))
                lidas << l;
        }
        while (b.proximaLinha(l))
            lidas << l;
        QCOMPARE(lidas, linhas);
        // What must remain is the bytes fed less each line and its line feed. For the chunks
        // "a\nb", "c\nd", "" and "e\nf" that is 9 - (2 + 3 + 3) = 1, the "f".
        qsizetype resto = 0;
        for (const QByteArray &p : pedacos)
            resto += p.size();
        for (const QByteArray &x : linhas)
            resto -= x.size() + 1;
        QCOMPARE(b.pendentes(), resto);
    }
}

// The macro needs only the class declaration, so test methods may still be defined below it.
QTEST_MAIN(TstJsonRede)
// The lines written straight as text are byte for byte what the document
// writer makes of the same values: what peers and stored rows held before.
void TstJsonRede::textoIgualAoDocumento_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("numero");
    QTest::addColumn<QJsonValue>("dados");
    // Control characters, short escapes, a character outside the 16-bit range and two lone
    // surrogates; the "x" between them keeps them from forming a valid pair.
    const QString estranhos = QString::fromUtf16(u"a\x01\x1f\"\\/\b\f\n\r\t\x7f é€😀 \u2028 \u202e")
        + QChar(0xd800) + QStringLiteral("x") + QChar(0xdc00);
    QTest::newRow("simples") << QStringLiteral("Bica") << 1.25 << QJsonValue(QJsonObject{{"a", 1}});
    QTest::newRow("escapes e Unicode") << estranhos << 0.1 + 0.2 << QJsonValue(QJsonArray{estranhos, 2.5});
    QTest::newRow("inteiros grandes") << QString() << 9007199254740992.0 << QJsonValue(1e6);
    QTest::newRow("acima de 2^53") << QStringLiteral("x") << 1e17 << QJsonValue(QStringLiteral("só texto"));
    QTest::newRow("pequenos e negativos") << QStringLiteral("y") << -1e-7 << QJsonValue(-0.0);
    // JSON has no infinity, and QJsonDocument writes null for it.
    QTest::newRow("não finito") << QStringLiteral("z") << qInf() << QJsonValue(true);
    QTest::newRow("dados nulos") << QStringLiteral("z") << -5.0 << QJsonValue();
    // Inserting an undefined value into a QJsonObject leaves the key out, so the direct writer
    // must omit "dados" too.
    QTest::newRow("dados indefinidos") << QStringLiteral("z") << 3.0 << QJsonValue(QJsonValue::Undefined);
}

void TstJsonRede::textoIgualAoDocumento()
{
    QFETCH(QString, texto);
    QFETCH(double, numero);
    QFETCH(QJsonValue, dados);
    QList<ItemComanda> itens(3);
    itens[0].artigo_id = 7;
    itens[0].codigo = texto;
    itens[0].designacao = QStringLiteral("Galão — %1").arg(texto);
    itens[0].preco_unit = numero;
    itens[0].quantidade = 3;
    itens[1].comentarios = {texto, QStringLiteral("sem gelo")};
    itens[1].desconto_pct = numero;
    itens[1].desconto_val = 0.5;
    itens[1].iva = 6;
    itens[2].iva_isencao = QStringLiteral("M07");
    itens[2].iva_isencao_mencao = texto;
    itens[2].quantidade = -numero;
    // The empty list checks the bare brackets.
    for (const QList<ItemComanda> &lista : {itens, QList<ItemComanda>()}) {
        QByteArray b;
        itensParaTextoJson(b, lista);
        QCOMPARE(b, QJsonDocument(itensParaJson(lista)).toJson(QJsonDocument::Compact));
    }

    const QJsonObject params{{"texto", texto}, {"n", numero}};
    // QJsonObject keeps its keys sorted, so the direct writer has to put them in that order: id,
    // op, params, tipo.
    QCOMPARE(linhaDePedido(-3, texto, QJsonDocument(params).toJson(QJsonDocument::Compact)),
             linhaDeObjeto({{"tipo", "pedido"}, {"id", -3}, {"op", texto}, {"params", params}}));
    for (const bool ok : {true, false}) {
        QJsonObject o{{"tipo", "resposta"}, {"id", 42}, {"ok", ok}};
        if (ok) {
            o.insert("dados", dados);
        } else {
            o.insert("erro", texto);
            // A refusal carries data only when it is an object; a list, text or null is dropped.
            if (dados.isObject())
                o.insert("dados", dados);
        }
        QCOMPARE(linhaDeResposta(42, ok, dados, texto), linhaDeObjeto(o));
    }
}

#include "tst_jsonrede.moc"
