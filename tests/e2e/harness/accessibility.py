"""The installer as the accessibility bus (AT-SPI) shows it."""

import pyatspi

from .waiting import Failure, check, wait_until

_PICTURE = ("image", "label")  # a picture control without a picture reads as a label
_BUTTON = ("push button",)
_LABEL = ("label",)

# The window's controls in the order the window holds them, with the roles each may
# have; the bus lists a window's children in that order (it does not carry Qt's object
# names). The two bars under the portraits are decoration and not on the bus.
CONTROL_ORDER = [
    ("cmd_install", _BUTTON),
    ("cmd_end", _BUTTON),
    ("fxi_character(0)", _PICTURE),
    ("fxi_character(1)", _PICTURE),
    ("fxi_character(2)", _PICTURE),
    ("fxi_character(3)", _PICTURE),
    ("fxi_logo(0)", _PICTURE),
    ("progressBar1", ("progress bar",)),
    ("lbl_name(3)", _LABEL),
    ("lbl_name(2)", _LABEL),
    ("lbl_name(1)", _LABEL),
    ("lbl_name(0)", _LABEL),
    ("lbl_Universal(3)", _LABEL),
    ("lbl_Universal(2)", _LABEL),
    ("lbl_Universal(1)", _LABEL),
    ("lbl_Universal(0)", _LABEL),
    ("Label2", _LABEL),
    ("Label1", _LABEL),
    ("fxs_characterGroup", ("status bar",)),
]


def _states(accessible):
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def _extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def _children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def describe(accessible, depth=0):
    """The subtree as indented text, for the test's log."""
    try:
        line = (f"{'  ' * depth}{accessible.getRoleName()} name={accessible.name!r} "
                f"description={accessible.description!r} states={sorted(_states(accessible))}")
        try:
            line += f" extents={_extents(accessible)}"
        except NotImplementedError:
            pass
        lines = [line]
        for child in _children(accessible):
            lines.append(describe(child, depth + 1))
        return "\n".join(lines)
    except Exception as error:  # the object went away while being read
        return f"{'  ' * depth}<unreadable: {error!r}>"


class NameChanges:
    """The new names the bus announces for objects of one role, as a screen reader hears
    them; events are taken in whenever heard() is asked."""

    _EVENT = "object:property-change:accessible-name"

    def __init__(self, role):
        self.role = role
        self.names = []
        pyatspi.Registry.registerEventListener(self._heard, self._EVENT)

    def _heard(self, event):
        try:
            if event.source.getRoleName() == self.role:
                self.names.append(event.source.name)
        except Exception:  # the object went away meanwhile
            pass

    def heard(self):
        from gi.repository import GLib

        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return list(self.names)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._heard, self._EVENT)


class Control:
    """One control of a window. Every read asks the program afresh: the bus's cache in
    this process is cleared first, and only this control's own properties are asked
    for, since the program answers between two steps of its work."""

    def __init__(self, accessible, name, process):
        self.accessible = accessible
        self.name = name
        self.process = process

    def _fresh(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended (status {self.process.returncode}) while "
                          f"{self.name} was being read")
        self.accessible.clear_cache()
        return self.accessible

    @property
    def caption(self):
        return self._fresh().name

    @property
    def description(self):
        return self._fresh().description

    def states(self):
        return _states(self._fresh())

    @property
    def showing(self):
        return "showing" in self.states()

    @property
    def enabled(self):
        return "enabled" in self.states()

    @property
    def focused(self):
        return "focused" in self.states()

    @property
    def extents(self):
        return _extents(self._fresh())

    @property
    def value(self):
        return self._fresh().queryValue().currentValue

    @property
    def role(self):
        return self._fresh().getRoleName()

    def actions(self):
        try:
            action = self._fresh().queryAction()
        except NotImplementedError:
            return []
        return [action.getName(i) for i in range(action.nActions)]

    def do(self, name):
        action = self._fresh().queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index(name))

    def press(self):
        action = self._fresh().queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, f"{self.name} offers no press action, only {names}")
        action.doAction(names.index("Press"))


class Window(Control):
    """A top-level window of the program."""

    @property
    def title(self):
        return self.caption

    @property
    def active(self):
        return "active" in self.states()

    def descendants(self):
        pending = [self._fresh()]
        while pending:
            current = pending.pop(0)
            for child in _children(current):
                yield child
                pending.append(child)


class InstallerWindow(Window):
    """frm_characterGroup, its controls found once by their place in the window."""

    def __init__(self, accessible, process):
        super().__init__(accessible, "frm_characterGroup", process)
        children = _children(accessible)
        check(len(children) == len(CONTROL_ORDER),
              f"the window has {len(children)} controls, expected {len(CONTROL_ORDER)}")
        self._controls = {}
        for child, (name, roles) in zip(children, CONTROL_ORDER):
            role = child.getRoleName()
            check(role in roles, f"{name} is a {role}, expected {roles}")
            self._controls[name] = Control(child, name, process)

    def control(self, name):
        return self._controls[name]

    def exposes(self, name):
        return name in self._controls


class MessageBox(Window):
    """A modal message box: its caption, its text and its OK button."""

    @property
    def text(self):
        # The box's text is the longest of its labels; the others are the icon and blanks.
        labels = [child.name for child in self.descendants() if child.getRoleName() == "label"]
        return max(labels, key=len, default="")

    def buttons(self):
        return [Control(child, child.name, self.process) for child in self.descendants()
                if child.getRoleName() == "push button"]

    def icon_extents(self):
        """Where the box shows its icon: the picture that carries no text."""
        for child in self.descendants():
            if child.getRoleName() in _PICTURE and not child.name:
                box = _extents(child)
                if box[2] > 0 and box[3] > 0:
                    return box
        return None

    def press_ok(self):
        buttons = self.buttons()
        check([button.caption for button in buttons] == ["OK"],
              f"the message box offers {[button.caption for button in buttons]}, expected OK")
        buttons[0].press()


class Application:
    """The program, found on the accessibility bus by its process id."""

    def __init__(self, accessible, process):
        self.accessible = accessible
        self.process = process
        self._installer = None

    @staticmethod
    def start_bus():
        """Has the session start the accessibility bus and its registry before the
        program, which then registers at once instead of waiting for the bus to appear."""
        pyatspi.Registry.getDesktop(0).childCount

    @classmethod
    def of(cls, process, timeout=60):
        def registered():
            if process.poll() is not None:
                raise Failure(f"the program ended (status {process.returncode}) before it "
                              "appeared on the accessibility bus")
            desktop = pyatspi.Registry.getDesktop(0)
            for app in _children(desktop):
                if app is not None and app.get_process_id() == process.pid:
                    return app
            return None

        return cls(wait_until("the program on the accessibility bus", registered, timeout),
                   process)

    def top_levels(self):
        """The program's windows that show; none once it has ended."""
        if self.process.poll() is not None:
            return []
        self.accessible.clear_cache()
        return [child for child in _children(self.accessible)
                if "showing" in _states(child)]

    def describe(self):
        self.accessible.clear_cache()
        return describe(self.accessible)

    def _check_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended (status {self.process.returncode})")

    def _is_installer(self, accessible):
        if self._installer is not None:
            return accessible == self._installer.accessible
        children = _children(accessible)
        return len(children) == len(CONTROL_ORDER) and all(
            child.getRoleName() in roles for child, (_, roles) in zip(children, CONTROL_ORDER))

    def installer_window(self, timeout=60):
        def found():
            self._check_running()
            for child in self.top_levels():
                if self._is_installer(child):
                    return InstallerWindow(child, self.process)
            return None

        if self._installer is None:
            self._installer = wait_until("the installer window", found, timeout)
        return self._installer

    def message_boxes(self):
        """Every other window that shows: the program has no window but message boxes."""
        return [MessageBox(child, "message box", self.process) for child in self.top_levels()
                if not self._is_installer(child)]

    def message_box(self, timeout=60):
        def found():
            self._check_running()
            boxes = self.message_boxes()
            return boxes[0] if boxes else None

        return wait_until("a message box", found, timeout)
