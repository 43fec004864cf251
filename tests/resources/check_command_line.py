#!/usr/bin/env python3
"""The program reads no command line, and neither does Qt on its behalf.

Starts the real executable with Qt's own option "-platform nosuchplatform" while the environment
asks for the offscreen platform. Had Qt read the option it would fail to find that platform and
abort at once; the program must instead keep running until it is sent SIGTERM, and then end
normally with exit code 0. To show that this tells the two cases apart, the same platform name
given where Qt does read it (QT_QPA_PLATFORM) must make the program fail.

  check_command_line.py <executable>
"""

import os
import signal
import subprocess
import sys
import time

ALIVE_FOR = 1.0   # seconds the program must stay up
EXIT_WITHIN = 10.0


def start(executable, arguments, platform):
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = platform
    return subprocess.Popen([executable] + arguments, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def stays_alive(process, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        time.sleep(0.05)
    return process.poll() is None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    executable = sys.argv[1]
    offscreen = os.environ.get("QT_QPA_PLATFORM", "")
    if not offscreen.startswith("offscreen"):
        offscreen = "offscreen"

    control = start(executable, [], "nosuchplatform")
    try:
        control_code = control.wait(timeout=EXIT_WITHIN)
    except subprocess.TimeoutExpired:
        control.kill()
        control.wait()
        control_code = None
    if control_code in (None, 0):
        print(f"FAIL: with QT_QPA_PLATFORM=nosuchplatform the program did not fail "
              f"(exit code {control_code}); this check cannot tell anything apart here")
        return 1
    print(f"with QT_QPA_PLATFORM=nosuchplatform the program fails as Qt should (code {control_code})")

    process = start(executable, ["-platform", "nosuchplatform"], offscreen)
    if not stays_alive(process, ALIVE_FOR):
        out, err = process.communicate()
        print(f"FAIL: started with -platform nosuchplatform the program ended after less than "
              f"{ALIVE_FOR} s with code {process.returncode}; Qt read the command line?\n{out}{err}")
        return 1
    process.send_signal(signal.SIGTERM)
    try:
        out, err = process.communicate(timeout=EXIT_WITHIN)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        print(f"FAIL: the program did not end within {EXIT_WITHIN} s of SIGTERM")
        return 1
    if process.returncode != 0:
        print(f"FAIL: after SIGTERM the program ended with code {process.returncode}, not 0\n{out}{err}")
        return 1
    if "nosuchplatform" in err:
        print(f"FAIL: the program's output mentions the platform of its command line:\n{err}")
        return 1
    print("started with -platform nosuchplatform the program ran on the offscreen platform, "
          "and ended with code 0 on SIGTERM")
    return 0


if __name__ == "__main__":
    sys.exit(main())
