#pragma once

#include <QString>

struct Guia;

// Texts of a stored transport document, read-only; from the document and the
// store identity of AppFiscal.
// The fiscal QR text; empty outside the Portuguese module.
QString textoQrGuia(const Guia &g);
// One 40-column copy for the receipt printer, via printed under the reference.
QString textosGuiaTalao(const Guia &g, const QString &via);
