"""A text file dragged from another program and dropped onto the window."""

import os
import subprocess

import e2e_case
import harness


class DropTest(e2e_case.ProgramTestCase):

    def start_drag_source(self, path):
        """The drag source, on screen below the strip; returns (process, output file, centre)."""
        if not e2e_case.options.drag_source:
            self.skipTest("no drag source given (--drag-source)")
        output = os.path.join(self.workdir, "dragsource.out")
        with open(output, "wb") as out:
            source = self.session.procs.start([e2e_case.options.drag_source, path], self.session.env,
                                              stdout=out, stderr=subprocess.STDOUT)
        self.addCleanup(self.session.procs.stop, source.pid)
        window = harness.wait_until(lambda: self.session.window_of(source.pid), 10,
                                    what="the drag source's window")
        harness.wait_until(lambda: "shown" in self.read(output), 10, what="the drag source to be shown")
        x, y, width, height = self.session.frame_geometry(window)
        left, _, top, _ = self.session.frame_extents(window)
        self.assertGreater(y, 82, "the drag source must not cover the strip")
        return source, output, (x + left + (width - left) // 2, y + top + (height - top) // 2)

    @staticmethod
    def read(path):
        with open(path, encoding="utf-8", errors="replace") as out:
            return out.read()

    def drag(self, start, target):
        sx, sy = start
        tx, ty = target
        self.session.xdotool("mousemove", sx, sy, "mousedown", 1)
        self.session.xdotool("mousemove", tx, ty)
        # The one fixed pause of these tests: XDND needs the target's status reply before the
        # release, and a release straight after the move is lost (measured: at least 20 ms).
        harness.pause_before_release()
        self.session.xdotool("mouseup", 1)

    def test_dropped_file_is_counted_and_stays_where_it_was(self):
        path = os.path.join(self.workdir, "dve vrstici.txt")
        with open(path, "wb") as file:
            file.write(b"ena\ndve\n")
        self.type_into(self.edit, "prej")
        self.program.wait_caption("Število znakov: 4")
        _, output, start = self.start_drag_source(path)

        self.drag(start, self.program.centre(self.edit))
        self.program.wait_caption("Število znakov: 10")
        self.wait_text(self.edit, "ena\r\ndve\r\n")
        harness.wait_until(lambda: "drop: " in self.read(output), 10, what="the drag source's result")
        # Offered copy or move, the program takes a copy: the file stays.
        self.assertIn("drop: copy", self.read(output))
        self.assertTrue(os.path.exists(path))
        with open(path, "rb") as file:
            self.assertEqual(file.read(), b"ena\ndve\n")

        # The memo got the same text: switching modes shows its two lines.
        memo = self.switch_to_multi_line()
        self.program.wait_caption("Število vrstic: 2")
        self.assertEqual(self.program.text_of(memo), "ena\ndve\n")
        self.assertEqual(self.program.counts_caption(), "Število znakov: 10")

    def test_drops_are_taken_in_while_on_top_and_after(self):
        # Ticking and unticking "Ostani na vrhu" gives the window a new native window each time;
        # each must take in drops again.
        box = self.program.find("check box", "Ostani na vrhu")
        for ticked, text, caption in ((True, b"na vrhu", "Število znakov: 7"),
                                      (False, b"spet navadno\n", "Število znakov: 14")):
            self.program.click(box)
            harness.wait_until(
                lambda: ("_NET_WM_STATE_ABOVE" in self.session.wm_state(self.program.current_window())) == ticked,
                10, what="the window's stay-on-top state to be %s" % ticked)
            self.program.wait_frame(e2e_case.ONE_LINE_FRAME)
            path = os.path.join(self.workdir, "%s.txt" % ticked)
            with open(path, "wb") as file:
                file.write(text)
            source, output, start = self.start_drag_source(path)
            self.drag(start, self.program.centre(self.program.find("text", "Besedilo")))
            self.program.wait_caption(caption)
            harness.wait_until(lambda: "drop: copy" in self.read(output), 10, what="the drag source's result")
            self.session.procs.stop(source.pid)


if __name__ == "__main__":
    e2e_case.main()
