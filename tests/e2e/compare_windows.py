"""Screenshots of both windows on the same demo pack at 96 DPI, compared control by
control: the Linux cginstall on one Xvfb display with openbox, cginstall.exe under Wine
in a fresh prefix on another. Text is drawn by two font engines, so within a control
that holds text only its colours and the place of its ink are compared; everything
else pixel by pixel. Exits 0 when the windows match, 1 with a table of what differs."""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness.installer import (CLIENT_HEIGHT, CLIENT_WIDTH, GROUP_2_CAPTION, LAYOUT,  # noqa: E402
                               TWIPS_PER_PIXEL)
from harness.packs import GAME_LOCATION, Demo  # noqa: E402
from harness.screenshot import Screenshot  # noqa: E402
from harness.waiting import Failure, wait_until  # noqa: E402
from harness.xsession import XSession  # noqa: E402

# Controls that hold text, and so are compared by colour and ink place alone.
TEXT_CONTROLS = {"cmd_end", "progressBar1", "fxs_characterGroup", "Label1",
                 "Label2", "lbl_Universal(0)", "lbl_Universal(1)", "lbl_Universal(2)",
                 "lbl_Universal(3)", "lbl_name(0)", "lbl_name(1)", "lbl_name(2)",
                 "lbl_name(3)"}
# Two colours are alike within this distance on each channel (gradients, dithering).
COLOUR_TOLERANCE = 40
# Pixels of a control without text that may have nothing alike within a pixel around
# them in the other window: scaling filters differ a little.
PICTURE_TOLERANCE = 0.04
# The design leaves this button's look to the platform: it is only to show.
PLATFORM_LOOK = {"cmd_install"}
# How far the ink of a text control may stand from the other window's, in pixels.
INK_TOLERANCE = 4


def alike(a, b):
    return all(abs(x - y) <= COLOUR_TOLERANCE for x, y in zip(a, b))


def rect_of(name):
    left, top, width, height = LAYOUT[name]
    x0, y0 = round(left / TWIPS_PER_PIXEL), round(top / TWIPS_PER_PIXEL)
    x1 = min(round((left + width) / TWIPS_PER_PIXEL), CLIENT_WIDTH)
    y1 = min(round((top + height) / TWIPS_PER_PIXEL), CLIENT_HEIGHT)
    return x0, y0, x1, y1


def pixels_in(picture, rect, inset=1):
    """The rectangle's pixels less a frame of inset, which may fall a pixel either way."""
    x0, y0, x1, y1 = rect
    return [[picture.pixel(x, y) for x in range(x0 + inset, x1 - inset)]
            for y in range(y0 + inset, y1 - inset)]


def main_colour(rows):
    counts = {}
    for row in rows:
        for colour in row:
            key = tuple(c // 16 for c in colour)
            counts.setdefault(key, [0, colour])[0] += 1
    return max(counts.values())[1] if counts else None


def ink_box(rows, background):
    """Where the pixels unlike the background lie: (left, top, right, bottom) or None."""
    points = [(x, y) for y, row in enumerate(rows) for x, colour in enumerate(row)
              if not alike(colour, background)]
    if not points:
        return None
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return min(xs), min(ys), max(xs), max(ys)


def compare_control(name, linux, windows):
    """What differs in one control, or an empty list."""
    rect = rect_of(name)
    ours, theirs = pixels_in(linux, rect), pixels_in(windows, rect)
    if not ours or not ours[0]:
        return []
    if name in PLATFORM_LOOK:
        shows = [not alike(main_colour(rows), linux.pixel(0, 0)) for rows in (ours, theirs)]
        return [] if shows[0] == shows[1] else [f"shows {shows[0]} on Linux, {shows[1]} on "
                                               "Windows"]
    if name not in TEXT_CONTROLS:
        x0, y0, x1, y1 = rect
        # Edges may fall a pixel either way: a pixel matches one alike a pixel around it.
        unlike = sum(
            not any(alike(linux.pixel(x, y), windows.pixel(i, j))
                    for j in range(max(0, y - 1), min(CLIENT_HEIGHT, y + 2))
                    for i in range(max(0, x - 1), min(CLIENT_WIDTH, x + 2)))
            for y in range(y0, y1) for x in range(x0, x1))
        total = (x1 - x0) * (y1 - y0)
        if unlike / total > PICTURE_TOLERANCE:
            return [f"{unlike} of {total} pixels differ"]
        return []
    problems = []
    back_linux, back_windows = main_colour(ours), main_colour(theirs)
    if not alike(back_linux, back_windows):
        problems.append(f"back {back_linux} on Linux, {back_windows} on Windows")
    box_linux, box_windows = ink_box(ours, back_linux), ink_box(theirs, back_linux)
    if (box_linux is None) != (box_windows is None):
        problems.append(f"ink {box_linux} on Linux, {box_windows} on Windows")
    elif box_linux and any(abs(a - b) > INK_TOLERANCE for a, b in zip(box_linux, box_windows)):
        problems.append(f"ink at {box_linux} on Linux, {box_windows} on Windows")
    return problems


def compare_background(linux, windows):
    """The window's own background, where no control lies."""
    covered = [rect_of(name) for name in LAYOUT]
    unlike = total = 0
    for y in range(CLIENT_HEIGHT):
        for x in range(CLIENT_WIDTH):
            if any(x0 - 1 <= x <= x1 and y0 - 1 <= y <= y1 for x0, y0, x1, y1 in covered):
                continue
            total += 1
            unlike += not alike(linux.pixel(x, y), windows.pixel(x, y))
    return [f"{unlike} of {total} background pixels differ"] if unlike > total // 100 else []


def client_area(session, window):
    """The window's client area on the screen: Wine's X window may hold its frame."""
    left, top, width, height = session.window_geometry(window)
    border = (width - CLIENT_WIDTH) // 2
    return left + border, top + height - CLIENT_HEIGHT - border


def shoot(session, name_pattern, label, output):
    """The client area of the window whose title matches, once its screen has settled."""
    def found():
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_pattern],
                              env=session.environment(), capture_output=True, text=True)
        return [int(line) for line in done.stdout.split()] or None

    window = wait_until(f"the {label} window", found, timeout=120)[0]
    left, top = client_area(session, window)
    x0, y0, x1, y1 = rect_of("fxi_logo(0)")

    def ready():
        # Activation has run to its end once the logo shows.
        shot = Screenshot.settled(session).cropped(left, top, CLIENT_WIDTH, CLIENT_HEIGHT)
        back = shot.pixel(0, CLIENT_HEIGHT // 2)
        shows = any(not alike(shot.pixel(x, y), back)
                    for y in range(y0, y1) for x in range(x0, x1))
        return shows and shot

    picture = wait_until(f"the {label} window to be ready", ready, timeout=120)
    picture.save(os.path.join(output, f"{label}.png"))
    return picture


def side_by_side(left, right):
    gap = 8
    rows = []
    for y in range(CLIENT_HEIGHT):
        row = left.pixels[y * CLIENT_WIDTH * 3:(y + 1) * CLIENT_WIDTH * 3]
        row += bytes(gap * 3)
        row += right.pixels[y * CLIENT_WIDTH * 3:(y + 1) * CLIENT_WIDTH * 3]
        rows.append(row)
    return Screenshot(b"".join(rows), 2 * CLIENT_WIDTH + gap, CLIENT_HEIGHT)


def wine(prefix, session, *command, **options):
    env = session.environment()
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d")
    return subprocess.Popen(["wine", *command], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)


def run(arguments):
    output = os.path.abspath(arguments.output)
    shutil.rmtree(output, ignore_errors=True)
    work = os.path.join(output, "work")
    os.makedirs(work)
    demo = Demo(arguments.cgdemo, arguments.cginstall, work)
    pack, prefix = demo.pack(), demo.prefix()
    sessions, programs = [], []
    try:
        linux_session = XSession(output, os.path.join(work, "home"))
        os.makedirs(linux_session.home)
        sessions.append(linux_session)
        linux_session.start()
        env = linux_session.environment()
        env["WINEPREFIX"] = prefix
        programs.append(subprocess.Popen([os.path.join(pack, "cginstall")], cwd=pack, env=env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL))
        linux = shoot(linux_session, GROUP_2_CAPTION.replace("(", ".").replace(")", "."),
                      "linux", output)

        wine_session = XSession(output, linux_session.home)
        sessions.append(wine_session)
        wine_session.start()
        wine_prefix = os.path.join(work, "wine-prefix")
        if wine(wine_prefix, wine_session, "wineboot", "-i").wait(timeout=600) != 0:
            raise Failure("wineboot failed")
        shutil.copytree(os.path.join(prefix, GAME_LOCATION),
                        os.path.join(wine_prefix, GAME_LOCATION))
        windows_pack = os.path.join(wine_prefix, "drive_c", "pack")
        shutil.copytree(pack, windows_pack)
        shutil.copy2(arguments.cginstall_exe, os.path.join(windows_pack, "cginstall.exe"))
        key = "HKCU\\Software\\VB and VBA Program Settings\\Brasmoor\\Settings"
        if wine(wine_prefix, wine_session, "reg", "add", key, "/v", "Program Path", "/d",
                "C:\\Games\\Brasmoor", "/f").wait(timeout=120) != 0:
            raise Failure("the game could not be registered in the Wine prefix")
        programs.append(wine(wine_prefix, wine_session, "C:\\pack\\cginstall.exe",
                             cwd=windows_pack))
        windows = shoot(wine_session, GROUP_2_CAPTION.replace("(", ".").replace(")", "."),
                        "windows", output)
        side_by_side(linux, windows).save(os.path.join(output, "side-by-side.png"))
        if arguments.docs:
            windows.save(os.path.join(arguments.docs, "window-windows.png"))
        subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": wine_prefix})
    finally:
        for program in programs:
            if program.poll() is None:
                program.terminate()
                try:
                    program.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    program.kill()
        for session in sessions:
            session.stop()

    differences = [(name, problem) for name in LAYOUT
                   for problem in compare_control(name, linux, windows)]
    differences += [("background", problem) for problem in compare_background(linux, windows)]
    for name, problem in differences:
        print(f"{name}: {problem}")
    print(f"screenshots in {output}")
    return 1 if differences else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cginstall", required=True, help="the Linux installer")
    parser.add_argument("--cginstall-exe", required=True, help="the Windows installer")
    parser.add_argument("--cgdemo", required=True, help="the demo pack and prefix writer")
    parser.add_argument("--output", required=True, help="directory for the screenshots")
    parser.add_argument("--docs", help="where to write the Windows window's picture")
    try:
        return run(parser.parse_args())
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
