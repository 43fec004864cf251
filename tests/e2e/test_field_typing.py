"""Typing into both entry fields on the Slovenian keyboard: the third level (AltGr), dead keys,
and keys held with Ctrl, which type nothing."""

import field_case

# AltGr and the key: what the Slovenian layout types.
THIRD_LEVEL = [("e", "€"), ("q", "\\"), ("w", "|"), ("f", "["), ("g", "]"), ("b", "{"), ("n", "}"),
               ("v", "@")]

# The dead caron is AltGr+2; the key after it: what the two type together.
DEAD_CARON = [("c", "č"), ("s", "š"), ("shift+z", "Ž"), ("shift+c", "Č")]

# Keys held with Ctrl (and AltGr) that no command takes: (modifiers held, key).
CTRL_KEYS = [(["ctrl"], "q"), (["ctrl"], "e"), (["ctrl"], "1"), (["ctrl"], "scaron"), (["ctrl"], "r"),
             (["ctrl"], "m"), (["ctrl", "shift"], "q"), (["ctrl", "ISO_Level3_Shift"], "e")]


class FieldTypingTest(field_case.FieldTestCase):

    def fields(self):
        """The one-line field, then the memo, each empty and with the focus."""
        yield "one-line", self.edit
        memo = self.switch_to_multi_line()
        self.set_text(memo, "")
        yield "memo", memo

    def test_third_level_and_dead_keys_type_in_both_fields(self):
        for label, field in self.fields():
            typed = ""
            for key, char in THIRD_LEVEL:
                def check():
                    self.session.key_held(["ISO_Level3_Shift"], key)
                    self.wait_state(field, typed + char, len(typed) + 1, count=len(typed) + 1)
                self.case("%s: AltGr+%s types %s" % (label, key, char), check)
                typed = self.program.text_of(field)
            for key, char in DEAD_CARON:
                def check():
                    self.session.key_held(["ISO_Level3_Shift"], "2")
                    self.session.key(key)
                    self.wait_state(field, typed + char, len(typed) + 1, count=len(typed) + 1)
                self.case("%s: the dead caron, then %s, types %s" % (label, key, char), check)
                typed = self.program.text_of(field)

    def test_keys_held_with_ctrl_type_nothing(self):
        for label, field in self.fields():
            # After each key a letter: the field then holds what it held and that letter only.
            typed = ""
            for modifiers, key in CTRL_KEYS:
                def check():
                    self.session.key_held(modifiers, key)
                    self.session.key("x")
                    self.wait_state(field, typed + "x", len(typed) + 1, count=len(typed) + 1)
                self.case("%s: %s+%s types nothing" % (label, "+".join(modifiers), key), check)
                typed = self.program.text_of(field)


if __name__ == "__main__":
    field_case.main()
