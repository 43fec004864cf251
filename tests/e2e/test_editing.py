"""Typing, selecting all, and the clipboard shared with other programs."""

import e2e_case
import harness


class EditingTest(e2e_case.ProgramTestCase):

    def test_typing_slovenian_text_counts_it_live(self):
        heard = harness.NameChanges(self.session)
        self.addCleanup(heard.close)
        # A screen reader hears the count change with every letter, as it changes.
        for count, letter in enumerate("Čez šest žab", start=1):
            self.type_into(self.edit, letter)
            heard.wait_for("Število znakov: %d" % count)
        self.program.wait_caption("Število znakov: 12")
        self.wait_text(self.edit, "Čez šest žab")
        self.assertTrue(self.program.focused(self.edit))

    def test_typing_a_character_of_the_third_level(self):
        # "€" is AltGr+E on the Slovenian keyboard.
        self.type_into(self.edit, "Cena: 5 €")
        self.program.wait_caption("Število znakov: 9")
        self.wait_text(self.edit, "Cena: 5 €")

    def test_ctrl_a_then_typing_replaces_the_text(self):
        self.type_into(self.edit, "stari tekst")
        self.program.wait_caption("Število znakov: 11")
        # Leave the caret inside the text, so only a select-all makes the new text replace it all.
        self.session.key("Left", "Left", "Left")
        # A is let go while Ctrl is still held (xdotool's "key ctrl+a" lets Ctrl go first, and
        # then the release of A carries no Ctrl: that selects nothing).
        self.session.xdotool("keydown", "ctrl", "key", "--delay", 50, "a", "keyup", "ctrl")
        harness.wait_until(lambda: self.program.selection_of(self.edit) == (0, 11), 5,
                           what="the whole text to be selected")
        self.type_into(self.edit, "nov")
        self.wait_text(self.edit, "nov")
        self.program.wait_caption("Število znakov: 3")

    def test_copy_puts_the_whole_text_on_the_clipboard(self):
        self.type_into(self.edit, "Kopiram šumnike: čšž")
        self.program.wait_caption("Število znakov: 20")
        self.session.key("Home")
        self.press("Kopiraj")
        harness.wait_until(lambda: self.session.clipboard() == "Kopiram šumnike: čšž", 10,
                           what=lambda: "the clipboard to hold the text (holds %r)" % self.session.clipboard())
        self.program.wait_focus(self.edit)
        self.assertEqual(self.program.counts_caption(), "Število znakov: 20")

    def test_copy_in_multi_line_mode_keeps_the_line_breaks(self):
        memo = self.switch_to_multi_line()
        self.type_into(memo, "prva vrstica\ndruga\ntretja")
        self.program.wait_caption("Število vrstic: 3")
        self.program.wait_caption("Število znakov: 27")
        # Only part of the text selected: the copy still takes all of it.
        self.session.key("shift+Home")
        self.press("Kopiraj")
        harness.wait_until(lambda: self.session.clipboard() == "prva vrstica\r\ndruga\r\ntretja", 10,
                           what=lambda: "the clipboard to hold all lines (holds %r)" % self.session.clipboard())
        self.program.wait_focus(memo)

    def test_paste_replaces_the_text_with_another_programs_clipboard(self):
        self.type_into(self.edit, "to gre stran")
        self.program.wait_caption("Število znakov: 12")
        xclip = self.session.offer_clipboard("Dober dan, svet!")
        self.addCleanup(self.session.procs.stop, xclip.pid)
        self.press("Prilepi")
        self.program.wait_caption("Število znakov: 16")
        self.wait_text(self.edit, "Dober dan, svet!")
        self.program.wait_focus(self.edit)


if __name__ == "__main__":
    e2e_case.main()
