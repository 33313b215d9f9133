"""A private X display (Xvfb, its number chosen by the server itself so that parallel
runs never meet) with a window manager, and what the suite asks of the X server."""

import os
import re
import select
import subprocess
import time

from .waiting import Failure, check_equal, wait_until

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024


def _read_display_number(fd, server, timeout):
    deadline = time.monotonic() + timeout
    received = b""
    while not received.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or server.poll() is not None:
            raise Failure("Xvfb did not report its display number")
        ready, _, _ = select.select([fd], [], [], min(remaining, 0.5))
        if ready:
            chunk = os.read(fd, 64)
            if not chunk:
                raise Failure("Xvfb closed its display pipe without a number")
            received += chunk
    return int(received.strip())


class XSession:
    """Xvfb plus openbox, started and stopped together; processes are ended by their id.
    Without a log directory their output is dropped; without a home, programs on the
    display keep the caller's."""

    def __init__(self, log_directory=None, home=None):
        self.log_directory = log_directory
        self.home = home
        self.display = None
        self._server = None
        self._window_manager = None
        self._logs = []

    def _log(self, name):
        if self.log_directory is None:
            return subprocess.DEVNULL
        log = open(os.path.join(self.log_directory, name), "wb")
        self._logs.append(log)
        return log

    def environment(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        if self.home:
            env["HOME"] = self.home
        return env

    def start(self):
        read_end, write_end = os.pipe()
        try:
            self._server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=self._log("xvfb.log"), stderr=subprocess.STDOUT)
            os.close(write_end)
            self.display = f":{_read_display_number(read_end, self._server, 30)}"
        finally:
            os.close(read_end)
        self._window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.environment(), stdin=subprocess.DEVNULL,
            stdout=self._log("openbox.log"), stderr=subprocess.STDOUT)

        def managing():
            if self._window_manager.poll() is not None:
                raise Failure(f"openbox ended with status {self._window_manager.returncode}")
            return self.root_property("_NET_SUPPORTING_WM_CHECK")

        wait_until("the window manager to manage the screen", managing)

    def stop(self):
        for process in (self._window_manager, self._server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for log in self._logs:
            log.close()

    def run(self, *command):
        done = subprocess.run(command, env=self.environment(), capture_output=True, text=True,
                              timeout=30)
        if done.returncode != 0:
            raise Failure(f"{' '.join(command)} failed: {done.stderr.strip()}")
        return done.stdout

    def capture(self, *command):
        done = subprocess.run(command, env=self.environment(), capture_output=True, timeout=30)
        if done.returncode != 0:
            raise Failure(f"{' '.join(command)} failed: {done.stderr.decode().strip()}")
        return done.stdout

    # X properties, read with xprop.

    def _property(self, arguments, name):
        text = self.run("xprop", *arguments, "-notype", name)
        _, _, value = text.partition(name)
        value = value.strip()
        if not value or "not found" in value or "no such atom" in value:
            return None
        return value.lstrip(":= ").strip()

    def root_property(self, name):
        return self._property(["-root"], name)

    def window_property(self, window, name):
        return self._property(["-id", str(window)], name)

    def client_windows(self):
        """The windows the window manager manages, as X ids."""
        value = self.root_property("_NET_CLIENT_LIST")
        return [int(match, 16) for match in re.findall(r"0x[0-9a-fA-F]+", value or "")]

    def active_window(self):
        """The window the window manager has made active, or None."""
        match = re.search(r"0x[0-9a-fA-F]+", self.root_property("_NET_ACTIVE_WINDOW") or "")
        return int(match.group(0), 16) if match else None

    def windows_of(self, pid):
        found = []
        for window in self.client_windows():
            owner = self.window_property(window, "_NET_WM_PID")
            if owner and owner.strip() == str(pid):
                found.append(window)
        return found

    def window_geometry(self, window):
        """The client area on the screen: (left, top, width, height)."""
        text = self.run("xwininfo", "-id", str(window))

        def field(label):
            match = re.search(rf"{label}:\s+(-?\d+)", text)
            if not match:
                raise Failure(f"xwininfo gave no {label} for window {window:#x}")
            return int(match.group(1))

        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"))

    def frame_extents(self, window):
        """What the window manager puts around the client: (left, right, top, bottom)."""
        value = self.window_property(window, "_NET_FRAME_EXTENTS")
        if not value:
            return None
        return tuple(int(part) for part in value.split(","))

    def atoms(self, window, name):
        value = self.window_property(window, name) or ""
        return {part.strip() for part in value.split(",") if part.strip()}

    def press_key(self, key):
        self.run("xdotool", "key", key)


class ManagedWindow:
    """Where the window manager has put the one window of a process."""

    def __init__(self, session, pid):
        windows = wait_until("the window manager to manage the window",
                             lambda: session.windows_of(pid))
        check_equal(len(windows), 1, "windows the window manager manages for the program")
        self.session = session
        self.window = windows[0]
        self.client = session.window_geometry(self.window)
        self.frame = wait_until("the window manager's frame extents",
                                lambda: session.frame_extents(self.window))

    def outer(self):
        """The frame's place and size: (left, top, width, height)."""
        left, top, width, height = self.client
        frame_left, frame_right, frame_top, frame_bottom = self.frame
        return (left - frame_left, top - frame_top, width + frame_left + frame_right,
                height + frame_top + frame_bottom)

    def property(self, name):
        return self.session.window_property(self.window, name)

    def atoms(self, name):
        return self.session.atoms(self.window, name)
