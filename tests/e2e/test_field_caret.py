"""The caret and selection keys of both entry fields, and the keys that delete by character and
by word, read back as a screen reader reads the field: its text, caret offset and selection.

In the memo a screen reader reads each line break (CR LF, counted 2) as one "\\n", one offset."""

import field_case
import harness

LINE = "ena dva tri"

# Steps one after another in LINE: (keys, caret, selection) after them.
LINE_MOVES = [
    (["Home"], 0, None),
    (["Right", "Right"], 2, None),
    (["Left"], 1, None),
    (["End"], 11, None),
    (["ctrl+Left"], 8, None),
    (["ctrl+Left"], 4, None),
    (["ctrl+Right"], 8, None),
    (["End", "ctrl+Home"], 0, None),
    (["Home", "ctrl+Right"], 4, None),
    (["Home", "ctrl+End"], 11, None),
    (["End", "shift+Left", "shift+Left", "shift+Left"], 8, (8, 11)),
    (["Left"], 8, None),
    (["shift+Right"], 9, (8, 9)),
    (["Right"], 9, None),
    (["Home", "shift+End"], 11, (0, 11)),
    (["End", "shift+ctrl+Left"], 8, (8, 11)),
    (["shift+ctrl+Left"], 4, (4, 11)),
    (["shift+Home"], 0, (0, 11)),
    (["Right"], 11, None),
]

# Steps one after another from LINE that change it: (keys, text, caret).
LINE_EDITS = [
    (["ctrl+End", "ctrl+BackSpace"], "ena dva ", 8),
    (["ctrl+BackSpace"], "ena ", 4),
    (["BackSpace"], "ena", 3),
    (["Home", "Delete"], "na", 0),
]
WORDS = "prvi drugi tretji"
WORDS_EDITS = [
    # Ctrl+Delete takes the word after the caret and the blank after it, up to the next word.
    (["Home", "ctrl+Right", "ctrl+Delete"], "prvi tretji", 5),
    (["ctrl+Delete"], "prvi ", 5),
    (["Home", "shift+ctrl+Right", "BackSpace"], "", 0),
]

# Ctrl+Right, then Ctrl+Left, through a line with punctuation: punctuation is no part of a word,
# and a run of it is one stop, as in the stock fields.
PUNCTUATION = "foo bar, baz-qux"
PUNCTUATION_STOPS = [4, 7, 9, 12, 13, 16]

MEMO = "prva vrsta\ndruga\ntretja"  # offsets: line 1 is 0-10, "\n" 10, line 2 11-16, "\n" 16, line 3 17-23

MEMO_MOVES = [
    (["ctrl+Home"], 0, None),
    (["End"], 10, None),
    # A line break is one stop.
    (["Right"], 11, None),
    (["Left"], 10, None),
    (["ctrl+End"], 23, None),
    (["Home"], 17, None),
    (["Left"], 16, None),
    (["Home"], 11, None),
    (["ctrl+Home", "ctrl+Right"], 5, None),
    (["ctrl+End", "ctrl+Left"], 17, None),
    # Up and Down keep the caret's place across the row: "pr|va", "dr|uga".
    (["ctrl+Home", "Right", "Right", "Down"], 13, None),
    (["Up"], 2, None),
    (["End", "shift+Right"], 11, (10, 11)),
    (["shift+Down"], 17, (10, 17)),
    (["shift+ctrl+End"], 23, (10, 23)),
    (["ctrl+Home", "shift+End"], 10, (0, 10)),
    (["Left"], 0, None),
]

# Steps one after another from MEMO that change it: (keys, text, caret, count).
MEMO_EDITS = [
    # Backspace at the start of a line takes the whole CR LF before it.
    (["ctrl+Home", "Down", "Home", "BackSpace"], "prva vrstadruga\ntretja", 10, 23),
    # Delete at the end of a line takes the whole CR LF after it.
    (["End", "Delete"], "prva vrstadrugatretja", 15, 21),
    (["ctrl+BackSpace"], "prva tretja", 5, 11),
    (["Return"], "prva \ntretja", 6, 13),
    (["ctrl+Delete"], "prva \n", 6, 7),
    (["BackSpace"], "prva ", 5, 5),
]


class FieldCaretTest(field_case.FieldTestCase):

    def moves(self, label, field, moves):
        text = self.program.text_of(field)
        for keys, caret, selection in moves:
            def check():
                self.session.key(*keys)
                self.wait_state(field, text, caret, selection)
            self.case("%s: %s" % (label, " ".join(keys)), check)

    def edits(self, label, field, edits):
        for keys, text, caret, *count in edits:
            def check():
                self.session.key(*keys)
                self.wait_state(field, text, caret, count=count[0] if count else len(text))
            self.case("%s: %s gives %r" % (label, " ".join(keys), text), check)

    def test_caret_and_selection_keys_in_the_one_line_field(self):
        self.type_into(self.edit, LINE)
        self.wait_state(self.edit, LINE, 11, count=11)
        self.moves("one-line", self.edit, LINE_MOVES)

    def test_deleting_by_character_and_by_word_in_the_one_line_field(self):
        self.type_into(self.edit, LINE)
        self.wait_state(self.edit, LINE, 11, count=11)
        self.edits("one-line", self.edit, LINE_EDITS)
        self.set_text(self.edit, WORDS)
        self.edits("one-line", self.edit, WORDS_EDITS)

    def test_word_keys_stop_at_punctuation_in_both_fields(self):
        for label, field in [("one-line", self.edit), ("memo", None)]:
            if field is None:
                field = self.switch_to_multi_line()
            self.set_text(field, PUNCTUATION)
            self.session.key("Home")
            self.wait_state(field, PUNCTUATION, 0)
            backwards = [stop for stop in reversed([0] + PUNCTUATION_STOPS[:-1])]
            for key, stops in [("ctrl+Right", PUNCTUATION_STOPS), ("ctrl+Left", backwards)]:
                def check():
                    for stop in stops:
                        self.session.key(key)
                        self.wait_state(field, PUNCTUATION, stop)
                self.case("%s: %s stops at %s" % (label, key, stops), check)

        def one_break_at_most():
            self.set_text(field, "ena\n\n\ndva")
            self.session.key("Home")  # the start of the last line
            self.wait_state(field, "ena\n\n\ndva", 6, count=12)
            self.session.key("ctrl+BackSpace")
            self.wait_state(field, "ena\n\ndva", 5, count=10)
            self.session.key("ctrl+Home", "End", "ctrl+Delete")
            self.wait_state(field, "ena\ndva", 3, count=8)
        self.case("memo: Ctrl+Backspace and Ctrl+Delete take one line break at most", one_break_at_most)

    def test_a_screen_reader_moving_the_caret_scrolls_the_memo(self):
        memo = self.switch_to_multi_line()
        text = "".join("vrstica %d\n" % n for n in range(1, 61))
        self.paste(memo, text)
        self.wait_state(memo, text, len(text), count=len(text) + 60)
        atspi = self.program.atspi
        row_26 = text.index("vrstica 26")
        top = self.program.extents(memo)[1]
        bottom = top + self.program.extents(memo)[3]

        def shown(offset):
            memo.clear_cache()
            y = memo.queryText().getCharacterExtents(offset, atspi.DESKTOP_COORDS)[1]
            return top <= y < bottom
        for how in ("caret", "selection"):
            def check():
                self.session.key("ctrl+End")
                harness.wait_until(lambda: not shown(row_26), self.timeout, what="row 26 to leave the view")
                if how == "caret":
                    memo.queryText().setCaretOffset(row_26)
                    self.wait_state(memo, text, row_26)
                else:
                    memo.queryText().setSelection(0, row_26, row_26 + 7)
                    self.wait_state(memo, text, row_26 + 7, (row_26, row_26 + 7))
                harness.wait_until(lambda: shown(row_26), self.timeout, what="row 26 to be scrolled into view")
            self.case("setting the %s on row 26 of 60 scrolls to it" % how, check)

    def test_caret_and_selection_keys_in_the_memo(self):
        memo = self.switch_to_multi_line()
        self.type_into(memo, MEMO)
        self.wait_state(memo, MEMO, 23, count=25)
        self.moves("memo", memo, MEMO_MOVES)

    def test_deleting_by_character_and_by_word_in_the_memo(self):
        memo = self.switch_to_multi_line()
        self.type_into(memo, MEMO)
        self.wait_state(memo, MEMO, 23, count=25)
        self.edits("memo", memo, MEMO_EDITS)

    def paste(self, field, text):
        """Pastes text from another program's clipboard at the caret."""
        xclip = self.session.offer_clipboard(text)
        self.addCleanup(self.session.procs.stop, xclip.pid)
        self.program.wait_focus(field)
        self.session.key("ctrl+v")

    def test_a_letter_with_a_combining_mark_is_one_stop_in_both_fields(self):
        fields = [("one-line", self.edit), ("memo", None)]
        for label, field in fields:
            if field is None:
                field = self.switch_to_multi_line()
                self.set_text(field, "")
            # "é" as e and a combining acute accent: two characters, one letter on screen.
            self.paste(field, "ae\u0301b")
            self.wait_state(field, "ae\u0301b", 4, count=4)
            for keys, text, caret, count in [
                    (["Home", "Right", "Right"], "ae\u0301b", 3, 4),
                    (["Left"], "ae\u0301b", 1, 4),
                    # Delete takes the whole letter, Backspace its last character only.
                    (["Delete"], "ab", 1, 2)]:
                def check():
                    self.session.key(*keys)
                    self.wait_state(field, text, caret, count=count)
                self.case("%s: %s gives %r" % (label, " ".join(keys), text), check)

            def backspace():
                self.paste(field, "e\u0301")
                self.wait_state(field, "ae\u0301b", 3, count=4)
                self.session.key("BackSpace")
                self.wait_state(field, "aeb", 2, count=3)
            self.case("%s: Backspace after the letter takes its mark" % label, backspace)

    def test_home_and_end_keep_to_the_display_row_in_the_memo(self):
        memo = self.switch_to_multi_line()
        line = "beseda " * 40 + "konec"  # some two rows wide
        self.paste(memo, line)
        self.wait_state(memo, line, len(line), count=len(line))
        atspi = self.program.atspi

        def box(offset):
            memo.clear_cache()
            return memo.queryText().getCharacterExtents(offset, atspi.DESKTOP_COORDS)
        def moved_from(offset):
            """The caret's offset once it has left offset (where the keys found it)."""
            def moved():
                caret = self.program.caret_of(memo)
                return (caret,) if caret != offset else None
            return harness.wait_until(moved, self.timeout, what="the caret to move from %d" % offset)[0]
        first_row = box(0)[1]
        self.assertGreater(box(len(line) - 1)[1], first_row, "the line is shown on one row")

        def end_of_the_first_row():
            self.session.key("ctrl+Home", "End")
            caret = moved_from(0)
            self.assertLess(caret, len(line), "End went to the end of the line, not of its row")
            # The caret stands after the row's last letter and before the next row's second one.
            self.assertEqual(box(caret - 1)[1], first_row)
            self.assertGreater(box(caret + 1)[1], first_row)
        self.case("End goes to the end of the display row", end_of_the_first_row)

        def typing_after_end():
            self.session.key("ctrl+Home", "End")
            caret = moved_from(0)
            self.assertEqual(line[caret], " ", "End did not stop before the blank the row wraps at")
            self.session.type_text("!")
            typed = line[:caret] + "!" + line[caret:]
            self.wait_state(memo, typed, caret + 1)
            # The mark stands on the first row, after its last word.
            self.assertEqual(box(caret)[1], first_row)
            self.session.key("BackSpace")
            self.wait_state(memo, line, caret)
        self.case("End on a wrapped row, then typing, keeps the typing on the row", typing_after_end)

        def third_click():
            x, y, width, height = box(len("beseda ") * 2)
            self.session.xdotool("mousemove", x + 2, y + height // 2, "click", "--repeat", 3, "--delay", 80, 1)
            self.wait_state(memo, line, len(line), (0, len(line)))
        self.case("a triple click keeps the whole text selected", third_click)

        def start_of_the_last_row():
            self.session.key("ctrl+End", "Home")
            caret = moved_from(len(line))
            self.assertGreater(caret, 0, "Home went to the start of the line, not of its row")
            start = box(caret)
            self.assertEqual(start[0], box(0)[0], "the caret is not at the row's left edge")
            self.assertGreater(start[1], box(caret - 1)[1], "the caret is not at the row's start")
        self.case("Home goes to the start of the display row", start_of_the_last_row)


if __name__ == "__main__":
    field_case.main()
