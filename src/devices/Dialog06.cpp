/*
 * Reads one weight from a scale through a serial dialogue and returns it in kilograms.
 * lerPesoDialog06 opens the port, sends the price record and expects an ACK, then polls until a
 * weight record arrives. The scale may interrupt either phase with a checksum challenge, which
 * handshakeChecksum settles on the same open port. Each step sends one message and reads one reply
 * before the next, so adding or reordering sends would pair replies with the wrong request.
 */
#include "devices/Dialog06.h"

#include "BuildConfig.h"
#include "devices/BalancaManager.h"
#include "devices/PortaSerie.h"
#include "i18n/I18n.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSettings>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace {

constexpr char EOT = 0x04;
constexpr char ENQ = 0x05;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ESC = 0x1B;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

// Limits in milliseconds apply to a single reply or write, not to the whole weighing, which can
// take several times as long.
constexpr int kLimiteMinimoMs = 800;
constexpr int kEsperaEscritaMs = 200;
constexpr int kPassoLeituraMs = 50;
constexpr int kMaxPolls = 6;
constexpr int kPausaPollMs = 150;
constexpr int kTentativasHandshake = 4;
constexpr int kPrecoUnitario = 1;

QString erroT(const char *chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(QLatin1String(chave), vars);
}

// The minimum of five bytes lets callers read at(4), the state byte, without another size check.
bool ehRegisto(const QByteArray &r, char d1, char d2)
{
    return r.size() >= 5 && r.at(0) == STX && r.at(1) == d1 && r.at(2) == d2;
}

bool soByte(const QByteArray &r, char b)
{
    return r.size() == 1 && r.at(0) == b;
}

// The shift is done on an int, and the cast drops what passes bit 15: 0x1234 rotated left by 4
// gives 0x2341.
quint16 rodarEsquerda(quint16 v, int n)
{
    n &= 15;
    return n == 0 ? v : quint16((v << n) | (v >> (16 - n)));
}

quint16 rodarDireita(quint16 v, int n)
{
    n &= 15;
    return n == 0 ? v : quint16((v >> n) | (v << (16 - n)));
}

// The price is padded to five digits, so 1 is sent as "00001". rightJustified doesn't shorten, so
// a price above 99999 would lengthen the record.
QByteArray registo01()
{
    QByteArray m;
    m.append(EOT).append(STX).append("01").append(ESC);
    m.append(QByteArray::number(kPrecoUnitario).rightJustified(5, '0'));
    m.append(ETX);
    return m;
}

QByteArray registo08()
{
    QByteArray m;
    m.append(EOT).append(STX).append("08").append(ETX);
    return m;
}

} // namespace

namespace BalancaManager {

int limiteRespostaDialog06(int timeoutMs)
{
    return timeoutMs > kLimiteMinimoMs ? timeoutMs : kLimiteMinimoMs;
}

// Each constant is settled separately, so settings and build values can be mixed. A build text
// that doesn't split into exactly four parts is ignored as a whole.
std::optional<std::array<quint16, 4>> constantesHandshakeDialog06(const QString &daCompilacao)
{
    const auto ler = [](const QString &texto, quint16 &v) {
        bool ok = false;
        const uint n = texto.trimmed().toUInt(&ok, 16);
        if (!ok || n > 0xFFFF)
            return false;
        v = quint16(n);
        return true;
    };
    const QStringList compilacao = daCompilacao.split(QLatin1Char(','));
    std::array<quint16, 4> r{};
    QSettings s;
    for (int i = 0; i < 4; ++i) {
        const QString definicao = s.value(QStringLiteral("dialog06/c%1").arg(i + 1)).toString();
        // The size test comes before at(i), which must not be called on a shorter list. An unset
        // setting reads as empty text, fails to parse and so falls through to the build's word.
        if (!ler(definicao, r[size_t(i)]) && (compilacao.size() != 4 || !ler(compilacao.at(i), r[size_t(i)])))
            return std::nullopt;
    }
    return r;
}

std::optional<std::array<quint16, 4>> constantesHandshakeDialog06()
{
    return constantesHandshakeDialog06(QStringLiteral(TARVELO_DIALOG06_CONSTANTES));
}

QByteArray bytesEotEnq()
{
    return QByteArray().append(EOT).append(ENQ);
}

// A character that isn't a hexadecimal digit counts as 0, which leaves the words unrotated; 'b'
// gives 11.
int valorHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Padding keeps every word four characters wide: 0x2F becomes "002F".
QByteArray hex4(quint16 v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

QByteArray mensagem10(int z1, int z2)
{
    const std::array<quint16, 4> c = constantesHandshakeDialog06().value_or(std::array<quint16, 4>{});
    QByteArray m;
    m.append(EOT).append(STX).append("10").append(ESC);
    m.append(hex4(rodarEsquerda(c[0], z1)));
    m.append(hex4(rodarDireita(c[1], z2)));
    m.append(hex4(rodarEsquerda(c[2], z1)));
    m.append(hex4(rodarDireita(c[3], z2)));
    m.append(ETX);
    return m;
}

void enviarMensagem(QSerialPort &porta, const QByteArray &bytes)
{
    porta.write(bytes);
    porta.flush();
    // Waiting with nothing left in the write buffer would only sit out the limit.
    if (porta.bytesToWrite() > 0)
        porta.waitForBytesWritten(kEsperaEscritaMs);
}

// Waits in steps of at most 50 ms and never past the time left. ACK or NAK ends the read only when
// it is the sole byte; with more bytes in the buffer, the loop waits for ETX or the limit. An
// empty result means nothing arrived.
QByteArray lerResposta(QSerialPort &porta, int limiteMs)
{
    QByteArray buf;
    QElapsedTimer relogio;
    relogio.start();
    while (relogio.elapsed() < limiteMs) {
        const qint64 resta = limiteMs - relogio.elapsed();
        porta.waitForReadyRead(int(qMin<qint64>(kPassoLeituraMs, resta)));
        buf += porta.readAll();
        if (buf.isEmpty())
            continue;
        if (buf.size() == 1 && (buf.at(0) == ACK || buf.at(0) == NAK))
            break;
        if (buf.contains(ETX))
            break;
    }
    return buf;
}

// A reply that isn't record 11 counts as settled. State '1' is success, '0' asks again with EOT
// ENQ, and '2' carries two rotation digits to answer with record 10. With tentativas at 4, four
// such records are handled and a fifth is refused whatever its state.
bool handshakeChecksum(QSerialPort &porta, const QByteArray &resposta, int limiteMs, QString *erro, int tentativas)
{
    QByteArray r = resposta;
    for (int n = tentativas;; --n) {
        if (!ehRegisto(r, '1', '1'))
            return true;
        if (n <= 0) {
            *erro = erroT("balanca.erro_checksum_resposta_invalida");
            return false;
        }
        const char estado = r.at(4);
        if (estado == '1')
            return true;
        if (estado == '0') {
            enviarMensagem(porta, bytesEotEnq());
            r = lerResposta(porta, limiteMs);
            continue;
        }
        // The rotation digits sit at positions 5 and 6, so a challenge shorter than eight bytes is
        // refused before they are read.
        if (estado != '2' || r.size() < 8) {
            *erro = erroT("balanca.erro_checksum_resposta_invalida");
            return false;
        }
        enviarMensagem(porta, mensagem10(valorHex(r.at(5)), valorHex(r.at(6))));
        if (!soByte(lerResposta(porta, limiteMs), ACK)) {
            *erro = erroT("balanca.erro_checksum_sem_ack");
            return false;
        }
        enviarMensagem(porta, bytesEotEnq());
        r = lerResposta(porta, limiteMs);
        if (!ehRegisto(r, '1', '1')) {
            *erro = erroT("balanca.erro_checksum_resposta_invalida");
            return false;
        }
        if (r.at(4) == '1')
            return true;
        // After an answer, '0' means the scale rejected it, unlike the '0' above, which only asks
        // again. A new '2' goes round the loop and uses up another attempt.
        if (r.at(4) == '0') {
            *erro = erroT("balanca.erro_checksum_falhou");
            return false;
        }
    }
}

// peso and erro must not be null; peso is written only on success.
bool lerPesoDialog06(const QString &destino, double *peso, QString *erro, int timeoutMs)
{
    QString nome;
    int baud = 0;
    QChar paridade;
    QString stopBits;
    int dataBits = 0;
    if (!interpretarPortaSerie(destino, nome, baud, paridade, stopBits, dataBits)) {
        *erro = erroT("balanca.erro_dialog06_precisa_serie");
        return false;
    }
    // Without the constants a scale that asks for the checksum would refuse
    // the answer: said as such before the port is opened.
    if (!constantesHandshakeDialog06()) {
        *erro = erroT("balanca.erro_dialog06_sem_constantes");
        return false;
    }
    const int limite = limiteRespostaDialog06(timeoutMs);

    QSerialPort porta;
    porta.setPortName(caminhoPortaSerie(nome));
    // Only the port name is taken from destino: the line is fixed at 9600 baud, 7 data bits, odd
    // parity and 1 stop bit, even if the text names other values.
    porta.setBaudRate(9600, QSerialPort::AllDirections);
    porta.setDataBits(QSerialPort::Data7);
    porta.setParity(QSerialPort::OddParity);
    porta.setStopBits(QSerialPort::OneStop);
    porta.setFlowControl(QSerialPort::NoFlowControl);
    if (!porta.open(QIODevice::ReadWrite)) {
        *erro = erroT("balanca.erro_abrir_com",
                      {{QStringLiteral("porta"), nome}, {QStringLiteral("detalhe"), porta.errorString()}});
        return false;
    }
    // Drops bytes left over from before, which could otherwise be taken for the first reply.
    porta.clear(QSerialPort::AllDirections);

    enviarMensagem(porta, registo01());
    QByteArray r = lerResposta(porta, limite);
    if (r.isEmpty()) {
        *erro = erroT("balanca.erro_sem_dados");
        return false;
    }
    // Once the challenge is settled the price record is sent again, because its ACK is still
    // needed below.
    if (ehRegisto(r, '1', '1')) {
        if (!handshakeChecksum(porta, r, limite, erro, kTentativasHandshake))
            return false;
        enviarMensagem(porta, registo01());
        r = lerResposta(porta, limite);
    }

    // Anything but a lone ACK is a refusal, so record 08 asks why; the two-character code is at
    // positions 4 and 5 of the record 09 reply.
    if (!soByte(r, ACK)) {
        enviarMensagem(porta, registo08());
        const QByteArray s = lerResposta(porta, limite);
        if (s.size() >= 6 && s.at(0) == STX && s.at(1) == '0' && s.at(2) == '9') {
            const QString codigo = QString::fromLatin1(s.mid(4, 2));
            *erro = erroT("balanca.dialog06_erro_codigo", {{QStringLiteral("codigo"), codigo}});
        } else {
            *erro = erroT("balanca.erro_nao_reconhecido");
        }
        return false;
    }

    QByteArray resultado;
    // At most six polls; a settled challenge uses one up and skips the pause.
    for (int i = 0; i < kMaxPolls && resultado.isEmpty(); ++i) {
        enviarMensagem(porta, bytesEotEnq());
        const QByteArray p = lerResposta(porta, limite);
        if (p.size() >= 5 && p.at(0) == STX) {
            if (p.at(1) == '1' && p.at(2) == '1') {
                if (!handshakeChecksum(porta, p, limite, erro, kTentativasHandshake))
                    return false;
                continue;
            }
            if (p.at(1) == '0' && p.at(2) == '2') {
                resultado = p;
                break;
            }
        } else if ((p.size() == 3 || p.size() == 4) && p.at(0) == STX && p.at(1) == '0' && p.at(2) == '2') {
            resultado = p;
            break;
        }
        QThread::msleep(kPausaPollMs);
    }
    porta.close();
    if (resultado.isEmpty()) {
        *erro = erroT("balanca.erro_peso_instavel");
        return false;
    }

    // Cuts STX and the record number from the front and ETX from the end. STX "02" ESC "01250" ETX
    // leaves ESC "01250", which splits into an empty field and "01250": 1250 g, returned as 1.25.
    // A missing or empty field leaves ok false and is reported as not recognised.
    const QList<QByteArray> campos = resultado.mid(3, resultado.size() - 4).split(ESC);
    const QByteArray campo1 = campos.value(1);
    bool ok = false;
    const double gramas = campo1.isEmpty() ? 0.0 : QString::fromLatin1(campo1).toDouble(&ok);
    if (!ok) {
        *erro = erroT("balanca.erro_nao_reconhecido");
        return false;
    }
    *peso = gramas / 1000.0;
    return true;
}

} // namespace BalancaManager
