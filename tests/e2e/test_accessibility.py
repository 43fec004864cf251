"""The entry fields as a screen reader uses them over AT-SPI: what they are, their text and
offsets around characters outside the Basic Multilingual Plane and line breaks, caret and
selection both ways, where characters are on screen, edits made through the bus, and the change
events a screen reader hears, their size capped."""

import e2e_case
import harness

EMOJI = "\U0001F600"
EVENT_TEXT_LIMIT = 64 * 1024


class TextEvents:
    """Hears text-changed and caret-moved events, as a screen reader does."""

    EVENTS = ("object:text-changed", "object:text-caret-moved")

    def __init__(self, session):
        self.atspi = session.atspi
        self.heard = []
        self.atspi.Registry.registerEventListener(self._on_event, *self.EVENTS)

    def _on_event(self, event):
        data = event.any_data if isinstance(event.any_data, str) else None
        self.heard.append((event.type, event.detail1, event.detail2, data))

    def pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait_for(self, predicate, what, timeout=10.0):
        """Waits until one heard event satisfies predicate(type, detail1, detail2, data)."""
        def heard():
            self.pump()
            return next((e for e in self.heard if predicate(*e)), None)
        return harness.wait_until(heard, timeout, what=lambda: "%s (heard %r)" % (what, self._summary()))

    def _summary(self):
        return [(t, d1, d2, (data[:20] + "…(%d)" % len(data)) if data and len(data) > 20 else data)
                for t, d1, d2, data in self.heard[-10:]]

    def close(self):
        self.atspi.Registry.deregisterEventListener(self._on_event, *self.EVENTS)


class AccessibilityTest(e2e_case.ProgramTestCase):

    def listen(self):
        events = TextEvents(self.session)
        self.addCleanup(events.close)
        return events

    def text(self, node):
        node.clear_cache()
        return node.queryText()

    def wait_caret(self, node, offset):
        harness.wait_until(lambda: self.text(node).caretOffset == offset, 5,
                           what=lambda: "the caret at %d (is at %d)" % (offset, self.text(node).caretOffset))

    def test_fields_are_editable_texts_one_line_and_multi_line(self):
        atspi = self.session.atspi
        for state in (atspi.STATE_EDITABLE, atspi.STATE_FOCUSABLE, atspi.STATE_FOCUSED):
            self.assertTrue(self.program.has_state(self.edit, state), state)
        self.assertFalse(self.program.has_state(self.edit, atspi.STATE_MULTI_LINE))
        memo = self.switch_to_multi_line()
        self.assertEqual(memo.getRoleName(), "text")
        self.assertTrue(self.program.has_state(memo, atspi.STATE_EDITABLE))
        self.assertTrue(self.program.has_state(memo, atspi.STATE_MULTI_LINE))

    def test_offsets_count_a_character_outside_the_bmp_once(self):
        events = self.listen()
        self.type_into(self.edit, "a" + EMOJI + "b")
        self.program.wait_caption("Število znakov: 3")
        self.wait_text(self.edit, "a" + EMOJI + "b")
        text = self.text(self.edit)
        self.assertEqual(text.characterCount, 3)
        self.assertEqual(text.caretOffset, 3)
        self.assertEqual(text.getText(1, 2), EMOJI)
        self.assertEqual(tuple(text.getTextAtOffset(1, self.session.atspi.TEXT_BOUNDARY_CHAR)), (EMOJI, 1, 2))
        # The emoji was announced at offset 1, and the caret after it at 2.
        events.wait_for(lambda t, d1, d2, data: t == "object:text-changed:insert" and d1 == 1 and data == EMOJI,
                        "the emoji's insertion at offset 1")
        events.wait_for(lambda t, d1, d2, data: t == "object:text-caret-moved" and d1 == 2,
                        "the caret moving to offset 2")
        # The keyboard moves over it in one step, and so do the offsets.
        self.session.key("Left")
        self.wait_caret(self.edit, 2)
        self.session.key("shift+Left")
        harness.wait_until(lambda: self.program.selection_of(self.edit) == (1, 2), 5, what="the emoji selected")
        self.assertEqual(self.text(self.edit).getText(*self.program.selection_of(self.edit)), EMOJI)

    def test_change_events_count_characters_as_the_offsets_do(self):
        events = self.listen()
        self.type_into(self.edit, "ab")
        self.program.wait_caption("Število znakov: 2")
        added = "\U0001F44Dx"  # two characters, three UTF-16 units
        xclip = self.session.offer_clipboard(added)
        self.addCleanup(self.session.procs.stop, xclip.pid)
        self.session.key("Left", "ctrl+v")
        self.program.wait_caption("Število znakov: 4")
        events.wait_for(lambda t, d1, d2, data: t == "object:text-changed:insert" and (d1, d2, data) == (1, 2, added),
                        "the insertion at 1 of 2 characters")
        self.session.key("shift+Left", "shift+Left", "Delete")
        self.program.wait_caption("Število znakov: 2")
        events.wait_for(lambda t, d1, d2, data: t == "object:text-changed:delete" and (d1, d2, data) == (1, 2, added),
                        "the deletion at 1 of 2 characters")

    def test_copying_over_the_bus_puts_line_breaks_as_ctrl_c_does(self):
        memo = self.switch_to_multi_line()
        self.type_into(memo, "ena\ndve")
        self.program.wait_caption("Število znakov: 8")
        editable = memo.queryEditableText()
        for how in ("copy", "cut"):
            def check():
                if how == "copy":
                    editable.copyText(1, 6)
                    expected_text = "ena\ndve"
                else:
                    editable.cutText(1, 6)
                    expected_text = "ee"
                harness.wait_until(lambda: self.session.clipboard() == "na\r\ndv", 10,
                                   what=lambda: "the clipboard to hold CR LF (holds %r)" % self.session.clipboard())
                self.wait_text(memo, expected_text)
            with self.subTest(how):
                check()

    def test_the_memo_gives_each_line_break_as_one_newline(self):
        memo = self.switch_to_multi_line()
        self.type_into(memo, "ena\ndve")
        self.program.wait_caption("Število znakov: 8")
        self.wait_text(memo, "ena\ndve")
        text = self.text(memo)
        self.assertEqual(text.characterCount, 7)
        self.assertEqual(text.caretOffset, 7)
        atspi = self.session.atspi
        self.assertEqual(tuple(text.getTextAtOffset(1, atspi.TEXT_BOUNDARY_LINE_START)), ("ena\n", 0, 4))
        self.assertEqual(tuple(text.getTextAtOffset(5, atspi.TEXT_BOUNDARY_LINE_START)), ("dve", 4, 7))
        self.session.key("ctrl+Home")
        self.wait_caret(memo, 0)
        self.session.key("End", "Right")
        self.wait_caret(memo, 4)

    def test_caret_selection_and_edits_through_the_bus(self):
        self.type_into(self.edit, "Dober dan")
        self.program.wait_caption("Število znakov: 9")
        text = self.text(self.edit)
        text.setCaretOffset(5)
        self.wait_caret(self.edit, 5)
        text.setSelection(0, 0, 5)
        harness.wait_until(lambda: self.program.selection_of(self.edit) == (0, 5), 5, what="Dober selected")
        # What a user then types replaces the selection set over the bus.
        self.session.type_text("Lep")
        self.wait_text(self.edit, "Lep dan")
        # An edit over the bus is the field's own: the count follows it. The length counts
        # characters, as the offsets do: the emoji is one.
        added = ", svet" + EMOJI
        self.edit.queryEditableText().insertText(7, added, len(added))
        self.wait_text(self.edit, "Lep dan, svet" + EMOJI)
        self.program.wait_caption("Število znakov: 14")
        self.edit.queryEditableText().deleteText(0, 4)
        self.wait_text(self.edit, "dan, svet" + EMOJI)
        self.program.wait_caption("Število znakov: 10")
        self.assertEqual(self.text(self.edit).getText(9, 10), EMOJI)

    def test_characters_are_where_they_are_painted(self):
        self.type_into(self.edit, "Kje sem")
        self.program.wait_caption("Število znakov: 7")
        wait = harness.wait_until
        wait(self.program.in_step_with_x, 10, what="the program to know where its window is")
        atspi = self.session.atspi
        fx, fy, fw, fh = self.program.extents(self.edit)
        text = self.text(self.edit)
        boxes = [tuple(text.getCharacterExtents(k, atspi.DESKTOP_COORDS)) for k in range(7)]
        # The first character stands inside the frame, where the text starts, not at the edge.
        self.assertGreater(boxes[0][0], fx)
        for k, (x, y, w, h) in enumerate(boxes):
            self.assertTrue(fx < x and x + w <= fx + fw and fy <= y and y + h <= fy + fh, (k, boxes[k]))
            self.assertEqual(text.getOffsetAtPoint(x + max(w // 2, 1) - 1, y + h // 2, atspi.DESKTOP_COORDS), k)
        lefts = [box[0] for box in boxes]
        self.assertEqual(lefts, sorted(lefts))

    def test_a_large_paste_is_announced_in_a_bounded_event(self):
        events = self.listen()
        pasted = "besedilo " * 25000  # 225,000 characters
        xclip = self.session.offer_clipboard(pasted)
        self.addCleanup(self.session.procs.stop, xclip.pid)
        self.press("Prilepi")
        self.program.wait_caption("Število znakov: %d" % len(pasted), timeout=30)
        insert = events.wait_for(lambda t, d1, d2, data: t == "object:text-changed:insert" and d1 == 0 and data,
                                 "the paste's insertion")
        self.assertLessEqual(len(insert[3]), EVENT_TEXT_LIMIT)
        self.assertTrue(pasted.startswith(insert[3]))
        self.assertEqual(self.text(self.edit).characterCount, len(pasted))
        # Reading by range still gives any part of it.
        self.assertEqual(self.text(self.edit).getText(199998, 200007), "besedilo ")


if __name__ == "__main__":
    e2e_case.main()
