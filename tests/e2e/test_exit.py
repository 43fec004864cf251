"""The web page button, and the four ways to end the program."""

import os
import signal
import stat

import e2e_case
import harness


class ExitTest(e2e_case.ProgramTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The desktop's opener for addresses, replaced by one that writes down what it was given.
        fake_bin = os.path.join(cls.session.tmp, "fake-bin")
        os.makedirs(fake_bin)
        cls.opened_file = os.path.join(cls.session.tmp, "opened.txt")
        opener = os.path.join(fake_bin, "xdg-open")
        with open(opener, "w") as script:
            script.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % cls.opened_file)
        os.chmod(opener, stat.S_IRWXU)
        cls.extra_path = fake_bin

    def setUp(self):
        if os.path.exists(self.opened_file):
            os.remove(self.opened_file)
        super().setUp()

    def opened(self):
        if not os.path.exists(self.opened_file):
            return None
        with open(self.opened_file, encoding="utf-8") as record:
            return record.read()

    def assert_ends_cleanly(self):
        self.expect_exit = True
        self.assertEqual(self.program.wait_exit(10), 0, self.program.output())
        harness.wait_until(lambda: self.session.window_of(self.program.pid) is None, 5,
                           what="the window to be gone")

    def test_web_page_button_opens_the_address_and_gives_the_focus_back(self):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        self.press("O programu")
        harness.wait_until(lambda: self.opened() is not None, 10, what="the address to be opened")
        self.program.wait_focus(self.edit)
        harness.wait_until(lambda: self.program.selection_of(self.edit) == (0, 6), 5,
                           what="the text to be all selected")
        self.assertEqual(self.opened(), e2e_case.options.web_page + "\n")
        self.assertEqual(self.program.text_of(self.edit), "ostane")
        self.assertTrue(self.program.running())

    def test_exit_button_ends_the_program(self):
        self.type_into(self.edit, "brez vprašanja")
        self.press("Izhod")
        self.assert_ends_cleanly()

    def test_close_box_ends_the_program(self):
        # Openbox's title bar (20 pixels, as its frame extents say) ends on the right with the
        # close box, a 13-pixel square whose centre is 11 pixels in from the frame's right edge.
        x, y, width, _ = self.program.frame()
        _, _, top, _ = self.session.frame_extents(self.program.current_window())
        self.session.click_at(x + width - 11, y + top // 2)
        self.assert_ends_cleanly()

    def test_alt_f4_ends_the_program(self):
        self.session.key("alt+F4")
        self.assert_ends_cleanly()

    def test_sigterm_ends_the_program(self):
        os.kill(self.program.pid, signal.SIGTERM)
        self.assert_ends_cleanly()


if __name__ == "__main__":
    e2e_case.main()
