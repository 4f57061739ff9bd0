#pragma once

#include <QByteArray>

struct DadosRecibo;

// Width of the receipt-printer text, in characters.
constexpr int LARGURA_TALAO_RECIBO = 42;

// The receipt as ESC/POS bytes for a 42-column receipt printer: fixed
// Portuguese labels, text folded to Latin-1 (no control characters), the
// fiscal QR code drawn by the printer, three line feeds and a full cut.
// Widths are counted on the folded text. Reads the store identity and fiscal
// module now, and the exemption mentions through dados.db when set.
QByteArray talaoReciboEscPos(const DadosRecibo &dados);
