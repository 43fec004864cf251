#!/usr/bin/env python3
"""Builds Znakovnik's Debian package with CPack and checks it as Debian does, with Lintian.

  check_lintian.py --lintian <lintian> --cpack <cpack> --config <CPackConfig.cmake> --version <v>
      Lintian, at its most thorough (pedantic, info and experimental tags), finds nothing in the
      package: no error, warning, info, pedantic or experimental tag.
  check_lintian.py ... --faults
      the same run tells a broken package apart: the package is rebuilt with one fault at a time
      (no copyright file, no manual page, a changelog not compressed the most, a copyright
      file that points to the GPL's unversioned text, a link to the newest version) and Lintian
      must name each.
"""

import argparse
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from check_package import make_package, run
from checks import check, report

TAG = re.compile(r"^([EWIPX]): znakovnik(?: [a-z]+)?: (\S+)", re.MULTILINE)


def lintian(command, deb):
    """The tags Lintian reports for the package as (level, tag), and its whole output."""
    result = subprocess.run([command, "--pedantic", "--display-info", "--display-experimental",
                             "--show-overrides", "--tag-display-limit", "0", deb],
                            capture_output=True, text=True, timeout=300)
    output = result.stdout + "".join(line + "\n" for line in result.stderr.splitlines()
                                     if "root privileges" not in line)
    if result.returncode not in (0, 1, 2) or "internal error" in output.lower():
        sys.exit(f"lintian did not run:\n{output}")
    return TAG.findall(result.stdout), output


def remove(root, path):
    os.remove(os.path.join(root, path))


def recompress_changelog(root):
    path = os.path.join(root, "usr/share/doc/znakovnik/changelog.gz")
    with gzip.open(path, "rb") as f:
        text = f.read()
    with open(path, "wb") as f:
        f.write(gzip.compress(text, compresslevel=1, mtime=0))


def point_to_unversioned_gpl(root):
    path = os.path.join(root, "usr/share/doc/znakovnik/copyright")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace("/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/GPL"))


# Each fault, and the tag by which Lintian must report it.
FAULTS = [
    ("no copyright file", lambda root: remove(root, "usr/share/doc/znakovnik/copyright"),
     "no-copyright-file"),
    ("no manual page", lambda root: remove(root, "usr/share/man/man1/znakovnik.1.gz"),
     "no-manual-page"),
    ("changelog compressed at level 1", recompress_changelog,
     "changelog-not-compressed-with-max-compression"),
    ("a pointer to the unversioned GPL", point_to_unversioned_gpl,
     "copyright-refers-to-symlink-license"),
]


def broken_package(deb, work, name, fault):
    root = os.path.join(work, name.replace(" ", "-"))
    run(["dpkg-deb", "-R", deb, root])
    fault(root)
    # the package's checksums follow the change, so that only the fault itself is found
    sums = []
    for folder, _, names in sorted(os.walk(root)):
        for file_name in sorted(names):
            path = os.path.join(folder, file_name)
            relative = os.path.relpath(path, root)
            if not relative.startswith("DEBIAN"):
                with open(path, "rb") as f:
                    sums.append(f"{hashlib.md5(f.read()).hexdigest()}  {relative}\n")
    with open(os.path.join(root, "DEBIAN", "md5sums"), "w", encoding="utf-8") as f:
        f.write("".join(sums))
    broken = root + ".deb"
    run(["dpkg-deb", "--root-owner-group", "-Zxz", "-b", root, broken])
    shutil.rmtree(root)
    return broken


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lintian", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--faults", action="store_true")
    args = parser.parse_args()
    if shutil.which(args.lintian) is None:
        sys.exit(f"{args.lintian} not found (Debian package lintian)")

    with tempfile.TemporaryDirectory() as work:
        deb = make_package(args.cpack, args.config, args.version, work)
        if deb is None:
            return report("")
        if not args.faults:
            tags, output = lintian(args.lintian, deb)
            print(f"lintian --pedantic --display-info --display-experimental {os.path.basename(deb)}:")
            print(output.rstrip() or "  (nothing)")
            check(not tags, "Lintian reports " + ", ".join(f"{l}: {t}" for l, t in tags))
            return report("Lintian finds nothing in the package")

        for name, fault, expected in FAULTS:
            broken = broken_package(deb, work, name, fault)
            tags, output = lintian(args.lintian, broken)
            print(f"{name}: {', '.join(f'{l}: {t}' for l, t in tags) or 'nothing'}")
            check(expected in [t for _, t in tags],
                  f"with {name} Lintian does not report {expected}:\n{output}")
    return report("Lintian names every fault")


if __name__ == "__main__":
    sys.exit(main())
