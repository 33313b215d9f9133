"""What a user of the installer meets, scenario by scenario."""

import contextlib
import fcntl
import filecmp
import os
import shutil
import signal
import subprocess
import time

from harness import installer
from harness.installer import (COMPLETE, CREATION_CAPTION, FILES_MISSING_MESSAGE,
                               GAME_MISSING_MESSAGE, GAME_NOT_FOUND, GROUP_2_CAPTION,
                               OPPONENT_MISSING_MESSAGE, PORTRAITS, R_RATED_TITLE_LABEL,
                               TITLE_LABEL, check_portraits, showing, wait_ready)
from harness.packs import (RECORD_FOLDER, Demo, add_huge_file, add_large_files,
                           check_installed, check_partly_installed, check_unchanged,
                           expected_copies, files_under, game_directory, temporaries_under,
                           tree)
from harness.waiting import Failure, Skipped, check, check_equal, wait_until
from harness.xsession import SCREEN_HEIGHT, SCREEN_WIDTH, ManagedWindow


class Scenario:
    def __init__(self, run, needs_display):
        self.run = run
        self.needs_display = needs_display


SCENARIOS = {}


def scenario(needs_display=True):
    def register(function):
        SCENARIOS[function.__name__] = Scenario(function, needs_display)
        return function

    return register


def demo_pack(context, *options):
    """A pack written with the options, and the demo game's prefix."""
    return context.demo.pack(*options), context.demo.prefix()


def launch_ready(context, pack, prefix):
    """The installer started on the pack and prefix, its window ready."""
    program, application = context.launch(pack, prefix)
    window = application.installer_window()
    wait_ready(window)
    return program, application, window


def press_escape(context, window):
    """Escape, typed while the installer's window has the keyboard."""
    wait_until("the installer's window to be active", lambda: window.active)
    context.display().press_key("Escape")


def end_with_escape(context, program, window):
    press_escape(context, window)
    check_equal(program.wait(), 0, "exit status after Escape")


def wait_message_box(context, application, text, icon, label):
    """The message box that comes up, checked and photographed."""
    box = application.message_box()
    wait_until("the message box's text", lambda: box.text)
    installer.check_message_box(box, context.shot(label), text, icon)
    return box


def centred(left, top, width, height):
    return (abs(left - (SCREEN_WIDTH - width) / 2) <= 1 and
            abs(top - (SCREEN_HEIGHT - height) / 2) <= 1)


# With a display.


@scenario()
def window_placement(context):
    """The window at its size, centred, fixed, out of the task bar; Escape ends it."""
    pack, prefix = demo_pack(context)
    program, _, window = launch_ready(context, pack, prefix)
    placed = ManagedWindow(context.display(), program.pid)
    context.shot("ready")
    check_equal(placed.client[2:], (installer.CLIENT_WIDTH, installer.CLIENT_HEIGHT),
                "client area size")
    check_equal(window.extents, placed.client, "window place on the accessibility bus")
    left, top, width, height = placed.outer()
    if not centred(left, top, width, height):
        frameless = centred(*placed.client)
        raise Failure(f"window frame at {(left, top)}, size {(width, height)}: not centred on "
                      f"the {SCREEN_WIDTH}x{SCREEN_HEIGHT} screen" +
                      (" (the client area is, as if the window had no frame when it was "
                       "placed)" if frameless else ""))
    installer.check_fixed_dialog(placed)
    end_with_escape(context, program, window)


@scenario()
def window_closed(context):
    """The window manager's close (Alt+F4 in openbox, as its close box) ends the program."""
    pack, prefix = demo_pack(context)
    program, _, window = launch_ready(context, pack, prefix)
    close_with_the_window_manager(context, program, timeout=120)
    check_equal(program.wait(), 0, "exit status after closing the window")


def focused_buttons(window):
    return [name for name in ("cmd_end", "cmd_install") if window.control(name).focused]


def tab_to(context, window, expected, when):
    """Tab, typed on the keyboard, moves the focus to the expected button."""
    before = focused_buttons(window)
    context.display().press_key("Tab")
    try:
        wait_until(f"Tab to move the focus from {before}",
                   lambda: focused_buttons(window) not in ([], before), timeout=10)
    except Failure:
        pass
    check_equal(focused_buttons(window), [expected], f"button with the focus {when}")


def contrast(a, b):
    """The contrast ratio of two colours, as WCAG reckons it."""
    def luminance(colour):
        channels = [c / 255 for c in colour]
        linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]

    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def check_focus_ring(control, unfocused, focused):
    """The focus shows within the button as a line at least two pixels wide all round,
    at 3:1 or more against what was there before."""
    left, top, width, height = control.extents
    for name, points in (("left", [(left + d, top + height // 2) for d in range(8)]),
                         ("right", [(left + width - 1 - d, top + height // 2) for d in range(8)]),
                         ("top", [(left + width // 4, top + d) for d in range(8)]),
                         ("bottom", [(left + width // 4, top + height - 1 - d) for d in range(8)])):
        ratios = [contrast(unfocused.pixel(x, y), focused.pixel(x, y)) for x, y in points]
        strong = max((sum(1 for r in ratios[i:i + 2] if r >= 3) for i in range(7)), default=0)
        check(strong == 2, f"{control.name}'s focus shows at its {name} edge with contrasts "
              f"{[round(r, 1) for r in ratios]}, not two pixels at 3:1")


@scenario()
def keyboard_order(context):
    """From the freshly shown window Tab reaches End before Install, and Space on End
    ends the program with nothing installed."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    before = tree(game)
    program, _, window = launch_ready(context, pack, prefix)
    wait_until("the installer's window to be active", lambda: window.active)
    # The buttons are hidden when the window becomes active, so none holds the focus.
    check_equal(focused_buttons(window), [], "buttons with the focus at first")
    unfocused = context.shot("no-focus")
    tab_to(context, window, "cmd_end", "after the first Tab")
    check_focus_ring(window.control("cmd_end"), unfocused, context.shot("end-focused"))
    tab_to(context, window, "cmd_install", "after the second Tab")
    check_focus_ring(window.control("cmd_install"), unfocused, context.shot("install-focused"))
    tab_to(context, window, "cmd_end", "after the third Tab")
    context.display().press_key("space")
    check_equal(program.wait(), 0, "exit status after Space on End")
    check_unchanged(before, game, "the game directory")


@scenario()
def install_by_keyboard(context):
    """Tab twice and Enter install; a second Enter, typed at once, reaches no button,
    since Install, disabled for the installation, gives the keyboard to the window. Once
    the installation is done Install has the keyboard again, and Tab and Enter on End end
    the program."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    before = tree(game)
    program, _, window = launch_ready(context, pack, prefix)
    wait_until("the installer's window to be active", lambda: window.active)
    tab_to(context, window, "cmd_end", "after the first Tab")
    tab_to(context, window, "cmd_install", "after the second Tab")
    # Held still while both are typed, the program meets the second Enter at the first
    # yield of the installation, however fast this machine copies.
    with program.held():
        context.display().press_key("Return")
        context.display().press_key("Return")
    wait_until("the installation to complete",
               lambda: window.control("fxs_characterGroup").caption == COMPLETE)
    wait_until("cmd_install to be enabled again", lambda: window.control("cmd_install").enabled)
    try:
        wait_until("a button to have the focus again", lambda: focused_buttons(window),
                   timeout=10)
    except Failure:
        pass
    check_equal(focused_buttons(window), ["cmd_install"],
                "buttons with the focus after the installation")
    check_installed(game, pack, 2, before)
    tab_to(context, window, "cmd_end", "after the Tab that follows the installation")
    context.display().press_key("Return")
    check_equal(program.wait(), 0, "exit status after Enter on End")


@scenario()
def install_demo_pack(context):
    """The demo pack shown and installed with a click on Install Character Group."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    before = tree(game)
    program, application, window = launch_ready(context, pack, prefix)
    installer.check_demo_window(window, context.arguments.maker_notice)
    check_equal(window.control("progressBar1").value, 0, "progress before the installation")
    picture = context.shot("ready")
    publish_window_picture(context, picture, ManagedWindow(context.display(), program.pid))

    progress = []

    def completed():
        value = window.control("progressBar1").value
        if not progress or progress[-1] != value:
            progress.append(value)
        return value == 100 and window.control("fxs_characterGroup").caption == COMPLETE

    from harness.accessibility import NameChanges

    announced = NameChanges("status bar")
    window.control("cmd_install").press()
    wait_until("the installation to complete", completed)
    # The banner's result is told to screen readers, not only shown.
    wait_until("the status bar to announce the result", lambda: COMPLETE in announced.heard())
    announced.close()
    context.log(f"progress seen: {progress}")
    check_equal(progress, sorted(progress), "progress values in the order seen")
    wait_until("cmd_install to be enabled again", lambda: window.control("cmd_install").enabled)
    context.shot("complete")
    check(not application.message_boxes(), "a message box came up during the installation")
    check_installed(game, pack, 2, before)
    window.control("cmd_end").press()
    check_equal(program.wait(), 0, "exit status after End")


def publish_window_picture(context, picture, placed):
    """The window over the demo pack, frame and all, for the README; written only when
    CGINSTALL_UPDATE_DOCS=1."""
    if os.environ.get("CGINSTALL_UPDATE_DOCS") != "1" or not context.arguments.docs:
        return
    path = os.path.join(context.arguments.docs, "window.png")
    picture.cropped(*placed.outer()).save(path)
    context.log(f"window picture written to {path}")


@scenario()
def game_not_found(context):
    """A prefix in which the game never stored its directory."""
    pack = context.demo.pack()
    prefix = context.demo.prefix("--unregistered")
    program, application = context.launch(pack, prefix)
    box = wait_message_box(context, application, GAME_MISSING_MESSAGE, "critical",
                           "game-missing")
    installer.close_message_box(application, box)
    window = application.installer_window()
    wait_ready(window)
    context.shot("ready")
    check_equal(window.control("fxs_characterGroup").caption, GAME_NOT_FOUND, "banner")
    check(window.control("cmd_install").showing, "cmd_install does not show")
    check(not window.control("cmd_install").enabled, "cmd_install is enabled")
    # The pack can still be looked at.
    check_equal(window.title, GROUP_2_CAPTION, "window title")
    check_portraits(window, PORTRAITS, (False, True, False, True))
    check(not application.message_boxes(), "a second message box came up")
    end_with_escape(context, program, window)


@scenario()
def game_path_on_the_host(context):
    """A prefix whose recorded game directory is a host folder, no Windows path: refused
    before anything is made there, the window saying so."""
    pack = context.demo.pack()
    host = os.path.join(context.work, "hostgame")
    os.makedirs(host)
    prefix = context.demo.prefix("--program-path", host)
    program, application = context.launch(pack, prefix)
    box = wait_message_box(
        context, application,
        f"Brasmoor recorded its directory as {host}, which is not a Windows path (such as "
        "C:\\Games\\Brasmoor or \\\\server\\share\\Brasmoor): nothing can be installed there. "
        "Run Brasmoor once so that it records where it is.", "critical", "no-windows-path")
    installer.close_message_box(application, box)
    window = application.installer_window()
    wait_ready(window)
    check_equal(window.control("fxs_characterGroup").caption, GAME_NOT_FOUND, "banner")
    check(not window.control("cmd_install").enabled, "cmd_install is enabled")
    end_with_escape(context, program, window)
    check_equal(os.listdir(host), [], "what the host folder holds")


@scenario()
def no_place_files(context):
    """A pack without place files: the group cannot be told."""
    pack, prefix = demo_pack(context, "--no-place")
    game = game_directory(prefix)
    before = tree(game)
    program, application = context.launch(pack, prefix)
    box = wait_message_box(context, application, FILES_MISSING_MESSAGE, "critical",
                           "files-missing")
    installer.close_message_box(application, box)
    window = application.installer_window()
    wait_ready(window)
    context.shot("ready")
    check_equal(window.title, CREATION_CAPTION, "window title")
    check(not window.control("cmd_install").enabled, "cmd_install is enabled")
    check_equal(window.control("Label1").caption, TITLE_LABEL, "Label1 caption")
    check(window.control("Label1").showing, "Label1 does not show")
    # Without a group no portrait has a slot.
    check_portraits(window, ["", "", "", ""])
    check(not application.message_boxes(), "a second message box came up")
    end_with_escape(context, program, window)
    check_unchanged(before, game, "the game directory")


@scenario()
def opponent_file_missing(context):
    """Install clicked on a pack without its opponent file."""
    pack, prefix = demo_pack(context, "--no-opponent")
    before = tree(prefix)
    program, application, window = launch_ready(context, pack, prefix)
    check(window.control("cmd_install").enabled, "cmd_install is disabled")
    check_equal(showing(window, "lbl_Universal"), [], "universal labels showing")
    context.shot("ready")
    window.control("cmd_install").press()
    box = wait_message_box(context, application, OPPONENT_MISSING_MESSAGE, "critical",
                           "opponent-missing")
    installer.close_message_box(application, box)
    check_equal(program.wait(), 2, "exit status")
    check_unchanged(before, prefix, "the prefix")


@scenario()
def r_rated_notice(context):
    """An R-rated pack whose main character group is not installed."""
    pack, prefix = demo_pack(context, "--r-rated", "2")
    program, application = context.launch(pack, prefix)
    box = wait_message_box(context, application,
                           installer.r_rated_notice(2, context.arguments.web_address),
                           "information", "notice")
    window = application.installer_window()
    # The title label has changed before the notice comes up.
    check_equal(window.control("Label1").caption, R_RATED_TITLE_LABEL,
                "Label1 caption while the notice shows")
    installer.close_message_box(application, box)
    wait_ready(window)
    context.shot("ready")
    check_equal(window.title, GROUP_2_CAPTION, "window title")
    check(window.control("cmd_install").enabled, "cmd_install is disabled")
    # The notice took the keyboard before any button had it; it gives none to Install.
    wait_until("the installer's window to be active", lambda: window.active)
    check_equal(focused_buttons(window), [], "buttons with the focus after the notice")
    tab_to(context, window, "cmd_end", "after the first Tab")
    end_with_escape(context, program, window)


@scenario()
def r_rated_main_group_installed(context):
    """An R-rated pack over a game with the main character group: no notice."""
    pack = context.demo.pack("--r-rated", "2")
    prefix = context.demo.prefix("--main-group")
    program, application, window = launch_ready(context, pack, prefix)
    installer.wait_caption(window, "Label1", R_RATED_TITLE_LABEL)
    context.shot("ready")
    check(not application.message_boxes(), "a notice came up")
    # A notice would be modal and take the Escape key: the program ends only without one.
    end_with_escape(context, program, window)


@scenario()
def escape_during_installation(context):
    """Escape while large files are being copied: the program ends between two files,
    leaving only whole copies."""
    pack, prefix = demo_pack(context, "--extra", "40")
    add_large_files(pack, 2, 6, 32 << 20)
    game = game_directory(prefix)
    before = tree(game)
    program, _, window = launch_ready(context, pack, prefix)
    wait_until("the installer's window to be active", lambda: window.active)
    tab_to(context, window, "cmd_end", "after the first Tab")
    tab_to(context, window, "cmd_install", "after the second Tab")
    # Space and Escape typed while the program is held still: it meets Escape at the first
    # yield of the installation, with the copies of large files that run ahead under way,
    # however fast this machine copies and flushes. Watched from outside instead, the whole
    # pack may be copied before the key comes: the copies end well before the final flush,
    # during which the bar still stands below 100.
    with program.held():
        context.display().press_key("space")
        context.display().press_key("Escape")
    check_equal(program.wait(), 4, "exit status after Escape during the installation")
    installed, copies = check_partly_installed(game, pack, 2, before)
    context.log(f"{installed} of {copies} files installed before Escape")
    check(0 < installed < copies, "Escape did not stop the installation midway")
    check_equal(temporaries_under(game), [], "temporaries left in the game's tree")


@scenario()
def waiting_for_another_installation(context):
    """While another installation holds the game, the window keeps answering: End, and the
    close box, end the waiting installer at once, with status 4 and nothing copied."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    before = tree(game)
    # The lock another installation holds: on the game directory's own descriptor.
    holder = os.open(game, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        for how in ("End", "the close box"):
            program, _, window = launch_ready(context, pack, prefix)
            window.control("cmd_install").press()
            wait_until("the installer to say that it waits for the other installation",
                       lambda: "waiting for it to end" in program.stderr())
            if how == "End":
                window.control("cmd_end").press()
            else:
                close_with_the_window_manager(context, program)
            check_equal(program.wait(timeout=30), 4, f"exit status after {how} while waiting")
            check_unchanged(before, game, "the game directory")
    finally:
        os.close(holder)


def close_with_the_window_manager(context, program, timeout=30):
    """The window manager's close (Alt+F4 in openbox, as its close box), asked again now and
    then, since a window manager under load may let a key go by."""
    placed = ManagedWindow(context.display(), program.pid)
    wait_until("the window manager to make the installer's window active",
               lambda: context.display().active_window() == placed.window)
    asked = [0.0]

    def ended():
        if program.process.poll() is not None:
            return True
        if time.monotonic() - asked[0] > 3:
            context.display().press_key("alt+F4")
            asked[0] = time.monotonic()
        return False

    wait_until("the program to end after Alt+F4", ended, timeout=timeout)


@contextlib.contextmanager
def ext4_image(context):
    """A fresh ext4 file system in an image file on a loop device, mounted for the block;
    needs root."""
    if os.geteuid() != 0 or not shutil.which("mkfs.ext4"):
        raise Skipped("needs root and mkfs.ext4")
    image = os.path.join(context.work, "disk.img")
    mount_point = os.path.join(context.work, "disk")
    os.makedirs(mount_point)
    with open(image, "wb") as file:
        file.truncate(3 << 30)
    subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True)
    subprocess.run(["mount", "-o", "loop", image, mount_point], check=True)
    try:
        yield mount_point
    finally:
        subprocess.run(["umount", "-l", mount_point], check=False)
        os.remove(image)


def huge_copy_under_way(pid, game, size):
    """Whether the process holds open, in the game's tree, a file that has grown past
    16 MiB and not yet to the size of the pack file copied."""
    fds = f"/proc/{pid}/fd"
    for fd in os.listdir(fds):
        try:
            path = os.readlink(os.path.join(fds, fd))
            length = os.stat(os.path.join(fds, fd)).st_size
        except OSError:
            continue
        if path.startswith(game + os.sep) and 16 << 20 <= length < size:
            return True
    return False


@scenario()
def escape_during_one_huge_copy(context):
    """Escape during the copy of one huge file ends the program within moments, whatever
    the file's size: a copy gives up within a few MiB of data. The pack and the game lie
    on a file system whose writes reach the disk before they return (mount -o sync), so
    that the copy of a GiB is long under way."""
    size = 1 << 30
    with ext4_image(context) as disk:
        demo = Demo(context.demo.cgdemo, context.demo.cginstall, disk)
        pack, prefix = demo.pack(), demo.prefix()
        add_huge_file(pack, "Huge.wav", size)
        subprocess.run(["mount", "-o", "remount,sync", disk], check=True)
        game = game_directory(prefix)
        program, _, window = launch_ready(context, pack, prefix)
        window.control("cmd_install").press()
        wait_until("the huge copy to be under way",
                   lambda: huge_copy_under_way(program.process.pid, game, size))
        wait_until("the installer's window to be active", lambda: window.active)
        pressed = time.monotonic()
        context.display().press_key("Escape")
        status = program.wait()
        took = time.monotonic() - pressed
        context.log(f"ended {took * 1000:.0f} ms after Escape")
        check_equal(status, 4, "exit status after Escape during the huge copy")
        # A generous bound: the program itself takes well under half a second, but on this
        # disk, under a loaded machine, giving the copy up can take seconds.
        check(took < 10, f"the program ended {took:.1f} s after Escape")
        check_equal(temporaries_under(game), [], "temporaries left in the game's tree")
        check(not os.path.exists(os.path.join(game, "Wave", "Huge.wav")),
              "the huge file was installed after Escape")


@contextlib.contextmanager
def slow_fsync_mount(context, directory):
    """The directory served again, for the block, by the tests' FUSE file system whose
    every fsync takes ten seconds: a disk far behind its writes. Needs root."""
    if os.geteuid() != 0:
        raise Skipped("needs root")
    backing = directory + "-backing"
    os.rename(directory, backing)
    os.makedirs(directory)
    server = subprocess.Popen([context.arguments.faulty_fuse, "slow-fsync", backing, directory])
    try:
        wait_until("the FUSE file system to be mounted",
                   lambda: os.path.ismount(directory) or server.poll() is not None)
        check(os.path.ismount(directory), "the FUSE file system did not mount")
        yield
    finally:
        subprocess.run(["umount", "-l", directory], check=False)
        server.kill()
        server.wait()


@scenario()
def escape_during_the_final_flush(context):
    """Escape during the final flush, on a disk far behind its writes, ends the program
    within moments, every file in place, saying they are not yet known to be on the disk."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    copies = expected_copies(pack, 2)

    def all_in_place():
        present = files_under(game)
        return all(target in present and filecmp.cmp(source, present[target], shallow=False)
                   for target, source in copies.items())

    with slow_fsync_mount(context, game):
        program, _, window = launch_ready(context, pack, prefix)
        window.control("cmd_install").press()
        wait_until("every file to be in place", all_in_place, timeout=120)
        wait_until("the installer's window to be active", lambda: window.active)
        # Each file's fsync takes ten seconds: the flush has a minute or more to go.
        check(program.process.poll() is None, "the program ended before Escape")
        pressed = time.monotonic()
        context.display().press_key("Escape")
        status = program.wait()
        took = time.monotonic() - pressed
        context.log(f"ended {took * 1000:.0f} ms after Escape")
        check_equal(status, 4, "exit status after Escape during the final flush")
        # Generous for a loaded machine.
        check(took < 5, f"the program ended {took:.1f} s after Escape")
        with open(os.path.join(context.output, "cginstall.stderr"), encoding="utf-8") as errors:
            check("cginstall: ended before the disk confirmed the installation: every file "
                  "copied is in place, but the system may still be writing some of them to "
                  "the disk\n" in errors.read(), "the end did not say what is not confirmed")
        check(all_in_place(), "files not in place after Escape")
        check_equal(temporaries_under(game), [], "temporaries left in the game's tree")


@scenario()
def terminated_with_window(context):
    """SIGTERM ends the program as the close box does: 0 while it waits for the user, 4
    during an installation, and no temporary of ours left in the game's tree."""
    pack, prefix = demo_pack(context, "--extra", "40")
    add_large_files(pack, 2, 6, 32 << 20)
    game = game_directory(prefix)
    program, _, _ = launch_ready(context, pack, prefix)
    program.process.send_signal(signal.SIGTERM)
    check_equal(program.wait(), 0, "exit status after SIGTERM before any installation")

    program, _, window = launch_ready(context, pack, prefix)
    window.control("cmd_install").press()
    wait_until("the installation to be under way",
               lambda: 0 < window.control("progressBar1").value < 100)
    program.process.send_signal(signal.SIGTERM)
    check_equal(program.wait(), 4, "exit status after SIGTERM during the installation")
    check_equal(temporaries_under(game), [], "temporaries left in the game's tree")


@scenario()
def unattended_with_display(context):
    """"/cgi" on a display: installs without a click and ends."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    before = tree(game)
    program = context.start_on_display(pack, prefix, "/cgi")
    check_equal(program.wait(), 0, "exit status")
    check_installed(game, pack, 2, before)


# Without a display.


@scenario(needs_display=False)
def unattended_headless(context):
    """"/cgi" without a display: progress on standard error, the tree installed."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    before = tree(game)
    program = context.start_headless(pack, prefix, "/cgi")
    check_equal(program.wait(), 0, "exit status")
    first, *lines, outcome, where = program.stderr().splitlines()
    check_equal(first, f"cginstall: Wine prefix: {prefix} (named by WINEPREFIX)",
                "first line of standard error")
    check(lines and all(line.startswith("Progress: ") and line.endswith("%") for line in lines),
          f"standard error holds more than progress lines before the outcome: {lines}")
    check_equal(outcome, "Installation Complete.", "last caption")
    check(where.startswith("Game directory: ") and
          os.path.samefile(where[len("Game directory: "):], game), f"game directory: {where}")
    values = [int(line[len("Progress: "):-1]) for line in lines]
    check_equal(values, sorted(set(values)), "progress values")
    check_equal(values[-1], 100, "last progress value")
    check_installed(game, pack, 2, before)


@scenario(needs_display=False)
def unattended_headless_opponent_missing(context):
    """"/cgi" without a display on a pack lacking its opponent file."""
    pack, prefix = demo_pack(context, "--no-opponent")
    before = tree(prefix)
    program = context.start_headless(pack, prefix, "/cgi")
    check_equal(program.wait(), 2, "exit status")
    stderr = program.stderr()
    check(OPPONENT_MISSING_MESSAGE in stderr,
          f"standard error lacks the missing-file message: {stderr!r}")
    check_unchanged(before, prefix, "the prefix")


@scenario(needs_display=False)
def unattended_headless_no_game(context):
    """"/cgi" without a display where the game is not registered."""
    pack = context.demo.pack()
    prefix = context.demo.prefix("--unregistered")
    before = tree(prefix)
    program = context.start_headless(pack, prefix, "/cgi")
    check_equal(program.wait(), 3, "exit status")
    stderr = program.stderr()
    check(GAME_MISSING_MESSAGE in stderr, f"standard error lacks the game message: {stderr!r}")
    check_unchanged(before, prefix, "the prefix")


@scenario(needs_display=False)
def interactive_headless(context):
    """An interactive start without a display: one clear line and a failure status."""
    pack, prefix = demo_pack(context)
    before = tree(prefix)
    program = context.start_headless(pack, prefix)
    status = program.wait()
    lines = [line for line in program.stderr().splitlines() if line.strip()]
    check_equal(len(lines), 1, f"lines on standard error ({lines})")
    check("display" in lines[0], f"the line does not say a display is missing: {lines[0]!r}")
    check_equal(status, 5, "exit status")
    check_unchanged(before, prefix, "the prefix")


@scenario(needs_display=False)
def reinstall_then_uninstall_headless(context):
    """Installed twice, one "--uninstall" from the pack gives back the game as it was."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    before = tree(game)
    for _ in range(2):
        check_equal(context.start_headless(pack, prefix, "/cgi").wait(), 0, "exit status of /cgi")
    program = context.start_headless(pack, prefix, "--uninstall")
    check_equal(program.wait(), 0, "exit status of --uninstall")
    after = {path: content for path, content in tree(game).items()
             if path != RECORD_FOLDER and not path.startswith(RECORD_FOLDER + os.sep)}
    check_equal(sorted(after), sorted(before), "the game's entries after the undo")
    check(after == before, "a file of the game differs after the undo")


def dry_run(context, pack, prefix, status):
    """"--dry-run" without a display, ending with the status: the targets by state, as
    paths under the game directory in lower case, and its last line."""
    before = tree(prefix)
    program = context.start_headless(pack, prefix, "--dry-run")
    check_equal(program.wait(), status, "exit status of the dry run")
    check_unchanged(before, prefix, "the prefix after a dry run")
    *lines, last = program.stdout().splitlines()
    states = {}
    for line in lines:
        state, _, target = line.partition(" ")
        check(state in ("created", "replaced", "identical") and
              target.strip().startswith("C:\\Games\\Brasmoor\\"), f"not a target: {line!r}")
        relative = target.strip()[len("C:\\Games\\Brasmoor\\"):].replace("\\", os.sep)
        states.setdefault(state, set()).add(relative.lower())
    return states, last


@scenario(needs_display=False)
def dry_run_headless(context):
    """"--dry-run" names each file the installation then creates, writes nothing, and
    finds them identical once installed, or replaced once changed."""
    pack, prefix = demo_pack(context)
    game = game_directory(prefix)
    states, room = dry_run(context, pack, prefix, 0)
    check_equal(list(states), ["created"], "states before the installation")
    check(room.startswith("room needed: ") and "bytes; free: " in room, f"last line: {room!r}")

    before = tree(game)
    check_equal(context.start_headless(pack, prefix, "/cgi").wait(), 0, "exit status of /cgi")
    # The installation's record is no file of the pack.
    added = {path.lower() for path, content in tree(game).items()
             if path not in before and content != "dir"
             and not path.startswith(RECORD_FOLDER + os.sep)}
    check_equal(states["created"], added, "the files the installation created")

    changed = sorted(added)[0]
    path = next(os.path.join(game, p) for p in tree(game) if p.lower() == changed)
    with open(path, "ab") as file:
        file.write(b"changed")
    states, room = dry_run(context, pack, prefix, 0)
    check_equal(states, {"identical": added - {changed}, "replaced": {changed}},
                "states after the installation")


@scenario(needs_display=False)
def dry_run_headless_refusals(context):
    """"--dry-run" refuses as the installation would, with its message and status."""
    for options, unregistered, message, status in (
            (["--no-opponent"], False, OPPONENT_MISSING_MESSAGE, 2),
            ([], True, GAME_MISSING_MESSAGE, 3)):
        pack = context.demo.pack(*options, name=f"pack{status}")
        prefix = context.demo.prefix(*(["--unregistered"] if unregistered else []),
                                     name=f"prefix{status}")
        _, last = dry_run(context, pack, prefix, status)
        check_equal(last, message, "what the dry run tells")
