#pragma once

#include <QString>

// Values that go into an HTTP header line (the back-office key, the central
// monitor's key, the device header, the SOAP action). A control character
// (C0, DEL, C1) or a line or paragraph separator could end the line and start
// another header, so such a value is refused where it enters and again by
// the road (http/PedidoExterno.h) before any request leaves.
bool valorCabecalhoSeguro(const QString &valor);

// Whether the setting of that name is sent in a header.
bool configEmCabecalho(const QString &chave);
