"""A clipboard owner that does not answer: "Prilepi" and Ctrl+V wait for it once, and then nothing
changes."""

import os
import signal
import sys
import time

import e2e_case
import harness


class StoppedOwnerTest(e2e_case.ProgramTestCase):

    def test_paste_from_a_stopped_owner_waits_once_and_changes_nothing(self):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        owner = self.session.offer_clipboard("tega ne bo")
        os.kill(owner.pid, signal.SIGSTOP)
        # Let it go again before it is stopped by pid at the end of the test.
        self.addCleanup(lambda: os.kill(owner.pid, signal.SIGCONT) if owner.poll() is None else None)

        button = self.button("Prilepi")
        x, y = self.program.centre(button)
        # The press gives the button the focus; the handler runs on the release and gives the
        # focus back to the field once the paste is over.
        self.session.xdotool("mousemove", x, y, "mousedown", 1)
        self.program.wait_focus(button)
        released = time.monotonic()
        self.session.xdotool("mouseup", 1)
        self.program.wait_focus(self.edit, timeout=30)
        took = time.monotonic() - released
        print("paste with a stopped clipboard owner: the window was held %.2f s" % took, file=sys.stderr)
        self.assertLess(took, 6.0, "the paste waited %.2f s for the stopped owner" % took)

        self.assertEqual(self.program.text_of(self.edit), "ostane")
        self.assertEqual(self.program.counts_caption(), "Število znakov: 6")
        self.assertTrue(self.program.running())

    def test_ctrl_v_from_a_stopped_owner_waits_once_and_changes_nothing(self):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        owner = self.session.offer_clipboard("tega ne bo")
        os.kill(owner.pid, signal.SIGSTOP)
        self.addCleanup(lambda: os.kill(owner.pid, signal.SIGCONT) if owner.poll() is None else None)

        pressed = time.monotonic()
        self.session.key_held(["ctrl"], "v")
        # The letter typed after it is taken only once the paste has given up.
        self.session.type_text("x")
        self.program.wait_caption("Število znakov: 7", timeout=30)
        took = time.monotonic() - pressed
        print("Ctrl+V with a stopped clipboard owner: the window was held %.2f s" % took, file=sys.stderr)
        self.assertLess(took, 7.0, "Ctrl+V waited %.2f s for the stopped owner" % took)
        self.assertEqual(self.program.text_of(self.edit), "ostanex")


if __name__ == "__main__":
    e2e_case.main()
