#!/usr/bin/env python3
"""Draws Znakovnik's icon and writes it in the forms the program and the desktops use.

The icon is one 32 by 32 picture in the 16 colours of the classic Windows palette: a sheet of
paper with a folded corner, the letters "Zn" and lines of text on it, and a red badge with a
count. From it this script writes

  znakovnik.ico        the Windows icon (one 4-bit image with its transparency mask), MAINICON
  znakovnik.png        the same picture, the window icon compiled into the program
  znakovnik-64.png,    the same picture enlarged pixel for pixel,
  znakovnik-128.png,   for the hicolor icon theme
  znakovnik-256.png
  znakovnik.svg        the same picture as squares, for the scalable icon theme

The generated files are kept in the repository, so building the program never runs this script.
Run it again after changing the drawing:  python3 resources/make_icons.py [output-dir]
Only the Python standard library is used.
"""

import os
import struct
import sys
import zlib

SIZE = 32

# The 16 colours, in the order of the classic Windows palette (index = 4-bit pixel value).
PALETTE = [
    (0x00, 0x00, 0x00),  # 0 black
    (0x80, 0x00, 0x00),  # 1 maroon
    (0x00, 0x80, 0x00),  # 2 green
    (0x80, 0x80, 0x00),  # 3 olive
    (0x00, 0x00, 0x80),  # 4 navy
    (0x80, 0x00, 0x80),  # 5 purple
    (0x00, 0x80, 0x80),  # 6 teal
    (0xC0, 0xC0, 0xC0),  # 7 silver
    (0x80, 0x80, 0x80),  # 8 grey
    (0xFF, 0x00, 0x00),  # 9 red
    (0x00, 0xFF, 0x00),  # 10 lime
    (0xFF, 0xFF, 0x00),  # 11 yellow
    (0x00, 0x00, 0xFF),  # 12 blue
    (0xFF, 0x00, 0xFF),  # 13 fuchsia
    (0x00, 0xFF, 0xFF),  # 14 aqua
    (0xFF, 0xFF, 0xFF),  # 15 white
]
BLACK, MAROON, NAVY, SILVER, GREY, RED, BLUE, WHITE = 0, 1, 4, 7, 8, 9, 12, 15
CLEAR = None  # a transparent pixel

LETTER_Z = [
    "#########",
    "#########",
    ".....###.",
    "....###..",
    "...###...",
    "..###....",
    ".###.....",
    "###......",
    "#########",
    "#########",
]
LETTER_N = [
    "##.####.",
    "########",
    "###..###",
    "##....##",
    "##....##",
    "##....##",
    "##....##",
]
DIGITS = {
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
}


def draw():
    """Returns the picture as SIZE rows of SIZE palette indices (or CLEAR)."""
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]

    def put(x, y, colour):
        pixels[y][x] = colour

    def fill(x0, y0, x1, y1, colour):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                put(x, y, colour)

    def stamp(glyph, x0, y0, colour, shadow=None):
        for dy, row in enumerate(glyph):
            for dx, cell in enumerate(row):
                if cell == "#":
                    if shadow is not None:
                        put(x0 + dx + 1, y0 + dy + 1, shadow)
        for dy, row in enumerate(glyph):
            for dx, cell in enumerate(row):
                if cell == "#":
                    put(x0 + dx, y0 + dy, colour)

    # The sheet: white with a black edge, its top right corner folded over.
    left, top, right, bottom, fold = 4, 1, 26, 30, 6
    fill(left, top, right, bottom, WHITE)
    for x in range(left, right + 1):
        put(x, top, BLACK)
        put(x, bottom, BLACK)
    for y in range(top, bottom + 1):
        put(left, y, BLACK)
        put(right, y, BLACK)
    # grey shadow along the right and bottom edges
    for y in range(top + fold + 1, bottom + 2):
        if y < SIZE:
            put(right + 1, y, GREY)
    for x in range(left + 1, right + 2):
        put(x, bottom + 1, GREY)
    # the folded corner: cut away above the diagonal, the flap below it in silver
    for i in range(fold + 1):
        y = top + i
        for x in range(right - fold + i + 1, right + 2):
            put(x, y, CLEAR)
        put(right - fold + i, y, BLACK)
    for y in range(top, top + fold + 1):
        for x in range(right - fold, right - fold + (y - top)):
            if x > right - fold:
                put(x, y, SILVER)
        put(right - fold, y, BLACK)
    for x in range(right - fold, right + 1):
        put(x, top + fold, BLACK)

    # "Zn" in blue with a navy shadow.
    stamp(LETTER_Z, left + 3, top + 4, BLUE, NAVY)
    stamp(LETTER_N, left + 13, top + 7, BLUE, NAVY)

    # Lines of text, the last ones cut short by the badge.
    for y, x1 in ((18, 23), (21, 23), (24, 15), (27, 12)):
        fill(left + 3, y, x1, y, GREY)

    # The badge with a count: red, with a maroon rim on its lower right and white digits.
    bx0, by0, bx1, by1 = 17, 22, 30, 30
    fill(bx0 + 1, by0, bx1 - 1, by1, RED)
    fill(bx0, by0 + 1, bx1, by1 - 1, RED)
    for x in range(bx0 + 1, bx1):
        put(x, by1, MAROON)
    for y in range(by0 + 1, by1):
        put(bx1, y, MAROON)
    put(bx1 - 1, by1 - 1, MAROON)
    stamp(DIGITS["1"], bx0 + 3, by0 + 2, WHITE)
    stamp(DIGITS["2"], bx0 + 8, by0 + 2, WHITE)
    return pixels


def rgba(pixels):
    """The picture as rows of (r, g, b, a)."""
    return [[(0, 0, 0, 0) if p is CLEAR else PALETTE[p] + (255,) for p in row] for row in pixels]


def ico_bytes(pixels):
    """A Windows icon file holding the picture as its only image: 32x32, 4 bits per pixel."""
    xor_rows, and_rows = [], []
    for row in reversed(pixels):  # a DIB is stored bottom row first
        xor = bytearray()
        for x in range(0, SIZE, 2):
            hi = row[x] if row[x] is not CLEAR else 0
            lo = row[x + 1] if row[x + 1] is not CLEAR else 0
            xor.append(hi << 4 | lo)
        xor_rows.append(bytes(xor))  # 16 bytes: already a multiple of 4
        mask = 0
        for x, p in enumerate(row):
            if p is CLEAR:
                mask |= 1 << (SIZE - 1 - x)
        and_rows.append(struct.pack(">I", mask))  # 32 bits, most significant first
    xor_data, and_data = b"".join(xor_rows), b"".join(and_rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(xor_data) + len(and_data), 0, 0, 0, 0)
    image = header + palette + xor_data + and_data
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png_bytes(rows):
    """An 8-bit RGBA PNG of the given rows of (r, g, b, a)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def enlarged(rows, factor):
    return [[px for px in row for _ in range(factor)] for row in rows for _ in range(factor)]


def svg_text(pixels):
    """The picture as an SVG of one rectangle per horizontal run of equal pixels."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
           f'viewBox="0 0 {SIZE} {SIZE}" shape-rendering="crispEdges">',
           '  <title>Znakovnik</title>']
    for y, row in enumerate(pixels):
        x = 0
        while x < SIZE:
            p = row[x]
            run = 1
            while x + run < SIZE and row[x + run] == p:
                run += 1
            if p is not CLEAR:
                r, g, b = PALETTE[p]
                out.append(f'  <rect x="{x}" y="{y}" width="{run}" height="1" '
                           f'fill="#{r:02x}{g:02x}{b:02x}"/>')
            x += run
    out.append('</svg>')
    return "\n".join(out) + "\n"


def main():
    args = [a for a in sys.argv[1:] if a != "--show"]
    out_dir = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    pixels = draw()
    rows = rgba(pixels)
    files = {
        "znakovnik.ico": ico_bytes(pixels),
        "znakovnik.png": png_bytes(rows),
        "znakovnik.svg": svg_text(pixels).encode("utf-8"),
    }
    for factor in (2, 4, 8):
        files[f"znakovnik-{SIZE * factor}.png"] = png_bytes(enlarged(rows, factor))
    os.makedirs(out_dir, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    if "--show" in sys.argv:
        chars = "kmgonpts#rlybfaw"
        for row in pixels:
            print("".join(" " if p is CLEAR else chars[p] for p in row))


if __name__ == "__main__":
    main()
