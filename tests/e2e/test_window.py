"""The window on the desktop: its place, its two modes, staying on top, what a screen reader
reads, and screenshots of the strip."""

import os

import e2e_case
import harness
from e2e_case import BACK_TO_ONE_LINE_FRAME, MULTI_LINE_FRAME, ONE_LINE_FRAME

ONE_LINE_CONTROLS = {
    "text": ["Besedilo"],
    "label": ["Število znakov: 0"],
    "push button": sorted(["Kopiraj", "Prilepi", "O programu", "Izhod", "Več vrstic"]),
    "check box": ["Ostani na vrhu"],
}
MULTI_LINE_CONTROLS = {
    "text": ["Besedilo v več vrsticah"],
    "label": sorted(["Število znakov: 0", "Število vrstic: 0"]),
    "push button": sorted(["Kopiraj", "Prilepi", "O programu", "Izhod", "Ena vrstica"]),
    "check box": ["Ostani na vrhu"],
}


class WindowTest(e2e_case.ProgramTestCase):

    def controls(self):
        """The controls on screen, by role, as a screen reader lists them (the window's panes and
        the memo's own scroll bar aside)."""
        by_role = {}
        for role, name, _ in self.program.showing():
            if role not in ("filler", "scroll bar"):
                by_role.setdefault(role, []).append(name)
        return {role: sorted(names) for role, names in by_role.items()}

    def test_places_itself_at_the_top_left_across_the_screen(self):
        window = self.program.current_window()
        self.assertEqual(self.session.frame_geometry(window), ONE_LINE_FRAME)
        # The entry field spans the client area at its top, 8 pixels narrower than the frame.
        x, y, width, height = self.program.extents(self.edit)
        left, _, top, _ = self.session.frame_extents(window)
        self.assertEqual((x - left, y - top, width), (0, 4, harness.SCREEN_WIDTH - 8))
        self.assertGreater(height, 0)
        # The bottom row stands inside the client area, in its order from left to right.
        row = [self.program.find("check box", "Ostani na vrhu")] + [
            self.button(caption) for caption in ("Več vrstic", "Kopiraj", "Prilepi", "O programu", "Izhod")]
        lefts = [self.program.extents(control)[0] for control in row]
        self.assertEqual(lefts, sorted(lefts))
        _, client_top, client_width, client_height = self.program.extents(self.program.app.getChildAtIndex(0))
        for control in row:
            cx, cy, cw, ch = self.program.extents(control)
            self.assertLessEqual(cx + cw, client_width + left, control.name)
            self.assertLessEqual(cy + ch, client_top + client_height, control.name)

    def test_switches_to_more_lines_and_back(self):
        self.type_into(self.edit, "Več vrstic, prosim")
        self.program.wait_caption("Število znakov: 18")

        memo = self.switch_to_multi_line()
        self.assertEqual(self.program.frame(), MULTI_LINE_FRAME)
        self.assertEqual(self.program.text_of(memo), "Več vrstic, prosim")
        self.assertEqual(self.program.find("label", "Število vrstic: 1").name, "Število vrstic: 1")
        self.button("Ena vrstica")
        self.assertEqual(self.program.names("text"), ["Besedilo v več vrsticah"])

        self.session.key("ctrl+End")
        self.type_into(memo, "\nše ena")
        self.program.wait_caption("Število znakov: 26")
        self.program.wait_caption("Število vrstic: 2")

        edit = self.switch_to_one_line()
        self.assertEqual(self.program.frame(), BACK_TO_ONE_LINE_FRAME)
        self.assertEqual(self.program.text_of(edit), "Več vrstic, prosim\r\nše ena")
        self.program.wait_caption("Število znakov: 26")
        self.assertEqual(self.program.names("label"), ["Število znakov: 26"])
        self.button("Več vrstic")
        # Coming into the one-line field by the button selects its whole text.
        self.assertEqual(self.program.selection_of(edit), (0, len(self.program.text_of(edit))))

    def test_stays_on_top_while_ticked(self):
        self.type_into(self.edit, "Na vrhu")
        self.program.wait_caption("Število znakov: 7")
        box = self.program.find("check box", "Ostani na vrhu")
        self.assertNotIn("_NET_WM_STATE_ABOVE", self.session.wm_state(self.program.current_window()))

        self.program.click(box)
        harness.wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.session.wm_state(self.program.current_window()),
                           10, what="_NET_WM_STATE_ABOVE to be set")
        harness.wait_until(lambda: self.program.has_state(box, self.program.atspi.STATE_CHECKED), 5,
                           what="the box to read as ticked")
        self.program.wait_frame(ONE_LINE_FRAME)
        self.assertEqual(self.program.text_of(self.program.find("text", "Besedilo")), "Na vrhu")
        self.assertEqual(self.program.counts_caption(), "Število znakov: 7")

        box = self.program.find("check box", "Ostani na vrhu")
        self.program.click(box)
        harness.wait_until(lambda: "_NET_WM_STATE_ABOVE" not in self.session.wm_state(self.program.current_window()),
                           10, what="_NET_WM_STATE_ABOVE to be cleared")
        harness.wait_until(lambda: not self.program.has_state(box, self.program.atspi.STATE_CHECKED), 5,
                           what="the box to read as not ticked")
        self.program.wait_frame(ONE_LINE_FRAME)
        self.assertEqual(self.program.text_of(self.program.find("text", "Besedilo")), "Na vrhu")
        self.assertEqual(self.program.counts_caption(), "Število znakov: 7")
        self.assertEqual(self.button("Več vrstic").name, "Več vrstic")

    def test_screen_reader_reads_every_control_by_its_slovenian_name(self):
        self.assertEqual(self.controls(), ONE_LINE_CONTROLS)
        window_titles = [name for role, name, _ in self.program.showing("filler") if name]
        self.assertTrue(window_titles and window_titles[0].startswith("Znakovnik 4.0 - "), window_titles)
        box = self.program.find("check box", "Ostani na vrhu")
        self.assertFalse(self.program.has_state(box, self.program.atspi.STATE_CHECKED))
        for _, _, node in self.program.showing():
            if node.getRoleName() in ("push button", "check box", "text"):
                self.assertTrue(self.program.has_state(node, self.program.atspi.STATE_FOCUSABLE), node.name)

        self.switch_to_multi_line()
        self.assertEqual(self.controls(), MULTI_LINE_CONTROLS)

        self.switch_to_one_line()
        self.assertEqual(self.controls(), ONE_LINE_CONTROLS)

    def test_screenshots_of_both_modes(self):
        if not e2e_case.options.screenshots:
            self.skipTest("no folder for screenshots given (--screenshots)")
        os.makedirs(e2e_case.options.screenshots, exist_ok=True)
        self.type_into(self.edit, "Čez šest žab: ČŠŽ čšž")
        self.program.wait_caption("Število znakov: 21")
        self.session.move_pointer_away()
        one_line = os.path.join(e2e_case.options.screenshots, "one-line.png")
        self.session.stable_screenshot(one_line, ONE_LINE_FRAME)

        memo = self.switch_to_multi_line()
        self.session.key("ctrl+End")
        self.type_into(memo, "\nŽivi in pusti živeti.\nČaj, šola, žoga.")
        self.program.wait_caption("Število vrstic: 3")
        self.session.move_pointer_away()
        multi_line = os.path.join(e2e_case.options.screenshots, "multi-line.png")
        self.session.stable_screenshot(multi_line, MULTI_LINE_FRAME)
        for path in (one_line, multi_line):
            self.assertGreater(os.path.getsize(path), 1000, path)


if __name__ == "__main__":
    e2e_case.main()
