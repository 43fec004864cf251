#!/usr/bin/env python3
"""Compiles Znakovnik's Windows resource script with the MinGW resource compiler and checks what
the compiled .res file holds: the version block field by field (with the version and web page
the build was configured with), the group icon MAINICON with its one 32x32 16-colour image, and
the resource language of every resource (1060, Slovenian).

The .res file is read as the binary it is (resource headers, then the VS_VERSIONINFO tree);
nothing is taken from the script's text.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
LANG_SLOVENIAN_DEFAULT = 0x0424  # 1060

from checks import check, failures, report


def read_id(data, offset):
    """A resource type or name: an ordinal (0xFFFF, number) or a NUL-terminated UTF-16 string."""
    (first,) = struct.unpack_from("<H", data, offset)
    if first == 0xFFFF:
        (ordinal,) = struct.unpack_from("<H", data, offset + 2)
        return ordinal, offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def align4(n):
    return (n + 3) & ~3


def read_res(data):
    """The resources of a .res file as a list of dicts (type, name, language, data)."""
    resources, offset = [], 0
    while offset < len(data):
        data_size, header_size = struct.unpack_from("<II", data, offset)
        rtype, pos = read_id(data, offset + 8)
        name, pos = read_id(data, pos)
        pos = offset + align4(pos - offset)
        _data_version, _memory_flags, language, _version, _characteristics = \
            struct.unpack_from("<IHHII", data, pos)
        body = data[offset + header_size: offset + header_size + data_size]
        if not check(len(body) == data_size, f"resource {rtype}/{name} is cut short"):
            break
        resources.append({"type": rtype, "name": name, "language": language, "data": body})
        offset = align4(offset + header_size + data_size)
    # A .res file opens with an empty entry that only marks the format.
    if check(resources and resources[0]["type"] == 0 and not resources[0]["data"],
             "the .res file does not start with the empty 32-bit marker entry"):
        resources = resources[1:]
    return resources


def read_version_node(block, offset):
    """One node of the VS_VERSIONINFO tree: (key, value type, value, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", block, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while struct.unpack_from("<H", block, key_end)[0] != 0:
        key_end += 2
    key = block[key_start:key_end].decode("utf-16-le")
    pos = align4(key_end + 2)
    # Text values count UTF-16 units, binary values bytes.
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = block[pos:pos + value_bytes]
    pos = align4(pos + value_bytes)
    children = []
    while pos < end:
        child, pos = read_version_node(block, pos)
        children.append(child)
    return (key, value_type, value, children), align4(end)


def text_value(value):
    text = value.decode("utf-16-le")
    return text[:-1] if text.endswith("\0") else text


def version_numbers(version):
    """A version such as "4.0.0.0" as its four 16-bit numbers; missing parts are 0."""
    numbers = [int(part) for part in version.split(".")]
    return (numbers + [0, 0, 0, 0])[:4]


def check_version(resource, version, web_page):
    check(resource["name"] == 1, f"the version resource is named {resource['name']!r}, not 1")
    (key, _vtype, fixed, children), _ = read_version_node(resource["data"], 0)
    check(key == "VS_VERSION_INFO", f"the version block's key is {key!r}")
    if not check(len(fixed) == 52, f"VS_FIXEDFILEINFO is {len(fixed)} bytes, not 52"):
        return
    (signature, struct_version, file_ms, file_ls, product_ms, product_ls, flags_mask, flags,
     file_os, file_type, file_subtype, date_ms, date_ls) = struct.unpack("<13I", fixed)
    major, minor, patch, tweak = version_numbers(version)
    packed = (major << 16 | minor, patch << 16 | tweak)
    expected_fixed = {
        "signature": (signature, 0xFEEF04BD),
        "structure version": (struct_version, 0x00010000),
        "file version": ((file_ms, file_ls), packed),
        "product version": ((product_ms, product_ls), packed),
        "file flags mask": (flags_mask, 0x3F),
        "file flags": (flags, 0),
        "file OS": (file_os, 0x4),
        "file type": (file_type, 1),
        "file subtype": (file_subtype, 0),
        "file date": ((date_ms, date_ls), (0, 0)),
    }
    for what, (got, want) in expected_fixed.items():
        check(got == want, f"fixed {what} is {got!r}, expected {want!r}")

    blocks = {child[0]: child for child in children}
    check(sorted(blocks) == ["StringFileInfo", "VarFileInfo"],
          f"the version block holds {sorted(blocks)}, not StringFileInfo and VarFileInfo")

    string_info = blocks.get("StringFileInfo")
    if string_info:
        tables = string_info[3]
        check([t[0] for t in tables] == ["042404E2"],
              f"string tables {[t[0] for t in tables]}, expected exactly one, \"042404E2\"")
        if tables:
            strings = {}
            for name, vtype, value, _ in tables[0][3]:
                check(vtype == 1, f"string {name!r} is not stored as text")
                check(name not in strings, f"string {name!r} appears twice")
                strings[name] = text_value(value)
            exact = {
                "FileDescription": "Znakovnik",
                "FileVersion": version,
                "InternalName": "",
                "LegalTrademarks": "",
                "OriginalFilename": "",
                "ProductName": "Znakovnik",
                "ProductVersion": version,
                "Comments": web_page,
            }
            free = ["CompanyName", "LegalCopyright"]
            check(sorted(strings) == sorted(list(exact) + free),
                  f"string names {sorted(strings)}, expected {sorted(list(exact) + free)}")
            for name, want in exact.items():
                check(strings.get(name) == want,
                      f"{name} is {strings.get(name)!r}, expected {want!r}")
            for name in ("CompanyName", "LegalCopyright"):
                check(strings.get(name, "").strip() != "", f"{name} is empty")

    var_info = blocks.get("VarFileInfo")
    if var_info:
        variables = {name: (vtype, value) for name, vtype, value, _ in var_info[3]}
        check(list(variables) == ["Translation"], f"VarFileInfo holds {list(variables)}")
        vtype, value = variables.get("Translation", (None, b""))
        check(vtype == 0, "Translation is not stored as binary")
        check(value == struct.pack("<HH", 0x0424, 0x04E2),
              f"Translation is {value.hex()}, expected 0424 04E2 (Slovenian, code page 1250)")


def check_icons(resources, ico_path):
    groups = [r for r in resources if r["type"] == RT_GROUP_ICON]
    check([g["name"] for g in groups] == ["MAINICON"],
          f"group icons {[g['name'] for g in groups]}, expected exactly one, MAINICON")
    if not groups:
        return
    data = groups[0]["data"]
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    check((reserved, kind) == (0, 1), f"group icon header {reserved}, {kind} is not an icon's")
    if not check(count == 1 and len(data) == 6 + 14 * count,
                 f"MAINICON holds {count} images, expected one"):
        return
    width, height, colours, _r, planes, bit_count, size, icon_id = \
        struct.unpack_from("<BBBBHHIH", data, 6)
    check((width, height) == (32, 32), f"MAINICON's image is {width}x{height}, not 32x32")
    check(colours == 16 and bit_count == 4 and planes == 1,
          f"MAINICON's image has {colours} colours, {bit_count} bits per pixel, {planes} planes")

    images = {r["name"]: r for r in resources if r["type"] == RT_ICON}
    check(list(images) == [icon_id], f"icon images {list(images)}, expected only {icon_id}")
    image = images.get(icon_id)
    if check(image is not None, "MAINICON's image is missing"):
        check(len(image["data"]) == size, "MAINICON's image size differs from its directory entry")
        header = struct.unpack_from("<IiiHH", image["data"], 0)
        check(header == (40, 32, 64, 1, 4),
              f"MAINICON's bitmap header {header}, expected a 32x32 4-bit image with its mask")
        with open(ico_path, "rb") as f:
            ico = f.read()
        _, _, _, _, _, _, ico_size, ico_offset = struct.unpack_from("<BBBBHHII", ico, 6)
        check(image["data"] == ico[ico_offset:ico_offset + ico_size],
              "MAINICON's image is not the image of resources/znakovnik.ico")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--windres", required=True)
    parser.add_argument("--preprocessor", required=True, help="a C compiler driver, run with -E")
    parser.add_argument("--rc", required=True)
    parser.add_argument("--ico", required=True)
    parser.add_argument("--version", required=True, help="the version the build was configured with")
    parser.add_argument("--web-page", required=True, help="the web page the build was configured with")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        res_path = os.path.join(work, "znakovnik.res")
        command = [args.windres, "--preprocessor", args.preprocessor,
                   "--preprocessor-arg=-E", "--preprocessor-arg=-xc",
                   "--preprocessor-arg=-DRC_INVOKED",
                   "-I", os.path.dirname(os.path.abspath(args.rc)),
                   "-I", os.path.dirname(os.path.abspath(args.ico)),
                   "-i", args.rc, "-O", "res", "-o", res_path]
        try:
            result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        except FileNotFoundError:
            sys.exit(f"{args.windres} not found (Debian package binutils-mingw-w64-x86-64)")
        if result.returncode != 0:
            sys.exit(f"the resource compiler failed:\n{result.stdout}{result.stderr}")
        with open(res_path, "rb") as f:
            resources = read_res(f.read())

    found = sorted((str(r["type"]), str(r["name"])) for r in resources)
    print("compiled resources (type, name):", found)
    for r in resources:
        check(r["language"] == LANG_SLOVENIAN_DEFAULT,
              f"resource {r['type']}/{r['name']} has language {r['language']}, not 1060")
    versions = [r for r in resources if r["type"] == RT_VERSION]
    if check(len(versions) == 1, f"{len(versions)} version resources, expected one"):
        check_version(versions[0], args.version, args.web_page)
    check_icons(resources, args.ico)
    check(not [r for r in resources if r["type"] not in (RT_ICON, RT_GROUP_ICON, RT_VERSION)],
          "the script compiles resources other than the icon and the version block")

    return report("version resource and MAINICON as expected")


if __name__ == "__main__":
    sys.exit(main())
