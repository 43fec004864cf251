#!/usr/bin/env python3
"""A release changes one line: the project's version in the top CMakeLists.txt (and adds its
entry to docs/changelog). This copies the sources, makes such a release with another version,
configures it with another web page, and checks that every file carrying the version, the date
or the web page follows: the program's own header and its compiled code, the Windows resource
script compiled and read back, the AppStream metadata, the manual page, the copyright file, the
compressed changelog and the package's settings. Then it drops the changelog entry again and
checks that configuring stops and says why.

  check_release_facts.py --cmake <cmake> --source-dir <dir> --cxx <c++> --windres <windres>
                         --appstreamcli <appstreamcli>
"""

import argparse
import email.utils
import datetime
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from checks import check, report

VERSION = "5.6.7"  # three parts: the fourth is then 0 where four are needed
WEB_PAGE = "https://example.org/orodja&besedila/znakovnik"  # no "/" at the end; "&" for XML
DATE = datetime.datetime(2027, 3, 2, 10, 30, tzinfo=datetime.timezone.utc)
OLD_WEB_PAGE = "https://znakovnik.si/"


def run(command, timeout=300, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)


def must_run(command, timeout=300):
    result = run(command, timeout)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def release(source):
    """Makes the release in the copied sources: the project's version, and a changelog entry."""
    path = os.path.join(source, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text, count = re.subn(r"^(project\(Znakovnik VERSION )[0-9.]+", rf"\g<1>{VERSION}", text,
                          flags=re.MULTILINE)
    check(count == 1, f"the top CMakeLists.txt has {count} project() lines with a version")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    changelog = os.path.join(source, "docs", "changelog")
    with open(changelog, encoding="utf-8") as f:
        history = f.read()
    entry = (f"znakovnik ({VERSION}) unstable; urgency=medium\n\n"
             f"  * Release made by the release facts check.\n\n"
             f" -- Razvijalci Znakovnika <razvijalci@znakovnik.si>  "
             f"{email.utils.format_datetime(DATE)}\n\n")
    with open(changelog, "w", encoding="utf-8") as f:
        f.write(entry + history)
    return history, entry + history


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def check_text(name, text, present, absent=()):
    for needed in present:
        check(needed in text, f"{name} does not hold {needed!r}")
    for old in absent:
        check(old not in text, f"{name} still holds {old!r}")


def check_metainfo(path, appstreamcli, old_version):
    component = ET.parse(path).getroot()
    releases = [(r.get("version"), r.get("date")) for r in component.iter("release")]
    check(releases[:1] == [(VERSION, DATE.date().isoformat())] and
          [v for v, _ in releases[1:2]] == [old_version],
          f"the metainfo's releases are {releases}, expected {VERSION} of {DATE.date()} first, "
          f"then {old_version}")
    notes = [" ".join(li.text.split()) for li in next(component.iter("release")).iter("li")]
    check(notes == ["Release made by the release facts check."],
          f"the metainfo's notes of {VERSION} are {notes}, not its changelog entry's")
    check(component.findtext("url[@type='homepage']") == WEB_PAGE,
          f"the metainfo's home page is {component.findtext('url')!r}")
    images = [i.text for i in component.iter("image")]
    check(images and all(i.startswith(WEB_PAGE + "/screenshots/") for i in images),
          f"the screenshots {images} are not under {WEB_PAGE}/screenshots/")
    result = run([appstreamcli, "validate", "--no-net", "--pedantic", path], timeout=60)
    check(result.returncode == 0 and not re.search(r"(^|\n)[EWIP]: ", result.stdout),
          f"appstreamcli validate:\n{result.stdout}{result.stderr}")


def check_gzip(path, text):
    data = read(path, "rb")
    flags, mtime, extra = data[3], int.from_bytes(data[4:8], "little"), data[8]
    check(flags & 0x08 == 0 and mtime == 0, f"{path} holds a file name or a time (gzip -n)")
    check(extra == 2, f"{path} is not compressed at the highest level (gzip -9)")
    check(gzip.decompress(data).decode("utf-8") == text, f"{path} is not docs/changelog")


def utf16(text):
    return text.encode("utf-16-le")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cmake", "--source-dir", "--cxx", "--windres", "--appstreamcli"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))

    with tempfile.TemporaryDirectory() as work:
        source, build = os.path.join(work, "source"), os.path.join(work, "build")
        shutil.copytree(args.source_dir, source, ignore=shutil.ignore_patterns(
            ".git", "build*", "__pycache__"))
        old_version = re.search(r"^project\(Znakovnik VERSION ([0-9.]+)",
                                read(os.path.join(source, "CMakeLists.txt")), re.MULTILINE)[1]
        history, changelog = release(source)
        configure = [args.cmake, "-S", source, "-B", build, "-G", "Ninja",
                     f"-DCMAKE_CXX_COMPILER={args.cxx}", f"-DZNAKOVNIK_WEB_PAGE_URL={WEB_PAGE}",
                     "-DZNAKOVNIK_BUILD_TESTS=OFF", "-DZNAKOVNIK_BUILD_BENCH=OFF"]
        must_run(configure)
        print(f"configured version {VERSION} (was {old_version}) with the web page {WEB_PAGE}")

        check_text("app/Release.h", read(os.path.join(build, "app", "Release.h")),
                   [f'#define ZNAKOVNIK_VERSION "{VERSION}"'], [old_version])
        metainfo = os.path.join(build, "resources", "si.znakovnik.znakovnik.metainfo.xml")
        check_metainfo(metainfo, args.appstreamcli, old_version)
        page = gzip.decompress(read(os.path.join(build, "docs", "znakovnik.1.gz"), "rb")).decode()
        check_text("the manual page", page,
                   [f'.TH ZNAKOVNIK 1 "{DATE.date().isoformat()}" "Znakovnik {VERSION}"', WEB_PAGE],
                   [old_version, OLD_WEB_PAGE])
        check_text("the copyright file", read(os.path.join(build, "docs", "copyright")),
                   [f"Source: {WEB_PAGE}\n"], [OLD_WEB_PAGE])
        check_gzip(os.path.join(build, "docs", "changelog.gz"), changelog)
        check_text("CPackConfig.cmake", read(os.path.join(build, "CPackConfig.cmake")),
                   [f'set(CPACK_PACKAGE_VERSION "{VERSION}")',
                    f'set(CPACK_PACKAGE_HOMEPAGE_URL "{WEB_PAGE}")'], [old_version, OLD_WEB_PAGE])

        # The resource script, compiled and read back field by field.
        result = run([sys.executable, os.path.join(here, "check_version_resource.py"),
                      "--windres", args.windres, "--preprocessor", args.cxx,
                      "--rc", os.path.join(build, "resources", "znakovnik.rc"),
                      "--ico", os.path.join(source, "resources", "znakovnik.ico"),
                      "--version", VERSION, "--web-page", WEB_PAGE], timeout=120)
        check(result.returncode == 0, f"the version resource:\n{result.stdout}{result.stderr}")

        # What the program is compiled from: its version, and the page "O programu" opens.
        objects = {"app/CMakeFiles/znakovnik.dir/main.cpp.o": VERSION,
                   "mainwindow/CMakeFiles/znk_mainwindow.dir/Unit1.cpp.o": WEB_PAGE}
        must_run([args.cmake, "--build", build, "--target", *objects], timeout=600)
        for name, fact in objects.items():
            check(utf16(fact) in read(os.path.join(build, name), "rb"),
                  f"{name} is not compiled with {fact!r}")
        print("compiled:", ", ".join(objects))

        # Without the release's changelog entry, configuring stops and says what is missing.
        with open(os.path.join(source, "docs", "changelog"), "w", encoding="utf-8") as f:
            f.write(history)
        result = run(configure)
        output = result.stdout + result.stderr
        check(result.returncode != 0 and f"write the entry for {VERSION}" in " ".join(output.split()),
              f"configuring without a changelog entry for {VERSION} did not stop:\n{output}")
    return report("every release fact follows the project's version and web page")


if __name__ == "__main__":
    sys.exit(main())
