"""Drives the installed Znakovnik on a desktop of its own, as a user and a screen reader would.

A Session starts a virtual X server with a window manager, a D-Bus session bus and the
accessibility bus; a Program is one run of znakovnik on that desktop. Everything started here is
stopped again by its process id, on every path, and nothing outside this session is touched: the
caller's DISPLAY and buses are never used.

Waits poll with a time limit. Run with Debian's /usr/bin/python3 (pyatspi lives there).
"""

import atexit
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36

_libc = ctypes.CDLL(None, use_errno=True)

# Characters on the keys of the Slovenian layout without AltGr; anything else is typed slower.
# (A character on no key at all, such as "½", xdotool types through a key it remaps for the
# moment, and every client, the window manager too, then reloads its keymap twice.)
_KEYMAP_CHARS = set(
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~ČŠŽčšžĆćĐđ\n")


class E2EError(AssertionError):
    """A wait that ran out of time, or something a test found wrong."""


class CommandError(Exception):
    """An X client or helper failed, for example on a window that has just gone; a wait that
    calls it tries again."""


def wait_until(predicate, timeout=10.0, interval=0.02, what="condition"):
    """Polls predicate() until it returns a true value, which is returned; fails after timeout.
    what names the awaited condition in the failure; a callable is asked only then."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = predicate()
        except E2EError:
            raise  # a nested wait that ran out of time
        except Exception as error:  # a window not mapped yet, a bus not up yet
            last = error
            value = None
        else:
            value = last
        if value:
            return value
        if time.monotonic() >= deadline:
            if callable(what):
                what = what()
            raise E2EError("timed out after %.1f s waiting for %s (last: %r)" % (timeout, what, last))
        time.sleep(interval)


def _child_setup():
    # Children die with the driver, even when it is killed outright.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    os.setpgid(0, 0)


def _proc_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return fields[0], int(fields[1])
    except (OSError, IndexError, ValueError):
        return None, None


def _is_alive(pid):
    state, _ = _proc_state(pid)
    return state is not None and state not in ("Z", "X")


class Processes:
    """The processes this driver started, stopped by pid. With the driver as child subreaper,
    orphans of its children (a daemon that forked, a program the program started) become its
    children and are reaped here too."""

    def __init__(self):
        self._popens = {}
        self.exit_codes = {}
        if _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")

    def start(self, args, env, **kwargs):
        popen = subprocess.Popen(args, env=env, preexec_fn=_child_setup, **kwargs)
        self._popens[popen.pid] = popen
        return popen

    def started(self):
        """The pids started here that have not been reaped yet."""
        return list(self._popens)

    def reap(self):
        """Reaps every exited child without stealing the status of one we hold a Popen for."""
        while True:
            try:
                info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            except ChildProcessError:
                return
            if info is None or info.si_pid == 0:
                return
            popen = self._popens.get(info.si_pid)
            if popen is not None:
                popen.poll()
                self.exit_codes[info.si_pid] = popen.returncode
                del self._popens[info.si_pid]
            else:
                try:
                    _, status = os.waitpid(info.si_pid, 0)
                    self.exit_codes[info.si_pid] = os.waitstatus_to_exitcode(status)
                except ChildProcessError:
                    pass

    def orphans(self):
        """Children of this driver that it did not start itself (adopted orphans)."""
        me = os.getpid()
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                pid = int(entry)
                state, ppid = _proc_state(pid)
                if ppid == me and pid not in self._popens and state not in (None, "Z", "X"):
                    found.append(pid)
        return found

    def wait_exit(self, pid, timeout):
        """Waits for a child started here to end; returns its exit code (negative: signal)."""
        deadline = time.monotonic() + timeout
        while True:
            self.reap()
            if pid in self.exit_codes:
                return self.exit_codes[pid]
            if time.monotonic() >= deadline:
                raise E2EError("process %d still running after %.1f s" % (pid, timeout))
            time.sleep(0.02)

    def stop(self, pid, timeout=3.0):
        """SIGTERM, then SIGKILL if it does not go; never a process that is not ours or gone."""
        self.reap()
        if pid in self.exit_codes or not _is_alive(pid):
            return
        try:
            os.kill(pid, signal.SIGTERM)
            if pid in self._popens:
                self.wait_exit(pid, timeout)
            else:
                wait_until(lambda: not _is_alive(pid), timeout, what="pid %d to end" % pid)
        except ProcessLookupError:
            pass
        except E2EError:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.reap()

    def stop_orphans(self):
        for pid in self.orphans():
            self.stop(pid, timeout=2.0)
        self.reap()


class Session:
    """Xvfb + openbox + a session bus + the accessibility bus, all with known pids."""

    def __init__(self, screen=(SCREEN_WIDTH, SCREEN_HEIGHT)):
        self.screen = screen  # the X screen's size in pixels
        self.procs = None
        self.tmp = None
        self.display = None
        self.env = None
        self._stack = []  # (name, pid), in start order
        self._atspi = None

    # Start-up

    def start(self):
        base = self._begin("znk-e2e-")
        self._start_xvfb(base)
        base["DISPLAY"] = self.display
        self._run(["setxkbmap", "-display", self.display, "si"], base)
        # The first key sent through XTEST switches the core keyboard over to the XTEST device,
        # and every client then reloads its keymap; a window manager reloading its key bindings
        # at that moment misses an Alt+F4. Make that switch now, before anyone listens.
        self._run(["xdotool", "key", "shift"], base)
        self._start_dbus(base)
        base["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self._start_openbox(base)
        self.env = dict(base)
        self._start_atspi(base)
        return self

    def _begin(self, prefix):
        """Takes the one session of this process; returns the environment of an empty desktop
        with its own home and runtime folder."""
        global _session_started
        if _session_started:
            # pyatspi binds to the accessibility bus it finds when first imported.
            raise E2EError("one session per process")
        _session_started = True
        self.procs = Processes()
        _install_exit_handlers(self)
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        return {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }

    def _push(self, name, pid):
        self._stack.append((name, pid))

    def _run(self, args, env, timeout=10):
        result = subprocess.run(args, env=env, capture_output=True, timeout=timeout)
        if result.returncode != 0:
            raise CommandError("%s failed (%d): %s" % (args[0], result.returncode, result.stderr.decode()))
        return result.stdout.decode()

    def _start_xvfb(self, env):
        # Xvfb picks a free display number itself and writes it on the pipe once it is ready.
        read_fd, write_fd = os.pipe()
        xvfb = self.procs.start(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % self.screen,
             "-nolisten", "tcp", "-noreset"],
            env, pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._push("Xvfb", xvfb.pid)
        number = _read_line(read_fd, 15, "Xvfb's display number")
        self.display = ":" + number

    def _start_dbus(self, env):
        # --nofork keeps the daemon our own child: it then dies with the driver even if the
        # driver is killed, and its pid is the one we started.
        addr_r, addr_w = os.pipe()
        pid_r, pid_w = os.pipe()
        daemon = self.procs.start(
            ["dbus-daemon", "--session", "--nofork", "--nosyslog",
             "--print-address=%d" % addr_w, "--print-pid=%d" % pid_w],
            env, pass_fds=(addr_w, pid_w), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(addr_w)
        os.close(pid_w)
        self._push("dbus-daemon", daemon.pid)
        self.bus_address = _read_line(addr_r, 10, "the session bus address")
        reported = int(_read_line(pid_r, 10, "the session bus pid"))
        if reported != daemon.pid:
            raise E2EError("dbus-daemon reports pid %d, started %d" % (reported, daemon.pid))

    def _start_openbox(self, env):
        # ZNK_E2E_LOG_DIR keeps the window manager's account of what it did, for a failure.
        log_dir = os.environ.get("ZNK_E2E_LOG_DIR")
        if log_dir:
            os.makedirs(log_dir, exist_ok=True)
            with open(os.path.join(log_dir, "openbox-%s.log" % self.display.lstrip(":")), "wb") as log:
                wm = self.procs.start(["openbox", "--sm-disable", "--debug"], env, stdout=log,
                                      stderr=subprocess.STDOUT)
        else:
            wm = self.procs.start(["openbox", "--sm-disable"], env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._push("openbox", wm.pid)
        wait_until(lambda: "window id #" in self._run(
            ["xprop", "-display", self.display, "-root", "_NET_SUPPORTING_WM_CHECK"], env),
            10, what="openbox to manage the screen")

    def _start_atspi(self, env):
        launcher = self.procs.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._push("at-spi-bus-launcher", launcher.pid)

        def address():
            out = self._run(["xprop", "-display", self.display, "-root", "AT_SPI_BUS"], env)
            if "=" not in out:
                return None
            return out.split("=", 1)[1].strip().strip('"')
        self.atspi_address = wait_until(address, 10, what="the accessibility bus")
        registry_env = dict(env, AT_SPI_BUS_ADDRESS=self.atspi_address)
        registry = self.procs.start(["/usr/libexec/at-spi2-registryd"], registry_env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._push("at-spi2-registryd", registry.pid)
        # This driver is the screen reader: it reads the accessibility bus of this session only.
        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        os.environ["AT_SPI_BUS_ADDRESS"] = self.atspi_address
        import pyatspi  # noqa: E402  (connects on import, so only now)
        self._atspi = pyatspi
        wait_until(lambda: pyatspi.Registry.getDesktop(0) is not None, 10, what="the registry")

    @property
    def atspi(self):
        return self._atspi

    # Shutdown

    def stop(self):
        if self.procs is None:
            return
        procs, self.procs = self.procs, None
        procs.reap()
        self._stop_clients(procs)
        for _, pid in reversed(self._stack):
            procs.stop(pid)
            procs.stop_orphans()
        self._stack.clear()
        procs.reap()
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def stop_clients(self):
        """Stops what ran on the desktop (programs, drag sources, xclip and whatever they
        started), keeping the desktop itself."""
        if self.procs is not None:
            self._stop_clients(self.procs)

    def _stop_clients(self, procs):
        procs.reap()
        desktop = {pid for _, pid in self._stack}
        for pid in procs.started():
            if pid not in desktop:
                procs.stop(pid)
        procs.stop_orphans()
        if self.display and desktop:
            # The next program starts only once the window manager has let go of the last one's
            # windows: X reuses window ids, and a window manager still busy with the old window
            # may take the new one for it.
            wait_until(lambda: not self.client_windows(), 10, what="the window manager to let go of the windows")

    # Desktop helpers

    def x(self, *args, timeout=10):
        """Runs an X client on this session's display and returns its output."""
        return self._run(list(args), self.env, timeout=timeout)

    def xdotool(self, *args):
        return self.x("xdotool", *[str(a) for a in args])

    def type_text(self, text):
        """Types text into the focused window; a line break is the Return key (xdotool's own
        typing of "\n" gets lost)."""
        delay = 50 if set(text) <= _KEYMAP_CHARS else 100
        for index, line in enumerate(text.split("\n")):
            if index:
                self.key("Return")
            if line:
                self.xdotool("type", "--delay", delay, "--", line)

    def key(self, *keys):
        self.xdotool("key", "--delay", 50, *keys)

    def key_held(self, modifiers, *keys):
        """Presses and lets go of keys while the modifiers stay held, and lets the modifiers go
        last (xdotool's "key ctrl+a" lets Ctrl go before A), e.g. key_held(["ctrl"], "a")."""
        args = []
        for modifier in modifiers:
            args += ["keydown", modifier]
        args += ["key", "--delay", 50] + list(keys)
        for modifier in reversed(modifiers):
            args += ["keyup", modifier]
        self.xdotool(*args)

    def click_at(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)

    def move_pointer_away(self):
        self.xdotool("mousemove", SCREEN_WIDTH - 5, SCREEN_HEIGHT - 5)

    def clipboard(self):
        """The clipboard's text as UTF-8, or None while nobody owns it."""
        return self.selection_text("clipboard")

    def offer_clipboard(self, text):
        """Puts text on the clipboard from another process (xclip in the foreground)."""
        return self.offer_selection("clipboard", text)

    def selection_text(self, selection):
        """The text of an X selection ("clipboard" or "primary") as UTF-8, or None while nobody
        owns it."""
        result = subprocess.run(["xclip", "-selection", selection, "-o", "-t", "UTF8_STRING"],
                                env=self.env, capture_output=True, timeout=10)
        return result.stdout.decode("utf-8") if result.returncode == 0 else None

    def offer_selection(self, selection, text):
        """Makes another process (xclip in the foreground) own an X selection holding text."""
        xclip = self.procs.start(["xclip", "-selection", selection, "-i", "-quiet"], self.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        xclip.stdin.write(text.encode("utf-8"))
        xclip.stdin.close()
        wait_until(lambda: self.selection_text(selection) == text, 10, what="xclip to own the %s" % selection)
        return xclip

    def client_windows(self):
        out = self.x("xprop", "-display", self.display, "-root", "_NET_CLIENT_LIST")
        if "#" not in out:
            return []
        return [int(w.strip(), 16) for w in out.split("#", 1)[1].split(",") if w.strip()]

    def window_of(self, pid, wm_class=None):
        """The window the window manager manages for pid (and WM_CLASS), or None."""
        for window in self.client_windows():
            try:
                out = self.x("xprop", "-display", self.display, "-id", hex(window), "_NET_WM_PID", "WM_CLASS")
            except CommandError:
                continue  # gone since the list was read
            if "_NET_WM_PID(CARDINAL) = %d\n" % pid not in out + "\n":
                continue
            if wm_class and '"%s"' % wm_class not in out:
                continue
            return window
        return None

    def client_geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.x("xwininfo", "-display", self.display, "-id", hex(window))
        values = {}
        for line in info.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def frame_geometry(self, window):
        """(x, y, width, height) of the window's frame: client area plus decorations."""
        cx, cy, cw, ch = self.client_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return (cx - left, cy - top, cw + left + right, ch + top + bottom)

    def frame_extents(self, window):
        out = self.x("xprop", "-display", self.display, "-id", hex(window), "_NET_FRAME_EXTENTS")
        if "=" not in out:
            raise CommandError("no _NET_FRAME_EXTENTS on %s: %s" % (hex(window), out.strip()))
        return tuple(int(v) for v in out.split("=", 1)[1].split(","))

    def wm_state(self, window):
        out = self.x("xprop", "-display", self.display, "-id", hex(window), "_NET_WM_STATE")
        if "=" not in out:
            return set()
        return {s.strip() for s in out.split("=", 1)[1].split(",") if s.strip()}

    def screenshot(self, path, x, y, width, height):
        self.x("import", "-display", self.display, "-window", "root",
               "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", path, timeout=20)

    def stable_screenshot(self, path, rect, timeout=5.0):
        """A screenshot taken once two in a row come out the same (painting has settled)."""
        first = path + ".a.png"
        second = path + ".b.png"

        def settled():
            self.screenshot(first, *rect)
            self.screenshot(second, *rect)
            with open(first, "rb") as a, open(second, "rb") as b:
                return a.read() == b.read()
        try:
            wait_until(settled, timeout, interval=0.05, what="the screen to settle")
            os.replace(second, path)
        finally:
            for leftover in (first, second):
                if os.path.exists(leftover):
                    os.remove(leftover)


class Program:
    """One run of the installed znakovnik on a Session, read through AT-SPI."""

    def __init__(self, session, binary, extra_path=None, extra_env=None):
        self.session = session
        self.atspi = session.atspi
        env = dict(session.env)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.update(extra_env or {})
        if extra_path:
            env["PATH"] = extra_path + os.pathsep + env["PATH"]
        for name in ("AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"):
            env.pop(name, None)
        self.log_path = os.path.join(session.tmp, "znakovnik-%d.log" % time.monotonic_ns())
        with open(self.log_path, "wb") as log:
            self.popen = session.procs.start([binary], env, stdout=log, stderr=subprocess.STDOUT)
        self.pid = self.popen.pid
        self.app = wait_until(self._find_app, 15, what="znakovnik on the accessibility bus")
        self.window = wait_until(lambda: session.window_of(self.pid, "znakovnik"), 15,
                                 what="znakovnik's window")

    # Process

    def wait_exit(self, timeout=10.0):
        return self.session.procs.wait_exit(self.pid, timeout)

    def running(self):
        self.session.procs.reap()
        return self.pid not in self.session.procs.exit_codes

    def output(self):
        """What the program wrote on stdout and stderr so far."""
        try:
            with open(self.log_path, "rb") as log:
                return log.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self):
        if self.session.procs is not None:
            self.session.procs.stop(self.pid)

    # Accessibility tree

    def _find_app(self):
        if not self.running():
            raise E2EError("znakovnik ended at start (code %s):\n%s"
                           % (self.session.procs.exit_codes.get(self.pid), self.output()))
        desktop = self.atspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def nodes(self):
        """Every accessible below the application, depth first."""
        found = []

        def walk(node):
            node.clear_cache()
            for index in range(node.childCount):
                child = node.getChildAtIndex(index)
                if child is not None:
                    found.append(child)
                    walk(child)
        walk(self.app)
        return found

    def showing(self, role=None):
        """The controls on screen: (role name, name, accessible), optionally of one role."""
        result = []
        for node in self.nodes():
            if not node.getState().contains(self.atspi.STATE_SHOWING):
                continue
            if role is None or node.getRoleName() == role:
                result.append((node.getRoleName(), node.name, node))
        return result

    def find(self, role, name=None, prefix=None, timeout=5.0):
        """The showing control of that role whose name is name (or starts with prefix)."""
        def look():
            for _, node_name, node in self.showing(role):
                if (name is not None and node_name == name) or (prefix is not None and node_name.startswith(prefix)):
                    return node
            return None
        return wait_until(look, timeout, what="a showing %s named %r" % (role, name or prefix + "…"))

    def names(self, role):
        return sorted(name for _, name, _ in self.showing(role))

    def text_of(self, node):
        node.clear_cache()
        return node.queryText().getText(0, -1)

    def selection_of(self, node):
        """(start, end) of the first selection of an entry field, or None."""
        node.clear_cache()
        text = node.queryText()
        if text.getNSelections() == 0:
            return None
        return tuple(text.getSelection(0))

    def caret_of(self, node):
        node.clear_cache()
        return node.queryText().caretOffset

    def has_state(self, node, state):
        node.clear_cache()
        return node.getState().contains(state)

    def focused(self, node):
        return self.has_state(node, self.atspi.STATE_FOCUSED)

    def extents(self, node):
        node.clear_cache()
        box = node.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def centre(self, node):
        """The centre of a control on the screen, once the program knows where its window is."""
        wait_until(self.in_step_with_x, 10, what="the program to know where its window is")
        x, y, width, height = self.extents(node)
        if width <= 0 or height <= 0:
            raise E2EError("%s %r has no area on screen" % (node.getRoleName(), node.name))
        return x + width // 2, y + height // 2

    def window_node(self):
        """The accessible of the program's window (named with its title)."""
        self.app.clear_cache()
        for index in range(self.app.childCount):
            child = self.app.getChildAtIndex(index)
            if child is not None and child.name:
                return child
        raise CommandError("no window on the accessibility bus yet")

    def in_step_with_x(self):
        """True when the program's own idea of where its window stands (what it reports
        through AT-SPI) is the X server's. Right after the window manager moves or resizes
        the window the program may not have heard of it yet, and the places it reports for its
        controls are then the old ones."""
        return self.extents(self.window_node()) == self.session.client_geometry(self.current_window())

    def click(self, node):
        self.session.click_at(*self.centre(node))

    # What a user sees

    def counts_caption(self):
        return self.find("label", prefix="Število znakov: ").name

    def wait_caption(self, expected, timeout=10.0):
        """Waits until the character-count label reads expected."""
        prefix = expected.split(":")[0] + ": "
        return wait_until(lambda: self.find("label", prefix=prefix).name == expected, timeout,
                          what=lambda: "the label to read %r (reads %r)" % (expected, self._caption_or_none(prefix)))

    def _caption_or_none(self, prefix):
        try:
            return self.find("label", prefix=prefix, timeout=0).name
        except E2EError:
            return None

    def current_window(self):
        """The program's managed window now (its X id changes when it is re-created)."""
        return wait_until(lambda: self.session.window_of(self.pid, "znakovnik"), 10,
                          what="znakovnik's window")

    def frame(self):
        return self.session.frame_geometry(self.current_window())

    def wait_frame(self, expected, timeout=10.0):
        """Waits until the frame stands at expected, and the program knows it does."""
        return wait_until(lambda: self.frame() == tuple(expected) and self.in_step_with_x(), timeout,
                          what=lambda: "the frame to be %r (is %r; on screen: %r)"
                          % (tuple(expected), self._frame_or_none(), self._on_screen()))

    def _on_screen(self):
        try:
            return [(role, name, self.extents(node)) for role, name, node in self.showing() if role != "filler"]
        except Exception as error:
            return error

    def _frame_or_none(self):
        try:
            return self.frame()
        except Exception as error:
            return error

    def wait_focus(self, node, timeout=5.0):
        return wait_until(lambda: self.focused(node), timeout,
                          what="the focus in %s %r" % (node.getRoleName(), node.name))


class NameChanges:
    """Listens, as a screen reader does, for the accessibles that announce a new name.

    Qt sends the event without the new name, so a listener reads the name from the source when
    the event comes in, as a screen reader does."""

    EVENT = "object:property-change:accessible-name"

    def __init__(self, session):
        self.atspi = session.atspi
        self._sources = []
        self.heard = []
        self.atspi.Registry.registerEventListener(self._on_event, self.EVENT)

    def _on_event(self, event):
        self._sources.append(event.source)

    def _pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait_for(self, expected, timeout=10.0):
        """Waits for a name-change event after which its source is named expected."""
        def announced():
            self._pump()
            while self._sources:
                source = self._sources.pop(0)
                source.clear_cache()
                self.heard.append(source.name)
                if source.name == expected:
                    return True
            return False
        return wait_until(announced, timeout, what=lambda: "%r to be announced (heard %r)" % (expected, self.heard))

    def close(self):
        self.atspi.Registry.deregisterEventListener(self._on_event, self.EVENT)


class PopupMenus:
    """Listens, as a screen reader does, for popup menus as they are shown. Qt leaves its popups
    out of the application's tree of accessibles: a popup is found only by the event it sends
    when it is shown."""

    EVENT = "object:state-changed:showing"

    def __init__(self, session):
        self.atspi = session.atspi
        self._shown = []
        self.atspi.Registry.registerEventListener(self._on_event, self.EVENT)

    def _on_event(self, event):
        if event.detail1 and event.source is not None and event.source.getRoleName() == "popup menu":
            self._shown.append(event.source)

    def _pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def forget(self):
        self._pump()
        self._shown.clear()

    def wait_shown(self, timeout=10.0):
        """The next popup menu shown (since the last call or forget())."""
        def shown():
            self._pump()
            return self._shown.pop(0) if self._shown else None
        return wait_until(shown, timeout, what="a popup menu to be shown")

    def items(self, menu):
        """A menu's items, top to bottom, separators left out: (name, sensitive, accessible)."""
        menu.clear_cache()
        found = []
        for index in range(menu.childCount):
            item = menu.getChildAtIndex(index)
            if item is not None and item.getRoleName() != "separator":
                found.append((item.name, item.getState().contains(self.atspi.STATE_SENSITIVE), item))
        return found

    def showing(self, menu):
        try:
            menu.clear_cache()
            return menu.getState().contains(self.atspi.STATE_SHOWING)
        except Exception:  # gone: the menu is deleted once it closes
            return False

    def close(self):
        self.atspi.Registry.deregisterEventListener(self._on_event, self.EVENT)


def _read_line(fd, timeout, what):
    """Reads one line from a pipe with a time limit."""
    import select
    data = b""
    deadline = time.monotonic() + timeout
    try:
        while not data.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise E2EError("timed out reading %s" % what)
            ready, _, _ = select.select([fd], [], [], remaining)
            if ready:
                chunk = os.read(fd, 4096)
                if not chunk:
                    raise E2EError("pipe closed before %s" % what)
                data += chunk
    finally:
        os.close(fd)
    return data.decode().strip()


_sessions = []
_session_started = False


def _install_exit_handlers(session):
    _sessions.append(session)
    if len(_sessions) > 1:
        return
    atexit.register(_stop_all)

    def on_signal(number, _frame):
        _stop_all()
        signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(number, on_signal)


def _stop_all():
    while _sessions:
        try:
            _sessions.pop().stop()
        except Exception as error:  # keep stopping the rest
            print("e2e: cleanup failed: %r" % error, file=sys.stderr)


def pause_before_release():
    """The pause a drag needs between its last move and the release (measured: at least 20 ms;
    0.15 s is safe under load). The only fixed pause the tests take."""
    time.sleep(0.15)


class WestonSession(Session):
    """weston's headless backend (software rendering) instead of Xvfb and openbox, with a
    session bus and the accessibility bus; with xwayland=True weston also runs an Xwayland
    server, whose display is then this session's display. weston runs with its own
    XDG_RUNTIME_DIR and is stopped by its pid like everything else.

    The headless backend has no input devices: nothing is ever focused by the compositor, and
    a native Wayland client cannot be sent keys."""

    def __init__(self, xwayland=False):
        super().__init__()
        self.xwayland = xwayland
        self.wayland_display = None

    def start(self):
        base = self._begin("znk-weston-")
        self._start_weston(base)
        base["WAYLAND_DISPLAY"] = self.wayland_display
        if self.display:
            base["DISPLAY"] = self.display
        self._start_dbus(base)
        base["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.env = dict(base)
        self._start_atspi_on_bus(base)
        return self

    def _start_weston(self, env):
        self.wayland_display = "wayland-znk"
        log_path = os.path.join(self.tmp, "weston.log")
        args = ["weston", "--backend=headless-backend.so", "--use-pixman", "--idle-time=0",
                "--socket=" + self.wayland_display,
                "--width=%d" % SCREEN_WIDTH, "--height=%d" % SCREEN_HEIGHT]
        if self.xwayland:
            args.append("--xwayland")
        with open(log_path, "wb") as log:
            weston = self.procs.start(args, env, stdout=log, stderr=subprocess.STDOUT)
        self._push("weston", weston.pid)
        socket = os.path.join(env["XDG_RUNTIME_DIR"], self.wayland_display)
        wait_until(lambda: os.path.exists(socket), 10, what="weston's socket")
        if self.xwayland:
            def xwayland_display():
                with open(log_path, encoding="utf-8", errors="replace") as log:
                    for line in log:
                        if "xserver listening on display" in line:
                            return line.rsplit(" ", 1)[1].strip()
                return None
            self.display = wait_until(xwayland_display, 10, what="weston's Xwayland display")

    def weston_log(self):
        try:
            with open(os.path.join(self.tmp, "weston.log"), encoding="utf-8", errors="replace") as log:
                return log.read()[-2000:]
        except (OSError, TypeError):
            return ""

    def _start_atspi_on_bus(self, env):
        # Without an X server the launcher is found on the session bus, not on the root window.
        launcher = self.procs.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._push("at-spi-bus-launcher", launcher.pid)

        def address():
            out = self._run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                             "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env)
            return out.strip() or None
        self.atspi_address = wait_until(address, 10, what="the accessibility bus")
        registry = self.procs.start(["/usr/libexec/at-spi2-registryd"], dict(env, AT_SPI_BUS_ADDRESS=self.atspi_address),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._push("at-spi2-registryd", registry.pid)
        if self.display:
            os.environ["DISPLAY"] = self.display
        else:
            os.environ.pop("DISPLAY", None)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        os.environ["AT_SPI_BUS_ADDRESS"] = self.atspi_address
        import pyatspi  # noqa: E402  (connects on import, so only now)
        self._atspi = pyatspi
        wait_until(lambda: pyatspi.Registry.getDesktop(0) is not None, 10, what="the registry")

    def _stop_clients(self, procs):
        procs.reap()
        desktop = {pid for _, pid in self._stack}
        for pid in procs.started():
            if pid not in desktop:
                procs.stop(pid)
        procs.stop_orphans()


class WaylandProgram(Program):
    """One run of znakovnik on a WestonSession: natively on Wayland (platform "wayland"), or
    through Xwayland (platform "xcb")."""

    def __init__(self, session, binary, platform):
        self.session = session
        self.atspi = session.atspi
        self.platform = platform
        env = dict(session.env)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_QPA_PLATFORM"] = platform
        env.pop("AT_SPI_BUS_ADDRESS", None)
        if platform == "wayland":
            env.pop("DISPLAY", None)
        self.log_path = os.path.join(session.tmp, "znakovnik-%d.log" % time.monotonic_ns())
        with open(self.log_path, "wb") as log:
            self.popen = session.procs.start([binary], env, stdout=log, stderr=subprocess.STDOUT)
        self.pid = self.popen.pid
        self.app = wait_until(self._find_app, 15,
                              what=lambda: "znakovnik on the accessibility bus (it wrote %r; weston wrote %r)"
                              % (self.output(), session.weston_log()))
        self.window = None

    def window_extents(self):
        """The client area as the program reports it through AT-SPI."""
        return self.extents(self.window_node())
