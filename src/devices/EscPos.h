#pragma once

#include <QByteArray>

// ESC/POS command bytes used by the receipt tickets.
namespace EscPos {

// ESC @: initialise the printer.
QByteArray inicializar();
// GS V 0: full cut.
QByteArray corteTotal();
// n line feeds.
QByteArray avancos(int n);
// ESC a n: 0 left, 1 centre, 2 right.
QByteArray alinhamento(int n);
// GS ( k sequence that draws a QR code of the given bytes: model 2, module
// size 6 dots, error correction M, store the data, print it. The data is sent
// as is; its length goes in the two length bytes of the store command.
QByteArray qrCodigo(const QByteArray &dados);

} // namespace EscPos
