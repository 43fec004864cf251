"""A hostile client on the accessibility bus: calls sent straight over D-Bus with lengths and
offsets no screen reader sends (past the text, negative, INT_MIN, INT_MAX) are answered at once,
only characters the client sent ever enter a field, and a call of the wrong form is refused;
the text stays what it was, as AT-SPI and the clipboard (Kopiraj) read it."""

import sys
import time

import e2e_case
import harness

INT_MIN = -2 ** 31
INT_MAX = 2 ** 31 - 1
# How long any one call may take to be answered: a bound for a desktop under load, not a speed.
PROMPT = 1.0
EMPTY = (-1, -1, 0, 0)


class HostileClientTest(e2e_case.ProgramTestCase):

    def setUp(self):
        super().setUp()
        from gi.repository import Gio
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.bus = Gio.DBusConnection.new_for_address_sync(self.session.atspi_address, flags, None, None)
        self.addCleanup(self.bus.close_sync, None)

    def call(self, node, interface, method, signature, args, timeout=30.0):
        """Sends one call as a client would, straight over the bus; (reply, seconds it took).
        The reply is the returned values as a tuple, or the error's name."""
        from gi.repository import Gio, GLib
        if "." not in interface:
            interface = "org.a11y.atspi." + interface
        started = time.monotonic()
        try:
            reply = self.bus.call_sync(node.app.bus_name, node.path, interface, method,
                                       GLib.Variant("(%s)" % signature, args), None,
                                       Gio.DBusCallFlags.NONE, int(timeout * 1000), None)
            answer = tuple(reply.unpack())
        except GLib.Error as error:
            answer = Gio.DBusError.get_remote_error(error) or error.message
        return answer, time.monotonic() - started

    def assert_prompt(self, what, took):
        print("%s: answered in %.1f ms" % (what, took * 1000), file=sys.stderr)
        self.assertLess(took, PROMPT, "%s took %.3f s" % (what, took))
        self.assertTrue(self.program.running(), "%s ended the program:\n%s" % (what, self.program.output()))

    def copied(self, field):
        """The field's text as Kopiraj puts it on the clipboard."""
        self.press("Kopiraj")
        self.program.wait_focus(field)
        return harness.wait_until(self.session.clipboard, 10, what="the clipboard to be owned")

    def test_insert_text_takes_only_the_characters_sent(self):
        # (position, text, length) -> the text after it
        cases = [
            ((0, "ab", 3000), "ab"),
            ((2, "cd", 10 ** 6), "abcd"),
            ((INT_MAX, "ef", INT_MAX), "abcdef"),
            ((INT_MIN, "gh", -1), "ghabcdef"),
            ((0, "ij", INT_MIN), "ijghabcdef"),
            ((3, "klmn", 1), "ijgkhabcdef"),
            ((0, "op", 0), "ijgkhabcdef"),
            ((1, "\U0001F600q", 1), "i\U0001F600jgkhabcdef"),
        ]
        expected = ""
        for args, expected in cases:
            with self.subTest(args=args):
                answer, took = self.call(self.edit, "EditableText", "InsertText", "isi", args)
                self.assert_prompt("InsertText%r" % (args,), took)
                self.assertEqual(answer, (True,))
                self.wait_text(self.edit, expected)
        # Counted in characters as the caption counts them: the emoji is one.
        self.program.wait_caption("Število znakov: %d" % len(expected))
        self.assertEqual(self.copied(self.edit), expected)

    def test_range_extents_of_any_offsets_are_answered_at_once(self):
        ranges = [(0, INT_MAX), (INT_MIN, INT_MAX), (-5, 3), (INT_MAX - 1, INT_MAX), (3, 0), (0, -1),
                  (INT_MIN, INT_MIN + 1), (10 ** 6, 2 * 10 ** 6)]
        for coordinates in (0, 1):  # the screen's and the window's
            for start, end in ranges:
                args = (start, end, coordinates)
                with self.subTest(args=args):
                    answer, took = self.call(self.edit, "Text", "GetRangeExtents", "iiu", args)
                    self.assert_prompt("GetRangeExtents%r on an empty field" % (args,), took)
                    self.assertEqual(answer, EMPTY)
        self.assertEqual(self.program.text_of(self.edit), "")

        self.type_into(self.edit, "Kje sem")
        self.program.wait_caption("Število znakov: 7")
        harness.wait_until(self.program.in_step_with_x, 10, what="the program to know where its window is")
        text = self.edit.queryText()
        boxes = [tuple(text.getCharacterExtents(k, self.session.atspi.DESKTOP_COORDS)) for k in range(7)]
        whole = (boxes[0][0], boxes[0][1], boxes[6][0] + boxes[6][2] - boxes[0][0], boxes[0][3])
        # Past the text's ends the range is the text's; a reversed or empty one has no extents.
        for (start, end), box in [((0, 7), whole), ((INT_MIN, INT_MAX), whole), ((-3, 1), boxes[0]),
                                  ((6, 10 ** 6), boxes[6]), ((7, INT_MAX), EMPTY), ((5, 2), EMPTY)]:
            with self.subTest(range=(start, end)):
                answer, took = self.call(self.edit, "Text", "GetRangeExtents", "iiu", (start, end, 0))
                self.assert_prompt("GetRangeExtents(%d, %d) of 'Kje sem'" % (start, end), took)
                self.assertEqual(answer, box)
        # The bridge's own answer never reached the bus: the client waited for it until it gave up.
        answer, took = self.call(self.edit, "Text", "GetBoundedRanges", "iiiiuuu",
                                 (INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0))
        self.assert_prompt("GetBoundedRanges over everything", took)
        self.assertEqual(answer, ([],))
        self.assertEqual(self.program.text_of(self.edit), "Kje sem")

    def test_the_extents_of_a_million_characters_come_from_their_rows(self):
        pasted = ("vrstica " * 7 + "\n") * 18000  # 1,026,000 characters in 18,000 lines
        memo = self.switch_to_multi_line()
        xclip = self.session.offer_clipboard(pasted)
        self.addCleanup(self.session.procs.stop, xclip.pid)
        self.press("Prilepi")
        count = len(pasted) + pasted.count("\n")  # the caption counts each CR LF as 2
        self.program.wait_caption("Število znakov: %d" % count, timeout=60)
        harness.wait_until(self.program.in_step_with_x, 10, what="the program to know where its window is")
        text = memo.queryText()
        first = tuple(text.getCharacterExtents(0, self.session.atspi.DESKTOP_COORDS))
        last = tuple(text.getCharacterExtents(len(pasted) - 2, self.session.atspi.DESKTOP_COORDS))
        for start, end in [(0, -1), (0, INT_MAX), (INT_MIN, INT_MAX)]:
            with self.subTest(range=(start, end)):
                answer, took = self.call(memo, "Text", "GetRangeExtents", "iiu", (start, end, 0))
                self.assert_prompt("GetRangeExtents(%d, %d) of %d characters" % (start, end, len(pasted)), took)
                x, y, width, height = answer
                # From the first row's top to the last row's bottom, over the rows' width.
                self.assertEqual(y, first[1])
                self.assertEqual(y + height, last[1] + last[3])
                self.assertLessEqual(x, first[0])
                self.assertGreaterEqual(x + width, last[0] + last[2])

    def test_set_text_contents_over_the_capacity_is_refused(self):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        capacity = 32 * 1024 * 1024
        answer, took = self.call(self.edit, "EditableText", "SetTextContents", "s", ("x" * (capacity + 1),), 60)
        print("SetTextContents of %d characters: %r after %.2f s" % (capacity + 1, answer, took), file=sys.stderr)
        self.assertEqual(answer, (False,))
        answer, _ = self.call(self.edit, "EditableText", "SetTextContents", "s", ("novo",))
        self.assertEqual(answer, (True,))
        self.wait_text(self.edit, "novo")
        self.program.wait_caption("Število znakov: 4")

    def test_calls_of_the_wrong_form_are_refused(self):
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        button = self.button("Kopiraj")
        invalid = "org.freedesktop.DBus.Error.InvalidArgs"
        properties = "org.freedesktop.DBus.Properties"
        for node, interface, method, signature, args, refusal in [
                (self.edit, "EditableText", "InsertText", "i", (0,), invalid),
                (self.edit, "EditableText", "InsertText", "sis", ("a", 1, "b"), invalid),
                (self.edit, "EditableText", "InsertText", "isii", (0, "a", 1, 2), invalid),
                (self.edit, "EditableText", "SetTextContents", "i", (5,), invalid),
                (self.edit, "Text", "GetRangeExtents", "ii", (0, INT_MAX), invalid),
                (self.edit, "Text", "GetRangeExtents", "iis", (0, 1, "x"), invalid),
                # Too few arguments for any call the bridge serves, to any object.
                (self.edit, "Text", "GetText", "i", (0,), invalid),
                (self.edit, "EditableText", "DeleteText", "i", (0,), invalid),
                (self.edit, "Component", "GetExtents", "", (), invalid),
                (button, "Action", "DoAction", "", (), invalid),
                (button, "EditableText", "InsertText", "is", (0, "x"), invalid),
                (self.program.app, properties, "Get", "s", ("org.a11y.atspi.Accessible",), invalid),
                (self.edit, properties, "GetAll", "s", ("org.a11y.atspi.Text",),
                 "org.freedesktop.DBus.Error.NotSupported")]:
            with self.subTest(call=(interface, method, signature)):
                answer, took = self.call(node, interface, method, signature, args)
                self.assert_prompt("%s.%s(%s)" % (interface, method, signature), took)
                self.assertEqual(answer, refusal)
        # What the bridge serves in the right form, it still serves.
        answer, _ = self.call(self.edit, properties, "Get", "ss", ("org.a11y.atspi.Text", "CharacterCount"))
        self.assertEqual(answer, (6,))
        self.assertEqual(self.program.text_of(self.edit), "ostane")
        self.assertEqual(self.copied(self.edit), "ostane")


if __name__ == "__main__":
    e2e_case.main()
