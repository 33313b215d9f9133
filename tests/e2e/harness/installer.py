"""What the installer's window and message boxes must show, and how to read them."""

from .waiting import Failure, check, check_equal, wait_until

GAME_TITLE = "Brasmoor"
CREATION_CAPTION = "Quillane Character Group Installer"
GROUP_2_CAPTION = "Brasmoor Character Group (Group 2 - players a,b,c,d)"
TITLE_LABEL = "Brasmoor Character Group Installer"
R_RATED_TITLE_LABEL = "Brasmoor Character Group (R) Installer"
GAME_LOCATED = "Brasmoor is located in: C:\\Games\\Brasmoor\\"
GAME_NOT_FOUND = "Game Directory NOT found."
COMPLETE = "Installation Complete."
GAME_MISSING_MESSAGE = ('The main game "Brasmoor" was not detected, this game must be '
                        "installed before this auxillary package can added.")
FILES_MISSING_MESSAGE = ("Sorry, some of the files for this character group are missing or "
                         "are corrupt.")
OPPONENT_MISSING_MESSAGE = ("Sorry, the file opponent2.dta is missing, this file is needed to "
                            "complete installation.")
PORTRAITS = ["Player a", "Player b", "Player c", "Player d"]
PROGRESS_NAME = "Installation progress"
CLIENT_WIDTH, CLIENT_HEIGHT = 376, 309

# Left, top, width and height of each control in twips, 15 to the pixel.
LAYOUT = {
    "cmd_install": (2808, 4176, 2748, 408),
    "cmd_end": (72, 4176, 2676, 408),
    "fxi_character(0)": (75, 285, 1710, 1410),
    "fxi_character(1)": (3885, 330, 1665, 1410),
    "fxi_character(2)": (975, 1950, 1740, 1410),
    "fxi_character(3)": (2850, 1950, 1710, 1410),
    "fxi_logo(0)": (2595, 1290, 345, 450),
    "progressBar1": (90, 3870, 5445, 240),
    "fxi_topStep(1)": (3924, 1728, 1668, 156),
    "fxi_topStep(0)": (36, 1692, 1668, 156),
    "lbl_name(3)": (4464, 3132, 1020, 228),
    "lbl_name(2)": (72, 3132, 1020, 228),
    "lbl_name(1)": (2916, 1512, 1020, 228),
    "lbl_name(0)": (1656, 1476, 1020, 228),
    "lbl_Universal(3)": (2844, 1728, 1164, 228),
    "lbl_Universal(2)": (1512, 1728, 1200, 228),
    "lbl_Universal(1)": (3996, 72, 1560, 228),
    "lbl_Universal(0)": (72, 36, 1560, 228),
    "Label2": (1800, 900, 2064, 408),
    "Label1": (1764, 36, 2172, 912),
    "fxs_characterGroup": (72, 3384, 5484, 444),
}
TWIPS_PER_PIXEL = 15

# Motif window manager hints: which parts are given, and the function and decoration bits.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_ALL = 1
MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 8, 16, 32
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 32, 64


def r_rated_notice(group, web_address):
    return (f"The R rated characters shown are an extension of Character Group {group}.\n\n"
            "The R rated characters in this file can be installed now, but they will not be "
            "available until the Main Character Group for these characters is installed.  "
            f"\n\nCharacter Group {group} is available on our site at {web_address}")


# The window.


def wait_ready(window):
    """Activation has run to its end once the logo shows."""
    wait_until("the activation to show the logo", lambda: window.control("fxi_logo(0)").showing)


def wait_caption(window, control, caption):
    try:
        wait_until(f"{control} to read {caption!r}",
                   lambda: window.control(control).caption == caption)
    except Failure:
        raise Failure(f"{control} reads {window.control(control).caption!r}, expected "
                      f"{caption!r}") from None


def showing(window, prefix):
    """The controls whose names begin with prefix and that show, by name."""
    return [name for name in sorted(LAYOUT)
            if name.startswith(prefix) and window.control(name).showing]


def check_layout(window):
    """Every control that shows sits where the layout puts it."""
    left, top, _, _ = window.extents
    for name, place in LAYOUT.items():
        if not window.exposes(name):
            continue
        control = window.control(name)
        if not control.showing:
            continue
        x, y, width, height = control.extents
        actual = (x - left, y - top, width, height)
        expected = tuple(round(twips / TWIPS_PER_PIXEL) for twips in place)
        check(all(abs(a - e) <= 1 for a, e in zip(actual, expected)),
              f"{name} is at {actual} in the window, expected {expected}")


def check_portraits(window, names, universal=(False,) * 4):
    """All four pictures show; each is named by the player it shows ("" for none) and
    says it is universal where the label says so."""
    for slot in range(4):
        check(window.control(f"fxi_character({slot})").showing,
              f"fxi_character({slot}) does not show")
    check_equal([window.control(f"fxi_character({slot})").caption for slot in range(4)],
                names, "portraits")
    check_equal([window.control(f"fxi_character({slot})").description for slot in range(4)],
                ["universal" if mark else "" for mark in universal], "portrait descriptions")


def check_demo_window(window, maker_notice):
    """The window over the full demo pack of group 2, once activation is done."""
    check_equal(window.title, GROUP_2_CAPTION, "window title")
    for name, caption in (("Label1", TITLE_LABEL), ("Label2", maker_notice),
                          ("fxs_characterGroup", GAME_LOCATED)):
        check_equal(window.control(name).caption, caption, f"{name} caption")
        check(window.control(name).showing, f"{name} does not show")
    check_equal(showing(window, "lbl_Universal"), ["lbl_Universal(1)", "lbl_Universal(3)"],
                "universal labels showing")
    check_portraits(window, PORTRAITS, (False, True, False, True))
    check_equal(window.control("progressBar1").caption, PROGRESS_NAME, "progress bar name")
    # Qt 6.4's bridge offers Increase and Decrease on whatever has a value; they must
    # leave the progress as it is.
    progress = window.control("progressBar1")
    before = progress.value
    for action in progress.actions():
        progress.do(action)
        check_equal(progress.value, before, f"progress after its {action} action")
    check_equal(window.control("fxs_characterGroup").role, "status bar", "banner role")
    for name in ("cmd_install", "cmd_end"):
        check(window.control(name).showing, f"{name} does not show")
    check(window.control("cmd_install").enabled, "cmd_install is disabled")
    check_equal(showing(window, "lbl_name"), [], "name labels showing")
    check_layout(window)


def check_fixed_dialog(placed):
    """The window asks for a close box alone and a fixed size; the window manager neither
    resizes nor maximizes it. (openbox still draws minimize and maximize buttons, whatever
    a window asks: it lets no hint take away a button.)"""
    hints = placed.session.run("xprop", "-id", str(placed.window), "WM_NORMAL_HINTS")
    for bound in ("minimum", "maximum"):
        check(f"program specified {bound} size: {CLIENT_WIDTH} by {CLIENT_HEIGHT}" in hints,
              f"the window does not fix its {bound} size: {hints.strip()}")
    value = placed.property("_MOTIF_WM_HINTS")
    check(value, "the window gives no Motif hints")
    flags, functions, decorations = (int(part, 16) for part in value.split(",")[:3])
    check(flags & MWM_HINTS_FUNCTIONS and
          not functions & (MWM_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE),
          f"the window asks for minimize or maximize functions: {value}")
    check(flags & MWM_HINTS_DECORATIONS and
          not decorations & (MWM_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
          f"the window asks for minimize or maximize boxes: {value}")
    check(functions & MWM_FUNC_CLOSE, f"the window has no close function: {value}")
    allowed = placed.atoms("_NET_WM_ALLOWED_ACTIONS")
    check("_NET_WM_ACTION_CLOSE" in allowed, f"the window cannot be closed: {sorted(allowed)}")
    offered = sorted(allowed & {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                "_NET_WM_ACTION_MAXIMIZE_VERT"})
    check(not offered, f"the window manager offers {offered} for the fixed dialog")
    check("_NET_WM_STATE_SKIP_TASKBAR" in placed.atoms("_NET_WM_STATE"),
          "the window is not kept out of the task bar")


# Message boxes.


def check_message_box(box, picture, text, icon):
    """The box's caption, text, single OK button and icon kind ("critical" or
    "information"), the icon read from the screen: red for critical, blue otherwise."""
    check_equal(box.text, text, "message box text")
    check_equal(box.title, GAME_TITLE, "message box caption")
    check_equal([button.caption for button in box.buttons()], ["OK"], "message box buttons")
    extents = box.icon_extents()
    check(extents is not None, "the message box shows no icon")
    left, top, width, height = extents
    red = blue = 0
    for y in range(top, top + height):
        for x in range(left, left + width):
            r, g, b = picture.pixel(x, y)
            red += r > 150 and g < 100 and b < 100
            blue += b > 150 and r < 100
    check_equal("critical" if red > blue else "information", icon,
                f"message box icon ({red} red, {blue} blue pixels)")


def close_message_box(application, box):
    box.press_ok()
    wait_until("the message box to close", lambda: not application.message_boxes())
