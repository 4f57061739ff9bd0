#pragma once

#include <QChar>
#include <QList>
#include <QString>

class QSerialPort;

// Serial ports shared by the printer and scale code.

// A name that starts with "COM" in any case is upper-cased as a whole
// (com3 -> COM3); any other name is returned unchanged (ttyUSB0).
QString normalizarPortaCom(const QString &nome);

// One serial port present on this computer, as the system reports it.
struct PortaSerieInfo {
    PortaSerieInfo() = default;
    // By field, in order; a field added later keeps its default.
    PortaSerieInfo(const QString &nome, const QString &descricao, const QString &caminho)
        : nome(nome), descricao(descricao), caminho(caminho)
    {
    }

    QString nome;
    QString descricao;
    QString caminho; // device to open; empty means the name itself
};

// The serial ports present, in the order the system reports them.
QList<PortaSerieInfo> portasSerieDisponiveis();

// ---- serial destinations (printers and scales) ----

// "COM3:9600:N:1:8", "/dev/ttyUSB0:4800", "ttyACM1": the port, then speed,
// parity, stop bits and data bits, each optional but in that order.
struct ParametrosSerie {
    QString porta; // COM upper-cased, a leading "/dev/" taken off
    qint64 baud = 9600;
    QChar paridade = QLatin1Char('N');      // 'N', 'E' or 'O'
    QString stopBits = QStringLiteral("1"); // "1", "1.5" or "2"
    int dataBits = 8;                       // 5 to 8
};
// False, and p untouched, when destino is not of that form.
bool interpretarDestinoSerie(const QString &destino, ParametrosSerie &p);
// Sets speed, parity, stop and data bits of porta, without flow control;
// the device to open is set by the caller.
void configurarLinhaSerie(QSerialPort &porta, const ParametrosSerie &p);

// ---- per-port parameters and the port source (scales, peripherals page) ----

// Serial parameters kept per port in the user's settings store (QSettings with
// the application's names) under "portas_com/<port>" as
// "speed:parity:stop bits:data bits"; "9600:N:1:8" when the key is absent.
QString lerParametrosPorta(const QString &porta);
// False when the store could not be written.
[[nodiscard]] bool gravarParametrosPorta(const QString &porta, const QString &valor);
// "9600:N:1:8" -> "9600 baud, 8N1"; missing parts take 8, N and 1.
QString descreverParametrosPorta(const QString &valor);

// Where the list of ports comes from. The system's enumeration is used unless
// another source is installed (a stand-in for tests or a platform).
class FontePortasSerie {
public:
    virtual ~FontePortasSerie() = default;
    virtual QList<PortaSerieInfo> portas() const = 0;
};
// nullptr puts the system's enumeration back. The source must outlive its use.
void definirFontePortasSerie(const FontePortasSerie *fonte);
// The device to open for a port name: the installed source's caminho for that
// (normalised) name when it gives one, otherwise the name as passed.
QString caminhoPortaSerie(const QString &nome);
