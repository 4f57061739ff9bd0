#!/usr/bin/env python3
"""Draws the embedded logo and check icons (plain PNG, no dependencies)."""
import math, struct, zlib, sys

def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(sum((px(x, y) for x in range(w)), ())) for y in range(h))
    def chunk(t, d):
        c = struct.pack('>I', len(d)) + t + d
        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

def cobertura(d):  # anti-aliased edge from signed distance (negative inside)
    return max(0.0, min(1.0, 0.5 - d))

def seg_dist(px, py, ax, ay, bx, by):
    vx, vy, wx, wy = bx - ax, by - ay, px - ax, py - ay
    t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))

def logo(x, y):
    s = 128.0; cx = cy = s / 2; px, py = x + 0.5, y + 0.5
    fundo = cobertura(math.hypot(px - cx, py - cy) - 60)
    # a "T" of two bars
    barra = max(cobertura(max(abs(px - cx) - 34, abs(py - 40) - 9)),
                cobertura(max(abs(px - cx) - 9, abs(py - 70) - 36)))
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
    png(destino + '/logo.png', 128, 128, logo)
    png(destino + '/check.png', 64, 64, check)
