"""The session asks the program to end (SIGTERM, SIGHUP, SIGINT) while a message box is open: the
program ends at once, by the close box's path, with exit code 0."""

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

    def assert_ends_at_once(self, number):
        self.expect_exit = True
        sent = time.monotonic()
        os.kill(self.program.pid, number)
        code = self.program.wait_exit(10)
        took = time.monotonic() - sent
        print("%s with a box open: exit code %d after %.3f s" % (signal.Signals(number).name, code, took),
              file=sys.stderr)
        self.assertEqual(code, 0, self.program.output())
        self.assertLess(took, 2.0, "the program took %.3f s to end" % took)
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


if __name__ == "__main__":
    e2e_case.main()
