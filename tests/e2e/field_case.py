"""The frame of the tests of the entry fields' editing: tables of cases, each a step a user takes
at the keyboard or with the mouse, and the field as a screen reader then reads it."""

import e2e_case
import harness


class FieldTestCase(e2e_case.ProgramTestCase):

    # How long a step may take to show in the field.
    timeout = 10.0

    def case(self, name, check):
        """Runs one case of a table as a subtest; check() raises AssertionError if it fails."""
        with self.subTest(name):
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
