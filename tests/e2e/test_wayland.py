"""The strip under weston (headless backend): natively on Wayland, or with --xwayland through
Xwayland as an X client. Every control is showing, with an area, inside the window's client
area, the form shows no scroll bar, and text that reaches the field is counted. (Where the window
stands is weston's choice: through Xwayland its right end stands past a 1024-pixel screen's edge.)

The headless backend has no input devices, so no key reaches the program either way: the text
arrives as an on-screen keyboard's or a dictation tool's does, through the field's editable text
on the accessibility bus.

Run as
  /usr/bin/python3 test_wayland.py --program PREFIX/bin/znakovnik [--xwayland] [unittest arguments...]
"""

import sys

import e2e_case
import harness

XWAYLAND = "--xwayland" in sys.argv
if XWAYLAND:
    sys.argv.remove("--xwayland")

STRIP = {
    "text": ["Besedilo"],
    "label": ["Število znakov: "],
    "push button": sorted(["Kopiraj", "Prilepi", "O programu", "Izhod", "Več vrstic"]),
    "check box": ["Ostani na vrhu"],
}


class WestonTest(e2e_case.ProgramTestCase):
    """One program for the file: under load the registry can take longer to let go of an ended
    program than a test waits for the next one."""

    @classmethod
    def setUpClass(cls):
        if not e2e_case.options.program:
            raise AssertionError("give the installed program with --program")
        cls.session = harness.WestonSession(xwayland=XWAYLAND)
        try:
            cls.session.start()
            cls.program = harness.WaylandProgram(cls.session, e2e_case.options.program,
                                                 "xcb" if XWAYLAND else "wayland")
        except BaseException:
            cls.session.stop()
            raise

    def setUp(self):
        self.edit = self.program.find("text", "Besedilo", timeout=10)

    def tearDown(self):
        if not self.program.running():
            self.fail("znakovnik ended during the test:\n%s" % self.program.output())

    def controls(self):
        by_role = {}
        for role, name, _ in self.program.showing():
            if role not in ("filler", "scroll bar"):
                by_role.setdefault(role, []).append(name.rstrip("0123456789") if role == "label" else name)
        return {role: sorted(names) for role, names in by_role.items()}

    def test_every_control_is_inside_the_window(self):
        harness.wait_until(lambda: self.controls() == STRIP, 10,
                           what=lambda: "the strip's controls (showing: %r)" % self.controls())
        self.assertEqual([name for role, name, _ in self.program.showing("scroll bar")], [],
                         "the form shows a scroll bar: its controls do not fit")
        x, y, width, height = harness.wait_until(self.program.window_extents, 10, what="the window's extents")
        for role, name, node in self.program.showing():
            if role == "filler":
                continue
            cx, cy, cw, ch = self.program.extents(node)
            self.assertGreater(cw, 0, name)
            self.assertGreater(ch, 0, name)
            self.assertTrue(x <= cx and cx + cw <= x + width and y <= cy and cy + ch <= y + height,
                            "%s %r at %r is not inside the window at %r"
                            % (role, name, (cx, cy, cw, ch), (x, y, width, height)))

    def test_text_in_the_field_is_counted(self):
        # No keys reach any client here: with no seat nothing ever has the keyboard focus, and
        # Xwayland refuses to give it (XSetInputFocus fails, so xdotool's keys go nowhere).
        text = "Živjo, svet"
        self.edit.queryEditableText().setTextContents(text)
        self.program.wait_caption("Število znakov: %d" % len(text))
        self.assertEqual(self.program.text_of(self.edit), text)
        self.edit.queryEditableText().insertText(len(text), " 2", 2)
        self.program.wait_caption("Število znakov: %d" % (len(text) + 2))

if __name__ == "__main__":
    e2e_case.main()
