#!/usr/bin/env python3
"""Draws Znakovnik's icon and writes it in the forms the program and the desktops use.

The icon is a sheet of paper with a folded corner, the letters "Zn" and lines of text on it,
and a red badge with a count: one design, in the 16 colours of the classic Windows palette
(black outlines, blue letters with a navy shadow, a red badge with a maroon rim, a grey shadow
under the sheet), drawn three ways:

  - at 32 by 32 pixels: the Windows icon;
  - at 16, 22 and 24 pixels as drawings of their own, every edge on a pixel, so that the small
    sizes stay sharp and readable (a scaled picture would blur), each shape where the vector
    drawing puts it at that size;
  - as a vector drawing on a 256-unit square, for the scalable icon and the larger sizes.

From them this script writes

  znakovnik.ico          the Windows icon (one 4-bit 32x32 image with its transparency mask),
                         MAINICON
  znakovnik-16.png,      the drawings for the small sizes, and znakovnik-32.png the 32-pixel
  znakovnik-22.png,      picture of the Windows icon
  znakovnik-24.png,
  znakovnik-32.png
  znakovnik-48.png,      the vector drawing rendered with smooth edges
  znakovnik-64.png,
  znakovnik-128.png,
  znakovnik-256.png
  znakovnik.svg          the vector drawing

Every PNG is the window icon at its size and goes into the hicolor icon theme.
The generated files are kept in the repository, so building the program never runs this script.
Run it again after changing a drawing:  python3 resources/make_icons.py [output-dir]
Only the Python standard library is used; the renderer below is exact to the arithmetic, so the
same script writes the same bytes everywhere.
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


# The drawings for the small sizes, one character per pixel: the letters of PIXEL_CHARS stand for
# the palette's colours in order (k black, m maroon, n navy, s silver, # grey, r red, b blue,
# w white, ...), a space is transparent.
PIXEL_CHARS = "kmgonpts#rlybfaw"
HINTED = {
    16: [
        "  kkkkkkkkk     ",
        "  kwwwwwwwkk    ",
        "  kwwwwwwwksk   ",
        "  kwbbbbwwkkkk  ",
        "  kwwwbbwbbbwk# ",
        "  kwwbbwwbwbwk# ",
        "  kwbbwwwbwbwk# ",
        "  kwbbbbwbwbwk# ",
        "  kwwwwwwwwwwk# ",
        "  kw########wk# ",
        "  kwwwwwrrrrrrr ",
        "  kwwwwrrwrwwrrm",
        "  kw##wrwwrrrwrm",
        "  kwwwwrrwrrwrrm",
        "  kkkkkrrwrwwwrm",
        "   #####mmmmmmm ",
    ],
    22: [
        "                      ",
        "   kkkkkkkkkkkk       ",
        "   kwwwwwwwwwwkk      ",
        "   kwwwwwwwwwwksk     ",
        "   kwbbbbbbwwwkssk    ",
        "   kwbbbbbbnwwkkkkk   ",
        "   kwwnnbbnnwwwwwwk#  ",
        "   kwwwbbnnwbbbbwwk#  ",
        "   kwwbbnnwwbbnbbwk#  ",
        "   kwbbbbbbwbbnbbnk#  ",
        "   kwbbbbbbnbbnbbnk#  ",
        "   kwwnnnnnnwnnwnnk#  ",
        "   kwwwwwwwwwwwwwwk#  ",
        "   kw############wk#  ",
        "   kwwwwwwwwrrrrrrrrr ",
        "   kwwwwwwwrrrwrrwwrrm",
        "   kw#####wrrwwrrrrwrm",
        "   kwwwwwwwrrrwrrrwrrm",
        "   kw####wwrrrwrrwrrrm",
        "   kwwwwwwwrrwwwrwwwmm",
        "   kkkkkkkkkmmmmmmmmm ",
        "    ################  ",
    ],
    24: [
        "                        ",
        "   kkkkkkkkkkkk         ",
        "   kwwwwwwwwwwkk        ",
        "   kwwwwwwwwwwksk       ",
        "   kwbbbbbbwwwkssk      ",
        "   kwbbbbbbnwwksssk     ",
        "   kwwnnnbbnwwkkkkkk    ",
        "   kwwwwbbnnbbbbwwwk#   ",
        "   kwwwbbnnwbbnbbwwk#   ",
        "   kwwbbnnwwbbnbbnwk#   ",
        "   kwbbbbbbwbbnbbnwk#   ",
        "   kwbbbbbbnbbnbbnwk#   ",
        "   kwwnnnnnnwnnwnnwk#   ",
        "   kwwwwwwwwwwwwwwwk#   ",
        "   kw#############wk#   ",
        "   kwwwwwwwwwwwwwwwk#   ",
        "   kwwwwwwwwwrrrrrrrrrr ",
        "   kw#######rrrwrrwwrrrm",
        "   kwwwwwwwwrrwwrrrrwrrm",
        "   kwwwwwwwwrrrwrrrwrrrm",
        "   kw#####wwrrrwrrwrrrrm",
        "   kwwwwwwwwrrwwwrwwwrmm",
        "   kkkkkkkkkkmmmmmmmmmm ",
        "    #################   ",
    ],
}


def hinted(size):
    """The drawing for a small size as rows of palette indices (or CLEAR)."""
    rows = HINTED[size]
    assert len(rows) == size and all(len(row) == size for row in rows), f"the {size} drawing"
    return [[CLEAR if c == " " else PIXEL_CHARS.index(c) for c in row] for row in rows]


# The vector drawing, on a square of VIEW units. A shape is one colour (with its opacity) filled
# over one or more outlines; outlines overlap into their union (SVG's nonzero rule, which the
# renderer follows). An outline is a start point and segments: ("L", end) or
# ("C", control1, control2, end), a cubic Bezier curve.
VIEW = 256
# 4/3 tan(pi/16): the control distance, in radii, of a cubic curve through an eighth of a circle.
EIGHTH_ARC = 0.26521648983954400922
HALF_ROOT2 = 0.70710678118654752440


def rounded(point):
    return (round(point[0], 3), round(point[1], 3))


def polygon(points):
    return (rounded(points[0]), [("L", rounded(p)) for p in points[1:]])


def box(x0, y0, x1, y1):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def on_ellipse(cx, cy, rx, ry, eighth):
    """The point at the angle eighth * 45 degrees, counted anticlockwise from the right."""
    cos, sin = [(1, 0), (HALF_ROOT2, HALF_ROOT2), (0, 1), (-HALF_ROOT2, HALF_ROOT2),
                (-1, 0), (-HALF_ROOT2, -HALF_ROOT2), (0, -1), (HALF_ROOT2, -HALF_ROOT2)][eighth % 8]
    return (cx + rx * cos, cy - ry * sin), (-sin * rx, -cos * ry)  # the point, its tangent


def arc(cx, cy, rx, ry, start, end):
    """Curve segments along an ellipse from the angle start to end, both in eighths of a turn."""
    step = 1 if end > start else -1
    segments = []
    for eighth in range(start, end, step):
        (p0, t0), (p3, t3) = on_ellipse(cx, cy, rx, ry, eighth), on_ellipse(cx, cy, rx, ry, eighth + step)
        k = EIGHTH_ARC * step
        segments.append(("C", rounded((p0[0] + k * t0[0], p0[1] + k * t0[1])),
                         rounded((p3[0] - k * t3[0], p3[1] - k * t3[1])), rounded(p3)))
    return segments


def band(cx, cy, outer, inner, start, end):
    """The band between two ellipses around (cx, cy), from the angle start to end (eighths)."""
    first, _ = on_ellipse(cx, cy, outer[0], outer[1], start)
    inner_end, _ = on_ellipse(cx, cy, inner[0], inner[1], end)
    return (rounded(first), arc(cx, cy, *outer, start, end) + [("L", rounded(inner_end))]
            + arc(cx, cy, *inner, end, start))


def rounded_box(x0, y0, x1, y1, r):
    segments = [("L", (x1 - r, y0))] + arc(x1 - r, y0 + r, r, r, 2, 0)
    segments += [("L", (x1, y1 - r))] + arc(x1 - r, y1 - r, r, r, 0, -2)
    segments += [("L", (x0 + r, y1))] + arc(x0 + r, y1 - r, r, r, -2, -4)
    segments += [("L", (x0, y0 + r))] + arc(x0 + r, y0 + r, r, r, 4, 2)
    return ((x0 + r, y0), segments)


def moved(outline, dx, dy):
    def move(p):
        return rounded((p[0] + dx, p[1] + dy))
    start, segments = outline
    return (move(start), [(s[0],) + tuple(move(p) for p in s[1:]) for s in segments])


def vector_drawing():
    """The icon as a list of (colour, opacity, outlines), painted in order."""
    # The colours of the Windows icon's palette, so that every size is the one design.
    ink, paper, flap, lines, shadow = "#000000", "#ffffff", "#c0c0c0", "#808080", "#808080"
    blue, navy, red, maroon = "#0000ff", "#000080", "#ff0000", "#800000"
    left, top, right, bottom, fold, edge = 36, 8, 216, 244, 52, 8
    sheet = [(left, top), (right - fold, top), (right, top + fold), (right, bottom), (left, bottom)]
    # The paper inside the edge; the folded corner's diagonal moves in by edge times the root of 2.
    d = edge * (2 * HALF_ROOT2)
    inside = [(left + edge, top + edge), (right - fold + edge - d, top + edge),
              (right - edge, top + fold - edge + d), (right - edge, bottom - edge),
              (left + edge, bottom - edge)]
    flap_outline = [(right - fold, top + d), (right - fold, top + fold), (right - d, top + fold)]

    letter_z = polygon([(56, 40), (128, 40), (128, 58), (82, 102), (128, 102), (128, 120),
                        (56, 120), (56, 102), (102, 58), (56, 58)])
    letter_n = [box(140, 68, 158, 120), box(182, 94, 200, 120),
                band(170, 94, (30, 26), (12, 8), 4, 0)]
    digit_1 = [polygon([(171, 186), (181, 186), (181, 230), (171, 230), (171, 199), (162, 205),
                        (160, 196)]),
               box(163, 224, 189, 232)]
    digit_2 = [band(212, 199, (15, 13), (6, 4), 4, -1),
               polygon([(212 + 6 * HALF_ROOT2, 199 + 4 * HALF_ROOT2),
                        (212 + 15 * HALF_ROOT2, 199 + 13 * HALF_ROOT2), (210, 224), (197, 224)]),
               box(197, 224, 228, 232)]
    return [
        (shadow, 1, [moved(polygon(sheet), 8, 8)]),
        (ink, 1, [polygon(sheet)]),
        (paper, 1, [polygon(inside)]),
        (flap, 1, [polygon(flap_outline)]),
        (ink, 1, [box(right - fold, top + d / 2, right - fold + edge, top + fold),
                  box(right - fold, top + fold - edge, right - d / 2, top + fold)]),
        (navy, 1, [moved(letter_z, 6, 6)] + [moved(o, 6, 6) for o in letter_n]),
        (blue, 1, [letter_z] + letter_n),
        (lines, 1, [rounded_box(60, 143, 192, 153, 5), rounded_box(60, 167, 192, 177, 5),
                    rounded_box(60, 191, 124, 201, 5), rounded_box(60, 215, 100, 225, 5)]),
        (maroon, 1, [rounded_box(142, 180, 250, 248, 18)]),
        (red, 1, [rounded_box(136, 174, 244, 242, 18)]),
        ("#ffffff", 1, digit_1 + digit_2),
    ]


CURVE_STEPS = 16   # straight pieces per curve segment when rendering
SUBROWS = 16       # sample lines per pixel row; along a line the coverage is exact


def flattened(outline):
    (x, y), segments = outline
    points = [(x, y)]
    for segment in segments:
        if segment[0] == "L":
            points.append(segment[1])
            continue
        (x0, y0), (x1, y1), (x2, y2), (x3, y3) = points[-1], segment[1], segment[2], segment[3]
        for i in range(1, CURVE_STEPS + 1):
            t = i / CURVE_STEPS
            u = 1 - t
            a, b, c, e = u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t
            points.append((a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3))
    return points


def coverage(outlines, size):
    """How much of each pixel the union of the outlines covers, 0 to 1, at size pixels."""
    scale = size / VIEW
    by_row = [[] for _ in range(size)]
    for outline in outlines:
        points = [(x * scale, y * scale) for x, y in flattened(outline)]
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if y0 == y1:
                continue
            winding = 1 if y1 > y0 else -1
            if y0 > y1:
                x0, y0, x1, y1 = x1, y1, x0, y0
            edge = (y0, y1, x0, (x1 - x0) / (y1 - y0), winding)
            for row in range(max(0, int(y0)), min(size - 1, int(y1)) + 1):
                by_row[row].append(edge)
    cover = [[0.0] * size for _ in range(size)]
    weight = 1 / SUBROWS
    for row, edges in enumerate(by_row):
        if not edges:
            continue
        partial, steps = [0.0] * (size + 1), [0.0] * (size + 1)
        for sub in range(SUBROWS):
            y = row + (sub + 0.5) / SUBROWS
            crossings = sorted((x0 + (y - y0) * slope, w)
                               for y0, y1, x0, slope, w in edges if y0 <= y < y1)
            winding = 0
            for (xa, w), (xb, _) in zip(crossings, crossings[1:]):
                winding += w
                xa, xb = max(xa, 0.0), min(xb, float(size))
                if winding == 0 or xb <= xa:
                    continue
                ia, ib = int(xa), int(xb)
                if ia == ib:
                    partial[ia] += (xb - xa) * weight
                    continue
                partial[ia] += (ia + 1 - xa) * weight
                steps[ia + 1] += weight
                steps[ib] -= weight
                partial[ib] += (xb - ib) * weight
        running = 0.0
        for x in range(size):
            running += steps[x]
            cover[row][x] = min(1.0, partial[x] + running)
    return cover


def rendered(shapes, size):
    """The vector drawing at size pixels as rows of (r, g, b, a)."""
    premultiplied = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    for colour, opacity, outlines in shapes:
        rgb = [int(colour[i:i + 2], 16) / 255 for i in (1, 3, 5)]
        for row, cover_row in zip(premultiplied, coverage(outlines, size)):
            for pixel, cover in zip(row, cover_row):
                if cover <= 0:
                    continue
                a = cover * opacity
                for i in range(3):
                    pixel[i] = rgb[i] * a + pixel[i] * (1 - a)
                pixel[3] = a + pixel[3] * (1 - a)

    def channel(value):
        return min(255, int(value * 255 + 0.5))
    return [[(0, 0, 0, 0) if p[3] <= 0 else
             tuple(channel(p[i] / p[3]) for i in range(3)) + (channel(p[3]),) for p in row]
            for row in premultiplied]


def number(value):
    return f"{value:.3f}".rstrip("0").rstrip(".")


def svg_text(shapes):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<svg xmlns="http://www.w3.org/2000/svg" width="{VIEW}" height="{VIEW}" '
           f'viewBox="0 0 {VIEW} {VIEW}">',
           '  <title>Znakovnik</title>']
    for colour, opacity, outlines in shapes:
        d = []
        for (x, y), segments in outlines:
            d.append(f"M{number(x)} {number(y)}")
            for segment in segments:
                d.append(segment[0] + " ".join(f"{number(px)} {number(py)}" for px, py in segment[1:]))
            d.append("Z")
        extra = "" if opacity == 1 else f' fill-opacity="{number(opacity)}"'
        out.append(f'  <path fill="{colour}"{extra} d="{" ".join(d)}"/>')
    out.append('</svg>')
    return "\n".join(out) + "\n"


def rgba(pixels):
    """A palette picture as rows of (r, g, b, a)."""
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



VECTOR_SIZES = (48, 64, 128, 256)


def main():
    args = [a for a in sys.argv[1:] if a != "--show"]
    out_dir = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    pixels = draw()
    shapes = vector_drawing()
    files = {
        "znakovnik.ico": ico_bytes(pixels),
        "znakovnik-32.png": png_bytes(rgba(pixels)),
        "znakovnik.svg": svg_text(shapes).encode("utf-8"),
    }
    for size in sorted(HINTED):
        files[f"znakovnik-{size}.png"] = png_bytes(rgba(hinted(size)))
    for size in VECTOR_SIZES:
        files[f"znakovnik-{size}.png"] = png_bytes(rendered(shapes, size))
    os.makedirs(out_dir, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    if "--show" in sys.argv:
        for row in pixels:
            print("".join(" " if p is CLEAR else PIXEL_CHARS[p] for p in row))


if __name__ == "__main__":
    main()
