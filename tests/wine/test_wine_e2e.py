"""The Windows program under Wine on a desktop of its own (Xvfb + openbox), driven from outside.

Wine offers no accessibility bus, so the counts caption is read from the screen: a screenshot of
the caption, enlarged, read by tesseract. The field's text is read exactly through the clipboard
(Kopiraj), which Wine hands over to X.

  /usr/bin/python3 test_wine_e2e.py --program DIR/znakovnik.exe --wine-prefix TEMPLATE
                                     --drag-source PATH [--screenshots DIR] [unittest arguments...]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

options = argparse.Namespace(program=None, wine_prefix=None, drag_source=None, screenshots=None)

# Where the main window's controls stand in its client area at the design size (911 wide); the
# row of buttons is anchored to the right edge and moves with it.
DESIGN_WIDTH = 911 - 8  # the designed frame had 4-pixel sides
WINE_BORDER = 4
WINE_TOP = 23
CONTROLS = {
    "Edit1": (0, 4, 895, 24, "left"),
    "Label1": (8, 35, 100, 16, "left"),
    "Button1": (584, 35, 75, 17, "right"),
    "Button2": (664, 35, 75, 17, "right"),
    "Button4": (824, 35, 75, 17, "right"),
    "CheckBox1": (391, 35, 105, 17, "right"),
}


class WineSession(harness.Session):
    """The e2e desktop without the accessibility bus, and a Wine prefix of its own."""

    def start(self):
        base = self._begin("znk-wine-e2e-")
        self._start_xvfb(base)
        base["DISPLAY"] = self.display
        self._run(["setxkbmap", "-display", self.display, "si"], base)
        self._run(["xdotool", "key", "shift"], base)
        self._start_openbox(base)
        self.prefix = os.path.join(self.tmp, "wineprefix")
        subprocess.run(["cp", "-a", options.wine_prefix, self.prefix], check=True, timeout=120)
        base.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env = dict(base)
        # Wine draws the window frame itself, as Windows does, and the window manager adds none:
        # the frame the program places is then the frame on the X screen. (Left to the window
        # manager, Wine keeps a caption height of its own that differs from openbox's frame.)
        self._run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/t", "REG_SZ",
                   "/d", "N", "/f"], self.env, timeout=60)
        return self

    def stop(self):
        if self.procs is not None and getattr(self, "prefix", None):
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=30, capture_output=True)
        super().stop()


class WineProgram:
    def __init__(self, session):
        self.session = session
        self.log_path = os.path.join(session.tmp, "znakovnik.log")
        with open(self.log_path, "wb") as log:
            self.popen = session.procs.start(["wine", options.program], session.env,
                                             stdout=log, stderr=subprocess.STDOUT)
        self.pid = self.popen.pid

    def window(self):
        """The managed window titled as the program titles it."""
        def find():
            if not self.running():
                raise harness.E2EError("znakovnik.exe ended (code %s)" % self.session.procs.exit_codes.get(self.pid))
            for window in self.session.client_windows():
                try:
                    name = self.session.x("xprop", "-display", self.session.display, "-id", hex(window), "WM_NAME")
                except harness.CommandError:
                    continue
                if "Znakovnik 4.0" in name or "Znakovnik" in name:
                    return window
            return None
        return harness.wait_until(find, 60, what="znakovnik.exe's window")

    def running(self):
        self.session.procs.reap()
        return self.pid not in self.session.procs.exit_codes

    def wait_exit(self, timeout=20.0):
        return self.session.procs.wait_exit(self.pid, timeout)


class WineTest(unittest.TestCase):
    session = None

    @classmethod
    def setUpClass(cls):
        cls.session = WineSession()
        try:
            cls.session.start()
        except BaseException:
            cls.session.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.session is not None:
            cls.session.stop()

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="case-", dir=self.session.tmp)
        self.addCleanup(self.session.stop_clients)
        self.program = WineProgram(self.session)
        self.window = self.program.window()
        harness.wait_until(lambda: self.session.frame_geometry(self.program.window())[:3] == (0, 0, harness.SCREEN_WIDTH),
                           20, what=lambda: "the strip at 0,0 across the screen (frame %r)"
                           % (self.session.frame_geometry(self.program.window()),))

    # Reading and clicking

    def control_rect(self, name):
        # The X window holds the whole frame, which Wine draws: a 4-pixel border all round and
        # under the top border a caption, 23 pixels from the top in all (Wine 8's metrics).
        fx, fy, fw, _ = self.session.frame_geometry(self.program.window())
        cx, cy, cw = fx + WINE_BORDER, fy + WINE_TOP, fw - 2 * WINE_BORDER
        left, top, width, height, anchor = CONTROLS[name]
        if anchor == "right":
            left += cw - DESIGN_WIDTH
        return cx + left, cy + top, width, height

    def click(self, name):
        x, y, width, height = self.control_rect(name)
        self.session.click_at(x + width // 2, y + height // 2)

    def caption(self):
        """The counts caption as tesseract reads it off the screen."""
        x, y, _, _ = self.control_rect("Label1")
        shot = os.path.join(self.workdir, "caption.png")
        self.session.screenshot(shot, x - 4, y - 2, 200, 20)
        big = os.path.join(self.workdir, "caption-4x.png")
        subprocess.run(["convert", shot, "-resize", "400%", big], check=True, timeout=20)
        result = subprocess.run(["tesseract", big, "-", "--psm", "7"], capture_output=True, timeout=30)
        return result.stdout.decode("utf-8", "replace").strip()

    def wait_count(self, count):
        def read():
            text = self.caption()
            match = re.search(r"znakov:\s*(\d+)", text)
            return match and int(match.group(1)) == count
        harness.wait_until(read, 20, interval=0.3,
                           what=lambda: "the caption to read %d characters (read %r)" % (count, self.caption()))

    def copied_text(self):
        """The field's text as Kopiraj puts it on the clipboard (line breaks as X has them)."""
        before = self.session.clipboard()
        self.click("Button1")
        return harness.wait_until(lambda: self.session.clipboard() not in (None, before) and self.session.clipboard(),
                                  10, what="Kopiraj to fill the clipboard")

    # The tests

    def test_strip_across_the_top(self):
        x, y, width, _ = self.session.frame_geometry(self.program.window())
        self.assertEqual((x, y, width), (0, 0, harness.SCREEN_WIDTH))

    def test_typing_is_counted_and_copied(self):
        self.click("Edit1")
        self.session.type_text("ena dva čšž")
        self.wait_count(11)
        self.assertEqual(self.copied_text(), "ena dva čšž")

    def test_paste_replaces_the_text(self):
        self.click("Edit1")
        self.session.type_text("prej")
        self.wait_count(4)
        xclip = self.session.offer_clipboard("Prilepljeno besedilo")
        self.click("Button2")
        self.wait_count(20)
        self.session.procs.stop(xclip.pid)  # xclip gives the clipboard up
        self.assertEqual(self.copied_text(), "Prilepljeno besedilo")

    def test_dropped_file_is_loaded(self):
        path = os.path.join(self.workdir, "dve vrstici.txt")
        with open(path, "wb") as file:
            file.write(b"ena\ndve\n")
        output = os.path.join(self.workdir, "dragsource.out")
        with open(output, "wb") as out:
            source = self.session.procs.start([options.drag_source, path], self.session.env, stdout=out,
                                              stderr=subprocess.STDOUT)
        window = harness.wait_until(lambda: self.session.window_of(source.pid), 20, what="the drag source")
        harness.wait_until(lambda: "shown" in open(output, errors="replace").read(), 20, what="the drag source shown")
        sx, sy, sw, sh = self.session.client_geometry(window)
        ex, ey, ew, eh = self.control_rect("Edit1")
        self.session.xdotool("mousemove", sx + sw // 2, sy + sh // 2, "mousedown", 1)
        self.session.xdotool("mousemove", ex + 100, ey + eh // 2)
        harness.pause_before_release()
        self.session.xdotool("mousemove", ex + 110, ey + eh // 2)
        harness.pause_before_release()
        self.session.xdotool("mouseup", 1)
        self.wait_count(10)
        self.assertEqual(self.copied_text().replace("\r\n", "\n"), "ena\ndve\n")

    def test_stay_on_top(self):
        above = "_NET_WM_STATE_ABOVE"
        self.assertNotIn(above, self.session.wm_state(self.program.window()))
        self.click("CheckBox1")
        harness.wait_until(lambda: above in self.session.wm_state(self.program.window()), 20,
                           what="the window to stay on top")
        self.click("CheckBox1")
        harness.wait_until(lambda: above not in self.session.wm_state(self.program.window()), 20,
                           what="the window to stop staying on top")

    def test_izhod_ends_with_0(self):
        self.click("Button4")
        self.assertEqual(self.program.wait_exit(), 0)

    def test_session_end_ends_with_0(self):
        subprocess.run(["wineboot", "--end-session"], env=self.session.env, timeout=60, capture_output=True)
        self.assertEqual(self.program.wait_exit(), 0)

    def tearDown(self):
        if options.screenshots and self.program.running():
            os.makedirs(options.screenshots, exist_ok=True)
            try:
                self.session.screenshot(os.path.join(options.screenshots, self.id().rsplit(".", 1)[1] + ".png"),
                                        0, 0, harness.SCREEN_WIDTH, 120)
            except Exception:
                pass


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine-prefix", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--screenshots")
    known, rest = parser.parse_known_args()
    options.__dict__.update(vars(known))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
