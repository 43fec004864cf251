"""The strip at a scale Qt applies alone (QT_SCALE_FACTOR=2) on a screen of 2048x1536 pixels under
openbox, whose frame (1, 1, 20 and 5 pixels) stays in the screen's pixels: the client area is the
one of 1x on a 1024x768 screen, in the program's pixels, to the pixel. 1022 by 57 in one-line
mode and 1022 by 175 in multi-line mode, so 2044 by 114 and 2044 by 350 on the screen: Qt gives
the frame's 5-pixel edge as 3 of its pixels, which would take a pixel off the client's height."""

import e2e_case
import harness

SCALE = 2
SCREEN = (1024 * SCALE, 768 * SCALE)


class ScaleTest(e2e_case.ProgramTestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = harness.Session(screen=SCREEN)
        try:
            cls.session.start()
        except BaseException:
            cls.session.stop()
            raise

    def start_program(self):
        return harness.Program(self.session, e2e_case.options.program,
                               extra_env={"QT_SCALE_FACTOR": str(SCALE)})

    def setUp(self):
        self.addCleanup(self.session.stop_clients)
        self.program = self.start_program()
        self.addCleanup(self.program.stop)

    def client(self):
        return self.session.client_geometry(self.program.current_window())

    def wait_client_size(self, width, height):
        harness.wait_until(lambda: self.client()[2:] == (width * SCALE, height * SCALE), 10,
                           what=lambda: "a client area of %dx%d on the screen (is %r)"
                           % (width * SCALE, height * SCALE, self.client()))

    def test_client_area_as_at_1x_in_both_modes(self):
        # placed across the screen at its top: 1024 less the frame's sides, 82 less its top and bottom
        self.wait_client_size(1024 - 2, 82 - 25)
        harness.wait_until(lambda: self.session.frame_geometry(self.program.current_window())[1] == 0, 10,
                           what="the frame at the screen's top")
        # Tab to "Več vrstic" (the fifth stop after the field) and press it
        self.session.key(*["Tab"] * 5, "space")
        self.wait_client_size(1024 - 2, 200 - 25)


if __name__ == "__main__":
    e2e_case.main()
