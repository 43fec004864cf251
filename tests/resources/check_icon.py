#!/usr/bin/env python3
"""Checks Znakovnik's icon files by parsing them.

  check_icon.py files <resources-dir> <make_icons.py> <rsvg-convert>
      znakovnik.ico: one 32x32 image, 4 bits per pixel with a 16-colour palette and an AND mask;
      znakovnik-32.png shows the same pixels; the 16, 22 and 24 pixel icons are drawn for their
      size (every pixel either clear or opaque, in the icon's palette); znakovnik.svg is a vector
      drawing (curves, not squares of the 32-pixel grid) and the 48 to 256 pixel icons are that
      drawing rendered with smooth edges, as librsvg renders it too; the drawing is in the
      palette, and the small icons are it drawn for their size (their outlines and letters
      where librsvg puts the drawing's at that size); and the committed files are what
      make_icons.py draws now.
  check_icon.py program <executable> <resources-dir>
      every size of the window icon is compiled into the program's executable.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

from checks import check, failures, report


def read(path):
    with open(path, "rb") as f:
        return f.read()


def decode_ico(data):
    """The icon's only image as rows of (r, g, b, a), top row first, after checking its format."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    check((reserved, kind) == (0, 1), f"ICONDIR is ({reserved}, {kind}), not an icon's (0, 1)")
    if not check(count == 1, f"the icon file holds {count} images, expected one"):
        return None
    width, height, colours, entry_reserved, planes, bit_count, size, offset = \
        struct.unpack_from("<BBBBHHII", data, 6)
    check((width, height) == (32, 32), f"ICONDIRENTRY says {width}x{height}, not 32x32")
    check(colours == 16 and entry_reserved == 0, f"ICONDIRENTRY says {colours} colours, not 16")
    check(planes in (0, 1) and bit_count in (0, 4),
          f"ICONDIRENTRY says {planes} planes, {bit_count} bits per pixel")
    if not check(offset == 22 and offset + size == len(data),
                 f"the image at {offset}, {size} bytes, does not fill a {len(data)}-byte file"):
        return None
    image = data[offset:offset + size]
    (header_size, bmp_width, bmp_height, bmp_planes, bmp_bits, compression, image_size,
     _xppm, _yppm, colours_used, _important) = struct.unpack_from("<IiiHHIIiiII", image, 0)
    check(header_size == 40, f"the image header is {header_size} bytes, not a BITMAPINFOHEADER")
    check((bmp_width, bmp_height) == (32, 64),
          f"the bitmap is {bmp_width}x{bmp_height}, expected 32x64 (the colours and the mask)")
    check(bmp_planes == 1 and bmp_bits == 4,
          f"biPlanes {bmp_planes}, biBitCount {bmp_bits}; expected 1 and 4")
    check(compression == 0, f"biCompression is {compression}, not BI_RGB")
    check(colours_used in (0, 16), f"biClrUsed is {colours_used}, not a 16-entry palette")
    xor_size, and_size = 32 * 16, 32 * 4
    check(image_size in (0, xor_size + and_size), f"biSizeImage is {image_size}")
    if not check(size == 40 + 16 * 4 + xor_size + and_size,
                 f"the image is {size} bytes, not header, 16 colours, pixels and mask"):
        return None
    if failures:
        return None
    palette = [struct.unpack_from("<BBBB", image, 40 + 4 * i) for i in range(16)]
    check(all(entry[3] == 0 for entry in palette), "a palette entry has a non-zero fourth byte")
    xor = image[40 + 64:40 + 64 + xor_size]
    mask = image[40 + 64 + xor_size:]
    rows = []
    for y in range(32):
        stored = 31 - y  # bottom row first
        row = []
        for x in range(32):
            byte = xor[stored * 16 + x // 2]
            index = byte >> 4 if x % 2 == 0 else byte & 0x0F
            transparent = mask[stored * 4 + x // 8] >> (7 - x % 8) & 1
            if transparent:
                # Windows draws a masked pixel by XOR-ing its colour onto the background,
                # so a transparent pixel must have colour 0 or it shows as a negative.
                check(index == 0, f"pixel ({x}, {y}) is masked but has colour {index}")
                row.append((0, 0, 0, 0))
            else:
                b, g, r, _ = palette[index]
                row.append((r, g, b, 255))
        rows.append(row)
    return rows


def decode_png(data):
    """An 8-bit RGBA PNG as rows of (r, g, b, a)."""
    if not check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"):
        return None
    pos, header, idat = 8, None, b""
    while pos < len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack_from(">I", data, pos + 8 + length)
        check(zlib.crc32(kind + body) & 0xFFFFFFFF == crc, f"bad CRC in the {kind!r} chunk")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if not check(header is not None and header[2:] == (8, 6, 0, 0, 0),
                 f"PNG header {header}: expected 8-bit RGBA, not interlaced"):
        return None
    width, height = header[0], header[1]
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = line[0], bytearray(line[1:])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        previous = line
    return rows


HINTED_SIZES = (16, 22, 24)
VECTOR_SIZES = (48, 64, 128, 256)
SVG = "{http://www.w3.org/2000/svg}"


def differences(a, b):
    """The number of pixels in which two pictures differ."""
    return sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if pa != pb)


def premultiplied(rows):
    return [[(r * a / 255, g * a / 255, b * a / 255, a) for r, g, b, a in row] for row in rows]


def difference(a, b):
    """Mean and largest difference of two pictures' premultiplied channels, 0 to 255."""
    diffs = [abs(x - y) for ra, rb in zip(premultiplied(a), premultiplied(b))
             for pa, pb in zip(ra, rb) for x, y in zip(pa, pb)]
    return sum(diffs) / len(diffs), max(diffs)


def read_png(resources_dir, size):
    rows = decode_png(read(os.path.join(resources_dir, f"znakovnik-{size}.png")))
    if rows is None or not check(len(rows) == size and len(rows[0]) == size,
                                 f"znakovnik-{size}.png is not {size}x{size}"):
        return None
    return rows


def check_hinted(resources_dir, palette):
    for size in HINTED_SIZES:
        rows = read_png(resources_dir, size)
        if rows is None:
            continue
        partial = sum(1 for row in rows for p in row if p[3] not in (0, 255))
        check(partial == 0, f"znakovnik-{size}.png has {partial} half-transparent pixels: "
                            f"not drawn on its pixels")
        foreign = {p[:3] for row in rows for p in row if p[3]} - palette
        check(not foreign, f"znakovnik-{size}.png has colours outside the icon's palette: {foreign}")
        shown = {p[:3] for row in rows for p in row if p[3]}
        for name, rgb in (("blue letters", (0, 0, 255)), ("red badge", (255, 0, 0)),
                          ("white sheet", (255, 255, 255))):
            check(rgb in shown, f"znakovnik-{size}.png shows no {name}")
        print(f"znakovnik-{size}.png: {size}x{size}, {len(shown)} colours, "
              f"{sum(1 for row in rows for p in row if not p[3])} clear pixels")


def check_svg(path):
    root = ET.fromstring(read(path))
    check(root.tag == SVG + "svg", "the SVG's root is not an svg element")
    check(root.get("viewBox") == "0 0 256 256", f"the SVG's viewBox is {root.get('viewBox')}")
    check(root.get("shape-rendering") is None, "the SVG asks for hard pixel edges")
    shapes = [e for e in root.iter() if e.tag in (SVG + "path", SVG + "rect", SVG + "polygon")]
    curves = sum(len(re.findall("C", e.get("d", ""))) for e in shapes)
    check(curves >= 8, f"the SVG has {curves} curves: not the drawing with its round letters")
    # on the 32-pixel grid every coordinate would be a multiple of 8 units
    numbers = [float(n) for e in shapes for n in re.findall(r"-?[0-9.]+", e.get("d", ""))]
    off_grid = sum(1 for n in numbers if n % 8)
    check(off_grid > len(numbers) // 2, "the SVG is drawn on the 32-pixel grid")
    print(f"znakovnik.svg: {len(shapes)} shapes, {curves} curves")


def check_vector_sizes(resources_dir, rsvg, work, palette):
    for size in VECTOR_SIZES:
        rows = read_png(resources_dir, size)
        if rows is None:
            continue
        # a smooth edge is a half-covered pixel, or one of two colours blended inside the icon
        edges = sum(1 for row in rows for p in row if 0 < p[3] < 255 or (p[3] and p[:3] not in palette))
        check(edges > size, f"znakovnik-{size}.png has {edges} half-covered pixels: no smooth edges")
        reference = os.path.join(work, f"rsvg-{size}.png")
        subprocess.run([rsvg, "-w", str(size), "-h", str(size), "-o", reference,
                        os.path.join(resources_dir, "znakovnik.svg")], check=True, timeout=60)
        mean, largest = difference(rows, decode_png(read(reference)))
        check(mean < 1.5 and largest < 64,
              f"znakovnik-{size}.png is not znakovnik.svg as librsvg renders it: channels differ "
              f"by {mean:.2f} on average, {largest:.0f} at most")
        print(f"znakovnik-{size}.png: {edges} smooth edge pixels; against librsvg's rendering "
              f"{mean:.2f} on average, {largest:.0f} at most")


def overlap(a, b):
    """How much two sets of pixels are one: the shared part of their union, 0 to 1."""
    return len(a & b) / len(a | b) if a | b else 1.0


def check_one_design(resources_dir, rsvg, work, palette):
    """The small pictures are the vector drawing drawn for their size: the drawing is in the
    icon's palette, and rendered at each small size its sheet and its letters cover what the
    small picture's do (pixel colours taken to the nearest colour of the palette)."""
    fills = {f.lower() for f in re.findall(r'fill="(#[0-9a-fA-F]{6})"', read(
        os.path.join(resources_dir, "znakovnik.svg")).decode())}
    hex_palette = {"#%02x%02x%02x" % rgb for rgb in palette}
    check(fills <= hex_palette, f"znakovnik.svg fills with {sorted(fills - hex_palette)}, "
                                f"outside the small icons' palette")

    def nearest(p):
        return min(palette, key=lambda c: sum((x - y) ** 2 for x, y in zip(c, p[:3])))
    letters = {(0, 0, 255), (0, 0, 128)}
    for size in HINTED_SIZES + (32,):
        rows = read_png(resources_dir, size)
        reference = os.path.join(work, f"design-{size}.png")
        subprocess.run([rsvg, "-w", str(size), "-h", str(size), "-o", reference,
                        os.path.join(resources_dir, "znakovnik.svg")], check=True, timeout=60)
        vector = decode_png(read(reference))
        if rows is None or vector is None:
            continue
        small = {(x, y): p[:3] for y, row in enumerate(rows) for x, p in enumerate(row) if p[3]}
        drawn = {(x, y): nearest(p) for y, row in enumerate(vector) for x, p in enumerate(row)
                 if p[3] >= 128}
        sheet = overlap(set(small), set(drawn))
        blue = overlap({k for k, c in small.items() if c in letters},
                       {k for k, c in drawn.items() if c in letters})
        check(sheet >= 0.9 and blue >= 0.45,
              f"znakovnik-{size}.png is not the vector drawing at its size: the outlines overlap "
              f"{sheet:.2f}, the letters {blue:.2f}")
        print(f"znakovnik-{size}.png against znakovnik.svg at {size} px: outline {sheet:.2f}, "
              f"letters {blue:.2f}")


def check_files(resources_dir, generator, rsvg):
    ico = decode_ico(read(os.path.join(resources_dir, "znakovnik.ico")))
    if ico is None:
        return
    colours = {p for row in ico for p in row if p[3]}
    print(f"znakovnik.ico: 32x32, 4 bits per pixel, {len(colours)} colours in use, "
          f"{sum(1 for row in ico for p in row if not p[3])} transparent pixels")

    png = read_png(resources_dir, 32)
    if png is not None:
        check(differences(png, ico) == 0,
              f"znakovnik-32.png differs from the icon in {differences(png, ico)} pixels")

    # the Windows icon's palette: the 16 colours of its colour table
    data = read(os.path.join(resources_dir, "znakovnik.ico"))
    palette = {tuple(data[22 + 40 + 4 * i + k] for k in (2, 1, 0)) for i in range(16)}
    check_hinted(resources_dir, palette)
    check_svg(os.path.join(resources_dir, "znakovnik.svg"))

    with tempfile.TemporaryDirectory() as work:
        check_vector_sizes(resources_dir, rsvg, work, palette)
        check_one_design(resources_dir, rsvg, work, palette)

    # The committed files must be what the drawing script makes: a drawing changed in the
    # script and not regenerated would otherwise go unnoticed.
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, generator, work], check=True, timeout=60)
        drawn = sorted(os.listdir(work))
        expected = sorted(["znakovnik.ico", "znakovnik.svg"]
                          + [f"znakovnik-{s}.png" for s in HINTED_SIZES + (32,) + VECTOR_SIZES])
        check(drawn == expected, f"make_icons.py draws {drawn}, expected {expected}")
        for name in drawn:
            fresh = read(os.path.join(work, name))
            committed_path = os.path.join(resources_dir, name)
            if not check(os.path.exists(committed_path), f"{name} is drawn but not committed"):
                continue
            committed = read(committed_path)
            if name.endswith(".png"):
                same = decode_png(fresh) == decode_png(committed)
            else:
                same = fresh == committed
            check(same, f"{name} is not what make_icons.py draws; run it and commit the result")


def check_program(executable, resources_dir):
    program = read(executable)
    for size in HINTED_SIZES + (32,) + VECTOR_SIZES:
        # The resource compiler stores a PNG as it is (compressing it again gains nothing).
        name = f"znakovnik-{size}.png"
        check(read(os.path.join(resources_dir, name)) in program,
              f"{executable} does not contain the window icon {name}")


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "files":
        check_files(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "program":
        check_program(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
    return report("icon as expected")


if __name__ == "__main__":
    sys.exit(main())
