/*
 * Draws a text as a QR code image and, on top of that, as a PNG data URL. A failed encoding comes
 * back as a null image, which the data URL turns into an empty text, so callers test the result
 * instead of catching exceptions.
 */
#include "fiscal/QrCodigo.h"

#include <QBuffer>
#include <QByteArray>
#include <QLoggingCategory>

#include <qrcodegen/qrcodegen.hpp>

#include <exception>

QImage qrImagem(const QString &texto, int escala, int margem)
{
    if (escala < 1 || margem < 0)
        return QImage();
    try {
        const QByteArray utf8 = texto.toUtf8();
        const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int n = qr.getSize();
        // The margin counts on both sides: 21 modules at scale 4 and margin 4 give 4 * (21 + 8) =
        // 116 pixels.
        const int lado = escala * (n + 2 * margem);
        QImage img(lado, lado, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QRgb preto = qRgb(0, 0, 0);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if (!qr.getModule(x, y))
                    continue;
                for (int dy = 0; dy < escala; ++dy) {
                    // The cast relies on Format_RGB32 holding one 32-bit QRgb per pixel; another
                    // image format would need other writing code.
                    auto *linha = reinterpret_cast<QRgb *>(img.scanLine(escala * (margem + y) + dy));
                    for (int dx = 0; dx < escala; ++dx)
                        linha[escala * (margem + x) + dx] = preto;
                }
            }
        }
        return img;
    } catch (const std::exception &e) {
        // qrcodegen throws when the text is too long for the largest symbol.
        qWarning("FiscalManager: código QR não gerado: %s", e.what());
        return QImage();
    } catch (...) {
        return QImage();
    }
}

QString qrPngDataUrl(const QString &texto, int escala, int margem)
{
    const QImage img = qrImagem(texto, escala, margem);
    if (img.isNull())
        return QString();
    QByteArray png;
    QBuffer buf(&png);
    if (!buf.open(QIODevice::WriteOnly) || !img.save(&buf, "PNG"))
        return QString();
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
