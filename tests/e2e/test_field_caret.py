"""The caret and selection keys of both entry fields, and the keys that delete by character and
by word, read back as a screen reader reads the field: its text, caret offset and selection.

In the memo a screen reader reads each line break (CR LF, counted 2) as one "\\n", one offset."""

import field_case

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


if __name__ == "__main__":
    field_case.main()
