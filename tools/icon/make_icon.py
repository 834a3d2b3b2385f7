#!/usr/bin/env python3
"""Draws the program's main icon, a golden key over a database cylinder, and
writes it as a PNG (default: res/tarvo-icon.png beside this tool's repository).

Only the standard library is used: each pixel is the average of 4x4 samples
of a small scene of outlined shapes, so the edges come out smooth.

    python3 tools/icon/make_icon.py [output.png] [size]
"""
import math
import os
import struct
import sys
import zlib

# The scene is drawn in a 64 x 64 design space and scaled to the size asked for.
DESIGN = 64.0

BODY = (58, 110, 165)
BODY_LIGHT = (104, 152, 206)
TOP = (150, 190, 232)
DB_LINE = (36, 74, 115)
KEY = (232, 172, 40)
KEY_LIGHT = (250, 214, 110)
KEY_LINE = (128, 82, 0)

CYL_CX, CYL_RX, CYL_RY = 26.0, 18.0, 6.0
CYL_TOP, CYL_BOTTOM = 17.0, 50.0
BANDS = (28.0, 39.0)

RING_CX, RING_CY, RING_R, HOLE_R = 46.0, 23.0, 10.0, 4.0


def ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2


def in_cylinder(x, y, m):
    if CYL_CX - CYL_RX - m <= x <= CYL_CX + CYL_RX + m and CYL_TOP <= y <= CYL_BOTTOM:
        return True
    for cy in (CYL_TOP, CYL_BOTTOM):
        if ellipse(x, y, CYL_CX, cy, CYL_RX + m, CYL_RY + m) <= 1.0:
            return True
    return False


def on_lower_arc(x, y, cy, width):
    """Near the front (lower) half of the cylinder's cross-section at height cy."""
    if y < cy:
        return False
    f = ellipse(x, y, CYL_CX, cy, CYL_RX, CYL_RY)
    return abs(math.sqrt(f) - 1.0) * CYL_RY < width


def in_key(x, y, m):
    d = math.hypot(x - RING_CX, y - RING_CY)
    if HOLE_R - m <= d <= RING_R + m:
        return True
    if RING_CX - 2.5 - m <= x <= RING_CX + 2.5 + m and RING_CY <= y <= 59.0 + m:
        return True
    for top, bottom in ((46.0, 50.0), (53.0, 57.0)):
        if RING_CX <= x <= RING_CX + 8.5 + m and top - m <= y <= bottom + m:
            return True
    return False


def shade(base, light, t):
    t = max(0.0, min(1.0, t))
    return tuple(round(b + (l - b) * t) for b, l in zip(base, light))


def sample(x, y):
    """The colour (r, g, b, a) of the scene at design coordinates x, y."""
    colour = None
    if in_cylinder(x, y, 1.2):
        colour = DB_LINE
        if in_cylinder(x, y, 0.0):
            if ellipse(x, y, CYL_CX, CYL_TOP, CYL_RX, CYL_RY) <= 1.0:
                colour = TOP
            elif any(on_lower_arc(x, y, band, 0.7) for band in BANDS):
                colour = DB_LINE
            else:
                # Lit from the upper left.
                colour = shade(BODY, BODY_LIGHT, 1.0 - abs(x - (CYL_CX - 7.0)) / CYL_RX)
    if in_key(x, y, 1.2):
        colour = KEY_LINE
        if in_key(x, y, 0.0):
            colour = shade(KEY, KEY_LIGHT, 1.0 - math.hypot(x - 42.0, y - 18.0) / 14.0)
    return (0, 0, 0, 0) if colour is None else colour + (255,)


def render(size):
    rows = []
    n = 4
    scale = DESIGN / size
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = sample((px + (sx + 0.5) / n) * scale, (py + (sy + 0.5) / n) * scale)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3] > 0:
                row += bytes(round(acc[i] / acc[3]) for i in range(3))
            else:
                row += b"\0\0\0"
            row.append(round(alpha))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) +
            chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "res", "tarvo-icon.png")
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    with open(out, "wb") as f:
        f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
