"""The session asks the program to end (SIGTERM, SIGHUP, SIGINT) while a message box is open: the
program ends at once, by the close box's path, with exit code 0; and while the program is busy in
one long call (a paste waiting for a clipboard owner that does not answer), it still ends within a
second with exit code 0."""

import os
import signal
import sys
import time

import e2e_case
import harness
import test_drop

SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
# The fields hold 32 Mi characters; one more on the clipboard is refused with a message.
CAPACITY = 32 * 1024 * 1024


class SignalTest(e2e_case.ProgramTestCase):

    start_drag_source = test_drop.DropTest.start_drag_source
    drag = test_drop.DropTest.drag
    read = staticmethod(test_drop.DropTest.read)

    def box_label(self, text, timeout=10.0):
        return self.program.find("label", text, timeout=timeout)

    def assert_ends_at_once(self, number, bound=2.0, what="with a box open"):
        self.expect_exit = True
        sent = time.monotonic()
        os.kill(self.program.pid, number)
        code = self.program.wait_exit(10)
        took = time.monotonic() - sent
        print("%s %s: exit code %d after %.3f s" % (signal.Signals(number).name, what, code, took),
              file=sys.stderr)
        self.assertEqual(code, 0, self.program.output())
        self.assertLess(took, bound, "the program took %.3f s to end" % took)
        harness.wait_until(lambda: self.session.window_of(self.program.pid) is None, 5,
                           what="the window to be gone")

    def test_signal_while_a_drop_is_refused(self):
        for number in SIGNALS:
            with self.subTest(signal=signal.Signals(number).name):
                if number != SIGNALS[0]:
                    self.session.stop_clients()
                    self.program = self.start_program()
                    self.program.wait_frame(e2e_case.ONE_LINE_FRAME)
                    self.edit = self.program.find("text", "Besedilo")
                folder = os.path.join(self.workdir, "mapa-%d" % number)
                os.mkdir(folder)
                _, _, start = self.start_drag_source(folder)
                self.drag(start, self.program.centre(self.edit))
                self.box_label("Cannot open file %s." % folder)
                self.assert_ends_at_once(number)

    def test_signal_while_a_paste_is_refused(self):
        self.session.offer_clipboard("x" * (CAPACITY + 1))
        self.press("Prilepi")
        self.box_label("Text exceeds edit capacity.", timeout=30)
        self.assert_ends_at_once(signal.SIGTERM)

    def test_signal_while_a_paste_waits_for_a_silent_owner(self):
        self.stopped_clipboard_owner("tega ne bo")
        self.release_on("Prilepi")
        # The paste waits 5 s for the owner, the window's run loop held all the while (nothing
        # may ask the program anything now: it would answer only once the wait is over).
        time.sleep(0.5)
        self.assert_ends_at_once(signal.SIGTERM, bound=1.0, what="while a paste waits")


if __name__ == "__main__":
    e2e_case.main()
