/*
 * Builds ESC/POS command sequences as byte arrays for the caller to join and send; nothing here
 * talks to a printer.
 */
#include "devices/EscPos.h"

namespace EscPos {

namespace {
QByteArray bytes(std::initializer_list<unsigned char> v)
{
    QByteArray r;
    r.reserve(int(v.size()));
    for (unsigned char c : v)
        r.append(char(c));
    return r;
}
} // namespace

QByteArray inicializar()
{
    return bytes({0x1B, 0x40});
}

QByteArray corteTotal()
{
    return bytes({0x1D, 0x56, 0x00});
}

// A negative n gives no line feeds.
QByteArray avancos(int n)
{
    return QByteArray(qMax(0, n), '\n');
}

QByteArray alinhamento(int n)
{
    return bytes({0x1B, 0x61, static_cast<unsigned char>(n)});
}

QByteArray qrCodigo(const QByteArray &dados)
{
    // The length counts the three bytes 0x31 0x50 0x30 ahead of the data: 300 bytes give 303, sent
    // low byte first as 47 and 1. Two length bytes limit dados to 65532 bytes.
    const qsizetype n = dados.size() + 3;
    QByteArray r;
    r += bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00}); // model 2
    r += bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x06});       // module size 6
    r += bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});       // error correction M
    r += bytes({0x1D, 0x28, 0x6B, static_cast<unsigned char>(n % 256), static_cast<unsigned char>((n / 256) % 256),
                0x31, 0x50, 0x30});                                      // store
    r += dados;
    r += bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});       // print
    return r;
}

} // namespace EscPos
