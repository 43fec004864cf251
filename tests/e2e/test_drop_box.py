"""A drop the program cannot read: the drag is over for the program the files came from while the
program's message about it is still open."""

import os

import e2e_case
import harness
import test_drop


class DropBoxTest(e2e_case.ProgramTestCase):

    start_drag_source = test_drop.DropTest.start_drag_source
    read = staticmethod(test_drop.DropTest.read)
    drag = test_drop.DropTest.drag

    def box_label(self, path, timeout=10.0):
        return self.program.find("label", "Cannot open file %s." % path, timeout=timeout)

    def test_drag_source_is_free_while_the_box_shows(self):
        folder = os.path.join(self.workdir, "mapa")
        os.mkdir(folder)
        self.type_into(self.edit, "ostane")
        self.program.wait_caption("Število znakov: 6")
        _, output, start = self.start_drag_source(folder)

        self.drag(start, self.program.centre(self.edit))
        label = self.box_label(folder)
        # The program finished the drop (XdndFinished) without waiting for the box to be closed,
        # and took it as a copy.
        harness.wait_until(lambda: "finished" in self.read(output), 5,
                           what=lambda: "XdndFinished at the drag source while the box is open (it printed %r)"
                           % self.read(output))
        harness.wait_until(lambda: "drop: copy" in self.read(output), 5, what="the drag source's result")
        self.assertTrue(self.program.has_state(label, self.program.atspi.STATE_SHOWING),
                        "the box closed before the drag source heard the drop was finished")

        self.session.key("Return")
        harness.wait_until(lambda: not any(name.startswith("Cannot open file ") for name in self.program.names("label")),
                           5, what="the box to close")
        self.assertEqual(self.program.text_of(self.edit), "ostane")
        self.assertEqual(self.program.counts_caption(), "Število znakov: 6")


if __name__ == "__main__":
    e2e_case.main()
