"""The frame of every end-to-end test file: one desktop per file, a fresh znakovnik per test.

Run a test file as
  /usr/bin/python3 test_x.py --program PREFIX/bin/znakovnik [--web-page URL] [--screenshots DIR]
                            [--drag-source PATH] [unittest arguments...]
"""

import argparse
import os
import signal
import sys
import tempfile
import time
import unittest
import warnings

import harness

ONE_LINE_FRAME = (0, 0, harness.SCREEN_WIDTH, 82)
MULTI_LINE_FRAME = (0, 0, harness.SCREEN_WIDTH, 200)
BACK_TO_ONE_LINE_FRAME = (0, 0, harness.SCREEN_WIDTH, 81)

options = argparse.Namespace(program=None, web_page="https://znakovnik.si/", screenshots=None,
                             drag_source=None)


class ProgramTestCase(unittest.TestCase):
    """Shares the desktop between the tests of a file and starts the program anew for each."""

    session = None
    extra_path = None

    @classmethod
    def setUpClass(cls):
        if not options.program or not os.access(options.program, os.X_OK):
            raise AssertionError("give the installed program with --program (got %r)" % options.program)
        cls.session = harness.Session()
        try:
            cls.session.start()
        except BaseException:
            cls.session.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.session is not None:
            cls.session.stop()
            cls.session = None

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="case-", dir=self.session.tmp)
        self.addCleanup(self.session.stop_clients)
        self.program = self.start_program()
        self.addCleanup(self.program.stop)
        # The window places itself as a strip across the top once it first has the focus.
        self.program.wait_frame(ONE_LINE_FRAME)
        self.edit = self.program.find("text", "Besedilo")
        self.program.wait_focus(self.edit)

    def start_program(self):
        return harness.Program(self.session, options.program, extra_path=self.extra_path)

    def tearDown(self):
        if self.program.running():
            return
        code = self.session.procs.exit_codes.get(self.program.pid)
        if code not in (0, None) and not getattr(self, "expect_exit", False):
            self.fail("znakovnik ended with code %s during the test:\n%s" % (code, self.program.output()))

    # Steps a user takes

    def button(self, caption):
        return self.program.find("push button", caption)

    def press(self, caption):
        self.program.click(self.button(caption))

    def release_on(self, caption):
        """Presses the mouse on a button, waits for the press to give it the focus, and releases
        it there, where its handler runs; returns when the release was sent."""
        button = self.button(caption)
        x, y = self.program.centre(button)
        self.session.xdotool("mousemove", x, y, "mousedown", 1)
        self.program.wait_focus(button)
        released = time.monotonic()
        self.session.xdotool("mouseup", 1)
        return released

    def seconds_held_by_prilepi(self):
        """Clicks "Prilepi" and returns how long the window was held: the handler gives the focus
        back to the field once the paste is over."""
        released = self.release_on("Prilepi")
        self.program.wait_focus(self.edit, timeout=30)
        return time.monotonic() - released

    def stopped_clipboard_owner(self, text):
        """A clipboard owner that offers text and is then stopped: it answers nothing more."""
        owner = self.session.offer_clipboard(text)
        os.kill(owner.pid, signal.SIGSTOP)
        # Let it go again before it is stopped by pid at the end of the test.
        self.addCleanup(lambda: os.kill(owner.pid, signal.SIGCONT) if owner.poll() is None else None)
        return owner

    def switch_to_multi_line(self):
        self.press("Več vrstic")
        self.program.wait_frame(MULTI_LINE_FRAME)
        memo = self.program.find("text", "Besedilo v več vrsticah")
        self.program.wait_focus(memo)
        return memo

    def switch_to_one_line(self):
        self.press("Ena vrstica")
        self.program.wait_frame(BACK_TO_ONE_LINE_FRAME)
        edit = self.program.find("text", "Besedilo")
        self.program.wait_focus(edit)
        return edit

    def type_into(self, field, text):
        """Types text as a user does, into a field that must have the focus."""
        self.program.wait_focus(field)
        self.session.type_text(text)

    def wait_text(self, field, expected, timeout=10.0):
        harness.wait_until(lambda: self.program.text_of(field) == expected, timeout,
                           what=lambda: "the field to hold %r (holds %r)" % (expected, self.program.text_of(field)))


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--program")
    parser.add_argument("--web-page", default=options.web_page)
    parser.add_argument("--screenshots")
    parser.add_argument("--drag-source")
    parsed, rest = parser.parse_known_args()
    for key, value in vars(parsed).items():
        setattr(options, key, value)
    # pyatspi and gi warn about their own deprecated calls; the tests have nothing to do with them.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    warnings.filterwarnings("ignore", category=ImportWarning)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2, warnings=False)
