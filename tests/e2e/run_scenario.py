"""Runs one end-to-end scenario of the installer and reports it to CTest.

Display scenarios run on a private Xvfb display with openbox, inside their own D-Bus
session (and so their own accessibility bus); they are skipped, with status 77, only
when Xvfb or pyatspi is missing. Screenshots, the program's output and a log go to the
output directory."""

import argparse
import importlib.util
import os
import shutil
import sys
import traceback

# The source tree stays clean of compiled modules.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scenarios  # noqa: E402
from harness.context import Context, prepare  # noqa: E402
from harness.waiting import Failure, Skipped  # noqa: E402

SKIPPED = 77
_IN_SESSION = "CGINSTALL_E2E_IN_SESSION"
# Tools a display scenario needs besides Xvfb; tools/install-dependencies installs them.
_DISPLAY_TOOLS = ("openbox", "xdotool", "import", "xprop", "xwininfo", "dbus-run-session")


def _parse():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("scenario", choices=sorted(scenarios.SCENARIOS))
    parser.add_argument("--cginstall", required=True, help="the built installer")
    parser.add_argument("--cgdemo", required=True, help="the demo pack and prefix writer")
    parser.add_argument("--faulty-fuse", required=True,
                        help="the tests' FUSE file system with one fault")
    parser.add_argument("--output", required=True, help="directory for the test's output")
    parser.add_argument("--maker-notice", required=True)
    parser.add_argument("--web-address", required=True)
    parser.add_argument("--docs", help="where the window's picture for the README goes; "
                        "written only when CGINSTALL_UPDATE_DOCS=1")
    return parser.parse_args()


def _missing_for_display():
    """Why a display scenario cannot run here, or None."""
    if not shutil.which("Xvfb"):
        return "Xvfb is not installed"
    if importlib.util.find_spec("pyatspi") is None:
        return f"pyatspi is not installed for {sys.executable}"
    return None


def _enter_session():
    """Runs this script again inside a D-Bus session of its own, with nothing of the
    caller's desktop in its environment (the accessibility bus launcher would otherwise
    publish itself on the caller's display) and with the scenario's own home and runtime
    directory."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                 "XAUTHORITY", "SESSION_MANAGER"):
        env.pop(name, None)
    env[_IN_SESSION] = "1"
    os.execvpe("dbus-run-session",
               ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                *sys.argv[1:]], env)


def main():
    arguments = _parse()
    scenario = scenarios.SCENARIOS[arguments.scenario]
    if scenario.needs_display:
        missing = _missing_for_display()
        if missing:
            print(f"skipped: {missing}")
            return SKIPPED
        absent = [tool for tool in _DISPLAY_TOOLS if not shutil.which(tool)]
        if absent:
            print(f"cannot run: {', '.join(absent)} missing (see tools/install-dependencies)")
            return 1
    if os.environ.get(_IN_SESSION) != "1":
        prepare(os.path.abspath(arguments.output))
        if scenario.needs_display:
            _enter_session()

    context = Context(arguments)
    try:
        scenario.run(context)
    except Skipped as skipped:
        print(f"skipped: {skipped}")
        return SKIPPED
    except Failure as failure:
        context.report_failure(f"FAILED: {failure}")
        return 1
    except Exception:
        context.report_failure(f"ERROR:\n{traceback.format_exc()}")
        return 1
    finally:
        context.close()
    print(f"passed: {arguments.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
