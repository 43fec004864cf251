"""What a screen reader learns in the entry field: the counts under it are tied to it, and the
field's description holds them, with the counts beside them, as they change; and the hint over
the count, as a user sees it and a screen reader reads it."""

import os

import e2e_case
import harness


def described(captions, non_white_space, words, selected=None, pages="0,00"):
    """The field's description: the captions' texts, then the counts of the captions' hint."""
    parts = list(captions) + ["Znakov brez presledkov: %d" % non_white_space, "Besed: %d" % words]
    if selected is not None:
        parts.append("Izbranih znakov: %d" % selected)
    return ", ".join(parts + ["Normiranih strani: " + pages, "Avtorskih pol: 0,00"])


class ScreenReaderTest(e2e_case.ProgramTestCase):

    def relations(self, node):
        """{relation type: [(role, name) of each target]}, as AT-SPI reports them."""
        node.clear_cache()
        found = {}
        for relation in node.getRelationSet():
            targets = found.setdefault(relation.getRelationType(), [])
            for index in range(relation.getNTargets()):
                target = relation.getTarget(index)
                targets.append((target.getRoleName(), target.name))
        return found

    def description(self, node):
        node.clear_cache()
        return node.description

    def wait_description(self, node, expected):
        harness.wait_until(lambda: self.description(node) == expected, 10,
                           what=lambda: "the description %r (is %r)" % (expected, self.description(node)))

    def test_counts_are_tied_to_the_fields_and_described_in_them(self):
        atspi = self.program.atspi
        edit_ = ("text", "Besedilo")
        memo_ = ("text", "Besedilo v več vrsticah")
        characters = self.program.find("label", "Število znakov: 0")
        self.assertEqual(self.description(self.edit), described(["Število znakov: 0"], 0, 0))
        # Both ends of each tie tell of it, for the controls on screen; hidden ones are not there.
        self.assertEqual(self.relations(self.edit), {atspi.RELATION_LABELLED_BY: [("label", "Število znakov: 0")],
                                                     atspi.RELATION_CONTROLLER_FOR: [("label", "Število znakov: 0")]})
        told = self.relations(characters)
        self.assertEqual(told, {atspi.RELATION_LABEL_FOR: [edit_], atspi.RELATION_CONTROLLED_BY: [edit_]})
        self.assertEqual(sorted(name for node in self.program.nodes() for name in [node.name]
                                if node.getRoleName() in ("label", "text")), ["Besedilo", "Število znakov: 0"])

        listener = DescriptionChanges(self.session)
        self.addCleanup(listener.close)
        self.type_into(self.edit, "abc")
        self.program.wait_caption("Število znakov: 3")
        self.wait_description(self.edit, described(["Število znakov: 3"], 3, 1))
        listener.wait_for(described(["Število znakov: 3"], 3, 1))

        memo = self.switch_to_multi_line()
        lines = self.program.find("label", "Število vrstic: 1")
        self.assertEqual(self.description(memo), described(["Število znakov: 3", "Število vrstic: 1"], 3, 1))
        counts = [("label", "Število znakov: 3"), ("label", "Število vrstic: 1")]
        self.assertEqual(self.relations(memo), {atspi.RELATION_LABELLED_BY: counts, atspi.RELATION_CONTROLLER_FOR: counts})
        self.assertEqual(self.relations(lines), {atspi.RELATION_LABEL_FOR: [memo_], atspi.RELATION_CONTROLLED_BY: [memo_]})
        self.assertEqual(self.relations(self.program.find("label", "Število znakov: 3")),
                         {atspi.RELATION_LABEL_FOR: [memo_], atspi.RELATION_CONTROLLED_BY: [memo_]})
        # The never shown Label3 is nowhere in the tree, nor is the hidden one-line field.
        self.assertEqual(sorted(node.name for node in self.program.nodes() if node.getRoleName() in ("label", "text")),
                         ["Besedilo v več vrsticah", "Število vrstic: 1", "Število znakov: 3"])
        self.session.key("End")
        self.type_into(memo, "\nde")
        self.program.wait_caption("Število znakov: 7")
        both = ["Število znakov: 7", "Število vrstic: 2"]
        self.wait_description(memo, described(both, 5, 2))
        listener.wait_for(described(both, 5, 2))

    def test_counts_of_words_and_of_the_selection_are_announced(self):
        listener = DescriptionChanges(self.session)
        self.addCleanup(listener.close)
        self.type_into(self.edit, "Dve besedi, 日本")
        self.program.wait_caption("Število znakov: 14")
        self.wait_description(self.edit, described(["Število znakov: 14"], 12, 4, pages="0,01"))
        self.session.key("shift+Home")
        selected = described(["Število znakov: 14"], 12, 4, selected=14, pages="0,01")
        self.wait_description(self.edit, selected)
        listener.wait_for(selected)
        self.session.key("End")
        self.wait_description(self.edit, described(["Število znakov: 14"], 12, 4, pages="0,01"))

    def test_hint_over_the_count_stays_up_and_follows_the_keys(self):
        self.type_into(self.edit, "abc")
        self.program.wait_caption("Število znakov: 3")
        caption = self.program.find("label", "Število znakov: 3")
        self.session.xdotool("mousemove", *self.program.centre(caption))
        hint = self.program.find("label", prefix="Znakov s presledki: ", timeout=10)
        self.assertEqual(hint.name, "Znakov s presledki: 3\nZnakov brez presledkov: 3\nBesed: 1\n"
                                    "Normiranih strani: 0,00\nAvtorskih pol: 0,00")
        # The keys go on into the field, which keeps the focus, and the hint that is up follows.
        self.session.key("space", "d", "shift+Left")
        self.wait_text(self.edit, "abc d")
        self.assertTrue(self.program.focused(self.edit))
        expected = ("Znakov s presledki: 5\nZnakov brez presledkov: 4\nBesed: 2\nIzbranih znakov: 1\n"
                    "Normiranih strani: 0,00\nAvtorskih pol: 0,00")
        harness.wait_until(lambda: self.program.find("label", prefix="Znakov s presledki: ").name == expected, 10,
                           what=lambda: "the hint to read %r" % expected)
        if e2e_case.options.screenshots:
            os.makedirs(e2e_case.options.screenshots, exist_ok=True)
            self.session.stable_screenshot(os.path.join(e2e_case.options.screenshots, "counts-hint.png"), (0, 0, 400, 180))
        self.session.move_pointer_away()
        harness.wait_until(lambda: not any(name.startswith("Znakov s presledki") for name in self.program.names("label")),
                           10, what="the hint to close")


class DescriptionChanges:
    """Listens, as a screen reader does, for accessibles that announce a new description, and
    reads the description from the source when the event comes in."""

    EVENT = "object:property-change:accessible-description"

    def __init__(self, session):
        self.atspi = session.atspi
        self._sources = []
        self.heard = []
        self.atspi.Registry.registerEventListener(self._sources.append, self.EVENT)

    def wait_for(self, expected, timeout=10.0):
        from gi.repository import GLib

        def announced():
            context = GLib.MainContext.default()
            while context.iteration(False):
                pass
            while self._sources:
                source = self._sources.pop(0).source
                source.clear_cache()
                self.heard.append(source.description)
                if source.description == expected:
                    return True
            return False
        return harness.wait_until(announced, timeout,
                                  what=lambda: "%r to be announced (heard %r)" % (expected, self.heard))

    def close(self):
        self.atspi.Registry.deregisterEventListener(self._sources.append, self.EVENT)


if __name__ == "__main__":
    e2e_case.main()
