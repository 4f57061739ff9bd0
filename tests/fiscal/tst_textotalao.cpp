/*
 * Checks the printing of plain-text slips: number and column formatting, the choice of the default
 * printer, and the hand-over of text and QR content to the sending function. No real printer is
 * involved, because init installs envioTeste as the sender and cleanup removes it again.
 * envioTeste records what it was given in g_envio and answers as g_envio.resposta says, so a test
 * sets the answer before printing and reads the record afterwards. The printer tests each build a
 * database, empty its printer table and insert their own rows through impressora.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/TextoTalao.h"

#include <QtTest>

namespace {
// Record of the last call to envioTeste, plus one input: resposta is the answer the next call will
// give.
struct Envio {
    int vezes = 0;
    QString destino, texto, qr;
    bool resposta = true;
};
// A global, because the sender is a free function with no object to keep its state in. init resets
// it so that no test sees the calls of an earlier one.
Envio g_envio;

// Stands in for the real sender. It records its arguments before answering, so a refused print can
// be inspected as well.
bool envioTeste(const QString &destino, const QString &texto, const QString &qr, QString *erro)
{
    ++g_envio.vezes;
    g_envio.destino = destino;
    g_envio.texto = texto;
    g_envio.qr = qr;
    // The error text is written only on a refusal, and only if the caller passed somewhere to put
    // it.
    if (!g_envio.resposta && erro)
        *erro = QStringLiteral("impressora desligada");
    return g_envio.resposta;
}
} // namespace

class TstTextoTalao : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void decimalVirgula_data();
    void decimalVirgula();
    void colunas();
    void moeda();
    void impressoraPorDefeito_data();
    void impressoraPorDefeito();
    void imprimir();
    void imprimirSemEnvio();

private:
    static void impressora(BdTeste &t, int id, const QString &nome, const QString &destino, int ordem, int ativo,
                           int defeito);
};

// Runs before every test function and every data row, which is why vezes can be compared with 0 in
// a single row.
void TstTextoTalao::init()
{
    g_envio = Envio();
    TextoTalao::definirEnvioTalao(envioTeste);
}

// Runs after a failed test too, so envioTeste does not stay installed.
void TstTextoTalao::cleanup()
{
    TextoTalao::definirEnvioTalao(nullptr);
}

// Binds the values instead of building SQL text, so destinations with spaces or nothing in them
// arrive exactly as the row gives them.
void TstTextoTalao::impressora(BdTeste &t, int id, const QString &nome, const QString &destino, int ordem, int ativo,
                               int defeito)
{
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.prepare("INSERT INTO impressoras (id, nome, destino, ordem, ativo, por_defeito) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(id);
    q.addBindValue(nome);
    q.addBindValue(destino);
    q.addBindValue(ordem);
    q.addBindValue(ativo);
    q.addBindValue(defeito);
    QVERIFY(q.exec());
}

// Always two decimals after a comma and no grouping of thousands; 987.654 is rounded to "987,65".
void TstTextoTalao::decimalVirgula_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("2") << 2.0 << "2,00";
    QTest::newRow("-3") << -3.0 << "-3,00";
    QTest::newRow("987.654") << 987.654 << "987,65";
    QTest::newRow("milhares") << 1234567.891 << "1234567,89";
    QTest::newRow("0.1") << 0.1 << "0,10";
}

void TstTextoTalao::decimalVirgula()
{
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(fmtDecimalVirgula(valor), texto);
}

void TstTextoTalao::colunas()
{
    using namespace TextoTalao;
    // The slip is 40 characters wide, and the figures below all follow from that.
    QCOMPARE(regra(), QString(40, '-'));
    // The left margin is half the free space, rounded down: (40 - 3) / 2 and (40 - 4) / 2 both
    // give 18. Nothing is added on the right.
    QCOMPARE(centrada("abc"), QString(18, ' ') + "abc");
    QCOMPARE(centrada("abcd"), QString(18, ' ') + "abcd");
    QCOMPARE(centrada(QString(45, 'n')), QString(40, 'n'));
    // The text has 20 characters, so 20 spaces come before it. Unlike centrada, aDireita leaves a
    // text longer than the line whole, as the next check shows.
    QCOMPARE(aDireita("Total ao custo: 1,50"), QString(20, ' ') + "Total ao custo: 1,50");
    QCOMPARE(aDireita(QString(42, 'v')), QString(42, 'v'));
    // 3 + 50 characters are cut to 40, which leaves 37 of the "d".
    const QString linha = cortada("1x " + QString(50, 'd'));
    QCOMPARE(linha.size(), 40);
    QCOMPARE(linha, "1x " + QString(37, 'd'));
}

void TstTextoTalao::moeda()
{
    BdTeste t;
    QVERIFY(t.valido());
    // The module has to be stored before AppFiscal::carregar reads the settings. The euro sign
    // then stands before the amount, without a space.
    QVERIFY(t.db().configSet("fiscal_modulo", "PT"));
    AppFiscal::carregar(&t.db());
    QCOMPARE(t.db().fmtMoedaQml(2.5), QStringLiteral("\u20AC2,50"));
}

void TstTextoTalao::impressoraPorDefeito_data()
{
    // Rows "id|nome|destino|ordem|ativo|por_defeito" and the expected destination.
    QTest::addColumn<QStringList>("linhas");
    QTest::addColumn<QString>("destino");
    // The only printer is active but not marked as default, so there is no destination.
    QTest::newRow("nenhuma") << QStringList{"1|Cozinha|tcp:10.0.0.5:9100|0|1|0"} << "";
    QTest::newRow("uma") << QStringList{"1|Cozinha|tcp:10.0.0.5:9100|0|1|0", "2|Balcao| com:COM3 |1|1|1"}
                         << " com:COM3 ";
    // Zeta has order 2 and drops out; Beta and Alfa tie on 1, and the name decides for Alfa
    // although its id is higher.
    QTest::newRow("ordem e depois nome")
        << QStringList{"1|Zeta|tcp:z|2|1|1", "2|Beta|tcp:b|1|1|1", "3|Alfa|tcp:a|1|1|1"} << "tcp:a";
    // A is inactive and B has only blanks, so C wins in spite of its order of 5. A destination
    // that is not blank keeps its spaces, as " com:COM3 " above shows.
    QTest::newRow("inativa e so brancos saltadas")
        << QStringList{"1|A|tcp:a|0|0|1", "2|B|   |0|1|1", "3|C|tcp:c|5|1|1"} << "tcp:c";
    QTest::newRow("so inativa ou vazia") << QStringList{"1|A|tcp:a|0|0|1", "2|B||0|1|1"} << "";
}

void TstTextoTalao::impressoraPorDefeito()
{
    QFETCH(QStringList, linhas);
    QFETCH(QString, destino);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM impressoras"));
    for (const QString &l : linhas) {
        const QStringList c = l.split('|');
        // split keeps empty parts, so "2|B||0|1|1" still gives six fields with an empty
        // destination.
        impressora(t, c[0].toInt(), c[1], c[2], c[3].toInt(), c[4].toInt(), c[5].toInt());
    }
    QCOMPARE(t.db().destinoImpressoraPorDefeito(), destino);
    const QVariantMap r = t.db().imprimirTextoPorDefeitoQml("talao");
    // Having no printer is reported by its own flag and without an "erro" key, so a caller can
    // tell it from a failed print. The sender must not be called at all in that case.
    QCOMPARE(r.value("sem_impressora").toBool(), destino.isEmpty());
    if (destino.isEmpty()) {
        QCOMPARE(r.value("ok").toBool(), false);
        QVERIFY(!r.contains("erro"));
        QCOMPARE(g_envio.vezes, 0);
    } else {
        QCOMPARE(g_envio.destino, destino);
    }
}

void TstTextoTalao::imprimir()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM impressoras"));
    impressora(t, 1, "Balcao", "tcp:10.0.0.9:9100", 0, 1, 1);

    QVariantMap r = t.db().imprimirTextoPorDefeitoQml("linha 1\nlinha 2");
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("sem_impressora").toBool(), false);
    QCOMPARE(r.value("erro").toString(), QString());
    QCOMPARE(g_envio.texto, QStringLiteral("linha 1\nlinha 2"));
    QCOMPARE(g_envio.qr, QString());

    // Invokable by name with one or two arguments.
    QVariantMap porNome;
    // A call by name works only if the method is known to Qt's meta-object system. The QR text of
    // two blanks must reach the sender untouched.
    QVERIFY(QMetaObject::invokeMethod(&t.db(), "imprimirTextoPorDefeitoQml", Q_RETURN_ARG(QVariantMap, porNome),
                                      Q_ARG(QString, "t"), Q_ARG(QString, "  ")));
    QCOMPARE(porNome.value("ok").toBool(), true);
    QCOMPARE(g_envio.qr, QStringLiteral("  "));

    // The printer stays the same and only the sender refuses: sem_impressora remains false and the
    // sender's own text comes back in erro.
    g_envio.resposta = false;
    r = t.db().imprimirTextoPorDefeitoQml("t", "https://qr");
    QCOMPARE(r.value("ok").toBool(), false);
    QCOMPARE(r.value("sem_impressora").toBool(), false);
    QCOMPARE(r.value("erro").toString(), QStringLiteral("impressora desligada"));
}

void TstTextoTalao::imprimirSemEnvio()
{
    // Undoes what init installed. A default printer exists, so the failure can only come from the
    // absent sender, and it must carry a text.
    TextoTalao::definirEnvioTalao(nullptr);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM impressoras"));
    impressora(t, 1, "Balcao", "tcp:10.0.0.9:9100", 0, 1, 1);
    const QVariantMap r = t.db().imprimirTextoPorDefeitoQml("t");
    QCOMPARE(r.value("ok").toBool(), false);
    QVERIFY(!r.value("erro").toString().isEmpty());
}

QTEST_GUILESS_MAIN(TstTextoTalao)
#include "tst_textotalao.moc"
