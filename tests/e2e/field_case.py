"""The frame of the tests of the entry fields' editing: tables of cases, each a step a user takes
at the keyboard or with the mouse, and the field as a screen reader then reads it.

Some cases describe what Qt's stock fields (QLineEdit and QPlainTextEdit, which the program used
before its own field) get wrong. Such a case is marked `qt_fault`: where the running program's
memo turns out to be QPlainTextEdit, the case must fail (an expected failure, reported on stderr),
and it must pass on the program's own field.
"""

import sys

import e2e_case
import harness


class FieldTestCase(e2e_case.ProgramTestCase):

    # Whether the program's fields are Qt's stock widgets, found out once per file.
    _qt_fields = None
    # How long a step may take to show in the field.
    TIMEOUT = 10.0
    timeout = TIMEOUT

    def memo(self):
        return self.program.find("text", "Besedilo v več vrsticah")

    def qt_fields(self, memo=None):
        """True when the memo is Qt's QPlainTextEdit: it gives its text's character format as
        the text's attributes on the accessibility bus, where the program's own field gives
        none. Found out on the memo when it is showing, else by a switch there and back (only
        at the start of a test, while both fields are empty)."""
        cls = type(self)
        if cls._qt_fields is None:
            if memo is None:
                self.assertEqual(self.program.text_of(self.edit), "", "find the field out before typing")
                memo = self.switch_to_multi_line()
                cls._qt_fields = self._has_character_format(memo)
                self.edit = self.switch_to_one_line()
            else:
                cls._qt_fields = self._has_character_format(memo)
        return cls._qt_fields

    def _has_character_format(self, memo):
        empty = self.program.text_of(memo) == ""
        if empty:
            self.type_into(memo, "a")
            self.wait_text(memo, "a")
        memo.clear_cache()
        attributes = memo.queryText().getAttributes(0)[0]
        if empty:
            self.session.key("BackSpace")
            self.wait_text(memo, "")
        return "family-name:" in attributes

    def case(self, name, check, qt_fault=False):
        """Runs one case of a table as a subtest; check() raises AssertionError if it fails."""
        with self.subTest(name):
            if qt_fault and self.qt_fields():
                # What Qt's field does instead shows at once; no need to wait long for it.
                self.timeout = 2.0
                try:
                    check()
                except AssertionError as fault:
                    print("expected failure with Qt's fields: %s: %s" % (name, str(fault).splitlines()[0]),
                          file=sys.stderr)
                else:
                    self.fail("%s: passes with Qt's fields, which it is known to fail" % name)
                finally:
                    self.timeout = self.TIMEOUT
            else:
                check()

    def state(self, field):
        """(text as the screen reader reads it, caret offset, selection or None, count caption)."""
        return (self.program.text_of(field), self.program.caret_of(field), self.program.selection_of(field),
                self.program.counts_caption())

    def wait_state(self, field, text, caret, selection=None, count=None):
        """Waits until the field holds text with the caret and selection given; count, when given,
        is the character count the caption shows."""
        caption = None if count is None else "Število znakov: %d" % count
        expected = (text, caret, selection, caption)

        def reached():
            now = self.state(field)
            return (now if caption else now[:3] + (None,)) == expected
        harness.wait_until(reached, self.timeout,
                           what=lambda: "the field to read %r (reads %r)" % (expected, self.state(field)))

    def set_text(self, field, text):
        """Replaces a field's text by typing it over the whole (Ctrl held while A goes down and up),
        leaving the caret at the end."""
        self.session.key_held(["ctrl"], "a")
        harness.wait_until(lambda: self.program.selection_of(field) == (0, len(self.program.text_of(field)))
                           or self.program.text_of(field) == "", 5, what="the whole text to be selected")
        if text:
            self.type_into(field, text)
        else:
            self.session.key("BackSpace")
        shown = text.replace("\r\n", "\n")
        self.wait_text(field, shown)

    def wait_clipboard(self, expected, selection="clipboard"):
        harness.wait_until(lambda: self.session.selection_text(selection) == expected, self.timeout,
                           what=lambda: "the %s to hold %r (holds %r)"
                           % (selection, expected, self.session.selection_text(selection)))


main = e2e_case.main
