"""The installer started the way a user starts it: from its pack, with a Wine prefix."""

import contextlib
import os
import signal
import subprocess

from .waiting import Failure

# What CTest or a desktop session may have set that would lead the program elsewhere.
_FOREIGN = ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "AT_SPI_BUS_ADDRESS",
            "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "WINEPREFIX")


class Program:
    """One run of the installer; its output goes to files in the test's output directory."""

    def __init__(self, pack, prefix, output):
        self.executable = os.path.join(pack, "cginstall")
        self.prefix = prefix
        self.output = output
        self.process = None
        self._stdout = None
        self._stderr = None

    def start(self, *arguments, environment=None, display=None):
        """Starts the program on the X display given, or with none at all."""
        env = dict(environment or os.environ)
        for name in _FOREIGN:
            env.pop(name, None)
        if display:
            env["DISPLAY"] = display
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["WINEPREFIX"] = self.prefix
        # Several copies at once, whatever disk this machine has, as on most players' disks.
        env.setdefault("CGINSTALL_COPY_THREADS", "4")
        self._stdout = open(os.path.join(self.output, "cginstall.stdout"), "wb")
        self._stderr = open(os.path.join(self.output, "cginstall.stderr"), "wb")
        # Started from elsewhere, as from a file manager: the pack is where the program lies.
        self.process = subprocess.Popen([self.executable, *arguments], env=env,
                                        cwd=self.output, stdin=subprocess.DEVNULL,
                                        stdout=self._stdout, stderr=self._stderr)
        return self.process

    @property
    def pid(self):
        return self.process.pid

    def wait(self, timeout=120):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the installer did not end within {timeout} s") from None
        self._close()
        return status

    @contextlib.contextmanager
    def held(self):
        """Stops the program for the duration of the block and lets it go on after."""
        os.kill(self.process.pid, signal.SIGSTOP)
        try:
            yield
        finally:
            os.kill(self.process.pid, signal.SIGCONT)

    def stop(self):
        """Ends the program if it still runs (after a failed check)."""
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._close()

    def _close(self):
        for stream in (self._stdout, self._stderr):
            if stream and not stream.closed:
                stream.close()

    def stdout(self):
        with open(os.path.join(self.output, "cginstall.stdout"), "rb") as file:
            return file.read().decode("utf-8", "replace")

    def stderr(self):
        with open(os.path.join(self.output, "cginstall.stderr"), "rb") as file:
            return file.read().decode("utf-8", "replace")
