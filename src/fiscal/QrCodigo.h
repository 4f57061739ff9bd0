#pragma once

#include <QString>

// texto as a QR code (text mode, error correction MEDIUM) in a PNG data URL:
// escala pixels per module and a quiet zone of margem modules on every side.
// Empty when the text cannot be encoded.
QString qrPngDataUrl(const QString &texto, int escala = 4, int margem = 4);
