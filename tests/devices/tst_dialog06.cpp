/*
 * Checks the Dialog06 weighing of BalancaManager at two levels: its helpers through data tables,
 * and whole weighings through lerPeso against a scripted scale on a pseudo-terminal. In a weighing
 * row the fake scale holds a list of replies, and the test compares the outcome, the error text
 * and the exact messages the scale received. The handshake constants come from QSettings, which
 * initTestCase points at a temporary folder before any test reads them. They are written again
 * before each row, so a test that deletes them does not disturb the next one.
 */
#include "FalsosBalanca.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "devices/BalancaManager.h"
#include "devices/Dialog06.h"
#include "i18n/I18n.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray ACK("\x06");
const QByteArray NAK("\x15");
const QByteArray POLL("\x04\x05");
// The literals are split after \x02 and \x1b because a hex escape swallows all hex digits that
// follow it: "\x0201" would be one escape, not STX and "01".
const QByteArray REG01("\x04\x02" "01\x1b" "00001\x03");
// Expected whenever the scale refuses record 01; the scripted answer is a record 09 whose code
// ends up in the error text.
const QByteArray REG08("\x04\x02" "08\x03");

// Record 02 with the weight in grams as field 1.
QByteArray reg02(const QByteArray &gramas)
{
    // The weight is passed as text so that a row can also send something that is no number, such
    // as "--". "00850" means 850 g, which lerPeso must return as 0.85.
    return QByteArray("\x02" "02\x1b") + gramas + QByteArray("\x1b" "000100\x1b" "000085\x03");
}

// Record 11 with its status byte and, for a challenge, the two digits.
QByteArray reg11(char estado, const QByteArray &digitos = QByteArray())
{
    // reg11('2', "3a") gives STX, "11", ESC, "23a", ETX: the digits follow the status with no
    // separator between them.
    return QByteArray("\x02" "11\x1b") + estado + digitos + QByteArray("\x03");
}

QByteArray reg09(const QByteArray &codigo)
{
    return QByteArray("\x02" "09\x1b") + codigo + QByteArray("\x03");
}

QByteArray reg10(const char *palavras)
{
    // The four words go in one field without separators, so palavras is 16 hex digits in these
    // tests.
    return QByteArray("\x04\x02" "10\x1b") + QByteArray(palavras) + QByteArray("\x03");
}

// Expected errors are looked up by key, so the tests do not depend on the wording of a
// translation.
QString t(const QString &chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(chave, vars);
}

} // namespace

// QtTest runs each private slot as a test, except initTestCase() and init(). A slot with a
// matching _data() slot runs once per row of the table filled there.
class TstDialog06 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void valorHex_data();
    void valorHex();
    void hex4();
    void limiteResposta_data();
    void limiteResposta();
    void mensagem10_data();
    void mensagem10();
    void constantes_data();
    void constantes();
    void semConstantesNadaEnviado();

    void dialogo_data();
    void dialogo();
    void linhaSerie();
    void portaInexistente();

private:
    // Holds the settings file for the life of the test object and is deleted with it, which keeps
    // the handshake constants out of the user's own settings.
    QTemporaryDir pastaDefinicoes;
};

void TstDialog06::initTestCase()
{
    QVERIFY(pastaDefinicoes.isValid());
    // A QSettings built without arguments takes its file name from these two names, so they and
    // the path must be set before the first one is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pastaDefinicoes.path());
}

// The handshake constants of these tests (stand-ins for the documented ones).
void TstDialog06::init()
{
    // Runs before each data row, not just once per test function. constantes() and
    // semConstantesNadaEnviado() remove the whole dialog06 group, and the weighing tests after
    // them need it back.
    QSettings s;
    s.setValue(QStringLiteral("dialog06/c1"), QStringLiteral("1234"));
    s.setValue(QStringLiteral("dialog06/c2"), QStringLiteral("8001"));
    s.setValue(QStringLiteral("dialog06/c3"), QStringLiteral("f00f"));
    s.setValue(QStringLiteral("dialog06/c4"), QStringLiteral("00FF"));
}

void TstDialog06::valorHex_data()
{
    QTest::addColumn<char>("byte");
    QTest::addColumn<int>("valor");
    QTest::newRow("0") << '0' << 0;
    QTest::newRow("9") << '9' << 9;
    QTest::newRow("A") << 'A' << 10;
    QTest::newRow("a") << 'a' << 10;
    QTest::newRow("F") << 'F' << 15;
    QTest::newRow("f") << 'f' << 15;
    // A byte that is no hex digit counts as 0 instead of failing. In a challenge it therefore
    // means no rotation, which the "G1" row of dialogo_data() relies on.
    QTest::newRow("G") << 'G' << 0;
    QTest::newRow("espaco") << ' ' << 0;
}

void TstDialog06::valorHex()
{
    QFETCH(char, byte);
    QTEST(BalancaManager::valorHex(byte), "valor");
}

void TstDialog06::hex4()
{
    // Four digits, upper case and padded with zeros: record 10 has no separators, so a shorter
    // word would shift the ones after it.
    QCOMPARE(BalancaManager::hex4(255), QByteArray("00FF"));
    QCOMPARE(BalancaManager::hex4(0), QByteArray("0000"));
    QCOMPARE(BalancaManager::hex4(0xABCD), QByteArray("ABCD"));
    QCOMPARE(BalancaManager::bytesEotEnq(), POLL);
}

void TstDialog06::limiteResposta_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("limite");
    // The limit never drops below 800 ms: 300 is raised to 800, while 801 passes unchanged. The
    // rows 800 and 801 pin the boundary.
    QTest::newRow("300") << 300 << 800;
    QTest::newRow("800") << 800 << 800;
    QTest::newRow("801") << 801 << 801;
    QTest::newRow("1500") << 1500 << 1500;
}

void TstDialog06::limiteResposta()
{
    QFETCH(int, timeoutMs);
    QTEST(BalancaManager::limiteRespostaDialog06(timeoutMs), "limite");
}

void TstDialog06::mensagem10_data()
{
    QTest::addColumn<int>("z1");
    QTest::addColumn<int>("z2");
    QTest::addColumn<QByteArray>("esperado");
    // C1 1234 rotl z1, C2 8001 rotr z2, C3 F00F rotl z1, C4 00FF rotr z2.
    QTest::newRow("sem rotacao") << 0 << 0 << reg10("12348001F00F00FF");
    QTest::newRow("4 e 4") << 4 << 4 << reg10("2341180000FFF00F");
    // Worked through: 1234 rotated left by 3 is 91A0, 8001 right by 10 is 0060, F00F left by 3 is
    // 807F, and 00FF right by 10 is 3FC0. The bits pushed out at one end must come back at the
    // other; a plain shift of 1234 by 3 would give the same word, but F00F would lose its top
    // bits.
    QTest::newRow("3 e 10") << 3 << 10 << reg10("91A00060807F3FC0");
    QTest::newRow("15 e 15") << 15 << 15 << reg10("091A0003F80701FE");
}

void TstDialog06::mensagem10()
{
    QFETCH(int, z1);
    QFETCH(int, z2);
    QTEST(BalancaManager::mensagem10(z1, z2), "esperado");
}

void TstDialog06::constantes_data()
{
    QTest::addColumn<QStringList>("definicoes"); // dialog06/c1..c4; empty: not set
    QTest::addColumn<QString>("compilacao");     // the build's value
    QTest::addColumn<QString>("esperado");       // the four words, or empty: not configured
    const QString daCompilacao = QStringLiteral("1A2B,3C4D,5E6F,7081");
    // A setting may carry spaces, a 0x prefix and either letter case; " 0x00ff " is read as 00FF.
    QTest::newRow("definições") << QStringList{"1234", "8001", "f00f", " 0x00ff "} << QString() << "1234 8001 F00F 00FF";
    QTest::newRow("compilação") << QStringList{"", "", "", ""} << daCompilacao << "1A2B 3C4D 5E6F 7081";
    // The choice is made constant by constant: the second word comes from its setting and the
    // other three from the build.
    QTest::newRow("definição à frente da compilação")
        << QStringList{"", "beef", "", ""} << daCompilacao << "1A2B BEEF 5E6F 7081";
    // "xyz" is not hexadecimal and "10000" needs 17 bits. Both count as unreadable and fall back
    // to the build's word in the same position.
    QTest::newRow("definição ilegível: a compilação")
        << QStringList{"xyz", "10000", "", ""} << daCompilacao << "1A2B 3C4D 5E6F 7081";
    QTest::newRow("nenhuma") << QStringList{"", "", "", ""} << QString() << QString();
    // One constant without a value makes the whole set unusable, even though the other three are
    // readable.
    QTest::newRow("três de quatro") << QStringList{"1234", "8001", "f00f", ""} << QString() << QString();
    QTest::newRow("ilegível, sem compilação") << QStringList{"xyz", "8001", "f00f", "00ff"} << QString() << QString();
    QTest::newRow("acima de 16 bits") << QStringList{"1234", "10000", "f00f", "00ff"} << QString() << QString();
    QTest::newRow("compilação incompleta") << QStringList{"", "", "", ""} << "1A2B,3C4D" << QString();
}

// Each constant from its setting when readable, else from the build; one
// missing from both: not configured, never a placeholder.
void TstDialog06::constantes()
{
    QFETCH(QStringList, definicoes);
    QFETCH(QString, compilacao);
    QFETCH(QString, esperado);
    QSettings s;
    // Clears what init() has just written; otherwise an empty entry in the row would still find a
    // constant from there.
    s.remove(QStringLiteral("dialog06"));
    for (int i = 0; i < 4; ++i)
        if (!definicoes.at(i).isEmpty())
            s.setValue(QStringLiteral("dialog06/c%1").arg(i + 1), definicoes.at(i));
    const auto c = BalancaManager::constantesHandshakeDialog06(compilacao);
    QStringList palavras;
    // With no constants the list stays empty and joins to an empty string, which equals the null
    // QString of the "not configured" rows.
    if (c)
        for (quint16 v : *c)
            palavras << QString::fromLatin1(BalancaManager::hex4(v));
    QCOMPARE(palavras.join(' '), esperado);
}

// With no constants the weighing says so before a byte goes to the scale.
void TstDialog06::semConstantesNadaEnviado()
{
    // A build with its own constants would go on to weigh after the settings are removed, so the
    // case can't be produced there.
    if (!QByteArray(TARVELO_DIALOG06_CONSTANTES).isEmpty())
        QSKIP("this build carries the Dialog06 constants");
    QSettings().remove(QStringLiteral("dialog06"));
    QVERIFY(!BalancaManager::constantesHandshakeDialog06());
    falsos::Pty pty;
    QVERIFY(pty.valido());
    falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM5"), QString(), pty.escravo()}});
    falsos::BalancaDialog06 balanca(pty, {reg11('2', "3a"), ACK, reg11('0')});
    // A value no reply would give, so the later check shows that a failed weighing leaves the
    // caller's weight untouched.
    double peso = 99.0;
    QString erro;
    QVERIFY(!BalancaManager::lerPeso(QStringLiteral("COM5"), QStringLiteral("asep_dialog06"), &peso, &erro, 300));
    QCOMPARE(erro, t(QStringLiteral("balanca.erro_dialog06_sem_constantes")));
    QCOMPARE(peso, 99.0);
    // Gives bytes already on their way time to reach the fake scale; an immediate check could find
    // the list empty too early.
    QTest::qWait(100);
    QVERIFY(balanca.mensagens().isEmpty());
    // A network destination is still refused for what it is.
    QVERIFY(!BalancaManager::lerPeso(QStringLiteral("192.168.1.60:9000"), QStringLiteral("asep_dialog06"), &peso, &erro,
                                     300));
    // The constants are still missing here, so this also fixes the order of the checks: the kind
    // of destination is judged before the constants.
    QCOMPARE(erro, t(QStringLiteral("balanca.erro_dialog06_precisa_serie")));
}

// A scripted scale: its replies in order, the messages it must have received
// and the outcome.
void TstDialog06::dialogo_data()
{
    // The replies pair up with the messages in order: the first answers record 01, the next
    // answers whatever is sent after it. dialogo() ignores peso in the rows that fail and erro in
    // those that succeed.
    QTest::addColumn<QByteArrayList>("respostas");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QByteArrayList>("mensagens");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("peso");
    QTest::addColumn<QString>("erro");

    const QByteArray desafio = reg11('2', "3a"); // z1 3, z2 10
    const QByteArray resposta3a = reg10("91A00060807F3FC0");

    QTest::newRow("peso") << QByteArrayList{ACK, reg02("00850")} << 1500 << QByteArrayList{REG01, POLL} << true
                          << 0.85 << QString();
    // Neither a NAK nor a bare ACK to a poll ends the weighing; both lead to another poll.
    QTest::newRow("peso ao terceiro poll")
        << QByteArrayList{ACK, NAK, ACK, reg02("12500")} << 1500 << QByteArrayList{REG01, POLL, POLL, POLL} << true
        << 12.5 << QString();
    QTest::newRow("outro registo no poll") << QByteArrayList{ACK, QByteArray("\x02" "05\x1b" "x\x03"), reg02("01000")}
                                           << 1500 << QByteArrayList{REG01, POLL, POLL} << true << 1.0 << QString();
    // Polling stops after the sixth NAK and reports an unstable weight. The script has seven
    // replies because the first one acknowledges record 01.
    QTest::newRow("seis NAK") << QByteArrayList{ACK, NAK, NAK, NAK, NAK, NAK, NAK} << 1500
                              << QByteArrayList{REG01, POLL, POLL, POLL, POLL, POLL, POLL} << false << 0.0
                              << t(QStringLiteral("balanca.erro_peso_instavel"));
    QTest::newRow("NAK ao registo 01, estado 12")
        << QByteArrayList{NAK, reg09("12")} << 1500 << QByteArrayList{REG01, REG08} << false << 0.0
        << t(QStringLiteral("balanca.dialog06_erro_codigo"), {{QStringLiteral("codigo"), QStringLiteral("12")}});
    QTest::newRow("NAK e estado ilegivel") << QByteArrayList{NAK, QByteArray("\x02" "xx\x03")} << 1500
                                           << QByteArrayList{REG01, REG08} << false << 0.0
                                           << t(QStringLiteral("balanca.erro_nao_reconhecido"));
    // Anything but an ACK here is handled like a NAK, even a well-formed weight record: its 100 g
    // are not used, and the status is asked for with record 08.
    QTest::newRow("registo em vez de ACK") << QByteArrayList{reg02("00100"), reg09("E3")} << 1500
                                           << QByteArrayList{REG01, REG08} << false << 0.0
                                           << t(QStringLiteral("balanca.dialog06_erro_codigo"),
                                                {{QStringLiteral("codigo"), QStringLiteral("E3")}});
    // Field 1 is empty and "123" is field 2. The weight must not be taken from the next field that
    // has digits.
    QTest::newRow("campo 1 vazio") << QByteArrayList{ACK, QByteArray("\x02" "02\x1b\x1b" "123\x03")} << 1500
                                   << QByteArrayList{REG01, POLL} << false << 0.0
                                   << t(QStringLiteral("balanca.erro_nao_reconhecido"));
    QTest::newRow("campo 1 nao numerico") << QByteArrayList{ACK, reg02("--")} << 1500 << QByteArrayList{REG01, POLL}
                                          << false << 0.0 << t(QStringLiteral("balanca.erro_nao_reconhecido"));
    QTest::newRow("registo 02 curto") << QByteArrayList{ACK, QByteArray("\x02" "02\x03")} << 1500
                                      << QByteArrayList{REG01, POLL} << false << 0.0
                                      << t(QStringLiteral("balanca.erro_nao_reconhecido"));
    // Silence is not treated as a refusal: no record 08 follows, and the error is the one for
    // missing data.
    QTest::newRow("sem resposta") << QByteArrayList{} << 300 << QByteArrayList{REG01} << false << 0.0
                                  << t(QStringLiteral("balanca.erro_sem_dados"));
    // The challenge replaced the answer to record 01, so after status 1 that record is sent again
    // before polling for the weight.
    QTest::newRow("handshake na resposta ao registo 01")
        << QByteArrayList{desafio, ACK, reg11('1'), ACK, reg02("01250")} << 1500
        << QByteArrayList{REG01, resposta3a, POLL, REG01, POLL} << true << 1.25 << QString();
    // Here record 01 was already acknowledged, so after the handshake the polling just continues.
    // In "G1" the G counts as 0: the first and third words stay as they are, while 8001 and 00FF
    // rotate right by 1 to C000 and 807F.
    QTest::newRow("handshake durante o poll")
        << QByteArrayList{ACK, reg11('2', "G1"), ACK, reg11('1'), reg02("00200")} << 1500
        << QByteArrayList{REG01, POLL, reg10("1234C000F00F807F"), POLL, POLL} << true << 0.2 << QString();
    // Status 0 with no record 10 sent yet means poll again. Compare "checksum recusado", where the
    // same status after a record 10 ends the weighing as a failed checksum.
    QTest::newRow("handshake pede novo poll")
        << QByteArrayList{reg11('0'), reg11('1'), ACK, reg02("00050")} << 1500
        << QByteArrayList{REG01, POLL, REG01, POLL} << true << 0.05 << QString();
    // The status is 2 but just one digit follows, so no record 10 can be built and none is sent.
    QTest::newRow("desafio curto") << QByteArrayList{QByteArray("\x02" "11\x1b" "23\x03")} << 1500
                                   << QByteArrayList{REG01} << false << 0.0
                                   << t(QStringLiteral("balanca.erro_checksum_resposta_invalida"));
    QTest::newRow("registo 10 com NAK") << QByteArrayList{desafio, NAK} << 1500 << QByteArrayList{REG01, resposta3a}
                                        << false << 0.0 << t(QStringLiteral("balanca.erro_checksum_sem_ack"));
    QTest::newRow("checksum recusado") << QByteArrayList{desafio, ACK, reg11('0')} << 1500
                                       << QByteArrayList{REG01, resposta3a, POLL} << false << 0.0
                                       << t(QStringLiteral("balanca.erro_checksum_falhou"));
    QTest::newRow("depois do registo 10 sem registo 11")
        << QByteArrayList{desafio, ACK, ACK} << 1500 << QByteArrayList{REG01, resposta3a, POLL} << false << 0.0
        << t(QStringLiteral("balanca.erro_checksum_resposta_invalida"));
    // Repeated status 0 is bounded: after four polls answered that way the weighing gives up
    // instead of looping.
    QTest::newRow("estado 0 sem fim") << QByteArrayList{reg11('0'), reg11('0'), reg11('0'), reg11('0'), reg11('0')}
                                      << 1500 << QByteArrayList{REG01, POLL, POLL, POLL, POLL} << false << 0.0
                                      << t(QStringLiteral("balanca.erro_checksum_resposta_invalida"));
    QTest::newRow("estado desconhecido") << QByteArrayList{reg11('7')} << 1500 << QByteArrayList{REG01} << false
                                         << 0.0 << t(QStringLiteral("balanca.erro_checksum_resposta_invalida"));
}

void TstDialog06::dialogo()
{
    QFETCH(QByteArrayList, respostas);
    QFETCH(int, timeoutMs);
    QFETCH(bool, ok);
    QFETCH(double, peso);
    QFETCH(QString, erro);

    falsos::Pty pty;
    QVERIFY(pty.valido());
    falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM5"), QString(), pty.escravo()}});
    falsos::BalancaDialog06 balanca(pty, respostas);

    // Both outputs start with marker values. A success must leave the error text alone, and a
    // failure must leave the weight alone.
    double lido = 99.0;
    QString texto = QStringLiteral("intacto");
    // The protocol name is given with spaces and mixed case to show that lerPeso trims it and
    // ignores case.
    QCOMPARE(BalancaManager::lerPeso(QStringLiteral("COM5"), QStringLiteral(" ASEP_Dialog06 "), &lido, &texto,
                                     timeoutMs),
             ok);
    if (ok) {
        // Grams turned into kilograms, such as 0.85, have no exact binary form, hence the
        // tolerance.
        QVERIFY2(qAbs(lido - peso) < 1e-9, qPrintable(QString::number(lido)));
        QCOMPARE(texto, QStringLiteral("intacto"));
    } else {
        QCOMPARE(texto, erro);
        QCOMPARE(lido, 99.0);
    }
    QVERIFY(!pty.escravoAberto()); // closed on every path
    QTEST(balanca.mensagens(), "mensagens");
}

void TstDialog06::linhaSerie()
{
    falsos::Pty pty;
    QVERIFY(pty.valido());
    falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM5"), QString(), pty.escravo()}});
    falsos::BalancaDialog06 balanca(pty, {ACK, reg02("00850")});
    double peso = 0;
    QString erro;
    // The parameters written in the destination are ignored: 9600 7O1.
    QVERIFY2(BalancaManager::lerPeso(QStringLiteral("COM5:19200:E:2:8"), QStringLiteral("asep_dialog06"), &peso,
                                     &erro, 1500),
             qPrintable(erro));
    // The destination asks for 19200, even parity and two stop bits, so the checks below fail if
    // any of these reach the line.
    const termios linha = balanca.linha();
    QCOMPARE(int(cfgetospeed(&linha)), int(B9600));
    QCOMPARE(int(cfgetispeed(&linha)), int(B9600));
    QVERIFY(linha.c_cflag & PARODD);
    QVERIFY(!(linha.c_cflag & CSTOPB));
    QVERIFY(!(linha.c_cflag & CRTSCTS));
}

void TstDialog06::portaInexistente()
{
    falsos::PortasFalsas portas({});
    double peso = 0;
    QString erro;
    QVERIFY(!BalancaManager::lerPeso(QStringLiteral("com9"), QStringLiteral("asep_dialog06"), &peso, &erro, 1500));
    // The system's own detail text varies, so it is left out of the comparison. The message is
    // built with \x01 as its detail and cut there, leaving the part before it, with the port name
    // "com9" turned into "COM9".
    QVERIFY2(erro.startsWith(t(QStringLiteral("balanca.erro_abrir_com"),
                               {{QStringLiteral("porta"), QStringLiteral("COM9")},
                                {QStringLiteral("detalhe"), QStringLiteral("\x01")}})
                                 .section(QStringLiteral("\x01"), 0, 0)),
             qPrintable(erro));
}

// The tests need an event loop but no windows, so this main creates a QCoreApplication. The moc
// include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstDialog06)
#include "tst_dialog06.moc"
