#pragma once

#include <QString>

// Values that go into an HTTP header line (the back-office key, the central
// monitor's key, the device header). A control character (C0, DEL, C1) or a
// line or paragraph separator could end the line and start another header,
// so such a value is refused where it enters and again before a request.
bool valorCabecalhoSeguro(const QString &valor);

// Whether the setting of that name is sent in a header.
bool configEmCabecalho(const QString &chave);
