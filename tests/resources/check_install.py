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

# Both named after the application's id, as AppStream and freedesktop's desktop entry rules ask.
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
        check_composed(args.appstreamcli, prefix)
    return report("installed as a desktop application")


def check_composed(appstreamcli, prefix):
    """What a software centre is given: the catalog AppStream composes from the installed tree
    holds the program with its desktop entry, its icon and its screenshots."""
    with tempfile.TemporaryDirectory() as catalog, tempfile.TemporaryDirectory() as root:
        os.symlink(prefix, os.path.join(root, "usr"))  # compose reads a system's tree: usr/share
        result = subprocess.run([appstreamcli, "compose", "--no-net", "--origin=znakovnik",
                                 f"--result-root={catalog}", root],
                                capture_output=True, text=True, timeout=120)
        if not check(result.returncode == 0, f"appstreamcli compose failed (Debian package "
                                             f"appstream-compose):\n{result.stdout}{result.stderr}"):
            return
        path = os.path.join(catalog, "usr/share/swcatalog/xml/znakovnik.xml.gz")
        if not check(os.path.exists(path), f"appstreamcli compose wrote no catalog:\n{result.stdout}"):
            return
        with gzip.open(path) as f:
            components = ET.parse(f).getroot().findall("component")
        ids = [c.findtext("id") for c in components]
        if not check(ids == ["si.znakovnik.znakovnik"], f"the composed catalog holds {ids}"):
            return
        component = components[0]
        check(component.findtext("launchable") == os.path.basename(DESKTOP_FILE),
              "the composed catalog does not launch the desktop entry")
        cached = sorted(int(i.get("width")) for i in component.findall("icon[@type='cached']"))
        check(cached, "the composed catalog has no icon: AppStream found none of the hicolor ones")
        shots = len(component.findall("screenshots/screenshot"))
        check(shots == 2, f"the composed catalog has {shots} screenshots, not 2")
        print(f"composed: launchable {component.findtext('launchable')}, icons {cached}, "
              f"{shots} screenshots")


if __name__ == "__main__":
    sys.exit(main())
