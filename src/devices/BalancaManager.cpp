/*
 * Reads one weight per call, over a connection opened for that call and closed before it returns.
 * lerPeso chooses the route from the protocol and the form of the destination; lerRede or lerSerie
 * opens the device, recolherTexto gathers its bytes and extrairPeso finds the number in them. The
 * cortado flag set while gathering travels with the bytes, so that extrairPeso knows the last
 * number may be missing digits. The "asep_dialog06" protocol leaves this path at the start and is
 * handled by lerPesoDialog06.
 */
#include "devices/BalancaManager.h"

#include "devices/Dialog06.h"
#include "devices/PortaSerie.h"
#include "i18n/I18n.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>
#include <QVariantMap>

#include <cmath>

namespace {

constexpr int kPortaRedePadrao = 9000;
constexpr int kEsperaLigarMs = 3000;
constexpr int kEsperaExtraMs = 500;
constexpr int kEsperaDesligarMs = 500;
// A frame may reach us in pieces: after the first bytes, reading goes on
// while more keep coming (each within kPausaFragmentoMs) until the last
// number is followed by something, for at most kCompletarMaxMs.
constexpr int kPausaFragmentoMs = 200;
constexpr int kCompletarMaxMs = 1000;

// Group 1 is the address and group 2 the port, empty when left out. Five digits allow up to 99999,
// so lerPeso has to check the upper bound itself.
const QRegularExpression &padraoRede()
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,3}(?:\\.\\d{1,3}){3})(?::(\\d{1,5}))?\\s*$"));
    return re;
}

// No digit right before: "10023.5" is not read as 0023.5.
const QRegularExpression &padraoPeso()
{
    static const QRegularExpression re(QStringLiteral("(?<!\\d)(\\d{1,4}[.,]\\d{1,3})"));
    return re;
}

QString erroT(const char *chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(QLatin1String(chave), vars);
}

// The last weight number is followed by at least one byte.
bool ultimoValorCompleto(const QByteArray &dados)
{
    const QString texto = QString::fromLatin1(dados);
    qsizetype fim = -1;
    auto it = padraoPeso().globalMatch(texto);
    while (it.hasNext())
        fim = it.next().capturedEnd(1);
    // "12.34" ends at 5 of 5 characters and counts as unfinished, because another decimal could
    // still come; "12.34\r" is complete. Without any number fim stays -1 and reading goes on.
    return fim >= 0 && fim < texto.size();
}

// First bytes within timeoutMs (or 500 ms more), then the rest of a frame
// that arrives in pieces. cortado: stopped while bytes were still arriving
// and the last number had nothing after it.
QByteArray recolherTexto(QIODevice &d, int timeoutMs, bool *cortado)
{
    *cortado = false;
    QByteArray buf;
    d.waitForReadyRead(timeoutMs);
    buf += d.readAll();
    // With a timeoutMs of 1500, a silent device is given up to 2000 ms before the empty buffer
    // goes back.
    if (buf.isEmpty()) {
        d.waitForReadyRead(kEsperaExtraMs);
        buf += d.readAll();
    }
    if (buf.isEmpty())
        return buf;
    QElapsedTimer relogio;
    relogio.start();
    while (!ultimoValorCompleto(buf)) {
        const qint64 resta = kCompletarMaxMs - relogio.elapsed();
        if (resta <= 0) {
            *cortado = true;
            break;
        }
        // The length of the wait tells the two endings apart. After 300 ms there are 700 left, so
        // the wait is the full 200 and silence means the frame is over. After 900 ms only 100 are
        // left, and silence that short proves nothing, so the reading counts as cut.
        const int espera = int(qMin<qint64>(kPausaFragmentoMs, resta));
        if (!d.waitForReadyRead(espera)) {
            // Quiet for a whole pause: the frame is over. Otherwise the limit ran out.
            *cortado = espera < kPausaFragmentoMs;
            break;
        }
        buf += d.readAll();
    }
    return buf;
}

bool lerRede(const QString &host, quint16 porta, int timeoutMs, QByteArray *dados, bool *cortado, QString *erro)
{
    QTcpSocket s;
    s.connectToHost(host, porta, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!s.waitForConnected(kEsperaLigarMs)) {
        *erro = erroT("balanca.erro_ligar_rede",
                      {{QStringLiteral("endereco"), QStringLiteral("%1:%2").arg(host, QString::number(porta))},
                       {QStringLiteral("detalhe"), s.errorString()}});
        s.abort();
        return false;
    }
    *dados = recolherTexto(s, timeoutMs, cortado);
    s.disconnectFromHost();
    // The socket may already be unconnected here, and Qt does not allow waiting for a
    // disconnection in that state.
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(kEsperaDesligarMs);
    return true;
}

bool lerSerie(const QString &destino, int timeoutMs, QByteArray *dados, bool *cortado, QString *erro)
{
    ParametrosSerie linha;
    if (!interpretarDestinoSerie(destino, linha)) {
        *erro = erroT("balanca.erro_destino_invalido");
        return false;
    }
    const QString nome = linha.porta;
    QSerialPort p;
    p.setPortName(caminhoPortaSerie(nome));
    configurarLinhaSerie(p, linha);
    // Opened for reading only: on this path the scale transmits and nothing is sent to it.
    if (!p.open(QIODevice::ReadOnly)) {
        *erro = erroT("balanca.erro_abrir_com",
                      {{QStringLiteral("porta"), nome}, {QStringLiteral("detalhe"), p.errorString()}});
        return false;
    }
    *dados = recolherTexto(p, timeoutMs, cortado);
    p.close();
    return true;
}

} // namespace

namespace BalancaManager {

bool interpretarPortaSerie(const QString &destino, QString &porta, int &baud, QChar &paridade, QString &stopBits,
                           int &dataBits)
{
    ParametrosSerie p;
    if (!interpretarDestinoSerie(destino, p))
        return false;
    porta = p.porta;
    baud = int(p.baud);
    paridade = p.paridade;
    stopBits = p.stopBits;
    dataBits = p.dataBits;
    return true;
}

bool extrairPeso(const QByteArray &dados, double *peso, bool ultimoCortado)
{
    const QString texto = QString::fromLatin1(dados);
    bool achou = false;
    double atual = 0.0;
    double anterior = 0.0;
    bool haAnterior = false;
    bool ultimoNoFim = false;
    auto it = padraoPeso().globalMatch(texto);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString num = m.captured(1);
        num.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        double v = num.toDouble(&ok);
        // "1234.5" fits the pattern but is passed over, so an earlier number below 1000 remains
        // the result.
        if (!ok || v >= 1000.0)
            continue;
        // Walks back over blanks to find a sign: in "-  1.250" it stops at the minus and the value
        // becomes -1.25. A number at the very start gives i = -1, which both tests below guard
        // against.
        qsizetype i = m.capturedStart(1) - 1;
        while (i >= 0 && (texto.at(i) == QLatin1Char(' ') || texto.at(i) == QLatin1Char('\t')))
            --i;
        if (i >= 0 && texto.at(i) == QLatin1Char('-'))
            v = -v;
        // Keeps the last two accepted numbers, so there is one to fall back on if the last proves
        // to be cut.
        if (achou) {
            anterior = atual;
            haAnterior = true;
        }
        atual = v;
        achou = true;
        ultimoNoFim = m.capturedEnd(1) == texto.size();
    }
    if (!achou)
        return false;
    // For "1.250\r\n1.2" from a cut reading, 1.2 touches the end and may lack digits, so 1.25 is
    // taken. With "1.2" alone there is no earlier number and it is kept.
    if (ultimoCortado && ultimoNoFim && haAnterior)
        atual = anterior;
    *peso = atual == 0.0 ? 0.0 : atual; // no "-0"
    return true;
}

bool lerPeso(const QString &destino, const QString &protocolo, double *peso, QString *erro, int timeoutMs)
{
    if (destino.trimmed().isEmpty()) {
        *erro = erroT("balanca.erro_sem_destino");
        return false;
    }
    const QString codigo = protocolo.trimmed().toLower();
    if (codigo == QLatin1String("asep_dialog06"))
        return lerPesoDialog06(destino, peso, erro, timeoutMs);

    QByteArray dados;
    bool cortado = false;
    const QRegularExpressionMatch rede = padraoRede().match(destino);
    // An IPv4 form goes to the network; anything else is tried as a serial port.
    if (rede.hasMatch()) {
        const QString host = rede.captured(1);
        const uint porta = rede.captured(2).isEmpty() ? kPortaRedePadrao : rede.captured(2).toUInt();
        // Must come before the narrowing to quint16, where 70000 would wrap round to 4464.
        if (porta > 65535) {
            *erro = erroT("balanca.erro_destino_invalido");
            return false;
        }
        if (!lerRede(host, quint16(porta), timeoutMs, &dados, &cortado, erro))
            return false;
    } else if (!lerSerie(destino, timeoutMs, &dados, &cortado, erro)) {
        return false;
    }

    if (dados.isEmpty()) {
        *erro = erroT("balanca.erro_sem_dados");
        return false;
    }
    // STX and ETX are removed only after gathering, where an ETX behind the number already marks
    // it as complete. "1.250" may then touch the end of the bytes, but it is kept because cortado
    // is false.
    if (codigo == QLatin1String("dolar") || codigo == QLatin1String("tpv_1") || codigo == QLatin1String("dibal_g")) {
        dados.replace('\x02', QByteArray());
        dados.replace('\x03', QByteArray());
    }
    double v = 0.0;
    if (!extrairPeso(dados, &v, cortado)) {
        *erro = erroT("balanca.erro_nao_reconhecido");
        return false;
    }
    *peso = v;
    return true;
}

} // namespace BalancaManager
