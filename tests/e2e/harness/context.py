"""One scenario's run: its output directory, work area, display and started programs."""

import os
import shutil
import tempfile

from .packs import Demo
from .program import Program
from .screenshot import Screenshot
from .xsession import XSession

_OWN_RUNTIME = "CGINSTALL_E2E_RUNTIME_DIR"


def prepare(output):
    """A fresh output directory, and a private home and runtime directory for everything
    the scenario starts: the accessibility bus keeps its socket in the runtime directory
    (or, without one, in the home's cache), so parallel scenarios must not share them.
    The runtime directory lies in the temporary directory, since socket paths are short."""
    shutil.rmtree(output, ignore_errors=True)
    home = os.path.join(output, "work", "home")
    os.makedirs(home)
    os.environ["HOME"] = home
    os.environ["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="cginstall-e2e-")
    os.environ[_OWN_RUNTIME] = os.environ["XDG_RUNTIME_DIR"]


class Context:
    """What a scenario works with. Set CGINSTALL_E2E_KEEP=1 to keep the packs and
    prefixes after the run."""

    def __init__(self, arguments):
        self.arguments = arguments
        self.output = os.path.abspath(arguments.output)
        self.work = os.path.join(self.output, "work")
        self.home = os.environ["HOME"]
        self.demo = Demo(arguments.cgdemo, arguments.cginstall, self.work)
        self.session = None
        self.programs = []
        self.applications = []
        self._shots = 0

    def log(self, message):
        """To CTest's output and to <output>/log.txt, which outlasts the run."""
        print(message, flush=True)
        with open(os.path.join(self.output, "log.txt"), "a", encoding="utf-8") as log:
            log.write(message + "\n")

    def display(self):
        """The private X display, started on first use."""
        if self.session is None:
            self.session = XSession(self.output, self.home)
            self.session.start()
            self.log(f"display {self.session.display}")
        return self.session

    def program(self, pack, prefix):
        program = Program(pack, prefix, self.output)
        self.programs.append(program)
        return program

    def start_headless(self, pack, prefix, *arguments):
        """Starts the installer with no display at all."""
        program = self.program(pack, prefix)
        program.start(*arguments)
        return program

    def start_on_display(self, pack, prefix, *arguments):
        session = self.display()
        program = self.program(pack, prefix)
        program.start(*arguments, environment=session.environment(), display=session.display)
        return program

    def launch(self, pack, prefix, *arguments):
        """Starts the installer on the display; returns it and its accessible application."""
        # Only display scenarios need the accessibility bus, and so pyatspi.
        from .accessibility import Application

        Application.start_bus()
        program = self.start_on_display(pack, prefix, *arguments)
        application = Application.of(program.process)
        self.applications.append(application)
        return program, application

    def shot(self, label, settle=True):
        """Saves the screen as <output>/<number>-<label>.png and returns it."""
        session = self.display()
        picture = Screenshot.settled(session) if settle else Screenshot.now(session)
        self._shots += 1
        path = os.path.join(self.output, f"{self._shots:02d}-{label}.png")
        picture.save(path)
        self.log(f"screenshot {path}")
        return picture

    def report_failure(self, message):
        self.log(message)
        for application in self.applications:
            if application.process.poll() is None:
                try:
                    self.log(f"accessible tree of process {application.process.pid}:\n"
                             f"{application.describe()}")
                except Exception as error:
                    self.log(f"accessible tree unreadable: {error!r}")
        if self.session:
            try:
                self.shot("failure", settle=False)
            except Exception as error:
                self.log(f"no failure screenshot: {error!r}")

    def close(self):
        for program in self.programs:
            program.stop()
        if self.session:
            self.session.stop()
        if os.environ.get(_OWN_RUNTIME):
            shutil.rmtree(os.environ[_OWN_RUNTIME], ignore_errors=True)
        if os.environ.get("CGINSTALL_E2E_KEEP") != "1":
            shutil.rmtree(self.work, ignore_errors=True)
