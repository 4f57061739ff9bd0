#pragma once

#include <QImage>
#include <QString>

// texto as a QR code (text mode, error correction MEDIUM): black modules of
// escala x escala pixels on white, 32-bit RGB, with a quiet zone of margem
// modules on every side. A null image when the text cannot be encoded.
QImage qrImagem(const QString &texto, int escala = 4, int margem = 4);
// The same image as a PNG data URL; empty when the text cannot be encoded.
QString qrPngDataUrl(const QString &texto, int escala = 4, int margem = 4);
