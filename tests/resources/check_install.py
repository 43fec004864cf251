#!/usr/bin/env python3
"""Installs the built project into a temporary prefix with `cmake --install` and checks that a
desktop finds Znakovnik there: the program, its desktop entry, its AppStream metadata and its
icon at each size in the hicolor theme, all pointing at each other.

  check_install.py --cmake <cmake> --build-dir <dir> --appstreamcli <appstreamcli>
"""

import argparse
import configparser
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

DESKTOP_FILE = "share/applications/znakovnik.desktop"  # the application's desktop file name
METAINFO = "share/metainfo/si.znakovnik.znakovnik.metainfo.xml"
ICON_SIZES = (32, 64, 128, 256)

from checks import check, failures, report


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--appstreamcli", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as prefix:
        result = subprocess.run([args.cmake, "--install", args.build_dir, "--prefix", prefix],
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            sys.exit(f"cmake --install failed:\n{result.stdout}{result.stderr}")
        installed = sorted(os.path.relpath(os.path.join(d, f), prefix)
                           for d, _, files in os.walk(prefix) for f in files)
        print("installed under the prefix:")
        print("\n".join("  " + f for f in installed))

        expected = (["bin/znakovnik", DESKTOP_FILE, METAINFO,
                     "share/icons/hicolor/scalable/apps/znakovnik.svg"]
                    + [f"share/icons/hicolor/{s}x{s}/apps/znakovnik.png" for s in ICON_SIZES])
        for path in expected:
            check(path in installed, f"{path} is not installed")
        if failures:
            return report("installed as a desktop application")
        check(os.access(os.path.join(prefix, "bin/znakovnik"), os.X_OK),
              "bin/znakovnik is not executable")

        entry = read_desktop_entry(os.path.join(prefix, DESKTOP_FILE))
        check(entry.get("Name") == "Znakovnik", f"the desktop entry's Name is {entry.get('Name')!r}")
        program = entry.get("Exec", "").split(" ")[0]
        check(f"bin/{program}" in installed, f"Exec={entry.get('Exec')!r} names no installed program")
        icon = entry.get("Icon", "")
        for size in ICON_SIZES:
            path = os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/{icon}.png")
            check(os.path.exists(path) and png_size(path) == (size, size),
                  f"Icon={icon!r}: no {size}x{size} picture in the {size}x{size} folder")
        check(os.path.exists(os.path.join(prefix, f"share/icons/hicolor/scalable/apps/{icon}.svg")),
              f"Icon={icon!r}: no scalable picture")

        component = ET.parse(os.path.join(prefix, METAINFO)).getroot()
        check(os.path.basename(METAINFO) == component.findtext("id") + ".metainfo.xml",
              f"the metainfo file is not named after its id {component.findtext('id')!r}")
        launchables = [l.text for l in component.findall("launchable")
                       if l.get("type") == "desktop-id"]
        check(launchables == [os.path.basename(DESKTOP_FILE)],
              f"the metainfo launches {launchables}, not the installed desktop entry")
        binaries = [b.text for b in component.iter("binary")]
        check(all(f"bin/{b}" in installed for b in binaries) and binaries,
              f"the metainfo provides binaries {binaries}, not the installed program")

        # AppStream's own view of the installed tree: finds the desktop entry and the icons.
        result = subprocess.run([args.appstreamcli, "validate-tree", "--no-net", prefix],
                                capture_output=True, text=True, timeout=60)
        check(result.returncode == 0,
              f"appstreamcli validate-tree failed:\n{result.stdout}{result.stderr}")
    return report("installed as a desktop application")


if __name__ == "__main__":
    sys.exit(main())
