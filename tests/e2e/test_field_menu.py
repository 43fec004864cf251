"""The entry fields' context menu, in Slovenian: opened with the right button, the Menu key or
Shift+F10; its items greyed where they cannot act, and each doing what it says."""

import field_case
import harness

ITEMS = ["Razveljavi", "Uveljavi", "Izreži", "Kopiraj", "Prilepi", "Izbriši", "Izberi vse"]
# What each item tells a screen reader of its keys: its shortcut, or its access key without one.
SHORTCUTS = ["Ctrl+Z", "Ctrl+Y", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Alt+I", "Ctrl+A"]


class FieldMenuTest(field_case.FieldTestCase):

    def fields(self):
        yield "one-line", self.edit
        memo = self.switch_to_multi_line()
        self.set_text(memo, "")
        yield "memo", memo

    def setUp(self):
        super().setUp()
        self.menus = harness.PopupMenus(self.session)
        self.addCleanup(self.menus.close)

    def open_menu(self, field, how):
        """Opens the context menu and returns it."""
        self.menus.forget()
        if how == "right button":
            self.session.click_at(*self.program.centre(field), button=3)
        else:
            self.program.wait_focus(field)
            self.session.key(how)
        return self.menus.wait_shown(self.timeout)

    def items(self, menu):
        return [(name, sensitive) for name, sensitive, _ in self.menus.items(menu)]

    def close_menu(self, menu, key="Escape"):
        if key:
            self.session.key(key)
        harness.wait_until(lambda: not self.menus.showing(menu), self.timeout, what="the menu to close")

    def choose(self, field, name):
        """Opens the menu with the right button and clicks the item."""
        menu = self.open_menu(field, "right button")
        item = [node for item_name, _, node in self.menus.items(menu) if item_name == name][0]
        x, y, width, height = self.program.extents(item)
        self.session.click_at(x + width // 2, y + height // 2)
        self.close_menu(menu, key=None)

    def test_the_menu_greys_what_cannot_act_and_each_item_acts(self):
        for label, field in self.fields():
            empty = self.session.clipboard() is None

            def greyed_when_empty():
                menu = self.open_menu(field, "right button")
                items = self.items(menu)
                self.close_menu(menu)
                # Prilepi can act when another program (or the other field) left text on the clipboard.
                self.assertEqual(items, [(name, name == "Prilepi" and not empty) for name in ITEMS])
            self.case("%s: an empty field greys what cannot act" % label, greyed_when_empty)

            self.type_into(field, "ena dva")
            self.session.key("shift+ctrl+Left")
            self.wait_state(field, "ena dva", 4, (4, 7))
            for how in ("right button", "Menu", "shift+F10"):
                def opens():
                    menu = self.open_menu(field, how)
                    items = self.items(menu)
                    self.close_menu(menu)
                    self.assertEqual(items, [(name, name != "Uveljavi" and (name != "Prilepi" or not empty))
                                             for name in ITEMS])
                self.case("%s: %s opens the menu" % (label, how), opens)

            def access_keys():
                # Each item shows its shortcut, and its underlined letter chooses it.
                menu = self.open_menu(field, "Menu")
                bindings = {name: node.queryAction().getKeyBinding(0) for name, _, node in self.menus.items(menu)}
                self.assertEqual([bindings[name] for name in ITEMS], SHORTCUTS)
                self.session.key("k")
                self.close_menu(menu, key=None)
                self.wait_clipboard("dva")
                menu = self.open_menu(field, "Menu")
                self.session.key("v")
                self.close_menu(menu, key=None)
                self.wait_state(field, "ena dva", 7, (0, 7))
                self.session.key("End", "shift+ctrl+Left")
                self.wait_state(field, "ena dva", 4, (4, 7))
            self.case("%s: the access keys choose, the shortcuts are shown" % label, access_keys)

            for name, text, caret, selection, clipboard in [
                    ("Kopiraj", "ena dva", 4, (4, 7), "dva"),
                    ("Izreži", "ena ", 4, None, "dva"),
                    ("Prilepi", "ena dva", 7, None, "dva"),
                    ("Razveljavi", "ena ", 4, None, "dva"),
                    ("Uveljavi", "ena dva", 7, None, "dva"),
                    ("Izberi vse", "ena dva", 7, (0, 7), "dva"),
                    ("Izbriši", "", 0, None, "dva")]:
                def acts():
                    self.choose(field, name)
                    self.wait_state(field, text, caret, selection, count=len(text))
                    self.wait_clipboard(clipboard)
                self.case("%s: %s" % (label, name), acts)


if __name__ == "__main__":
    field_case.main()
