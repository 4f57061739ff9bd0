#pragma once

#include <QChar>
#include <QString>

// Reads one weight from a scale in one blocking call. The destination is
// "IP[:port]" (TCP, port 9000 by default) or a serial port
// "COMn|ttyUSBn|ttyACMn|ttySn[:baud][:parity][:stop bits][:data bits]".
// Protocols: "generico", "dolar", "tpv_1", "dibal_g" (the scale transmits,
// the weight is taken out of the text) and "asep_dialog06" (request and
// reply over a serial port). Any other code reads like "generico".
namespace BalancaManager {

// True when a weight (kg) was read into peso; otherwise false with a
// translated sentence in erro. peso is untouched on failure, erro on success.
bool lerPeso(const QString &destino, const QString &protocolo, double *peso, QString *erro, int timeoutMs);

// Parses the serial form of a destination. The outputs are written only when
// it matches: port name (COM upper-cased, a leading "/dev/" removed), baud
// rate (9600), parity letter upper-cased ('N'), stop bits ("1"), data bits (8).
bool interpretarPortaSerie(const QString &destino, QString &porta, int &baud, QChar &paridade, QString &stopBits,
                           int &dataBits);

// The weight in the bytes a text-protocol scale sent: the last number of one
// to four digits, a point or comma and one to three decimals that is below
// 1000 in size; a minus sign before it (blanks allowed between) makes it
// negative. A number run into other digits is not a weight. With
// ultimoCortado, a last number that touches the end of the bytes is taken
// only when there is no earlier one (the reading stopped inside a frame).
bool extrairPeso(const QByteArray &dados, double *peso, bool ultimoCortado = false);

} // namespace BalancaManager
