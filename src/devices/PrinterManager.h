#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Receipt-printer tickets and the delivery of raw byte streams to printers.
// Every call is one synchronous attempt with time limits; failures return
// false with a translated sentence in erro.
namespace PrinterManager {

// A printing text of the translation tables with ":sistema" filled in by the
// platform's printing system (CUPS, Windows): every text that names it comes
// through here.
QString textoImpressao(const QString &chave, QVariantMap vars = {});

// ---- ticket bytes ----

// The text reduced to characters U+0000..U+00FF: typographic dashes, quotes,
// bullet, no-break space, arrow, ellipsis and euro sign get ASCII substitutes,
// accents are dropped, other characters outside Latin-1 vanish. Control
// characters other than line feed are dropped (a tab becomes a blank), so no
// text can carry printer commands into a ticket.
QString normalizarTexto(const QString &texto);
// ESC @, the Latin-1 bytes of the normalised text, three line feeds, full cut.
QByteArray bytesTalao(const QString &texto);
// The ticket followed by a QR code of the UTF-8 bytes of qr drawn by the
// printer; the plain ticket when qr is empty.
QByteArray bytesTalaoComQr(const QString &texto, const QString &qr);

// ---- destinations ----

// What a destination text names, in the order the forms are tried.
struct DestinoImpressora {
    enum Tipo { Vazio, Rede, Bluetooth, Usb, Serie, Sistema };
    Tipo tipo = Vazio;
    // Rede: host as written and port (9100 when absent; may exceed 65535).
    QString host;
    int porta = 0;
    // Bluetooth: the device address as written.
    QString endereco;
    // Serie: normalised port name and line parameters.
    QString portaSerie;
    qint64 baud = 9600;
    QChar paridade = QLatin1Char('N'); // 'N', 'E' or 'O'
    QString stopBits = QStringLiteral("1"); // "1", "1.5" or "2"
    int dataBits = 8;
    // Sistema: the installed printer's name, exactly as passed.
    QString nomeSistema;
};

DestinoImpressora analisarDestino(const QString &destino);

// Time limits of a delivery, in ms.
constexpr int LIGAR_MS = 3000;
constexpr int ESCREVER_MS = 3000;
constexpr int DESLIGAR_MS = 1000;

// ---- sending ----

// Delivers every byte to the destination. True when all bytes were delivered.
[[nodiscard]] bool enviar(const QString &destino, const QByteArray &dados, QString *erro);
[[nodiscard]] bool imprimirTalao(const QString &destino, const QString &texto, QString *erro);
[[nodiscard]] bool imprimirTalaoComQr(const QString &destino, const QString &texto, const QString &qr, QString *erro);
// Report of the last successful network delivery: "host:porta -> peer:porta
// (n bytes, a partir de local)"; empty when the last call of enviar delivered
// nothing over the network.
QString ultimoEnvio();

} // namespace PrinterManager
