/*
 * Checks how a printer destination is understood and what happens when a ticket is sent to it. The
 * grammar tests call `analisarDestino` alone, while the others go through the sending functions of
 * `PrinterManager` and compare the exact bytes, the error texts and the report of the last
 * delivery. Local servers play a working printer, one that never reads, a port that does not
 * answer and a silent print server. The timing tests measure against the limits that
 * `PrinterManager` publishes, so they follow those constants when they change.
 */
#include "TestSupport.h"
#include "RedeTeste.h"
#include "ImpressoraFalsa.h"

#include "devices/PrinterManager.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cups/cups.h>


using PrinterManager::DestinoImpressora;

// Lets the nested enum be used as a test column and fetched again with `QFETCH`. The macro has to
// stand outside any namespace and before its first use.
Q_DECLARE_METATYPE(DestinoImpressora::Tipo)

namespace {

// What a loaded machine may add on top of a time limit. A limit is checked as
// waited (no sooner than the limit) and kept (given up before the limit plus
// this margin), never as a narrow window of elapsed time.
constexpr qint64 kFolga = 20000;

// A 40-column ticket of 40 lines.
QString talao40Linhas()
{
    QStringList l;
    for (int i = 1; i <= 40; ++i)
        l << QStringLiteral("%1x Prato do dia n.%2").arg(i % 3 + 1).arg(i).leftJustified(32) + QStringLiteral("%1,50 €").arg(i);
    return l.join(QLatin1Char('\n'));
}

} // namespace

class TstDestinos : public QObject {
    Q_OBJECT
private slots:
    void gramatica_data();
    void gramatica();
    void recusas_data();
    void recusas();
    void serieInexistente_data();
    void serieInexistente();
    void redeRecebeOsBytes();
    void redeRelatorio();
    void impressoraDesligada();
    void enderecoInvalido();
    void impressoraSemResposta();
    void impressoraLenta();
    void spoolerSemResposta();
};

void TstDestinos::gramatica_data()
{
    // destination | kind | host or port or name | tcp port or baud | parity | stop bits | data bits
    QTest::addColumn<QString>("destino");
    QTest::addColumn<DestinoImpressora::Tipo>("tipo");
    QTest::addColumn<QString>("alvo");
    QTest::addColumn<qint64>("numero");
    QTest::addColumn<QString>("linha");
    using D = DestinoImpressora;
    // Fills the columns that a kind of destination does not use.
    const QString n;
    QTest::newRow("vazio") << "" << D::Vazio << n << 0LL << n;
    QTest::newRow("brancos") << " \t " << D::Vazio << n << 0LL << n;
    QTest::newRow("ip") << "192.168.1.50" << D::Rede << "192.168.1.50" << 9100LL << n;
    QTest::newRow("ip:porta") << "192.168.1.50:9101" << D::Rede << "192.168.1.50" << 9101LL << n;
    QTest::newRow("ip com brancos") << "  10.0.0.7:9100 " << D::Rede << "10.0.0.7" << 9100LL << n;
    // Only the form is examined here. An address that cannot exist still counts as a network
    // destination and fails later, when connecting.
    QTest::newRow("ip fora do intervalo") << "999.999.999.999" << D::Rede << "999.999.999.999" << 9100LL << n;
    QTest::newRow("nome com ponto") << "balcao.loja:9100" << D::Rede << "balcao.loja" << 9100LL << n;
    QTest::newRow("Balcao.2") << "Balcao.2" << D::Rede << "Balcao.2" << 9100LL << n;
    // Five digits are accepted without a range check. The column is a `qint64` and the parsed port
    // must hold 99999 as well, so that the sender can refuse it with its own message.
    QTest::newRow("porta de 5 digitos") << "10.0.0.7:99999" << D::Rede << "10.0.0.7" << 99999LL << n;
    // With neither a dot nor a port, a name is taken to be a printer installed in the system.
    QTest::newRow("localhost e do sistema") << "localhost" << D::Sistema << "localhost" << 0LL << n;
    QTest::newRow("POS-80") << "POS-80" << D::Sistema << "POS-80" << 0LL << n;
    QTest::newRow("ecra") << "ecra" << D::Sistema << "ecra" << 0LL << n;
    // The blank after the colon breaks the network form, so the whole text becomes a system
    // printer name.
    QTest::newRow("espaco antes da porta") << "10.0.0.7: 9100" << D::Sistema << "10.0.0.7: 9100" << 0LL << n;
    QTest::newRow("bt") << "BT:00:11:22:33:44:55" << D::Bluetooth << "00:11:22:33:44:55" << 0LL << n;
    QTest::newRow("bt minusculas") << " bt:aa:bb:cc:dd:ee:ff " << D::Bluetooth << "aa:bb:cc:dd:ee:ff" << 0LL << n;
    QTest::newRow("usb") << "usb" << D::Usb << n << 0LL << n;
    QTest::newRow("usb com brancos") << "  USB " << D::Usb << n << 0LL << n;
    // Only the whole word selects direct USB. A longer name that starts with it is a system
    // printer.
    QTest::newRow("USB001") << "USB001" << D::Sistema << "USB001" << 0LL << n;
    // The last column joins parity, stop bits and data bits: N, 1 and 8 are written "N1/8".
    QTest::newRow("COM3") << "COM3" << D::Serie << "COM3" << 9600LL << "N1/8";
    QTest::newRow("com3 com parametros") << "com3:19200:e:1:7" << D::Serie << "COM3" << 19200LL << "E1/7";
    QTest::newRow("um e meio") << "COM3:9600:N:1.5" << D::Serie << "COM3" << 9600LL << "N1.5/8";
    QTest::newRow("so paridade") << "COM3:O" << D::Serie << "COM3" << 9600LL << "O1/8";
    QTest::newRow("so data bits") << "COM3:7" << D::Serie << "COM3" << 9600LL << "N1/7";
    QTest::newRow("dois stop") << "COM12:115200:N:2:8" << D::Serie << "COM12" << 115200LL << "N2/8";
    QTest::newRow("/dev/ttyUSB0") << "/dev/ttyUSB0:115200" << D::Serie << "ttyUSB0" << 115200LL << "N1/8";
    QTest::newRow("ttyACM1") << "ttyACM1" << D::Serie << "ttyACM1" << 9600LL << "N1/8";
    // The prefix is removed only in lower case. In capitals it stays part of the port name.
    QTest::newRow("/DEV mantem o prefixo") << "/DEV/ttyS0" << D::Serie << "/DEV/ttyS0" << 9600LL << "N1/8";
    QTest::newRow("COM1000 e do sistema") << "COM1000" << D::Sistema << "COM1000" << 0LL << n;
    // A speed of two digits does not fit the serial form, and the text falls through to a system
    // name instead of giving an error.
    QTest::newRow("baud de 2 digitos") << "COM3:96" << D::Sistema << "COM3:96" << 0LL << n;
    // System names keep their blanks, since the name must match the installed one exactly. The
    // other kinds are trimmed.
    QTest::newRow("nome com branco no fim") << "POS 80 " << D::Sistema << "POS 80 " << 0LL << n;
}

void TstDestinos::gramatica()
{
    QFETCH(QString, destino);
    QFETCH(DestinoImpressora::Tipo, tipo);
    QFETCH(QString, alvo);
    QFETCH(qint64, numero);
    QFETCH(QString, linha);
    const DestinoImpressora d = PrinterManager::analisarDestino(destino);
    QCOMPARE(d.tipo, tipo);
    // Only the fields that belong to the expected kind are compared. An empty destination and USB
    // have no target, so for them the kind is the whole check.
    switch (tipo) {
    case DestinoImpressora::Rede:
        QCOMPARE(d.host, alvo);
        QCOMPARE(qint64(d.porta), numero);
        break;
    case DestinoImpressora::Bluetooth:
        QCOMPARE(d.endereco, alvo);
        break;
    case DestinoImpressora::Serie:
        QCOMPARE(d.portaSerie, alvo);
        QCOMPARE(d.baud, numero);
        QCOMPARE(QString(d.paridade) + d.stopBits + QLatin1Char('/') + QString::number(d.dataBits), linha);
        break;
    case DestinoImpressora::Sistema:
        QCOMPARE(d.nomeSistema, alvo);
        break;
    default:
        break;
    }
}

// Full messages, written out because they tell the user what to do next. Bluetooth and USB
// destinations are quoted in capitals whatever was typed.
void TstDestinos::recusas_data()
{
    QTest::addColumn<QString>("destino");
    QTest::addColumn<QString>("erro");
    QTest::newRow("vazio") << "" << "Impressora sem destino configurado (ver Configurações > Dispositivos).";
    QTest::newRow("brancos") << "   " << "Impressora sem destino configurado (ver Configurações > Dispositivos).";
    QTest::newRow("bt") << "bt:00:11:22:33:44:55"
                        << "Suporte a impressoras Bluetooth ('BT:00:11:22:33:44:55') não incluído nesta instalação — "
                           "instale o módulo Qt Bluetooth e recompile para activar.";
    QTest::newRow("usb") << " usb "
                         << "Impressão USB direta ('USB') só está implementada na build Android — instale a impressora "
                            "no CUPS e use o nome dela como destino.";
    // The grammar lets this port through, and the sender refuses it with a fixed reason instead of
    // one from the system.
    QTest::newRow("porta acima de 65535") << "127.0.0.1:70000"
                                          << "Não foi possível ligar a 127.0.0.1:70000 (porta inválida).";
    QTest::newRow("COM1000") << "COM1000"
                             << "Impressora 'COM1000' não encontrada no CUPS (verifique o nome em Configurações > "
                                "Dispositivos).";
    QTest::newRow("branco no fim fica") << "Nao Existe "
                                        << "Impressora 'Nao Existe ' não encontrada no CUPS (verifique o nome em "
                                           "Configurações > Dispositivos).";
}

void TstDestinos::recusas()
{
    QFETCH(QString, destino);
    QFETCH(QString, erro);
    // A network delivery first, so that the report must be emptied.
    ImpressoraFalsa imp;
    QVERIFY(imp.iniciar());
    QString e;
    QVERIFY(PrinterManager::enviar(imp.destino(), "x", &e));
    QVERIFY(!PrinterManager::ultimoEnvio().isEmpty());

    QString obtido = QStringLiteral("antes");
    QVERIFY(!PrinterManager::imprimirTalao(destino, QStringLiteral("t"), &obtido));
    QCOMPARE(obtido, erro);
    // A refused job must also clear the report, or the earlier delivery would pass for this one.
    QCOMPARE(PrinterManager::ultimoEnvio(), QString());
}

// The messages name the port as normalised: COM3 in capitals and without parameters, ttyUSB97
// without `/dev/`. Neither port may exist on the machine running the tests.
void TstDestinos::serieInexistente_data()
{
    QTest::addColumn<QString>("destino");
    QTest::addColumn<QString>("porta");
    QTest::newRow("com3") << "com3:19200:e:1:7" << "COM3";
    QTest::newRow("/dev/ttyUSB97") << "/dev/ttyUSB97:115200" << "ttyUSB97";
}

void TstDestinos::serieInexistente()
{
    QFETCH(QString, destino);
    QFETCH(QString, porta);
    QElapsedTimer r;
    r.start();
    QString erro;
    QVERIFY(!PrinterManager::imprimirTalao(destino, QStringLiteral("t"), &erro));
    // A port that cannot be opened is reported at once, without using up the time allowed for
    // writing.
    QVERIFY(r.elapsed() < PrinterManager::ESCREVER_MS);
    // The text between the brackets comes from the system, so only the two ends are compared.
    QVERIFY2(erro.startsWith(QStringLiteral("Não foi possível abrir %1 (").arg(porta)), qPrintable(erro));
    QVERIFY2(erro.endsWith(QStringLiteral(") — verifique se a porta existe e não está a ser usada por outro programa.")),
             qPrintable(erro));
}

void TstDestinos::redeRecebeOsBytes()
{
    ImpressoraFalsa imp;
    QVERIFY(imp.iniciar());
    const QString texto = talao40Linhas();
    QString erro = QStringLiteral("intacto");
    QVERIFY(PrinterManager::imprimirTalao(imp.destino(), texto, &erro));
    // Success does not touch the error text.
    QCOMPARE(erro, QStringLiteral("intacto"));
    QVERIFY(PrinterManager::imprimirTalaoComQr(imp.destino(), texto, QStringLiteral("A:123456789*B:999990000"), &erro));
    // An empty job connects and sends nothing, which still counts as sent.
    QVERIFY(PrinterManager::enviar(imp.destino(), QByteArray(), &erro));
    // A send may return before the fake printer has taken in the data, so the jobs are awaited
    // before they are compared.
    QVERIFY(imp.esperar(3));
    const QList<QByteArray> r = imp.recebidos();
    QCOMPARE(r.size(), 3);
    // Over the network the ticket travels exactly as `bytesTalao` builds it, with nothing added or
    // lost.
    QCOMPARE(r.at(0), PrinterManager::bytesTalao(texto));
    QCOMPARE(r.at(1), PrinterManager::bytesTalaoComQr(texto, QStringLiteral("A:123456789*B:999990000")));
    QCOMPARE(r.at(2), QByteArray());
}

void TstDestinos::redeRelatorio()
{
    ImpressoraFalsa imp;
    QVERIFY(imp.iniciar());
    CapturaLog log;
    QString erro;
    const QByteArray dados(512, 'z');
    QVERIFY(PrinterManager::enviar(QStringLiteral(" 127.0.0.1:%1 ").arg(imp.porta()), dados, &erro));
    // A single `arg` fills both `%1` marks. The report shows the destination without the blanks it
    // was typed with, the address reached, the size and the local address used.
    const QString esperado = QStringLiteral("127.0.0.1:%1 -> 127.0.0.1:%1 (512 bytes, a partir de 127.0.0.1)").arg(imp.porta());
    QCOMPARE(PrinterManager::ultimoEnvio(), esperado);
    QVERIFY(log.contem(QStringLiteral("PrinterManager: enviado ") + esperado));
    QVERIFY(imp.esperar(1));
    QCOMPARE(imp.recebidos().at(0), dados);
}

void TstDestinos::impressoraDesligada()
{
    const quint16 porta = portaLivre();
    CapturaLog log;
    QElapsedTimer r;
    r.start();
    QString erro;
    QVERIFY(!PrinterManager::imprimirTalao(QStringLiteral("127.0.0.1:%1").arg(porta), talao40Linhas(), &erro));
    // A refusal is an immediate answer, so it must come back before the connection limit runs out.
    QVERIFY(r.elapsed() < PrinterManager::LIGAR_MS);
    QCOMPARE(erro, QStringLiteral("Não foi possível ligar a 127.0.0.1:%1 (Connection refused).").arg(porta));
    QVERIFY(!log.contem(QStringLiteral("PrinterManager")));
}

void TstDestinos::enderecoInvalido()
{
    // Fits the network form; the name does not resolve, within the connect limit.
    QElapsedTimer r;
    r.start();
    QString erro;
    QVERIFY(!PrinterManager::enviar(QStringLiteral("999.999.999.999"), "x", &erro));
    QVERIFY(r.elapsed() < PrinterManager::LIGAR_MS + kFolga);
    // No port was given, yet the message shows 9100, the default that was tried.
    QVERIFY2(erro.startsWith(QStringLiteral("Não foi possível ligar a 999.999.999.999:9100 (")), qPrintable(erro));
}

void TstDestinos::impressoraSemResposta()
{
    PortaSemResposta p;
    QVERIFY(p.porta() != 0);
    QElapsedTimer r;
    r.start();
    QString erro;
    QVERIFY(!PrinterManager::imprimirTalao(QStringLiteral("127.0.0.1:%1").arg(p.porta()), talao40Linhas(), &erro));
    const qint64 ms = r.elapsed();
    // The lower bound proves that the sender really waited, with 100 ms allowed for timers that
    // fire slightly early.
    QVERIFY2(ms >= PrinterManager::LIGAR_MS - 100 && ms < PrinterManager::LIGAR_MS + kFolga, qPrintable(QString::number(ms)));
    QCOMPARE(erro, QStringLiteral("Não foi possível ligar a 127.0.0.1:%1 (Socket operation timed out).").arg(p.porta()));
}

void TstDestinos::impressoraLenta()
{
    // Connected, but the printer takes nothing: more than the socket buffers hold.
    ImpressoraFalsa imp(ImpressoraFalsa::SemLer);
    QVERIFY(imp.iniciar());
    QElapsedTimer r;
    r.start();
    QString erro;
    // 48 MiB cannot fit in the socket buffers, so the write has to stall. A small job would be
    // accepted by the system and reported as sent.
    QVERIFY(!PrinterManager::enviar(imp.destino(), QByteArray(48 * 1024 * 1024, 'x'), &erro));
    const qint64 ms = r.elapsed();
    // Gives up after the write limit; the connection, with its own limit,
    // comes first.
    QVERIFY2(ms >= PrinterManager::ESCREVER_MS - 100
                 && ms < PrinterManager::LIGAR_MS + PrinterManager::ESCREVER_MS + kFolga,
             qPrintable(QString::number(ms)));
    QCOMPARE(erro, QStringLiteral("Falha ao enviar dados para a impressora de rede %1.").arg(imp.destino()));
    // A job that was only partly delivered leaves no report.
    QCOMPARE(PrinterManager::ultimoEnvio(), QString());
}

void TstDestinos::spoolerSemResposta()
{
    // A print server that accepts the connection and never answers.
    ImpressoraFalsa servidor(ImpressoraFalsa::SemLer);
    QVERIFY(servidor.iniciar());
    // Points the CUPS library at the fake server. The setting outlasts this test unless it is put
    // back.
    cupsSetServer(qPrintable(servidor.destino()));
    QElapsedTimer r;
    r.start();
    QString erro;
    const bool ok = PrinterManager::imprimirTalao(QStringLiteral("POS-80"), talao40Linhas(), &erro);
    const qint64 ms = r.elapsed();
    // Goes back to the default server before any check, because a failing `QVERIFY` leaves the
    // function at once and would skip this line.
    cupsSetServer(nullptr);
    QVERIFY(!ok);
    QVERIFY2(ms < PrinterManager::LIGAR_MS + kFolga, qPrintable(QString::number(ms)));
    // A print server that stays silent ends in the same message as a printer that is not
    // installed.
    QCOMPARE(erro, QStringLiteral("Impressora 'POS-80' não encontrada no CUPS (verifique o nome em Configurações > "
                                  "Dispositivos)."));
}

QTEST_GUILESS_MAIN(TstDestinos)
#include "tst_destinos.moc"
