#pragma once

#include <QString>

struct DadosRecibo;

// The receipt as a self-contained HTML page (screen and page printers). Every
// text taken from data is HTML-escaped; the QR code is the image resource
// "qr" when dados.temImagemQr. Reads the store identity and fiscal module now,
// and the exemption mentions through dados.db when set.
QString paginaReciboHtml(const DadosRecibo &dados);
