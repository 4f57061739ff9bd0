/*
 * Parses serial destinations such as "COM3:9600:N:1:8", sets up a QSerialPort from them, lists the
 * ports and keeps one parameter text per port in QSettings. interpretarDestinoSerie fills the
 * ParametrosSerie that configurarLinhaSerie turns into Qt settings. The port list and the
 * name-to-device lookup share one installable source held in an atomic pointer; while none is
 * installed, the list comes from Qt and names pass through unchanged.
 */
#include "devices/PortaSerie.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSettings>
#include <QStringList>

#include <atomic>

namespace {
// Not owned. Only the pointer is atomic: no lock covers a call of portas() in progress on the
// object behind it.
std::atomic<const FontePortasSerie *> fonteInstalada{nullptr};
const QString kParametrosPadrao = QStringLiteral("9600:N:1:8");
} // namespace

QString normalizarPortaCom(const QString &nome)
{
    if (nome.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return nome.toUpper();
    return nome;
}

// Each part after the port can be left out by itself, and is recognised by the values it may take:
// "COM3:E" gives even parity at 9600 baud, and "COM3:7" gives 7 data bits, since 7 is neither a
// speed nor a stop-bit value.
bool interpretarDestinoSerie(const QString &destino, ParametrosSerie &p)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(COM\\d{1,3}|(?:/dev/)?tty(?:USB|ACM|S)\\d{1,3})(?::(\\d{3,7}))?(?::([NEOneo]))?"
                       "(?::(1\\.5|1|2))?(?::([5678]))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(destino);
    if (!m.hasMatch())
        return false;
    QString nome = m.captured(1);
    if (nome.startsWith(QLatin1String("/dev/")))
        nome = nome.mid(5);
    p.porta = normalizarPortaCom(nome);
    p.baud = m.captured(2).isEmpty() ? 9600 : m.captured(2).toLongLong();
    p.paridade = m.captured(3).isEmpty() ? QLatin1Char('N') : m.captured(3).at(0).toUpper();
    p.stopBits = m.captured(4).isEmpty() ? QStringLiteral("1") : m.captured(4);
    p.dataBits = m.captured(5).isEmpty() ? 8 : m.captured(5).toInt();
    return true;
}

void configurarLinhaSerie(QSerialPort &porta, const ParametrosSerie &p)
{
    // The cast holds for parsed destinations: the pattern takes seven digits at most, and 9999999
    // fits a qint32.
    porta.setBaudRate(qint32(p.baud), QSerialPort::AllDirections);
    // Here and below, a value outside the expected ones falls through to the last choice: no
    // parity, 1 stop bit, 8 data bits.
    porta.setParity(p.paridade == QLatin1Char('E')   ? QSerialPort::EvenParity
                    : p.paridade == QLatin1Char('O') ? QSerialPort::OddParity
                                                     : QSerialPort::NoParity);
    porta.setStopBits(p.stopBits == QLatin1String("2")     ? QSerialPort::TwoStop
                      : p.stopBits == QLatin1String("1.5") ? QSerialPort::OneAndHalfStop
                                                           : QSerialPort::OneStop);
    porta.setDataBits(p.dataBits == 5   ? QSerialPort::Data5
                      : p.dataBits == 6 ? QSerialPort::Data6
                      : p.dataBits == 7 ? QSerialPort::Data7
                                        : QSerialPort::Data8);
    porta.setFlowControl(QSerialPort::NoFlowControl);
}

QList<PortaSerieInfo> portasSerieDisponiveis()
{
    // An installed source replaces the system's list; the two are not merged.
    if (const FontePortasSerie *fonte = fonteInstalada.load())
        return fonte->portas();
    QList<PortaSerieInfo> r;
    const auto portas = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &p : portas)
        r.append(PortaSerieInfo{p.portName(), p.description(), QString()});
    return r;
}

void definirFontePortasSerie(const FontePortasSerie *fonte)
{
    fonteInstalada.store(fonte);
}

QString caminhoPortaSerie(const QString &nome)
{
    if (const FontePortasSerie *fonte = fonteInstalada.load()) {
        const QString alvo = normalizarPortaCom(nome);
        const auto portas = fonte->portas();
        for (const PortaSerieInfo &p : portas) {
            // Both sides are normalised, so "com3" finds "COM3". An entry without caminho is
            // passed over and the search goes on.
            if (normalizarPortaCom(p.nome) == alvo && !p.caminho.isEmpty())
                return p.caminho;
        }
    }
    return nome;
}

QString lerParametrosPorta(const QString &porta)
{
    QSettings s;
    return s.value(QStringLiteral("portas_com/%1").arg(porta), kParametrosPadrao).toString();
}

bool gravarParametrosPorta(const QString &porta, const QString &valor)
{
    QSettings s;
    // porta enters the key as passed, without normalizarPortaCom, so reader and writer must agree
    // on its spelling.
    s.setValue(QStringLiteral("portas_com/%1").arg(porta), valor);
    // setValue only changes the value in memory; without sync the status below would not yet tell
    // whether writing it out worked.
    s.sync();
    return s.status() == QSettings::NoError;
}

QString descreverParametrosPorta(const QString &valor)
{
    // Splits by position and checks no values: "4800:E" becomes "4800 baud, 8E1".
    const QStringList p = valor.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    const QString velocidade = p.value(0);
    const QString paridade = p.size() > 1 ? p.at(1) : QStringLiteral("N");
    const QString stopBits = p.size() > 2 ? p.at(2) : QStringLiteral("1");
    const QString dataBits = p.size() > 3 ? p.at(3) : QStringLiteral("8");
    return QStringLiteral("%1 baud, %2%3%4").arg(velocidade, dataBits, paridade, stopBits);
}
