#!/usr/bin/env python3
"""The program's command line, as a Linux user meets it, run on the real executable:

- --help and --version (and -h, -v) print to standard output and exit 0 with no display at all;
- an unknown option or an argument prints one line saying so and the usage line to standard
  error, and exits 2, before any window shows;
- with no display, or a display that cannot be reached, or a platform that cannot start, one
  line "znakovnik: no display: ..." and exit 1, never an abort;
- Qt's standard options still reach Qt: "-platform offscreen" wins over QT_QPA_PLATFORM naming
  a platform that does not exist, and the program then runs until SIGTERM and ends with 0.

  check_command_line.py <executable> <version>
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

ALIVE_FOR = 1.0   # seconds the program must stay up
EXIT_WITHIN = 10.0
USAGE = "Usage: znakovnik [-h | --help] [-v | --version] [Qt's options]"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def unused_display():
    """An X display number with no server and no lock file."""
    for number in range(4242, 4342):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return f":{number}"
    sys.exit("no unused X display number between :4242 and :4341")


def environment(**settings):
    """The test's environment without any display, with `settings` added (None removes)."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    for key, value in settings.items():
        if value is not None:
            env[key] = value
    return env


def run(executable, arguments, env):
    try:
        result = subprocess.run([executable] + arguments, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=EXIT_WITHIN)
    except subprocess.TimeoutExpired:
        return None, "", ""
    return result.returncode, result.stdout, result.stderr


def lines_of(text):
    """The lines of an output, without Qt's note on XDG_RUNTIME_DIR, which is the test machine's."""
    return [line for line in text.splitlines() if not line.startswith("QStandardPaths:")]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    executable, version = sys.argv[1], sys.argv[2]
    offscreen = os.environ.get("QT_QPA_PLATFORM", "")
    if not offscreen.startswith("offscreen"):
        offscreen = "offscreen"
    dead_display = unused_display()
    runtime = tempfile.TemporaryDirectory()  # a session's own, as a desktop gives it
    runtime_dir = runtime.name

    # (arguments, environment, exit code, standard output's first line or None for empty,
    #  standard error's lines exactly)
    cases = [
        (["--help"], environment(), 0, USAGE, []),
        (["-h"], environment(), 0, USAGE, []),
        (["-platform", "offscreen", "--help"], environment(), 0, USAGE, []),
        (["--version"], environment(), 0, f"znakovnik {version}", []),
        (["-v"], environment(), 0, f"znakovnik {version}", []),
        (["--frobnicate"], environment(QT_QPA_PLATFORM=offscreen), 2, None,
         ["znakovnik: unknown option '--frobnicate'", USAGE]),
        (["-platform", "offscreen", "-x"], environment(QT_QPA_PLATFORM="nosuchplatform"), 2, None,
         ["znakovnik: unknown option '-x'", USAGE]),
        (["notes.txt"], environment(QT_QPA_PLATFORM=offscreen), 2, None,
         ["znakovnik: unexpected argument 'notes.txt'", USAGE]),
        ([], environment(), 1, None, ["znakovnik: no display: DISPLAY is not set"]),
        ([], environment(DISPLAY=dead_display), 1, None,
         [f"znakovnik: no display: cannot connect to the X server {dead_display}"]),
        ([], environment(DISPLAY=dead_display, WAYLAND_DISPLAY="no-such-compositor",
                         XDG_SESSION_TYPE="wayland", XDG_RUNTIME_DIR=runtime_dir), 1, None,
         [f"znakovnik: no display: cannot connect to the X server {dead_display}, and cannot "
          f"connect to the Wayland compositor no-such-compositor"]),
        (["-platform", "nosuchplatform"], environment(QT_QPA_PLATFORM=offscreen), 1, None,
         ["znakovnik: no display: Qt's platform \"nosuchplatform\" could not be started"]),
        ([], environment(QT_QPA_PLATFORM="nosuchplatform"), 1, None,
         ["znakovnik: no display: Qt's platform \"nosuchplatform\" could not be started"]),
    ]
    for arguments, env, code, first_out, err_lines in cases:
        name = " ".join(arguments) or "(no arguments)"
        where = f"{name} [DISPLAY={env.get('DISPLAY', '')} QT_QPA_PLATFORM={env.get('QT_QPA_PLATFORM', '')}]"
        got_code, out, err = run(executable, arguments, env)
        out_lines, got_err = lines_of(out), lines_of(err)
        if got_code is None:
            fail(f"{where}: still running after {EXIT_WITHIN} s")
            continue
        if got_code != code:
            fail(f"{where}: exit code {got_code}, not {code}\n{out}{err}")
        if first_out is None and out_lines:
            fail(f"{where}: printed on standard output: {out!r}")
        if first_out is not None and (not out_lines or out_lines[0] != first_out):
            fail(f"{where}: standard output begins {out_lines[:1]}, not {first_out!r}")
        if got_err != err_lines:
            fail(f"{where}: standard error is {got_err}, not {err_lines}")
        if got_code == code and got_err == err_lines:
            print(f"{where}: exit {code}, {(out_lines or got_err)[0]!r}")

    # Qt's own options reach Qt: the platform of the command line wins over the environment's.
    process = subprocess.Popen([executable, "-platform", offscreen, "-style", "fusion", "-reverse"],
                               env=environment(QT_QPA_PLATFORM="nosuchplatform"),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + ALIVE_FOR
    while time.monotonic() < deadline and process.poll() is None:
        time.sleep(0.05)
    if process.poll() is not None:
        out, err = process.communicate()
        fail(f"with -platform {offscreen} -style fusion -reverse the program ended at once with "
             f"code {process.returncode}:\n{out}{err}")
    else:
        process.send_signal(signal.SIGTERM)
        try:
            out, err = process.communicate(timeout=EXIT_WITHIN)
            if process.returncode != 0:
                fail(f"after SIGTERM the program ended with code {process.returncode}, not 0\n{out}{err}")
            else:
                print("-platform offscreen -style fusion -reverse: ran on the offscreen platform, "
                      "ended with 0 on SIGTERM")
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            fail(f"the program did not end within {EXIT_WITHIN} s of SIGTERM")
    if failures:
        return 1
    print("the command line as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
