"""A clipboard owner that does not answer: "Prilepi" and Ctrl+V wait for it once, and then nothing
changes."""

import sys
import time

import e2e_case
import harness


class StoppedOwnerTest(e2e_case.ProgramTestCase):

    def test_paste_from_a_stopped_owner_waits_once_and_changes_nothing(self):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        self.stopped_clipboard_owner("tega ne bo")
        took = self.seconds_held_by_prilepi()
        print("paste with a stopped clipboard owner: the window was held %.2f s" % took, file=sys.stderr)
        self.assertLess(took, 6.0, "the paste waited %.2f s for the stopped owner" % took)

        self.assertEqual(self.program.text_of(self.edit), "ostane")
        self.assertEqual(self.program.counts_caption(), "Število znakov: 6")
        self.assertTrue(self.program.running())

    def test_ctrl_v_from_a_stopped_owner_waits_once_and_changes_nothing(self):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        self.stopped_clipboard_owner("tega ne bo")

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
