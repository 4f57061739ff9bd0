/*
 * Exercises weight reading from shop scales, over TCP and over serial lines, together with the
 * stored scale records and the saved serial port settings. A reading test starts a fake scale from
 * the `falsos` helpers, calls `BalancaManager::lerPeso` with a destination and a protocol name,
 * then checks the result, the weight and the error text. Most reading cases come from data tables,
 * where a `_data` slot fills the rows and the slot of the same name runs once per row. The
 * database tests each open their own `BdTeste`, so no rows pass from one to another. Port settings
 * go through `QSettings`, which `initTestCase` must redirect to a temporary folder before any test
 * uses them.
 */
#include "FalsosBalanca.h"
#include "TestSupport.h"
#include "db/DatabaseManager.h"
#include "db/Resultado.h"
#include "devices/BalancaInfo.h"

#include "devices/BalancaManager.h"
#include "devices/PortaSerie.h"
#include "i18n/I18n.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using falsos::Peca;

namespace {

// Expected messages are looked up by key instead of being spelled out, so rewording a translation
// does not break these tests, while an error that uses the wrong key still does.
QString t(const QString &chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(chave, vars);
}

// The error text of a key whose :detalhe comes from the system: the text
// must hold everything around it.
bool confereComDetalhe(const QString &erro, const QString &chave, QVariantMap vars)
{
    // The marker takes the place of the system's detail, and the translated text is then cut at
    // it. A template "A <detalhe> B" gives "A " as the required start and " B" as the required
    // end.
    const QString marca = QStringLiteral("\x01");
    vars.insert(QStringLiteral("detalhe"), marca);
    const QString modelo = t(chave, vars);
    const QString antes = modelo.section(marca, 0, 0);
    const QString depois = modelo.section(marca, 1);
    // An empty start is refused because `startsWith` accepts an empty string for any text, so the
    // check would prove little. An empty end is allowed, for templates that finish with the
    // detail.
    return !antes.isEmpty() && erro.startsWith(antes) && erro.endsWith(depois);
}

// Pairs each piece of bytes with the pause before it. The byte list sets the length: a missing
// pause counts as 0, since `value(i)` gives a default beyond the end, and surplus pauses are
// ignored.
QList<Peca> pecas(const QByteArrayList &bytes, const QList<int> &atrasos)
{
    QList<Peca> r;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        r.append(Peca{atrasos.value(i), bytes.at(i)});
    return r;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, apart from the `_data` ones,
// which it calls to fill the table of the slot they are named after. Both names must therefore
// change together.
class TstBalancas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void interpretarPortaSerie_data();
    void interpretarPortaSerie();
    void falhasAntesDeLer_data();
    void falhasAntesDeLer();
    void redeRecusada();
    void redeTexto_data();
    void redeTexto();
    void serieTexto_data();
    void serieTexto();
    void serieParametrosLinha_data();
    void serieParametrosLinha();
    void seriePortaInexistente();

    void parametrosPorta();
    void descreverParametrosPorta_data();
    void descreverParametrosPorta();

    void dadosIdaEVolta();
    void salvarNormaliza_data();
    void salvarNormaliza();
    void salvarNomeVazio();
    void invocaveisPorNome();
    void falhasDaBase();

private:
    // A member rather than a local, so the folder exists for as long as the tests run and is
    // removed with the test object.
    QTemporaryDir pastaDefinicoes;
    // Kept out of the slots section, otherwise Qt Test would run it as a test of its own.
    void colunasTexto();
};

// Runs once before the other tests. `parametrosPorta` writes settings, and without this
// redirection it would read and change those of the user running the tests. A `QSettings` built
// without arguments finds its file through the organization and application names, so these are
// set here too.
void TstBalancas::initTestCase()
{
    QVERIFY(pastaDefinicoes.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pastaDefinicoes.path());
}

// Expected results of splitting port:baud:parity:stop:data. Parts may be left out, and those
// missing come back as 9600, N, 1 and 8.
void TstBalancas::interpretarPortaSerie_data()
{
    QTest::addColumn<QString>("destino");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("porta");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("paridade");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<int>("dados");
    QTest::newRow("tudo em minusculas") << "com4:19200:e:1:7" << true << "COM4" << 19200 << "E" << "1" << 7;
    QTest::newRow("so a porta") << "COM4" << true << "COM4" << 9600 << "N" << "1" << 8;
    // The `/dev/` prefix is dropped from the returned port name, whose letter case is kept, while
    // `com4` above comes back in capitals.
    QTest::newRow("caminho /dev") << "/dev/ttyUSB0:4800" << true << "ttyUSB0" << 4800 << "N" << "1" << 8;
    QTest::newRow("ttyACM") << "ttyACM1" << true << "ttyACM1" << 9600 << "N" << "1" << 8;
    // With the speed left out, E is taken as parity and 2 as stop bits, and the speed stays at
    // 9600.
    QTest::newRow("paridade e stop") << "COM4:E:2" << true << "COM4" << 9600 << "E" << "2" << 8;
    // A lone 7 is taken as data bits and not as a speed.
    QTest::newRow("so data bits") << "COM3:7" << true << "COM3" << 9600 << "N" << "1" << 7;
    QTest::newRow("espacos e 1.5") << "  COM3:9600:O:1.5:8  " << true << "COM3" << 9600 << "O" << "1.5" << 8;
    // The remaining columns of a refused row are only fillers, because the test returns before
    // comparing them.
    QTest::newRow("rede") << "192.168.1.60" << false << "" << 0 << "" << "" << 0;
    QTest::newRow("numero longo") << "COM1234" << false << "" << 0 << "" << "" << 0;
    QTest::newRow("paridade invalida") << "COM3:9600:X" << false << "" << 0 << "" << "" << 0;
    QTest::newRow("outra porta") << "LPT1" << false << "" << 0 << "" << "" << 0;
}

void TstBalancas::interpretarPortaSerie()
{
    QFETCH(QString, destino);
    QFETCH(bool, ok);
    // Starting values that no accepted row expects, so a field left unwritten by the parser shows
    // up as a mismatch.
    QString porta = QStringLiteral("?");
    int baud = -1;
    QChar paridade = QLatin1Char('?');
    QString stop = QStringLiteral("?");
    int dados = -1;
    QCOMPARE(BalancaManager::interpretarPortaSerie(destino, porta, baud, paridade, stop, dados), ok);
    if (!ok) {
        QCOMPARE(porta, QStringLiteral("?")); // nothing written
        QCOMPARE(baud, -1);
        return;
    }
    QTEST(porta, "porta");
    QTEST(baud, "baud");
    // The parser returns a `QChar` while the column holds a `QString`, and `QTEST` needs the same
    // type on both sides.
    QTEST(QString(paridade), "paridade");
    QTEST(stop, "stop");
    QTEST(dados, "dados");
}

// Destinations refused for their text or for their combination with the protocol. No fake scale is
// started for them.
void TstBalancas::falhasAntesDeLer_data()
{
    QTest::addColumn<QString>("destino");
    QTest::addColumn<QString>("protocolo");
    QTest::addColumn<QString>("chave");
    QTest::newRow("vazio") << "" << "generico" << "balanca.erro_sem_destino";
    // The missing destination is reported ahead of the protocol's need for a serial port, which
    // fixes the order of the two checks.
    QTest::newRow("brancos com dialog06") << "   " << "asep_dialog06" << "balanca.erro_sem_destino";
    // The host has to be a numeric address, so a machine name is refused even with a valid port.
    QTest::newRow("nome de maquina") << "balanca.loja:9000" << "generico" << "balanca.erro_destino_invalido";
    QTest::newRow("porta tcp acima de 65535") << "192.168.1.60:70000" << "dolar" << "balanca.erro_destino_invalido";
    QTest::newRow("dialog06 por rede") << "192.168.1.60:9000" << "asep_dialog06"
                                       << "balanca.erro_dialog06_precisa_serie";
}

void TstBalancas::falhasAntesDeLer()
{
    QFETCH(QString, destino);
    QFETCH(QString, protocolo);
    QFETCH(QString, chave);
    // An arbitrary value that must survive the call: a failed reading leaves the caller's weight
    // alone.
    double peso = 7.5;
    QString erro;
    QVERIFY(!BalancaManager::lerPeso(destino, protocolo, &peso, &erro, 1500));
    QCOMPARE(erro, t(chave));
    QCOMPARE(peso, 7.5);
}

void TstBalancas::redeRecusada()
{
    // Declared outside the block because the fake scale, and its listening socket with it, is gone
    // once the block ends.
    quint16 porta = 0;
    {
        falsos::BalancaTcp livre({}); // takes a free port, then gives it back
        porta = livre.porta();
    }
    double peso = 0;
    QString erro;
    QVERIFY(!BalancaManager::lerPeso(QStringLiteral("127.0.0.1:%1").arg(porta), QStringLiteral("generico"), &peso,
                                     &erro, 300));
    // The reason for the refusal is worded by the system, so only the translated text around it is
    // compared.
    QVERIFY2(confereComDetalhe(erro, QStringLiteral("balanca.erro_ligar_rede"),
                               {{QStringLiteral("endereco"), QStringLiteral("127.0.0.1:%1").arg(porta)}}),
             qPrintable(erro));
}

// Shared rows of the text protocols: what the scale sends, in pieces with a
// pause before each, and what is read.
void TstBalancas::colunasTexto()
{
    // Rows are filled by position, so the `linha` helpers of both text tables must write their
    // values in this order and with these exact types.
    QTest::addColumn<QString>("protocolo");
    QTest::addColumn<QByteArrayList>("enviado");
    QTest::addColumn<QList<int>>("atrasos");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("esperado");
    QTest::addColumn<QString>("chave");
}

void TstBalancas::redeTexto_data()
{
    colunasTexto();
    const QString falha = QStringLiteral("balanca.erro_nao_reconhecido");
    // Typed parameters make each row match the column types. The key and the timeout come last so
    // that successful rows can omit them, although the timeout is written before the result in the
    // row itself.
    auto linha = [](const char *nome, const char *protocolo, QByteArrayList env, QList<int> atrasos, bool ok,
                    double peso, const QString &chave = QString(), int timeoutMs = 1500) {
        QTest::newRow(nome) << QString::fromLatin1(protocolo) << env << atrasos << timeoutMs << ok << peso << chave;
    };
    linha("estavel", "generico", {"ST,GS,+  1.234kg\r\n"}, {0}, true, 1.234);
    linha("instavel", "generico", {"US,GS,+  1.236kg\r\n"}, {0}, true, 1.236);
    // Both frames arrive together and the stable 1.234 is expected, not the unstable 1.230 in
    // front of it. The row before shows that an unstable weight is accepted when there is nothing
    // better.
    linha("instavel e depois estavel", "generico", {"US,GS,+  1.230kg\r\nST,GS,+  1.234kg\r\n"}, {0}, true, 1.234);
    linha("virgula decimal", "generico", {"0,850"}, {0}, true, 0.85);
    // Zero is a valid weight, so success has to be judged by the returned bool and never by the
    // value.
    linha("zero", "generico", {"W 0.000"}, {0}, true, 0.0);
    // With no stability mark to choose by, the last of the three weights is the one returned.
    linha("varias tramas", "generico", {"1.200kg 1.205kg 1.210kg"}, {0}, true, 1.21);
    // The minus sign counts even with two spaces between it and the digits.
    linha("negativo com sinal separado", "generico", {"ST,GS,-  0.120kg\r\n"}, {0}, true, -0.12);
    linha("negativo", "generico", {"-0.120"}, {0}, true, -0.12);
    // Pieces well inside the reader's 200 ms pause, on a busy machine too.
    linha("partida nos decimais", "generico", {"ST,GS,+  1.2", "34kg\r\n"}, {0, 50}, true, 1.234);
    // If the first piece were judged alone there would only be a 1 with no decimals. The reader
    // has to wait for the rest before it looks for a weight.
    linha("partida no separador", "generico", {"ST,GS,+  1", ".234kg\r\n"}, {0, 50}, true, 1.234);
    linha("partida antes do numero", "generico", {"ST,GS,", "+  2.500kg\r\n"}, {0, 60}, true, 2.5);
    {
        // A scale that streams without pause: the reading stops inside a frame.
        QByteArrayList fluxo{"ST,GS,+  1.2"};
        QList<int> atrasosFluxo{0};
        for (int i = 0; i < 30; ++i) {
            // Each piece finishes the frame begun by the one before and opens another: "1.2"
            // followed by "05kg" makes 1.205. The 30 pauses of 50 ms add up to 1500 ms, the same
            // as the timeout, so the data usually ends in an unfinished "1.2", which must not be
            // returned in place of the complete 1.205.
            fluxo.append("05kg\r\nST,GS,+  1.2");
            atrasosFluxo.append(50);
        }
        linha("fluxo cortado a meio de uma trama", "generico", fluxo, atrasosFluxo, true, 1.205);
    }
    // The number is refused as a whole: taking only its last digits would give a believable but
    // false 789.125.
    linha("1000 ou mais", "generico", {"56789.125"}, {0}, false, 0.0, falha);
    // Without a decimal separator the digits are not accepted, so 985 grams cannot turn into 985
    // kilos.
    linha("sem separador decimal", "generico", {"985 g"}, {0}, false, 0.0, falha);
    // Reading 23.500 out of the tail of 10023.500 would be wrong, so digits stuck to the front of
    // a candidate rule it out.
    linha("numero colado a outros digitos", "generico", {"10023.500"}, {0}, false, 0.0, falha);
    // The fourth decimal is cut off and not rounded: 12.3456 gives 12.345, where rounding would
    // give 12.346.
    linha("quatro decimais", "generico", {"12.3456kg"}, {0}, true, 12.345);
    // The comma is taken as the decimal separator and not as a thousands mark, so the weight is
    // 1.234 and the ".5" is left over.
    linha("virgula e ponto", "generico", {"1,234.5"}, {0}, true, 1.234);
    // The literals are split because a hexadecimal escape takes in every hex digit after it:
    // written as one string, the 1 would become part of the `\x02` escape.
    linha("dolar", "dolar", {"\x02" "1.234" "\x03"}, {0}, true, 1.234);
    linha("generico com STX e ETX", "generico", {"\x02" "1.234" "\x03"}, {0}, true, 1.234);
    // Capitals and blanks around a protocol name do not prevent a reading.
    linha("dolar com maiusculas e brancos", " DOLAR ", {"\x02" "0.455" "\x03"}, {0}, true, 0.455);
    linha("tpv_1", "tpv_1", {"\x02" "  0.455kg" "\x03"}, {0}, true, 0.455);
    linha("dibal_g", "dibal_g", {"\x02" "P 02.500" "\x03\r\n"}, {0}, true, 2.5);
    // A protocol name that is not known still gives a weight instead of an error.
    linha("protocolo desconhecido", "xyz", {"ST 2.5kg"}, {0}, true, 2.5);
    linha("nada enviado", "generico", {}, {}, false, 0.0, QStringLiteral("balanca.erro_sem_dados"), 200);
    // This row and the last one bracket the extra wait. With a timeout of 300 ms, data sent after
    // 550 ms is still read, while data sent after 1300 ms comes too late.
    linha("enviado tarde demais", "generico", {"1.234kg\r\n"}, {1300}, false, 0.0,
          QStringLiteral("balanca.erro_sem_dados"), 300);
    linha("enviado na espera extra", "generico", {"1.234kg\r\n"}, {550}, true, 1.234, QString(), 300);
}

void TstBalancas::redeTexto()
{
    QFETCH(QString, protocolo);
    QFETCH(QByteArrayList, enviado);
    QFETCH(QList<int>, atrasos);
    QFETCH(int, timeoutMs);
    QFETCH(bool, ok);
    QFETCH(double, esperado);
    QFETCH(QString, chave);

    falsos::BalancaTcp balanca(pecas(enviado, atrasos));
    QVERIFY(balanca.porta() != 0);
    // The weight and the error text start with recognisable values: success must leave the error
    // alone, and failure must leave the weight alone.
    double peso = 99.0;
    QString erro = QStringLiteral("intacto");
    // The blanks around the address check that the destination is trimmed before it is split into
    // host and port.
    const QString destino = QStringLiteral(" 127.0.0.1:%1 ").arg(balanca.porta());
    const bool lido = BalancaManager::lerPeso(destino, protocolo, &peso, &erro, timeoutMs);
    QCOMPARE(lido, ok);
    if (ok) {
        // An absolute tolerance, because values such as 1.234 have no exact binary form. It also
        // works for the row that expects 0, where a relative comparison has no room at all.
        QVERIFY2(qAbs(peso - esperado) < 1e-9, qPrintable(QStringLiteral("%1 != %2").arg(peso).arg(esperado)));
        QCOMPARE(erro, QStringLiteral("intacto"));
    } else {
        QCOMPARE(erro, t(chave));
        QCOMPARE(peso, 99.0);
    }
    QCOMPARE(balanca.bytesRecebidosNoFim(), 0); // nothing is written to a text-protocol scale
}

void TstBalancas::serieTexto_data()
{
    colunasTexto();
    auto linha = [](const char *nome, const char *protocolo, QByteArrayList env, QList<int> atrasos, bool ok,
                    double peso, const QString &chave = QString(), int timeoutMs = 1500) {
        QTest::newRow(nome) << QString::fromLatin1(protocolo) << env << atrasos << timeoutMs << ok << peso << chave;
    };
    linha("estavel", "generico", {"ST,GS,+  1.234kg\r\n"}, {0}, true, 1.234);
    linha("instavel", "generico", {"US,GS,+  0.998kg\r\n"}, {0}, true, 0.998);
    linha("negativo", "generico", {"ST,GS,-  0.120kg\r\n"}, {0}, true, -0.12);
    linha("partida", "generico", {"ST,GS,+  1.2", "34kg\r\n"}, {0, 80}, true, 1.234);
    // The first weight, 1.100, is expected although two more follow at 100 ms intervals. In the
    // network table, three weights sent in one piece give the last one instead.
    linha("fluxo continuo", "generico", {"1.100kg\r\n", "1.150kg\r\n", "1.200kg\r\n"}, {0, 100, 100}, true, 1.1);
    linha("dolar", "dolar", {"\x02" "1.234" "\x03"}, {0}, true, 1.234);
    linha("tpv_1", "tpv_1", {"\x02" "  0.455kg" "\x03"}, {0}, true, 0.455);
    linha("dibal_g", "dibal_g", {"\x02" "P 02.500" "\x03"}, {0}, true, 2.5);
    // Bytes that hold no weight and a silent line are two different errors, as this row and the
    // next one show.
    linha("irreconhecivel", "generico", {"ERR\r\n"}, {0}, false, 0.0, QStringLiteral("balanca.erro_nao_reconhecido"));
    linha("nada enviado", "generico", {}, {}, false, 0.0, QStringLiteral("balanca.erro_sem_dados"), 200);
}

void TstBalancas::serieTexto()
{
    QFETCH(QString, protocolo);
    QFETCH(QByteArrayList, enviado);
    QFETCH(QList<int>, atrasos);
    QFETCH(int, timeoutMs);
    QFETCH(bool, ok);
    QFETCH(double, esperado);
    QFETCH(QString, chave);

    // Declared first so that it is destroyed last: the port list and the fake scale below are both
    // built from it.
    falsos::Pty pty;
    QVERIFY(pty.valido());
    // Makes the slave end of the pseudo-terminal appear as COM7. The test then asks for "com7", so
    // the lookup must also cope with lower case.
    falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM7"), QString(), pty.escravo()}});
    falsos::BalancaSerie balanca(pty, pecas(enviado, atrasos));
    double peso = 99.0;
    QString erro = QStringLiteral("intacto");
    const bool lido = BalancaManager::lerPeso(QStringLiteral("com7"), protocolo, &peso, &erro, timeoutMs);
    // Proves that the reading went through the fake port, so a failing row fails because of what
    // was sent and not because the port was never reached.
    QVERIFY(balanca.foiAberta());
    QCOMPARE(lido, ok);
    if (ok) {
        QVERIFY2(qAbs(peso - esperado) < 1e-9, qPrintable(QStringLiteral("%1 != %2").arg(peso).arg(esperado)));
        QCOMPARE(erro, QStringLiteral("intacto"));
    } else {
        QCOMPARE(erro, t(chave));
        QCOMPARE(peso, 99.0);
    }
    QVERIFY(!pty.escravoAberto()); // closed on return
}

// Speeds are given as termios constants, since that is what `cfgetospeed` returns. On Linux these
// are codes and not the baud figures themselves.
void TstBalancas::serieParametrosLinha_data()
{
    QTest::addColumn<QString>("destino");
    QTest::addColumn<int>("velocidade");
    QTest::addColumn<bool>("doisStop");
    QTest::addColumn<bool>("impar");
    QTest::newRow("por omissao") << "COM7" << int(B9600) << false << false;
    QTest::newRow("19200 par 2 stop 7 bits") << "COM7:19200:E:2:7" << int(B19200) << true << false;
    // The lower-case o must be understood as odd parity.
    QTest::newRow("4800 impar") << "COM7:4800:o:1" << int(B4800) << false << true;
}

void TstBalancas::serieParametrosLinha()
{
    QFETCH(QString, destino);
    falsos::Pty pty;
    QVERIFY(pty.valido());
    falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM7"), QString(), pty.escravo()}});
    falsos::BalancaSerie balanca(pty, {Peca{0, "1.000kg\r\n"}});
    double peso = 0;
    QString erro;
    QVERIFY2(BalancaManager::lerPeso(destino, QStringLiteral("generico"), &peso, &erro, 1500), qPrintable(erro));
    // The settings are taken from the fake scale's side, because the reader has already closed its
    // own end when `lerPeso` returns.
    const termios linha = balanca.linha();
    QTEST(int(cfgetospeed(&linha)), "velocidade");
    // Masking leaves the value of the bit, not 1, so it is turned into a bool before it is
    // compared with the column.
    QTEST(bool(linha.c_cflag & CSTOPB), "doisStop");
    QTEST(bool(linha.c_cflag & PARODD), "impar");
    QVERIFY(!(linha.c_cflag & (CRTSCTS))); // no flow control
}

void TstBalancas::seriePortaInexistente()
{
    // An empty list means that no port can be found, whatever is plugged into the machine running
    // the tests.
    falsos::PortasFalsas portas({});
    double peso = 0;
    QString erro;
    QVERIFY(!BalancaManager::lerPeso(QStringLiteral("COM9:9600"), QStringLiteral("generico"), &peso, &erro, 300));
    // The message names the port alone: COM9, without the ":9600" of the destination.
    QVERIFY2(confereComDetalhe(erro, QStringLiteral("balanca.erro_abrir_com"),
                               {{QStringLiteral("porta"), QStringLiteral("COM9")}}),
             qPrintable(erro));
}

void TstBalancas::parametrosPorta()
{
    QCOMPARE(normalizarPortaCom(QStringLiteral("com3")), QStringLiteral("COM3"));
    // Only COM names are put in capitals. Device names on Linux are case-sensitive and would stop
    // matching.
    QCOMPARE(normalizarPortaCom(QStringLiteral("ttyUSB0")), QStringLiteral("ttyUSB0"));

    // This has to come before the write below: it checks the default given for a port with nothing
    // saved, and relies on the settings folder being new.
    QCOMPARE(lerParametrosPorta(QStringLiteral("COM11")), QStringLiteral("9600:N:1:8"));
    QVERIFY(gravarParametrosPorta(QStringLiteral("COM11"), QStringLiteral("19200:E:2:7")));
    QCOMPARE(lerParametrosPorta(QStringLiteral("COM11")), QStringLiteral("19200:E:2:7"));
    // Reads through a separate `QSettings` to fix the stored form: one key per port under
    // `portas_com`, holding the whole text.
    QCOMPARE(QSettings().value(QStringLiteral("portas_com/COM11")).toString(), QStringLiteral("19200:E:2:7"));
    // Saving one port must not change what another port returns.
    QCOMPARE(lerParametrosPorta(QStringLiteral("COM12")), QStringLiteral("9600:N:1:8"));
}

// The stored order is speed, parity, stop, data, but the text shows data, parity, stop:
// "19200:E:2:7" becomes "7E2".
void TstBalancas::descreverParametrosPorta_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("omissao") << "9600:N:1:8" << "9600 baud, 8N1";
    QTest::newRow("7E2") << "19200:E:2:7" << "19200 baud, 7E2";
    QTest::newRow("so velocidade") << "4800" << "4800 baud, 8N1";
    QTest::newRow("minusculas ficam") << "9600:e:1:8" << "9600 baud, 8e1";
    // A part that is present but empty is shown as empty, so 8, nothing and 1 give "81". Only
    // parts missing from the end, as in "4800", are filled with defaults.
    QTest::newRow("parte vazia fica vazia") << "9600::1:8" << "9600 baud, 81";
    QTest::newRow("partes a mais") << "9600:O:1.5:8:x" << "9600 baud, 8O1.5";
}

void TstBalancas::descreverParametrosPorta()
{
    QFETCH(QString, valor);
    // The leading `::` is required, because the test slot of the same name hides the free function
    // inside the class.
    QTEST(::descreverParametrosPorta(valor), "texto");
}

void TstBalancas::dadosIdaEVolta()
{
    BdTeste b;
    QVERIFY(b.valido());
    DatabaseManager &db = b.db();
    QString erro;
    // An id of 0 inserts a new record. The blanks around the model are there to be trimmed, as
    // checked further down.
    QVERIFY(db.gestaoSalvarBalanca(0, QStringLiteral("Talho"), QStringLiteral("serie"),
                                   QStringLiteral("COM3:9600:N:1:8"), QStringLiteral("dibal_g"),
                                   QStringLiteral(" DIGO CKout "), 2, true, erro));
    QVERIFY(db.gestaoSalvarBalanca(0, QStringLiteral("Balcão"), QStringLiteral("rede"), QStringLiteral("192.168.1.60"),
                                   QStringLiteral("generico"), QString(), 1, false, erro));
    QVERIFY(db.gestaoSalvarBalanca(0, QStringLiteral("Armazém"), QStringLiteral("rede"), QString(),
                                   QStringLiteral("dolar"), QString(), 2, true, erro));

    QList<BalancaInfo> lista = db.listarBalancasInfo();
    QCOMPARE(lista.size(), 3);
    // Balcão has order 1. Armazém and Talho share order 2, so their names decide, and not the
    // order in which they were saved.
    QCOMPARE(lista.at(0).nome, QStringLiteral("Balcão")); // ordem, then nome
    QCOMPARE(lista.at(1).nome, QStringLiteral("Armazém"));
    QCOMPARE(lista.at(2).nome, QStringLiteral("Talho"));
    // A copy, because `lista` is reloaded later while the original id is still needed for the
    // update and the deletion.
    const BalancaInfo talho = lista.at(2);
    QCOMPARE(talho.tipo, QStringLiteral("serie"));
    QCOMPARE(talho.destino, QStringLiteral("COM3:9600:N:1:8"));
    QCOMPARE(talho.protocolo, QStringLiteral("dibal_g"));
    QCOMPARE(talho.modelo, QStringLiteral("DIGO CKout"));
    QCOMPARE(talho.ordem, 2);
    QVERIFY(talho.ativo);
    QVERIFY(!lista.at(0).ativo);
    QCOMPARE(lista.at(1).destino, QString());

    const QString uid = b.valor(QStringLiteral("SELECT uid FROM balancas WHERE id = %1").arg(talho.id)).toString();
    // 36 characters is the length of a UUID written with hyphens and without braces.
    QCOMPARE(uid.size(), 36);
    QCOMPARE(b.valor(QStringLiteral("SELECT COUNT(DISTINCT uid) FROM balancas")).toInt(), 3);
    // A minimum of 1 shows that no new row was left without the pending mark.
    QCOMPARE(b.valor(QStringLiteral("SELECT MIN(sync_pendente) FROM balancas")).toInt(), 1);

    // An update keeps the uid and marks the row pending again.
    QVERIFY(b.exec(QStringLiteral("UPDATE balancas SET sync_pendente = 0")));
    QVERIFY(db.gestaoSalvarBalanca(talho.id, QStringLiteral("Talho 2"), QStringLiteral("rede"),
                                   QStringLiteral("10.0.0.9:8000"), QStringLiteral("tpv_1"), QStringLiteral("EPS BM1"),
                                   0, false, erro));
    lista = db.listarBalancasInfo();
    // The update also set the order to 0, which moves the record from last place to first.
    QCOMPARE(lista.at(0).nome, QStringLiteral("Talho 2"));
    QCOMPARE(lista.at(0).id, talho.id);
    QCOMPARE(lista.at(0).tipo, QStringLiteral("rede"));
    QCOMPARE(lista.at(0).destino, QStringLiteral("10.0.0.9:8000"));
    QCOMPARE(lista.at(0).protocolo, QStringLiteral("tpv_1"));
    QVERIFY(!lista.at(0).ativo);
    QCOMPARE(b.valor(QStringLiteral("SELECT uid FROM balancas WHERE id = %1").arg(talho.id)).toString(), uid);
    QCOMPARE(b.valor(QStringLiteral("SELECT sync_pendente FROM balancas WHERE id = %1").arg(talho.id)).toInt(), 1);
    // The marks were cleared on all three rows before the update, so a sum of 1 means that only
    // the edited row was marked again.
    QCOMPARE(b.valor(QStringLiteral("SELECT SUM(sync_pendente) FROM balancas")).toInt(), 1);

    // An id that is not there (deleted meanwhile) changes nothing, and says so.
    QVERIFY(!db.gestaoSalvarBalanca(9999, QStringLiteral("X"), QStringLiteral("rede"), QString(), QString(), QString(),
                                    0, true, erro));
    QCOMPARE(erro, I18n::t("erro.eliminado_entretanto"));
    QCOMPARE(db.gestaoSalvarBalancaQml(9999, QStringLiteral("X"), QStringLiteral("rede"), QString(), QString(),
                                       QString(), 0, true)
                 .value("erro")
                 .toString(),
             I18n::t("erro.eliminado_entretanto"));
    // The count also shows that saving with an unknown id did not fall back to inserting a record.
    QCOMPARE(db.listarBalancasInfo().size(), 3);

    QVERIFY(db.gestaoEliminarBalanca(talho.id).ok());
    // No row any more: nothing deleted, and it says so.
    QCOMPARE(db.gestaoEliminarBalanca(talho.id).erro(), I18n::t("erro.eliminado_entretanto"));
    lista = db.listarBalancasInfo();
    QCOMPARE(lista.size(), 2);
    QCOMPARE(lista.at(0).nome, QStringLiteral("Balcão"));
}

// Only the exact text "serie" is stored as serial, and the other types tried here become "rede". A
// blank protocol becomes "generico", but one with text keeps its blanks, which the reading side
// tolerates.
void TstBalancas::salvarNormaliza_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("protocolo");
    QTest::addColumn<QString>("tipoGuardado");
    QTest::addColumn<QString>("protocoloGuardado");
    QTest::newRow("serie exato") << "serie" << "dolar" << "serie" << "dolar";
    QTest::newRow("Serie com maiuscula") << "Serie" << "dolar" << "rede" << "dolar";
    QTest::newRow("tipo desconhecido") << "xyz" << "tpv_1" << "rede" << "tpv_1";
    QTest::newRow("protocolo vazio") << "rede" << "" << "rede" << "generico";
    QTest::newRow("protocolo so brancos") << "rede" << "   " << "rede" << "generico";
    QTest::newRow("protocolo com branco fica") << "rede" << " dolar" << "rede" << " dolar";
}

void TstBalancas::salvarNormaliza()
{
    QFETCH(QString, tipo);
    QFETCH(QString, protocolo);
    BdTeste b;
    QVERIFY(b.valido());
    const QVariantMap r = b.db().gestaoSalvarBalancaQml(0, QStringLiteral("B"), tipo, QString(), protocolo,
                                                        QString(), 0, true);
    QVERIFY(r.value(QStringLiteral("ok")).toBool());
    QCOMPARE(r.value(QStringLiteral("erro")).toString(), QString());
    // `value(0)` gives a default record if the list is empty, so a failed save ends in a failed
    // comparison and not in an out-of-range access.
    const BalancaInfo g = b.db().listarBalancasInfo().value(0);
    QTEST(g.tipo, "tipoGuardado");
    QTEST(g.protocolo, "protocoloGuardado");
}

void TstBalancas::salvarNomeVazio()
{
    BdTeste b;
    QVERIFY(b.valido());
    QString erro;
    // A name made only of blanks counts as empty, and the count below confirms that nothing was
    // inserted.
    QVERIFY(!b.db().gestaoSalvarBalanca(0, QStringLiteral("   "), QStringLiteral("rede"), QString(), QString(),
                                        QString(), 1, true, erro));
    QCOMPARE(erro, t(QStringLiteral("erro.nome_obrigatorio")));
    QCOMPARE(b.valor(QStringLiteral("SELECT COUNT(*) FROM balancas")).toInt(), 0);
}

// Calls the methods by name through the meta-object, as QML does. A renamed method or a changed
// parameter type would still compile for QML callers and fail only at run time, which is what this
// test catches.
void TstBalancas::invocaveisPorNome()
{
    BdTeste b;
    QVERIFY(b.valido());
    DatabaseManager *db = &b.db();

    QVariantMap r;
    QVERIFY(QMetaObject::invokeMethod(db, "gestaoSalvarBalancaQml", Q_RETURN_ARG(QVariantMap, r), Q_ARG(int, 0),
                                      Q_ARG(QString, QStringLiteral("Balcão")), Q_ARG(QString, QStringLiteral("rede")),
                                      Q_ARG(QString, QStringLiteral("192.168.1.60")), Q_ARG(QString, QString()),
                                      Q_ARG(QString, QStringLiteral("CAS PP")), Q_ARG(int, 4), Q_ARG(bool, true)));
    QVERIFY(r.value(QStringLiteral("ok")).toBool());

    QVariantList lista;
    QVERIFY(QMetaObject::invokeMethod(db, "listarBalancasInfoQml", Q_RETURN_ARG(QVariantList, lista)));
    QCOMPARE(lista.size(), 1);
    const QVariantMap m = lista.at(0).toMap();
    // `QVariantMap` keeps its keys sorted, so the expected names are in alphabetical order. A
    // field added to or removed from the map must be changed here too.
    QCOMPARE(QStringList(m.keys()), (QStringList{QStringLiteral("ativo"), QStringLiteral("destino"),
                                                 QStringLiteral("id"), QStringLiteral("modelo"),
                                                 QStringLiteral("nome"), QStringLiteral("ordem"),
                                                 QStringLiteral("protocolo"), QStringLiteral("tipo")}));
    // The protocol was passed as an empty string, so the default applies on this path as well.
    QCOMPARE(m.value(QStringLiteral("protocolo")).toString(), QStringLiteral("generico"));
    QCOMPARE(m.value(QStringLiteral("ordem")).toInt(), 4);
    QCOMPARE(m.value(QStringLiteral("ativo")).toBool(), true);

    QVariantMap leitura;
    QVERIFY(QMetaObject::invokeMethod(db, "lerPesoBalancaQml", Q_RETURN_ARG(QVariantMap, leitura),
                                      Q_ARG(QString, QString()), Q_ARG(QString, QStringLiteral("generico"))));
    QCOMPARE(leitura.value(QStringLiteral("ok")).toBool(), false);
    // Unlike `lerPeso`, which leaves the caller's variable alone, the map carries a weight of 0 on
    // failure, so callers have to look at "ok" first.
    QCOMPARE(leitura.value(QStringLiteral("peso")).toDouble(), 0.0);
    QCOMPARE(leitura.value(QStringLiteral("erro")).toString(), t(QStringLiteral("balanca.erro_sem_destino")));

    falsos::BalancaTcp balanca({Peca{0, "ST,GS,+  1.250kg\r\n"}});
    QVERIFY(QMetaObject::invokeMethod(db, "lerPesoBalancaQml", Q_RETURN_ARG(QVariantMap, leitura),
                                      Q_ARG(QString, QStringLiteral("127.0.0.1:%1").arg(balanca.porta())),
                                      Q_ARG(QString, QStringLiteral("generico"))));
    QCOMPARE(leitura.value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(leitura.value(QStringLiteral("peso")).toDouble(), 1.25);
    QCOMPARE(leitura.value(QStringLiteral("erro")).toString(), QString());

    bool apagou = false;
    QVERIFY(QMetaObject::invokeMethod(db, "gestaoEliminarBalancaQml", Q_RETURN_ARG(bool, apagou),
                                      Q_ARG(int, m.value(QStringLiteral("id")).toInt())));
    QVERIFY(apagou);
    QCOMPARE(db->listarBalancasInfo().size(), 0);
}

void TstBalancas::falhasDaBase()
{
    BdTeste b;
    QVERIFY(b.valido());
    // With the table gone, every statement on it fails, which gives a real database error without
    // a fake driver.
    QVERIFY(b.exec(QStringLiteral("DROP TABLE balancas")));
    DatabaseManager &db = b.db();
    QString erro;
    QVERIFY(!db.gestaoSalvarBalanca(0, QStringLiteral("B"), QStringLiteral("rede"), QString(), QString(), QString(),
                                    0, true, erro));
    QVERIFY(!erro.isEmpty());
    // The same text must reach the caller's argument and `ultimoErro`.
    QCOMPARE(db.ultimoErro(), erro);
    QVERIFY(!db.gestaoEliminarBalanca(1).ok());
    QVERIFY(db.ultimoErro().contains(QStringLiteral("balancas")));
    {
        CapturaLog log;
        // A failed listing returns an empty list, just as a table without rows would, so the log
        // line is what tells the two apart here.
        QVERIFY(db.listarBalancasInfo().isEmpty());
        QVERIFY(log.contem(QStringLiteral("DB Query erro")));
    }
    const QVariantMap r = db.gestaoSalvarBalancaQml(0, QStringLiteral("B"), QStringLiteral("rede"), QString(),
                                                    QString(), QString(), 0, true);
    QVERIFY(!r.value(QStringLiteral("ok")).toBool());
    QVERIFY(!r.value(QStringLiteral("erro")).toString().isEmpty());
}

// Builds a `main` with a `QCoreApplication`, so no display is needed. The `.moc` include after it
// is required because a class with `Q_OBJECT` is declared in a source file.
QTEST_GUILESS_MAIN(TstBalancas)
#include "tst_balancas.moc"
