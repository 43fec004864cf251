#!/usr/bin/env python3
"""scripts/run.sh on a machine with no display, as a new user runs it: it starts a virtual X
display of its own, saves a screenshot and keeps the program running until Ctrl+C, and it says
so, with a status other than 0, when a step fails: the program ends before its window shows or
dies while it runs, or the screenshot cannot be written. After it, nothing it started is left.

  test_run_script.py --script scripts/run.sh --program PREFIX/bin/znakovnik
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

options = argparse.Namespace(script=None, program=None)


def environment(program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["ZNK_PROGRAM"] = program
    return env


def answers(display):
    return subprocess.run(["xdpyinfo", "-display", display], capture_output=True).returncode == 0


class RunScriptTest(unittest.TestCase):

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)

    def start(self, program, screenshot):
        env = environment(program)
        env["ZNK_SCREENSHOT"] = screenshot
        process = subprocess.Popen(["bash", options.script], env=env, cwd=self.work.name, text=True,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, signal.SIGKILL))
        return process

    def running(self, process):
        """Waits for the script to say the program runs; the display and the program's pid."""
        deadline = time.monotonic() + 60
        lines = []
        while time.monotonic() < deadline:
            line = process.stdout.readline()
            if not line:
                break
            lines.append(line)
            if line.startswith("Press Ctrl+C"):
                match = re.search(r"runs on (:\d+) \(pid (\d+)\)", "".join(lines))
                self.assertTrue(match, lines)
                return match[1], int(match[2])
        self.fail("run.sh never said the program runs: %r %r" % (lines, process.stderr.read()))

    def finish(self, process):
        """The script's status and its own lines on standard error (the program's are its own)."""
        out, err = process.communicate(timeout=30)
        self.program_output = err
        return process.returncode, [line for line in err.splitlines() if line.startswith("run.sh:")]

    def test_ctrl_c_ends_everything_with_0(self):
        shot = os.path.join(self.work.name, "shot.png")
        process = self.start(options.program, shot)
        display, pid = self.running(process)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertTrue(answers(display))
        process.send_signal(signal.SIGINT)
        code, err = self.finish(process)
        self.assertEqual((code, err), (0, []))
        self.assertNotIn("X11 connection broke", self.program_output, "the display went before the program")
        self.assertFalse(os.path.exists("/proc/%d" % pid) and answers(display),
                         "the program and its display outlived run.sh")
        self.assertFalse(answers(display), "the virtual display outlived run.sh")

    def test_program_that_dies_while_running(self):
        process = self.start(options.program, os.path.join(self.work.name, "shot.png"))
        display, pid = self.running(process)
        os.kill(pid, signal.SIGKILL)
        code, err = self.finish(process)
        self.assertEqual(code, 128 + signal.SIGKILL)
        self.assertEqual(err, ["run.sh: Znakovnik ended with code %d" % (128 + signal.SIGKILL)])
        self.assertFalse(answers(display), "the virtual display outlived run.sh")

    def test_program_that_ends_before_its_window(self):
        fake = os.path.join(self.work.name, "ends-at-once")
        with open(fake, "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(fake, 0o755)
        code, err = self.finish(self.start(fake, os.path.join(self.work.name, "shot.png")))
        self.assertEqual(code, 3)
        self.assertEqual(err, ["run.sh: Znakovnik ended with code 3 before its window was on screen"])

    def test_screenshot_that_cannot_be_written(self):
        shot = os.path.join(self.work.name, "no-such-folder", "shot.png")
        code, err = self.finish(self.start(options.program, shot))
        self.assertEqual(code, 1)
        self.assertEqual(err, ["run.sh: could not save a screenshot of the window to %s" % shot])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--script", required=True)
    parser.add_argument("--program", required=True)
    parsed, rest = parser.parse_known_args()
    options.script, options.program = parsed.script, parsed.program
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
