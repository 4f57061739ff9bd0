#!/usr/bin/env python3
"""Draws the embedded logo and check icons (plain PNG), and the program icon
(icons/tarvelopos.ico: the logo at six sizes in one icon group), with no
dependencies."""
import math, struct, zlib, sys

def png_bytes(w, h, px):
    raw = b''.join(b'\x00' + bytes(sum((px(x, y) for x in range(w)), ())) for y in range(h))
    def chunk(t, d):
        c = struct.pack('>I', len(d)) + t + d
        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    return data + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')

def png(path, w, h, px):
    open(path, 'wb').write(png_bytes(w, h, px))

# Sizes of the program icon: the small ones as 32-bit bitmaps (every reader
# takes them), 256 as PNG (as Windows keeps its large icons).
TAMANHOS_ICONE = (16, 24, 32, 48, 64, 256)

def dib(n, px):
    """A 32-bit BGRA bitmap of an icon entry: header of twice the height, rows
    bottom-up, then the AND mask (all zero: the alpha channel decides)."""
    cab = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    linhas = []
    for y in range(n - 1, -1, -1):
        linha = bytearray()
        for x in range(n):
            r, g, b, a = px(x, y)
            linha += bytes((b, g, r, a))
        linhas.append(bytes(linha))
    mascara = b'\x00' * (((n + 31) // 32) * 4 * n)
    return cab + b''.join(linhas) + mascara

def ico(path, tamanhos, desenho):
    """One icon group: the ICO header, a directory entry per size, the images."""
    imagens = [png_bytes(n, n, desenho(n)) if n >= 256 else dib(n, desenho(n)) for n in tamanhos]
    data = struct.pack('<HHH', 0, 1, len(tamanhos))
    pos = 6 + 16 * len(tamanhos)
    for n, img in zip(tamanhos, imagens):
        data += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(img), pos)
        pos += len(img)
    open(path, 'wb').write(data + b''.join(imagens))

def cobertura(d):  # anti-aliased edge from signed distance (negative inside)
    return max(0.0, min(1.0, 0.5 - d))

def seg_dist(px, py, ax, ay, bx, by):
    vx, vy, wx, wy = bx - ax, by - ay, px - ax, py - ay
    t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))

def logo_em(n):
    """The logo drawn on n x n pixels (its shapes are laid out on 128)."""
    k = 128.0 / n
    def desenho(x, y):
        s = 128.0; cx = cy = s / 2; px, py = (x + 0.5) * k, (y + 0.5) * k
        fundo = cobertura((math.hypot(px - cx, py - cy) - 60) / k)
        # a "T" of two bars
        barra = max(cobertura(max(abs(px - cx) - 34, abs(py - 40) - 9) / k),
                    cobertura(max(abs(px - cx) - 9, abs(py - 70) - 36) / k))
        return cor_logo(fundo, barra)
    return desenho

def cor_logo(fundo, barra):
    r, g, b = 0x1f, 0xa3, 0x8a
    r = int(r + (255 - r) * barra); g = int(g + (255 - g) * barra); b = int(b + (255 - b) * barra)
    return (r, g, b, int(255 * fundo))

def check(x, y):
    s = 64.0; px, py = x + 0.5, y + 0.5
    fundo = cobertura(math.hypot(px - 32, py - 32) - 30)
    d = min(seg_dist(px, py, 17, 33, 28, 44), seg_dist(px, py, 28, 44, 48, 22))
    traco = cobertura(d - 4.5)
    r = int(0x2e + (255 - 0x2e) * traco); g = int(0xb8 + (255 - 0xb8) * traco); b = int(0x5c + (255 - 0x5c) * traco)
    return (r, g, b, int(255 * fundo))

if __name__ == '__main__':
    destino = sys.argv[1] if len(sys.argv) > 1 else 'icons'
    png(destino + '/logo.png', 128, 128, logo_em(128))
    png(destino + '/check.png', 64, 64, check)
    ico(destino + '/tarvelopos.ico', TAMANHOS_ICONE, logo_em)
