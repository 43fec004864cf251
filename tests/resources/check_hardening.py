#!/usr/bin/env python3
"""Checks that the release build is hardened as Debian builds its packages, from the binaries.

  check_hardening.py --readelf <readelf> --probe <probe> --program <znakovnik>

The probe, built with the project's flags, must call the checked __read_chk (fortified C library
calls); the program must bind all its symbols at start-up (BIND_NOW) and have a read-only
relocation segment (GNU_RELRO), and use the stack protector.
"""

import argparse
import subprocess
import sys

from checks import check, report


def readelf(command, *arguments):
    result = subprocess.run([command, "-W", *arguments], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        sys.exit(f"{command} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def undefined_symbols(command, binary):
    names = set()
    for line in readelf(command, "--dyn-syms", binary).splitlines():
        parts = line.split()
        if len(parts) >= 8 and parts[6] == "UND":
            names.add(parts[7].split("@")[0])
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readelf", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()

    probe = undefined_symbols(args.readelf, args.probe)
    check("__read_chk" in probe,
          "the probe calls read unchecked: the build is not fortified (-D_FORTIFY_SOURCE)")
    print("probe calls:", ", ".join(sorted(s for s in probe if "read" in s)))

    dynamic = readelf(args.readelf, "-d", args.program)
    bind_now = any(("(FLAGS)" in l and "BIND_NOW" in l) or ("(FLAGS_1)" in l and " NOW" in l)
                   for l in dynamic.splitlines())
    check(bind_now, "the program does not bind its symbols at start-up (-z now)")
    segments = readelf(args.readelf, "-l", args.program)
    check("GNU_RELRO" in segments, "the program has no read-only relocations (-z relro)")
    check("__stack_chk_fail" in undefined_symbols(args.readelf, args.program),
          "the program does not use the stack protector")
    return report("hardened: fortified calls, -z relro, -z now, stack protector")


if __name__ == "__main__":
    sys.exit(main())
