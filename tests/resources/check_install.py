#!/usr/bin/env python3
"""Installs the built project into a temporary prefix with `cmake --install` and checks that a
desktop finds Znakovnik there: the program, its desktop entry, its AppStream metadata (with its
screenshots on the web page) and its icon at each size in the hicolor theme, all pointing at each
other, and its manual page.

  check_install.py --cmake <cmake> --build-dir <dir> --appstreamcli <appstreamcli>
                   --web-page <url> --screenshots <docs/screenshots>
"""

import argparse
import configparser
import gzip
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# Both named after the application's id, as AppStream and the desktop entry specification ask.
DESKTOP_FILE = "share/applications/si.znakovnik.znakovnik.desktop"
METAINFO = "share/metainfo/si.znakovnik.znakovnik.metainfo.xml"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
MANUAL_PAGE = "share/man/man1/znakovnik.1.gz"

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


def check_screenshots(component, web_page, screenshots_dir):
    """The metainfo lists each screenshot of the docs folder, under the web page's address,
    with its real size, and one of them as the default."""
    base = web_page if web_page.endswith("/") else web_page + "/"
    shots = component.findall("screenshots/screenshot")
    check(len([s for s in shots if s.get("type") == "default"]) == 1,
          "the metainfo does not have exactly one default screenshot")
    listed = set()
    for shot in shots:
        check(shot.findtext("caption", "").strip() != "", "a screenshot has no caption")
        for image in shot.findall("image"):
            url = image.text or ""
            if not check(url.startswith(base + "screenshots/"),
                         f"the screenshot {url!r} is not under {base}screenshots/"):
                continue
            name = url[len(base + "screenshots/"):]
            listed.add(name)
            path = os.path.join(screenshots_dir, name)
            if check(os.path.exists(path), f"the screenshot {url!r} has no file {path}"):
                size = png_size(path)
                check((image.get("width"), image.get("height")) == tuple(str(n) for n in size),
                      f"{name} is {size[0]}x{size[1]}, the metainfo says "
                      f"{image.get('width')}x{image.get('height')}")
    on_disk = {f for f in os.listdir(screenshots_dir) if f.endswith(".png")}
    check(listed == on_disk, f"the metainfo lists the screenshots {sorted(listed)}, "
                             f"the docs folder holds {sorted(on_disk)}")
    print("screenshots:", ", ".join(base + "screenshots/" + n for n in sorted(listed)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--appstreamcli", required=True)
    parser.add_argument("--web-page", required=True)
    parser.add_argument("--screenshots", required=True, help="the folder of the screenshots")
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

        expected = (["bin/znakovnik", DESKTOP_FILE, METAINFO, MANUAL_PAGE,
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
        homepage = component.findtext("url[@type='homepage']")
        check(homepage == args.web_page,
              f"the metainfo's home page is {homepage!r}, not {args.web_page!r}")
        check_screenshots(component, args.web_page, args.screenshots)
        binaries = [b.text for b in component.iter("binary")]
        check(all(f"bin/{b}" in installed for b in binaries) and binaries,
              f"the metainfo provides binaries {binaries}, not the installed program")

        with gzip.open(os.path.join(prefix, MANUAL_PAGE), "rt", encoding="utf-8") as f:
            page = f.read()
        check("\n.TH ZNAKOVNIK 1 " in page, "the manual page has no title line for znakovnik(1)")
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "BUTTONS", "DROPPING FILES",
                        "ENVIRONMENT", "EXIT STATUS"):
            check(f".SH {section}" in page, f"the manual page has no {section} section")
        for needed in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "Kopiraj", "Prilepi", "O programu",
                       "Izhod", "Ostani na vrhu", args.web_page):
            check(needed in page, f"the manual page does not mention {needed}")

        # AppStream's own view of the installed tree: finds the desktop entry and the icons.
        result = subprocess.run([args.appstreamcli, "validate-tree", "--no-net", prefix],
                                capture_output=True, text=True, timeout=60)
        check(result.returncode == 0,
              f"appstreamcli validate-tree failed:\n{result.stdout}{result.stderr}")
    return report("installed as a desktop application")


if __name__ == "__main__":
    sys.exit(main())
