#!/usr/bin/env python3
"""Builds Znakovnik's Debian package with CPack into a temporary folder and checks its control
fields and the files it installs.

  check_package.py --cpack <cpack> --config <build>/CPackConfig.cmake --version <version>
"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile

from checks import check, failures, report


def run(command, timeout=120):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        run([args.cpack, "-G", "DEB", "--config", args.config, "-B", work])
        architecture = run(["dpkg", "--print-architecture"]).strip()
        packages = glob.glob(os.path.join(work, "*.deb"))
        expected_name = f"znakovnik_{args.version}_{architecture}.deb"
        if not check([os.path.basename(p) for p in packages] == [expected_name],
                     f"cpack made {[os.path.basename(p) for p in packages]}, "
                     f"expected {expected_name}"):
            return report("Debian package as expected")
        deb = packages[0]

        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends", "Section", "Maintainer",
                     "Description"):
            fields[name] = run(["dpkg-deb", "-f", deb, name]).strip()
        print("control fields:")
        print("\n".join(f"  {k}: {v.splitlines()[0] if v else ''}" for k, v in fields.items()))
        check(fields["Package"] == "znakovnik", f"Package is {fields['Package']!r}")
        check(fields["Version"] == args.version, f"Version is {fields['Version']!r}")
        check(fields["Architecture"] == architecture, f"Architecture is {fields['Architecture']!r}")
        check(fields["Section"] == "utils", f"Section is {fields['Section']!r}")
        check(fields["Maintainer"] != "", "no Maintainer")
        description = fields["Description"].splitlines()
        check(len(description) > 1 and description[0].strip() != "",
              "the Description has no synopsis and long text")
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].replace("|", ",").split(",")]
        print("  depends on:", ", ".join(depends))
        for needed in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "qt6-qpa-plugins"):
            check(needed in depends, f"Depends does not name {needed}")
        check("fonts-liberation2" in depends or "fonts-dejavu-core" in depends,
              "Depends names no font")

        listing = run(["dpkg-deb", "-c", deb])
        files = {}
        for line in listing.splitlines():
            parts = line.split(None, 5)
            files[parts[5].lstrip(".").lstrip("/")] = parts[0]
        expected = (["usr/bin/znakovnik", "usr/share/applications/znakovnik.desktop",
                     "usr/share/metainfo/si.znakovnik.znakovnik.metainfo.xml",
                     "usr/share/icons/hicolor/scalable/apps/znakovnik.svg"]
                    + [f"usr/share/icons/hicolor/{s}x{s}/apps/znakovnik.png"
                       for s in (32, 64, 128, 256)])
        for path in expected:
            check(path in files, f"the package does not install /{path}")
        check(files.get("usr/bin/znakovnik", "").startswith("-rwxr-xr-x"),
              f"/usr/bin/znakovnik has mode {files.get('usr/bin/znakovnik')}")
        strays = [f for f in files if not f.endswith("/") and not f.startswith("usr/")]
        check(not strays, f"the package installs outside /usr: {strays}")
        print(f"{len([f for f in files if not f.endswith('/')])} files in {expected_name}")
    return report("Debian package as expected")


if __name__ == "__main__":
    sys.exit(main())
