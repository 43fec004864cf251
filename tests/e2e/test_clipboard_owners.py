"""Clipboard owners that offer text and then stall, start an incremental transfer and stop, or
send what is not text: "Prilepi" and Ctrl+V wait once at most, ask once for the text, and change
nothing."""

import os
import subprocess
import sys
import time

import e2e_case
import harness


class MisbehavingOwnerTest(e2e_case.ProgramTestCase):
    """Owners of the tests' own (clipboard_owner.py) that offer text and then fail to send it,
    and one that sends it, to show that the owner works."""

    # mode: (the text it gets pasted, the longest the window may be held, in seconds)
    CASES = {
        "silent": ("", 7.0),
        "incr": ("", 7.0),
        "integer": ("", 2.0),
        "text": ("iz lastnika", 2.0),
        "big": ("ža" * 150000, 5.0),
    }

    def start_owner(self, mode):
        log = os.path.join(self.workdir, "requests-%s.log" % mode)
        owner = self.session.procs.start(
            ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "clipboard_owner.py"),
             mode, log], self.session.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.assertEqual(harness._read_line(owner.stdout.fileno(), 10, "the owner's ready line"), "ready")
        return log

    def check(self, mode, how, held, log, expected):
        with open(log) as f:
            requests = f.read().split()
        print("%s, %s owner: the window was held %.2f s; the program asked for %s" % (how, mode, held, requests),
              file=sys.stderr)
        self.assertLess(held, self.CASES[mode][1], "%s, %s owner: the window was held %.2f s" % (how, mode, held))
        self.assertEqual(self.program.text_of(self.edit), expected)
        self.assertEqual(self.program.counts_caption(), "Število znakov: %d" % len(expected))
        # One request for what it offers and one for the text, never a second try.
        self.assertEqual(requests, ["TARGETS", "UTF8_STRING"])
        self.assertTrue(self.program.running())

    def paste_with_the_button(self, mode):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        log = self.start_owner(mode)
        held = self.seconds_held_by_prilepi()
        self.check(mode, "Prilepi", held, log, self.CASES[mode][0] or "ostane")

    def paste_with_ctrl_v(self, mode):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        log = self.start_owner(mode)
        expected = "ostane" + self.CASES[mode][0]
        pressed = time.monotonic()
        self.session.key_held(["ctrl"], "v")
        # The letter typed after it is taken only once the paste is over.
        self.session.type_text("x")
        self.program.wait_caption("Število znakov: %d" % (len(expected) + 1), timeout=30)
        held = time.monotonic() - pressed
        self.check(mode, "Ctrl+V", held, log, expected + "x")


for _mode in MisbehavingOwnerTest.CASES:
    setattr(MisbehavingOwnerTest, "test_prilepi_with_%s_owner" % _mode,
            lambda self, mode=_mode: self.paste_with_the_button(mode))
    setattr(MisbehavingOwnerTest, "test_ctrl_v_with_%s_owner" % _mode,
            lambda self, mode=_mode: self.paste_with_ctrl_v(mode))


if __name__ == "__main__":
    e2e_case.main()
