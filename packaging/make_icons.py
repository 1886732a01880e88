#!/usr/bin/env python3
"""Draws the program's icon for the desktop: the speech bubble of PROGRAM_ICON.bmp as a
scalable SVG and as PNGs of the usual hicolor sizes (antialiased, transparent).

Run once from this folder after changing the picture; the files are kept in the tree.
"""
import struct
import zlib

NAME = "net.example.tellwater2"
GOLD, GOLD_DARK = (250, 200, 40), (150, 100, 0)
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# The bubble in a 16-unit box, the same shapes the bitmap resources are drawn from.
ELLIPSE = (8.0, 7.0, 7.3, 5.5)          # cx, cy, rx, ry
RING = 0.9                               # outline width
TAIL = ((2.6, 10.2), (6.2, 11.8), (1.0, 15.2))
DOTS = ((5.0, 7.0), (8.0, 7.0), (11.0, 7.0))
DOT_R = 0.9


def hexcolour(c):
    return "#%02x%02x%02x" % c


def write_svg(path):
    tail = " ".join("%g,%g" % p for p in TAIL)
    cx, cy, rx, ry = ELLIPSE
    dots = "\n".join('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (x, y, DOT_R, hexcolour(GOLD_DARK))
                     for x, y in DOTS)
    svg = f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 16 16">
  <title>Tellwater 2</title>
  <polygon points="{tail}" fill="{hexcolour(GOLD)}" stroke="{hexcolour(GOLD_DARK)}" stroke-width="{RING}" stroke-linejoin="round"/>
  <ellipse cx="{cx}" cy="{cy}" rx="{rx - RING / 2}" ry="{ry - RING / 2}" fill="{hexcolour(GOLD)}" stroke="{hexcolour(GOLD_DARK)}" stroke-width="{RING}"/>
{dots}
</svg>
"""
    with open(path, "w") as f:
        f.write(svg)


def inside_triangle(x, y, tri):
    (x1, y1), (x2, y2), (x3, y3) = tri

    def side(ax, ay, bx, by):
        return (x - bx) * (ay - by) - (ax - bx) * (y - by)

    d1, d2, d3 = side(x1, y1, x2, y2), side(x2, y2, x3, y3), side(x3, y3, x1, y1)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def distance_to_segment(x, y, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return ((x - px) ** 2 + (y - py) ** 2) ** 0.5


def sample(x, y):
    """The colour at a point of the 16-unit box, or None where it is transparent."""
    cx, cy, rx, ry = ELLIPSE
    for dx, dy in DOTS:
        if (x - dx) ** 2 + (y - dy) ** 2 <= DOT_R ** 2:
            return GOLD_DARK
    e = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
    if e <= 1.0:
        inner = ((x - cx) / (rx - RING)) ** 2 + ((y - cy) / (ry - RING)) ** 2
        return GOLD if inner <= 1.0 else GOLD_DARK
    edges = min(distance_to_segment(x, y, TAIL[i], TAIL[(i + 1) % 3]) for i in range(3))
    if inside_triangle(x, y, TAIL):
        return GOLD_DARK if edges <= RING / 2 else GOLD
    if edges <= RING / 2:
        return GOLD_DARK
    return None


def write_png(path, size):
    n = 4  # samples per pixel side
    rows = bytearray()
    for py in range(size):
        rows.append(0)
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = sample((px + (sx + 0.5) / n) * 16 / size, (py + (sy + 0.5) / n) * 16 / size)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                rows += bytes((r // a, g // a, b // a, 255 * a // (n * n)))
            else:
                rows += b"\0\0\0\0"

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


write_svg("icons/%s.svg" % NAME)
for s in SIZES:
    write_png("icons/%s-%d.png" % (NAME, s), s)
