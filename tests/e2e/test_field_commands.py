"""The editing commands of both entry fields at the keyboard and the mouse: select all with
Ctrl+A, undo and redo, the clipboard keys, the X11 primary selection with the middle button, and
Enter in the memo, which breaks a line with CR LF (counted 2)."""

import field_case
import harness


class FieldCommandsTest(field_case.FieldTestCase):

    def fields(self):
        """The one-line field, then the memo, each empty and with the focus."""
        yield "one-line", self.edit
        memo = self.switch_to_multi_line()
        self.set_text(memo, "")
        yield "memo", memo

    def kopiraj(self, field):
        """The clipboard after Kopiraj, which copies the whole text."""
        self.press("Kopiraj")
        self.program.wait_focus(field)
        return self.session.clipboard()

    def past_the_end(self, field):
        """A point in the field to the right of its last character, on that character's row."""
        harness.wait_until(self.program.in_step_with_x, 10, what="the program to know where its window is")
        field.clear_cache()
        text = field.queryText()
        box = text.getCharacterExtents(text.characterCount - 1, self.program.atspi.DESKTOP_COORDS)
        return box[0] + box[2] + 40, box[1] + box[3] // 2

    def test_ctrl_a_selects_all_on_the_release_of_a_with_ctrl_alone_held(self):
        for label, field in self.fields():
            text = "ena dva"
            for name, press, selects in [
                    ("Ctrl held while A goes down and up", lambda: self.session.key_held(["ctrl"], "a"), True),
                    # xdotool's "key ctrl+a" lets Ctrl go before A.
                    ("Ctrl let go before A", lambda: self.session.key("ctrl+a"), False),
                    ("Ctrl+Shift+A", lambda: self.session.key_held(["ctrl", "shift"], "a"), False),
                    ("Ctrl+Alt+A", lambda: self.session.key_held(["ctrl", "alt"], "a"), False)]:
                def check():
                    self.set_text(field, text)
                    press()
                    # A letter typed then replaces the whole text only if it was all selected.
                    if selects:
                        self.wait_state(field, text, len(text), (0, len(text)))
                    self.session.key("x")
                    expected = "x" if selects else text + "x"
                    self.wait_state(field, expected, len(expected), count=len(expected))
                self.case("%s: %s %s" % (label, name, "selects all" if selects else "selects nothing"), check)

    def test_undo_takes_back_the_last_word_and_redo_brings_it_back(self):
        for label, field in self.fields():
            self.type_into(field, "prva druga")
            self.wait_state(field, "prva druga", 10, count=10)

            def undo():
                self.session.key("ctrl+z")
                self.wait_state(field, "prva ", 5, count=5)
            self.case("%s: Ctrl+Z takes back the last word typed" % label, undo)

            def redo():
                self.session.key("ctrl+shift+z")
                self.wait_state(field, "prva druga", 10, count=10)
            self.case("%s: Ctrl+Shift+Z brings it back" % label, redo)

            def redo_y():
                self.session.key("ctrl+z")
                harness.wait_until(lambda: self.program.text_of(field) != "prva druga", self.timeout,
                                   what="Ctrl+Z to take something back")
                self.session.key("ctrl+y")
                self.wait_state(field, "prva druga", 10, count=10)
            self.case("%s: Ctrl+Y brings it back" % label, redo_y)
            self.set_text(field, "")

    def test_clipboard_keys_and_the_primary_selection(self):
        for label, field in self.fields():
            self.set_text(field, "ena dva tri")
            steps = [
                ("Ctrl+C copies the selection", ["Home", "ctrl+Right", "shift+Right", "shift+Right", "shift+Right",
                                                 "ctrl+c"], "ena dva tri", 7, (4, 7), "dva"),
                ("Ctrl+Insert copies the selection", ["End", "shift+ctrl+Left", "ctrl+Insert"], "ena dva tri", 8,
                 (8, 11), "tri"),
                ("Ctrl+X cuts the selection", ["Home", "shift+ctrl+Right", "ctrl+x"], "dva tri", 0, None, "ena "),
                ("Shift+Delete cuts the selection", ["End", "shift+Left", "shift+Left", "shift+Left", "shift+Delete"],
                 "dva ", 4, None, "tri"),
                ("Ctrl+V pastes", ["ctrl+v"], "dva tri", 7, None, "tri"),
                ("Shift+Insert pastes", ["Home", "shift+Insert"], "tridva tri", 3, None, "tri"),
            ]
            for name, keys, text, caret, selection, clipboard in steps:
                def check():
                    self.session.key(*keys)
                    self.wait_clipboard(clipboard)
                    self.wait_state(field, text, caret, selection, count=len(text))
                self.case("%s: %s" % (label, name), check)

            def from_another_program():
                xclip = self.session.offer_clipboard("ž€")
                self.addCleanup(self.session.procs.stop, xclip.pid)
                self.session.key("End", "ctrl+v")
                self.wait_state(field, "tridva triž€", 12, count=12)
            self.case("%s: Ctrl+V pastes another program's clipboard" % label, from_another_program)

            def selecting_sets_the_primary():
                self.session.key("Home", "shift+Right", "shift+Right", "shift+Right")
                self.wait_clipboard("tri", "primary")
            self.case("%s: selecting sets the primary selection" % label, selecting_sets_the_primary)

            def middle_click():
                self.session.key("End")
                self.wait_state(field, "tridva triž€", 12)
                self.session.click_at(*self.past_the_end(field), button=2)
                self.wait_state(field, "tridva triž€tri", 15, count=15)
            self.case("%s: a middle click pastes the field's own primary selection" % label, middle_click)

            def middle_click_from_another_program():
                xclip = self.session.offer_selection("primary", "+ok")
                self.addCleanup(self.session.procs.stop, xclip.pid)
                self.session.click_at(*self.past_the_end(field), button=2)
                self.wait_state(field, "tridva triž€tri+ok", 18, count=18)
            self.case("%s: a middle click pastes another program's primary selection" % label,
                      middle_click_from_another_program)
            self.set_text(field, "")

    def test_enter_in_the_memo_breaks_the_line_with_cr_lf(self):
        memo = self.switch_to_multi_line()
        for name, before, keys, text, caret in [
                ("Enter", "ab", ["Return"], "ab\n", 3),
                ("Shift+Enter", "ab", ["shift+Return"], "ab\n", 3),
                ("Enter on the keypad", "ab", ["KP_Enter"], "ab\n", 3),
                ("Enter inside a line", "abcd", ["Left", "Left", "Return"], "ab\ncd", 3)]:
            def check():
                self.set_text(memo, before)
                self.session.key(*keys)
                count = len(text) + text.count("\n")
                self.wait_state(memo, text, caret, count=count)
                self.assertEqual(self.kopiraj(memo), text.replace("\n", "\r\n"))
            self.case("%s breaks the line with CR LF" % name, check)

        def copy_a_line_break():
            self.set_text(memo, "ab\ncd")
            self.session.key("ctrl+Home", "End", "shift+Right", "ctrl+c")
            self.wait_clipboard("\r\n")
            self.wait_state(memo, "ab\ncd", 3, (2, 3), count=6)
        self.case("a selected line break copies as CR LF", copy_a_line_break)


if __name__ == "__main__":
    field_case.main()
