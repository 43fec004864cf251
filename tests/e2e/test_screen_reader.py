"""What a screen reader learns in the entry field: the counts under it are tied to it, and the
field's description holds them as they change."""

import e2e_case
import harness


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
        self.assertEqual(self.description(self.edit), "Število znakov: 0")
        self.assertEqual(self.relations(self.edit).get(atspi.RELATION_LABELLED_BY), [("label", "Število znakov: 0")])
        told = self.relations(characters)
        self.assertEqual(sorted(told.get(atspi.RELATION_LABEL_FOR, [])), [edit_, memo_])
        self.assertEqual(sorted(told.get(atspi.RELATION_CONTROLLED_BY, [])), [edit_, memo_])

        listener = DescriptionChanges(self.session)
        self.addCleanup(listener.close)
        self.type_into(self.edit, "abc")
        self.program.wait_caption("Število znakov: 3")
        self.wait_description(self.edit, "Število znakov: 3")
        listener.wait_for("Število znakov: 3")

        memo = self.switch_to_multi_line()
        lines = self.program.find("label", "Število vrstic: 1")
        self.assertEqual(self.description(memo), "Število znakov: 3, Število vrstic: 1")
        self.assertEqual(self.relations(memo).get(atspi.RELATION_LABELLED_BY), [("label", "Število vrstic: 1")])
        self.assertEqual(self.relations(lines).get(atspi.RELATION_LABEL_FOR), [memo_])
        self.session.key("End")
        self.type_into(memo, "\nde")
        self.program.wait_caption("Število znakov: 7")
        self.wait_description(memo, "Število znakov: 7, Število vrstic: 2")
        listener.wait_for("Število znakov: 7, Število vrstic: 2")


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
