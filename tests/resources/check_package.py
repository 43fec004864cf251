#!/usr/bin/env python3
"""Builds Znakovnik's Debian package with CPack into a temporary folder and checks its control
fields, the files it installs, its copyright file (machine-readable, the DEP-5 format: Lintian
does not read that format in a built package) and its changelog; that a second build is the
same file byte for byte, every time in it the time of the changelog's newest entry; and that
with only the fonts of the packages it depends on installed, every caption fits its control
(the captions test run under a fontconfig that knows only those fonts; DejaVu Sans alone, which
fontconfig brings on every system, must fail it, or the run tells nothing).

  check_package.py --cpack <cpack> --config <build>/CPackConfig.cmake --version <version>
                   --web-page <url> --changelog <docs/changelog>
                   --captions-test <test_mainwindow_layout> --offscreen <QT_QPA_PLATFORM value>
"""

import argparse
import email.utils
import glob
import gzip
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile

from checks import check, failures, report


def run(command, timeout=120):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    """The deb822 paragraphs of a file, as dicts of field to value (continuation lines kept)."""
    result = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields, key = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t"):
                if check(key is not None, f"a continuation line opens a paragraph: {line!r}"):
                    fields[key] += "\n" + line[1:]
                continue
            key, colon, value = line.partition(":")
            check(colon == ":" and key.strip() == key and key, f"not a field: {line!r}")
            check(key not in fields, f"the field {key} appears twice in a paragraph")
            fields[key] = value.strip()
        result.append(fields)
    return result


def check_copyright(text, web_page):
    header, *rest = paragraphs(text)
    check(header.get("Format") == DEP5_FORMAT, f"the copyright file's Format is {header.get('Format')!r}")
    check(header.get("Upstream-Name") == "Znakovnik", "the copyright file names no Upstream-Name")
    check(header.get("Source") == web_page, f"the copyright file's Source is {header.get('Source')!r}")
    files = [p for p in rest if "Files" in p]
    licences = {p["License"].split("\n")[0]: p["License"] for p in rest if "Files" not in p}
    check(files and files[0].get("Files") == "*", "the first Files paragraph does not cover \"*\"")
    for paragraph in files:
        check(paragraph.get("Copyright", "").strip() != "", f"{paragraph['Files']}: no Copyright")
        name = paragraph.get("License", "")
        check(name in licences, f"{paragraph['Files']}: the licence {name!r} has no paragraph")
    for name, body in licences.items():
        check(len(body.splitlines()) > 1, f"the licence {name} has no text")
        for common in re.findall(r"/usr/share/common-licenses/[A-Za-z0-9.+-]+", body):
            check(os.path.isfile(common), f"the licence {name} points to {common}, which is missing")
    print(f"  copyright: {len(files)} Files paragraphs, licences {', '.join(licences)}")


def check_changelog(text, version):
    """A Debian changelog whose newest entry is the package's version."""
    first = text.splitlines()[0] if text else ""
    match = re.match(r"znakovnik \(([^)]+)\) [a-z-]+; urgency=[a-z]+$", first)
    check(match and match[1] == version,
          f"the changelog's newest entry is {first!r}, not znakovnik ({version})")
    check(re.search(r"^ -- .+ <.+@.+>  \w{3}, \d{1,2} \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}$",
                    text, re.MULTILINE), "the changelog's entries have no signed trailer")


def make_package(cpack, config, version, work):
    """Builds the package into work; its path, or None (with a failure) if it is not the one.
    SOURCE_DATE_EPOCH is taken away, as on a builder's machine that does not set it."""
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    result = subprocess.run([cpack, "-G", "DEB", "--config", config, "-B", work],
                            capture_output=True, text=True, timeout=120, env=env)
    if result.returncode != 0:
        sys.exit(f"cpack failed:\n{result.stdout}{result.stderr}")
    architecture = run(["dpkg", "--print-architecture"]).strip()
    packages = glob.glob(os.path.join(work, "*.deb"))
    expected_name = f"znakovnik_{version}_{architecture}.deb"
    if not check([os.path.basename(p) for p in packages] == [expected_name],
                 f"cpack made {[os.path.basename(p) for p in packages]}, expected {expected_name}"):
        return None
    return packages[0]


def newest_entry_time(changelog):
    """Seconds since 1970 of the date in the changelog's first trailer."""
    with open(changelog, encoding="utf-8") as f:
        match = re.search(r"^ -- .+ <.+>  (.+)$", f.read(), re.MULTILINE)
    return int(email.utils.parsedate_to_datetime(match[1]).timestamp())


def ar_members(deb):
    """(name, mtime, data) of each member of a .deb (an ar archive)."""
    with open(deb, "rb") as f:
        data = f.read()
    members, at = [], 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        members.append((header[:16].decode().strip().rstrip("/"), int(header[16:28]),
                        data[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members


def check_reproducible(cpack, config, version, work, deb, changelog):
    again = make_package(cpack, config, version, os.path.join(work, "again"))
    if again is None:
        return
    with open(deb, "rb") as a, open(again, "rb") as b:
        same = a.read() == b.read()
    check(same, "two builds of the package differ")
    epoch = newest_entry_time(changelog)
    times = set()
    for name, mtime, data in ar_members(deb):
        times.add(mtime)
        if name.endswith(".tar.gz") or name.endswith(".tar.xz") or name.endswith(".tar.zst"):
            with tarfile.open(fileobj=io.BytesIO(data)) as tar:
                times.update(member.mtime for member in tar.getmembers())
    check(times == {epoch}, f"the package's times are {sorted(times)}, not only {epoch}, the time of "
                            f"the changelog's newest entry")
    print(f"  two builds {'byte-identical' if same else 'DIFFER'}; every time in it {sorted(times)} "
          f"(the newest changelog entry: {epoch})")


def font_packages(depends):
    """Of the packages named in Depends, those that install fonts."""
    return [p for p in depends if p.startswith("fonts-")]


def captions_run(test, offscreen, font_dirs, work, name):
    """Runs the captions test with fontconfig knowing only font_dirs; its exit code and output."""
    config = os.path.join(work, f"{name}.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n')
        for folder in font_dirs:
            f.write(f"  <dir>{folder}</dir>\n")
        f.write(f"  <cachedir>{os.path.join(work, name + '-cache')}</cachedir>\n</fontconfig>\n")
    env = dict(os.environ, FONTCONFIG_FILE=config, QT_QPA_PLATFORM=offscreen, QT_ACCESSIBILITY="0",
               LC_ALL="C.UTF-8")
    result = subprocess.run([test, "captionsFitTheirControls"], capture_output=True, text=True,
                            timeout=60, env=env)
    return result.returncode, result.stdout + result.stderr


def font_dirs_of(packages):
    dirs = set()
    for package in packages:
        listing = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True)
        if not check(listing.returncode == 0, f"{package} is not installed here: cannot try its fonts"):
            continue
        dirs.update(os.path.dirname(f) for f in listing.stdout.split()
                    if f.endswith((".ttf", ".otf")) and os.path.isfile(f))
    return sorted(dirs)


def check_captions_fit(test, offscreen, depends, work):
    packages = font_packages(depends)
    if not check(packages, f"Depends names no font package: {depends}"):
        return
    code, output = captions_run(test, offscreen, font_dirs_of(packages), work, "package")
    face = re.search(r"captions in (.+) at", output)
    check(code == 0, f"with the fonts of {', '.join(packages)} alone a caption does not fit:\n{output}")
    print(f"  with the fonts of {', '.join(packages)} alone the captions fit "
          f"({face[1] if face else 'face not reported'})" if code == 0 else "")
    code, output = captions_run(test, offscreen, font_dirs_of(["fonts-dejavu-core"]), work, "dejavu")
    check(code != 0, "with DejaVu Sans alone the captions test passes too: it tells nothing here")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--web-page", required=True)
    parser.add_argument("--changelog", required=True)
    parser.add_argument("--captions-test", required=True)
    parser.add_argument("--offscreen", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        deb = make_package(args.cpack, args.config, args.version, work)
        if deb is None:
            return report("Debian package as expected")
        architecture = run(["dpkg", "--print-architecture"]).strip()
        expected_name = os.path.basename(deb)

        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends", "Recommends", "Section",
                     "Maintainer", "Homepage", "Description"):
            fields[name] = run(["dpkg-deb", "-f", deb, name]).strip()
        print("control fields:")
        print("\n".join(f"  {k}: {v.splitlines()[0] if v else ''}" for k, v in fields.items()))
        check(fields["Package"] == "znakovnik", f"Package is {fields['Package']!r}")
        check(fields["Version"] == args.version, f"Version is {fields['Version']!r}")
        check(fields["Architecture"] == architecture, f"Architecture is {fields['Architecture']!r}")
        check(fields["Section"] == "utils", f"Section is {fields['Section']!r}")
        check(fields["Maintainer"] != "", "no Maintainer")
        check(fields["Homepage"] == args.web_page,
              f"Homepage is {fields['Homepage']!r}, not the web page {args.web_page!r}")
        # Qt's Wayland platform, for where there is no X server; xdg-open, through which Qt
        # finds a web browser; Qt's own texts in Slovenian.
        recommends = [r.strip().split(" ")[0] for r in fields["Recommends"].split(",")]
        for wanted in ("qt6-wayland", "xdg-utils", "qt6-translations-l10n"):
            check(wanted in recommends, f"Recommends is {fields['Recommends']!r}, without {wanted}")
        description = fields["Description"].splitlines()
        check(len(description) > 1 and description[0].strip() != "",
              "the Description has no synopsis and long text")
        relations = [d.strip() for d in fields["Depends"].split(",")]
        depends = [d.split(" ")[0] for d in relations]
        print("  depends on:", ", ".join(depends))
        for needed in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "fonts-liberation2"):
            check(needed in depends, f"Depends does not name {needed}")
        # The X11 platform plugin is in libqt6gui6; qt6-qpa-plugins would bring VNC and more.
        check("qt6-qpa-plugins" not in depends, "Depends names qt6-qpa-plugins, which is not needed")
        # An alternative to the font would be met by a font that fontconfig has already pulled in.
        fonts = [r for r in relations if "fonts-" in r]
        check(all("|" not in r for r in fonts), f"the font is one of alternatives: {fonts}")
        check_captions_fit(args.captions_test, args.offscreen, depends, work)
        check_reproducible(args.cpack, args.config, args.version, work, deb, args.changelog)

        listing = run(["dpkg-deb", "-c", deb])
        files = {}
        for line in listing.splitlines():
            parts = line.split(None, 5)
            files[parts[5].lstrip(".").lstrip("/")] = parts[0]
        expected = (["usr/bin/znakovnik", "usr/share/applications/si.znakovnik.znakovnik.desktop",
                     "usr/share/metainfo/si.znakovnik.znakovnik.metainfo.xml",
                     "usr/share/icons/hicolor/scalable/apps/znakovnik.svg",
                     "usr/share/man/man1/znakovnik.1.gz",
                     "usr/share/doc/znakovnik/copyright", "usr/share/doc/znakovnik/changelog.gz"]
                    + [f"usr/share/icons/hicolor/{s}x{s}/apps/znakovnik.png"
                       for s in (16, 22, 24, 32, 48, 64, 128, 256)])
        for path in expected:
            check(path in files, f"the package does not install /{path}")
        check(files.get("usr/bin/znakovnik", "").startswith("-rwxr-xr-x"),
              f"/usr/bin/znakovnik has mode {files.get('usr/bin/znakovnik')}")
        unpacked = os.path.join(work, "unpacked")
        run(["dpkg-deb", "-x", deb, unpacked])
        doc = os.path.join(unpacked, "usr/share/doc/znakovnik")
        if os.path.exists(os.path.join(doc, "copyright")):
            with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
                check_copyright(f.read(), args.web_page)
        if os.path.exists(os.path.join(doc, "changelog.gz")):
            with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
                check_changelog(f.read(), args.version)
        strays = [f for f in files if not f.endswith("/") and not f.startswith("usr/")]
        check(not strays, f"the package installs outside /usr: {strays}")
        print(f"{len([f for f in files if not f.endswith('/')])} files in {expected_name}")
    return report("Debian package as expected")


if __name__ == "__main__":
    sys.exit(main())
