#!/usr/bin/env python3
"""Draws the window icon and the logo and writes them beside this script.

icon.png: 32 x 32 pixels, 8 bits per pixel with a 256-colour palette (index 0
transparent). logo.bmp: 41 x 64 pixels, 24-bit colour. Both are drawn from a few
shapes, supersampled for soft edges, so the files can be made again at will.
"""

import math
import os
import struct
import zlib

SAMPLES = 4

NAVY = (16, 24, 96)
DEEP = (4, 8, 40)
GOLD = (232, 184, 48)
DARK_GOLD = (150, 104, 16)
WHITE = (248, 248, 240)
STEEL = (176, 188, 204)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def inside_shield(x, y):
    # A heater shield on the unit square: straight top, sides curving to a point.
    if y < 0.08 or y > 0.96 or x < 0.08 or x > 0.92:
        return False
    half = 0.42 if y < 0.5 else 0.42 * math.sqrt(max(0.0, 1 - ((y - 0.5) / 0.46) ** 2))
    return abs(x - 0.5) <= half


def inside_arrow(x, y):
    shaft = abs(x - 0.5) <= 0.08 and 0.22 <= y <= 0.52
    head = 0.50 <= y <= 0.74 and abs(x - 0.5) <= (0.74 - y) * 0.9
    return shaft or head


def icon_colour(x, y):
    """The icon at a point of the unit square, or None where it is transparent."""
    if not inside_shield(x, y):
        return None
    edge = min(
        inside_shield(x - 0.07, y), inside_shield(x + 0.07, y),
        inside_shield(x, y - 0.07), inside_shield(x, y + 0.07))
    if not edge:
        return mix(GOLD, DARK_GOLD, y)
    if inside_arrow(x, y):
        return WHITE
    return mix(NAVY, DEEP, y)


def logo_colour(x, y):
    """A standing figure with a raised sword on a night-blue field, framed in gold."""
    if x < 0.05 or x > 0.95 or y < 0.03 or y > 0.97:
        return GOLD
    colour = mix(NAVY, DEEP, y)
    px, py = x * 41, y * 64
    # Head, body, arm, legs.
    if (px - 18.5) ** 2 + (py - 13.0) ** 2 <= 5.5 ** 2:
        colour = GOLD
    body_half = 0.09 + (y - 0.30) * 0.30
    if 0.30 <= y <= 0.70 and abs(x - 0.45) <= body_half:
        colour = GOLD
    if abs((py - 22.0) - (px - 21.0) * 0.42) <= 1.6 and 21.0 <= px <= 31.0:
        colour = GOLD
    if 0.70 <= y <= 0.90 and 0.05 <= abs(x - 0.45) <= 0.15:
        colour = DARK_GOLD
    # The sword, held up on the right.
    if 0.73 <= x <= 0.79 and 0.08 <= y <= 0.40:
        colour = STEEL
    if 0.64 <= x <= 0.88 and 0.40 <= y <= 0.43:
        colour = GOLD
    return colour


def render(width, height, shade):
    """Pixels as RGB tuples, or None for transparent, averaged over subsamples."""
    pixels = []
    for row in range(height):
        line = []
        for column in range(width):
            total = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = (column + (sx + 0.5) / SAMPLES) / width
                    v = (row + (sy + 0.5) / SAMPLES) / height
                    colour = shade(u, v)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            if covered * 2 < SAMPLES * SAMPLES:
                line.append(None)
            else:
                line.append(tuple(round(c / covered) for c in total))
        pixels.append(line)
    return pixels


def palette_256():
    # Index 0 is transparent; a 6 x 7 x 6 colour cube and three greys fill the rest.
    colours = [(0, 0, 0)]
    for r in range(6):
        for g in range(7):
            for b in range(6):
                colours.append((r * 51, g * 42 + (g == 6) * 3, b * 51))
    colours += [(64, 64, 64), (128, 128, 128), (192, 192, 192)]
    assert len(colours) == 256
    return colours


def nearest(palette, colour):
    return min(range(1, 256),
               key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_indexed_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    palette = palette_256()
    rows = b""
    for line in pixels:
        rows += b"\x00" + bytes(0 if c is None else nearest(palette, c) for c in line)
    header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"PLTE", b"".join(bytes(c) for c in palette)) +
            png_chunk(b"tRNS", b"\x00") +
            png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(data)


def write_bmp24(path, pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    image = b""
    for line in reversed(pixels):
        row = b"".join(bytes((c[2], c[1], c[0])) for c in line)
        image += row + b"\x00" * (stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 3780, 3780, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    with open(path, "wb") as out:
        out.write(header + info + image)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_indexed_png(os.path.join(here, "icon.png"), render(32, 32, icon_colour))
    write_bmp24(os.path.join(here, "logo.bmp"), render(41, 64, logo_colour))


if __name__ == "__main__":
    main()
