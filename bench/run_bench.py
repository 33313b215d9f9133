#!/usr/bin/python3
"""Times the unattended installation against coreutils cp doing the same copies.

For each pack size it writes a pack with cgdemo (its extras: talk files, pictures,
voices and waves, sizes spread on a log scale), copies cginstall into it, writes a Wine
prefix, and then times, alternating: "cginstall /cgi" without a display into a fresh
game tree and the same again over the installed files, at each copy-thread count asked
for, and a cp script doing exactly the installation's copies (fresh, then over its own
files), in one process or dealt out to several at once. Every run's tree is checked
against the tree the pack's names call for. It also times the window's first mapping
under Xvfb and measures the peak resident memory of installing a pack that holds a
large wave.

Needs only python3, bash and coreutils; the window timing needs Xvfb, openbox, xprop
and libX11.
"""

import argparse
import ctypes
import ctypes.util
import datetime
import filecmp
import os
import platform
import re
import select
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# The X session is the end-to-end suite's; the source tree stays clean of compiled modules.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
from harness.waiting import Failure  # noqa: E402
from harness.xsession import XSession  # noqa: E402

BASE_PACK_FILES = 40  # what cgdemo writes for a group without extras
GROUP = 2
THREADS_VARIABLE = "CGINSTALL_COPY_THREADS"
PARALLEL_CP = 4  # cp processes of the second reference
RECORD_FOLDER = ".cginstall"  # the installer's records and kept files, in the game directory
PARALLEL_CP_RUN = f"{PARALLEL_CP} cp"
TARGETS = {
    "ratio": 1.1,  # install / cp
    # install / (cp + syncfs): a first install of 10,000 files or more of one size, any
    # other first install, a second install
    "durable_many_small": 0.6,
    "durable_first": 0.8,
    "durable_second": 0.15,
    "per_file_spread": 0.20,
    "memory_mib": 64,
    "window_ms": 300,
}


# ---------------------------------------------------------------- small helpers


def parse_size(text):
    match = re.fullmatch(r"(\d+)([KMG]?)", text.strip().upper())
    if not match:
        raise argparse.ArgumentTypeError(f"not a size: {text}")
    return int(match.group(1)) * {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}[match.group(2)]


def fail(message):
    print(f"run_bench: {message}", file=sys.stderr)
    sys.exit(1)


def median_ms(seconds):
    return statistics.median(seconds) * 1000.0 if seconds else float("nan")


def file_system_of(path):
    """The type of the file system mounted deepest above path."""
    path = os.path.realpath(path)
    best, kind = "", "?"
    with open("/proc/self/mounts", encoding="utf-8") as mounts:
        for line in mounts:
            fields = line.split()
            mount = fields[1].replace("\\040", " ")
            inside = path == mount or path.startswith(mount.rstrip("/") + "/")
            if inside and len(mount) >= len(best):
                best, kind = mount, fields[2]
    return kind


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "?"


def block_device_of(path):
    """The /sys/dev/block directory of the device holding path, or None (tmpfs, ...)."""
    device = os.stat(path).st_dev
    directory = f"/sys/dev/block/{os.major(device)}:{os.minor(device)}"
    return os.path.realpath(directory) if os.path.isdir(directory) else None


def read_attribute(path):
    try:
        with open(path, encoding="ascii", errors="replace") as attribute:
            return attribute.read().strip()
    except OSError:
        return None


def virtual_disk(disk):
    """Whether a disk's sysfs directory is one a hypervisor gives (virtio, Xen, an
    emulated disk naming its maker), as the installer tells it."""
    name = os.path.basename(os.path.realpath(disk))
    bus = os.path.basename(os.path.realpath(os.path.join(disk, "device", "subsystem")))
    if name.startswith(("vd", "xvd")) or bus in ("virtio", "xen"):
        return True
    identity = " ".join(read_attribute(os.path.join(disk, "device", part)) or ""
                        for part in ("vendor", "model")).upper()
    return any(maker in identity for maker in ("QEMU", "VBOX", "VMWARE", "VIRTUAL"))


def rotating_node(node, layer=0):
    """Whether a block device's sysfs directory turns, as the installer reads it."""
    disk = node
    flag = read_attribute(os.path.join(disk, "queue", "rotational"))
    if not flag:
        disk = os.path.join(node, "..")
        flag = read_attribute(os.path.join(disk, "queue", "rotational"))
    if not flag or flag[0] != "1":
        return False
    if layer >= 8:
        return True
    slaves_dir = os.path.join(disk, "slaves")
    slaves = os.listdir(slaves_dir) if os.path.isdir(slaves_dir) else []
    if slaves:
        return any(rotating_node(os.path.join(slaves_dir, slave), layer + 1) for slave in slaves)
    backing = read_attribute(os.path.join(disk, "loop", "backing_file"))
    if backing is not None:
        try:
            device = os.stat(backing).st_dev
        except OSError:
            return False
        return rotating_node(f"/sys/dev/block/{os.major(device)}:{os.minor(device)}", layer + 1)
    return not virtual_disk(disk)


def rotating_disk(path):
    """Whether the installer takes the disk holding path for a rotating one: its queue
    (a partition's disk's) says 1 and it is no virtual disk; a device made of others turns
    when one of them does."""
    directory = block_device_of(path)
    return directory is not None and rotating_node(directory)


def block_requests(path):
    """The requests the disk holding path has completed so far: (writes, writes merged
    into others, discards, flushes), from its stat file; None without a block device."""
    directory = block_device_of(path)
    if directory is None:
        return None
    try:
        with open(os.path.join(directory, "stat"), encoding="ascii") as stat:
            fields = [int(field) for field in stat.read().split()]
    except (OSError, ValueError):
        return None
    # Discards (field 12) came with Linux 4.18, flushes (field 16) with 5.5.
    return tuple(fields[i] if i < len(fields) else 0 for i in (4, 5, 11, 15))


def disk_description(path):
    directory = block_device_of(path)
    if directory is None:
        return "no block device"
    flag = (read_attribute(os.path.join(directory, "queue", "rotational"))
            or read_attribute(os.path.join(directory, "..", "queue", "rotational")) or "?")
    kind = "virtual" if virtual_disk(directory) or virtual_disk(
        os.path.join(directory, "..")) else "not virtual"
    return f"{os.path.basename(directory)}, rotational={flag}, {kind}"


def own_choice(path):
    """The copy threads the installer picks for a game directory under path by itself."""
    if rotating_disk(path):
        return "1 (a disk that rotates)"
    header = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                          "app", "Installation.h")
    try:
        with open(header, encoding="utf-8") as text:
            found = re.search(r"kCopyThreads = (\d+)", text.read())
    except OSError:
        found = None
    return f"kCopyThreads ({found.group(1) if found else '?'} in app/Installation.h)"


def describe(run):
    """A run's name: a thread count, None for the installer's own choice, or a cp run."""
    if run is None:
        return "own choice"
    if isinstance(run, int):
        return f"{run} thread" + ("" if run == 1 else "s")
    return run


def parse_threads(text):
    """Thread counts, "own" standing for the installer's own choice (None)."""
    try:
        counts = [None if part == "own" else int(part) for part in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of thread counts: {text}") from None
    if not counts or any(count is not None and not 1 <= count <= 64 for count in counts):
        raise argparse.ArgumentTypeError(f"thread counts go from 1 to 64: {text}")
    return list(dict.fromkeys(counts))


LIBC = ctypes.CDLL(None, use_errno=True)


def syncfs(path):
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        if LIBC.syncfs(fd) != 0:
            raise OSError(ctypes.get_errno(), "syncfs failed", path)
    finally:
        os.close(fd)


def drop_caches():
    """Drops clean page-cache pages; False where the kernel does not let us."""
    os.sync()
    try:
        with open("/proc/sys/vm/drop_caches", "w", encoding="ascii") as control:
            control.write("1\n")
        return True
    except OSError:
        return False


def run_timed(command, env=None, log=None):
    """Runs a command; returns (seconds, exit status)."""
    start = time.perf_counter()
    status = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                            stdout=log or subprocess.DEVNULL,
                            stderr=log or subprocess.DEVNULL).returncode
    return time.perf_counter() - start, status


# A child starts with the resident size of the process it was forked from, and the peak
# the kernel reports includes that: measured from this script it would be the script's
# own size. So the command is started from a small process that reports its peak.
MEASURE_FROM_SMALL_PYTHON = """
import os, sys
pid = os.fork()
if pid == 0:
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
print(os.waitstatus_to_exitcode(status), usage.ru_maxrss)
"""


def peak_memory_of(command, env):
    """Runs a command; returns (exit status, peak resident KiB, how it was measured)."""
    if os.access("/usr/bin/time", os.X_OK):
        with tempfile.NamedTemporaryFile("r", suffix=".time") as out:
            status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out.name] + command,
                                    env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL).returncode
            return status, int(out.read().split()[-1]), "/usr/bin/time"
    probe = subprocess.run([sys.executable, "-S", "-c", MEASURE_FROM_SMALL_PYTHON] + command,
                           env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           check=True)
    status, kib = (int(field) for field in probe.stdout.split())
    return status, kib, "wait4 from a small python3, which reads at least 5 MiB"


def no_display_env(prefix):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    env["WINEPREFIX"] = prefix
    return env


# ---------------------------------------------------------------- installation rules


def wildcard(pattern):
    """A file-name pattern ("?" one character, "*" any run) as an ASCII case-blind regex."""
    parts = []
    for c in pattern.encode("latin-1"):
        ch = bytes([c])
        parts.append(b"." if ch == b"?" else b".*" if ch == b"*" else re.escape(ch))
    return re.compile(b"".join(parts), re.IGNORECASE | re.DOTALL)


def listed(names, pattern):
    """The names a pattern lists, in the installer's order: by lower-cased bytes."""
    regex = wildcard(pattern)
    taken = [n for n in names if regex.fullmatch(n)]
    return sorted(taken, key=lambda n: (n.lower(), n))


def pack_names(pack):
    """The pack's listable names: regular, not hidden files directly in it."""
    names = []
    with os.scandir(pack) as entries:
        for entry in entries:
            if not entry.name.startswith(".") and entry.is_file():
                names.append(os.fsencode(entry.name))
    return names


def installation_plan(pack, group):
    """Directories the installation makes and copies it does, in order.

    Returns (directories, copies); each copy is (source name, target directory,
    target name), directories relative to the game directory."""
    names = pack_names(pack)
    lower = {n.lower(): n for n in names}
    directories = ["Data"]
    copies = []

    def copy(source, directory, target=None):
        copies.append((source, directory, target or source))

    opponent = f"opponent{group}.dta".encode()
    if opponent.lower() not in lower:
        fail(f"the pack has no {opponent.decode()}")
    copy(lower[opponent.lower()], "Data", opponent)
    for name in listed(names, "AddInfo*.dta"):
        copy(name, "Data")
    for player in range(4 * group - 3, 4 * group + 1):
        j = str(player)
        home = "p" + j
        directories += [home] + [f"{home}/{sub}" for sub in ("Pos", "Text", "Pics", "Voice")]
        place = f"p{j}TPlace.txt".encode()
        if place.lower() in lower:
            copy(lower[place.lower()], f"{home}/Pos", place)
        for name in listed(names, f"*{j}.tlk"):
            dot = name.find(b".")
            if dot > 0 and name[dot - 1:dot] == j.encode():
                copy(name, f"{home}/Text")
        for name in listed(names, f"p{j}*.bmp"):
            copy(name, f"{home}/Pics")
        for name in listed(names, f"p{j}*.wav"):
            copy(name, f"{home}/Voice")
    for name in listed(names, "*.wav"):
        if name[:1].lower() != b"p":
            copy(name, "Wave")
    return directories, copies


def cp_commands(copies, game):
    """cp commands making the copies: one cp -t per run of copies into one directory, and
    one cp per copy that gets another name."""
    q = shlex.quote
    commands = []
    batch_dir, batch = None, []

    def flush():
        if batch:
            commands.append(f"cp -t {q(f'{game}/{batch_dir}')} -- " + " ".join(batch))
            batch.clear()

    for source, directory, target in copies:
        source_text, target_text = os.fsdecode(source), os.fsdecode(target)
        if source != target:
            flush()
            commands.append(f"cp -- {q(source_text)} {q(f'{game}/{directory}/{target_text}')}")
            continue
        if directory != batch_dir:
            flush()
            batch_dir = directory
        batch.append(q(source_text))
    flush()
    return commands


def write_reference_script(path, pack, game, directories, copies, processes=1):
    """A bash script making the installation's directories and copies with cp: in one
    process, or dealt out in turn to several run at once (the flush after them is the
    caller's)."""
    q = shlex.quote
    lines = ["#!/bin/bash", "set -e", f"cd {q(pack)}",
             "mkdir -p -- " + " ".join(q(f"{game}/{d}") for d in directories)]
    if processes == 1:
        lines += cp_commands(copies, game)
    else:
        for n in range(processes):
            commands = cp_commands(copies[n::processes], game)
            lines.append(f"( set -e; {'; '.join(commands) or ':'} ) & p{n}=$!")
        # Each wait returns its process's status, so set -e stops at a failed one.
        lines += [f"wait $p{n}" for n in range(processes)]
    with open(path, "w", encoding="utf-8") as script:
        script.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------- trees


def tree(root):
    """Every file and directory under root: relative path -> size (None for directories).
    The installer's own folder of records and kept copies is left out: the reference
    copies write none."""
    found = {}
    for directory, subdirectories, files in os.walk(root):
        relative = os.path.relpath(directory, root)
        if relative == ".":
            subdirectories[:] = [name for name in subdirectories if name != ".cginstall"]
        for name in subdirectories:
            found[os.path.normpath(os.path.join(relative, name))] = None
        for name in files:
            found[os.path.normpath(os.path.join(relative, name))] = os.lstat(
                os.path.join(directory, name)).st_size
    return found


class Fixture:
    """One pack with its prefix, the expected tree and the reference script."""

    def __init__(self, work, label, cgdemo, cginstall, pack_args):
        self.root = os.path.join(work, label)
        self.pack = os.path.join(self.root, "pack")
        self.prefix = os.path.join(self.root, "prefix")
        self.game = os.path.join(self.prefix, "drive_c", "Games", "Brasmoor")
        os.makedirs(self.root, exist_ok=True)
        # A pack written earlier with the same options is used again: large ones take
        # a while to write.
        marker = os.path.join(self.root, "pack-options")
        options = " ".join(pack_args)
        written = None
        if os.path.exists(marker):
            with open(marker, encoding="utf-8") as existing:
                written = existing.read()
        if written != options:
            shutil.rmtree(self.root)
            os.makedirs(self.root)
            subprocess.run([cgdemo, "pack", self.pack, "--group", str(GROUP)] + pack_args,
                           check=True, stdout=subprocess.DEVNULL)
            with open(marker, "w", encoding="utf-8") as out:
                out.write(options)
        shutil.copy2(cginstall, os.path.join(self.pack, "cginstall"))
        shutil.rmtree(self.prefix, ignore_errors=True)
        subprocess.run([cgdemo, "prefix", self.prefix], check=True, stdout=subprocess.DEVNULL)
        self.pristine = tree(self.game)
        self.files = len(pack_names(self.pack))
        directories, self.copies = installation_plan(self.pack, GROUP)
        self.bytes = sum(os.path.getsize(os.path.join(self.pack, os.fsdecode(s)))
                         for s, _, _ in self.copies)
        self.reference = os.path.join(self.root, "reference-cp.sh")
        write_reference_script(self.reference, self.pack, self.game, directories, self.copies)
        self.parallel_reference = os.path.join(self.root, f"reference-cp{PARALLEL_CP}.sh")
        write_reference_script(self.parallel_reference, self.pack, self.game, directories,
                               self.copies, processes=PARALLEL_CP)
        self.expected = dict(self.pristine)
        for d in directories:
            self.expected[os.path.normpath(d)] = None
        for source, directory, target in self.copies:
            self.expected[os.path.join(directory, os.fsdecode(target))] = os.path.getsize(
                os.path.join(self.pack, os.fsdecode(source)))

    def reset(self):
        """Brings the game directory back to what the prefix had."""
        for directory, subdirectories, files in os.walk(self.game, topdown=False):
            for name in files + subdirectories:
                path = os.path.join(directory, name)
                if os.path.relpath(path, self.game) not in self.pristine:
                    if os.path.isdir(path) and not os.path.islink(path):
                        os.rmdir(path)
                    else:
                        os.unlink(path)

    def check(self, what, contents):
        """Fails unless the game tree is the expected one (contents compared when asked)."""
        # The installer's own folder (its records and kept files) is no target.
        actual = {path: size for path, size in tree(self.game).items()
                  if path.split(os.sep)[0] != RECORD_FOLDER}
        if actual != self.expected:
            missing = sorted(set(self.expected) - set(actual))[:5]
            extra = sorted(set(actual) - set(self.expected))[:5]
            wrong = sorted(k for k in set(actual) & set(self.expected)
                           if actual[k] != self.expected[k])[:5]
            fail(f"{what}: the tree differs (missing {missing}, unexpected {extra}, "
                 f"wrong size {wrong})")
        if contents:
            for source, directory, target in self.copies:
                if not filecmp.cmp(os.path.join(self.pack, os.fsdecode(source)),
                                   os.path.join(self.game, directory, os.fsdecode(target)),
                                   shallow=False):
                    fail(f"{what}: {directory}/{os.fsdecode(target)} differs from the pack")


# ---------------------------------------------------------------- copy timings


def time_dry_run(fixture, repeat):
    """Seconds of each `--dry-run` after an installation of the pack: every target is
    then looked at, and read when it has the pack file's size."""
    fixture.reset()
    env = no_display_env(fixture.prefix)
    _, status = run_timed([fixture.pack + "/cginstall", "/cgi"], env=env)
    if status != 0:
        fail(f"the install before the dry run ({fixture.files} files) exited with {status}")
    seconds = []
    for _ in range(repeat):
        took, status = run_timed([fixture.pack + "/cginstall", "--dry-run"], env=env)
        if status != 0:
            fail(f"the dry run ({fixture.files} files) exited with {status}")
        seconds.append(took)
    fixture.reset()
    return seconds


def with_threads(env, threads):
    """The environment with that many copy threads, or with None the program's own
    choice."""
    env.pop(THREADS_VARIABLE, None)
    if threads is not None:
        env[THREADS_VARIABLE] = str(threads)
    return env


def most_threads(thread_counts):
    return max(thread_counts, key=lambda threads: threads or 0)


def time_copies(fixture, thread_counts, repeat, cold, log_path):
    """Times every thread count's installs and the parallel cp reference, alternating in
    each round, each of them next to a run of the cp reference.

    Returns the samples of each run (a thread count, None for the program's own choice,
    "cp" or PARALLEL_CP_RUN), for the fresh install "1" and the one over its own files
    "2": "1" the seconds until the copies are on the disk (the cp runs' with the syncfs
    after them), "cp1" the cp reference's "1" beside it, "ratio1" the one over the
    other, "plain_ratio1" the run over the cp beside it without its syncfs (for "cp"
    itself: "plain1", the seconds without it); and the installer's peak memory (KiB) in
    untimed runs before them, with the most threads: a first install, then one over its
    own files."""
    install = [fixture.pack + "/cginstall", "/cgi"]
    samples = {}

    def record(run, field, value):
        samples.setdefault(run, {}).setdefault(field, []).append(value)

    def both_installs(run, command, env, flushed_by_us, verify):
        """The run into a fresh tree, then over its own files: (seconds until on the
        disk, seconds of the command, the disk's requests meanwhile or None) of each."""
        fixture.reset()
        measured = []
        for which in ("1", "2"):
            what = f"{describe(run)}, install {which} ({fixture.files} files)"
            os.sync()
            if cold:
                drop_caches()
            before = block_requests(fixture.game)
            with open(log_path, "w", encoding="utf-8") as log:
                seconds, status = run_timed(command, env=env, log=log)
            if status != 0:
                with open(log_path, encoding="utf-8", errors="replace") as log:
                    tail = log.read()[-2000:]
                fail(f"{what} exited with {status}:\n{tail}")
            on_disk = seconds
            if flushed_by_us:
                start = time.perf_counter()
                syncfs(fixture.game)
                on_disk += time.perf_counter() - start
            after = block_requests(fixture.game)
            requests = (tuple(a - b for a, b in zip(after, before))
                        if before is not None and after is not None else None)
            fixture.check(what, contents=verify)
            measured.append((on_disk, seconds, requests))
        return measured

    # An untimed install also brings the pack and the tools into the page cache; then one
    # over its own files, which holds the earlier record as well.
    fixture.reset()
    peak_kib = []
    for which in ("first", "second"):
        status, kib, _ = peak_memory_of(
            install, with_threads(no_display_env(fixture.prefix), most_threads(thread_counts)))
        if status != 0:
            fail(f"the {which} install ({fixture.files} files) exited with {status}")
        peak_kib.append(kib)
    runs = [(threads, install, with_threads(no_display_env(fixture.prefix), threads), False)
            for threads in thread_counts]
    runs.append((PARALLEL_CP_RUN, ["bash", fixture.parallel_reference], None, True))
    cp = ("cp", ["bash", fixture.reference], None, True)
    for round_number in range(repeat):
        # Each round starts one run later and turns every pair round, so that no run
        # always follows the same one.
        shift = round_number % len(runs)
        for run in runs[shift:] + runs[:shift]:
            pair = [cp, run] if round_number % 2 == 0 else [run, cp]
            measured = {}
            for name, command, env, flushed_by_us in pair:
                # The pack's contents are compared in the first round, sizes always.
                verify = round_number == 0 and (name != "cp" or run is runs[shift])
                measured[name] = both_installs(name, command, env, flushed_by_us, verify)
            for which, (cp_on_disk, cp_plain, cp_requests), (on_disk, plain, requests) in zip(
                    "12", measured["cp"], measured[run[0]]):
                record("cp", which, cp_on_disk)
                record("cp", "plain" + which, cp_plain)
                if cp_requests is not None and requests is not None:
                    record("cp", "requests" + which, cp_requests)
                    record(run[0], "requests" + which, requests)
                record(run[0], which, on_disk)
                record(run[0], "cp" + which, cp_on_disk)
                record(run[0], "ratio" + which, on_disk / cp_on_disk)
                record(run[0], "plain_ratio" + which, on_disk / cp_plain)
    fixture.reset()
    return samples, peak_kib


# ---------------------------------------------------------------- window timing


class XDisplay:
    """The end-to-end suite's X session (Xvfb with openbox on a display of its own) and a
    libX11 connection watching the root."""

    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
    MAP_NOTIFY = 19

    def __init__(self):
        self.session = self.display = None
        for tool in ("Xvfb", "openbox", "xprop"):
            if shutil.which(tool) is None:
                raise RuntimeError(f"{tool} is not installed")
        library = ctypes.util.find_library("X11")
        if library is None:
            raise RuntimeError("libX11 is not installed")
        self.x11 = ctypes.CDLL(library)
        display, window = ctypes.c_void_p, ctypes.c_ulong
        signatures = {
            "XOpenDisplay": (display, [ctypes.c_char_p]),
            "XDefaultRootWindow": (window, [display]),
            "XSelectInput": (ctypes.c_int, [display, window, ctypes.c_long]),
            "XFlush": (ctypes.c_int, [display]),
            "XPending": (ctypes.c_int, [display]),
            "XNextEvent": (ctypes.c_int, [display, ctypes.c_void_p]),
            "XConnectionNumber": (ctypes.c_int, [display]),
            "XCloseDisplay": (ctypes.c_int, [display]),
        }
        for name, (result, arguments) in signatures.items():
            getattr(self.x11, name).restype = result
            getattr(self.x11, name).argtypes = arguments

        self.session = XSession()
        try:
            self.session.start()
        except Failure as error:
            self.close()
            raise RuntimeError(str(error)) from None
        # Lets the window manager settle before the first timing.
        time.sleep(0.2)
        self.display = self.x11.XOpenDisplay(self.session.display.encode())
        if not self.display:
            self.close()
            raise RuntimeError("cannot connect to Xvfb")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.x11.XSelectInput(self.display, self.root, self.SUBSTRUCTURE_NOTIFY_MASK)
        self.x11.XFlush(self.display)

    def env(self, prefix):
        """An environment that shows cginstall's window on this display."""
        env = self.session.environment()
        env["WINEPREFIX"] = prefix
        return env

    def drain(self):
        event = (ctypes.c_long * 24)()
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, event)

    def wait_for_map(self, deadline):
        """perf_counter() at the next mapping of a managed top-level window, or None."""
        event = (ctypes.c_long * 24)()
        fd = self.x11.XConnectionNumber(self.display)
        while True:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, event)
                type_code = ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0]
                override_redirect = ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[12]
                if type_code == self.MAP_NOTIFY and not override_redirect:
                    return time.perf_counter()
            left = deadline - time.perf_counter()
            if left <= 0:
                return None
            select.select([fd], [], [], left)

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None
        if self.session:
            self.session.stop()
            self.session = None


def time_window(fixture, repeat, cold):
    """Milliseconds from the start of cginstall to its window's mapping, per run."""
    x = XDisplay()
    try:
        env = x.env(fixture.prefix)
        results = []
        for _ in range(repeat):
            if cold:
                drop_caches()
            x.drain()
            start = time.perf_counter()
            process = subprocess.Popen([fixture.pack + "/cginstall"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            mapped = x.wait_for_map(start + 10)
            process.send_signal(signal.SIGTERM)
            process.wait()
            if mapped is None:
                raise RuntimeError("the window was not mapped within 10 s")
            results.append((mapped - start) * 1000.0)
        return results
    finally:
        x.close()


# ---------------------------------------------------------------- memory


def peak_memory(fixture, threads, with_window):
    """Peak resident KiB of an unattended install with that many copy threads, without a
    display or under Xvfb, and how it was measured."""
    fixture.reset()
    x = None
    try:
        if with_window:
            x = XDisplay()
            env = with_threads(x.env(fixture.prefix), threads)
        else:
            env = with_threads(no_display_env(fixture.prefix), threads)
        status, kib, method = peak_memory_of([fixture.pack + "/cginstall", "/cgi"], env)
        if status != 0:
            fail(f"the install of the large-wave pack exited with {status}")
        fixture.check("large-wave install", contents=False)
        return kib, method
    finally:
        if x:
            x.close()
        fixture.reset()


# ---------------------------------------------------------------- main


def find_tool(name, given, build):
    path = given or os.path.join(build, "bin", name)
    if not os.access(path, os.X_OK):
        fail(f"no {name} at {path} (build it, or pass --{name})")
    return os.path.abspath(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get(
        "CGINSTALL_BUILD_DIR", os.path.join(os.path.dirname(here), "build")),
        help="build directory holding bin/cginstall and bin/cgdemo")
    parser.add_argument("--cginstall", help="the installer binary (default: BUILD/bin)")
    parser.add_argument("--cgdemo", help="the demo generator binary (default: BUILD/bin)")
    parser.add_argument("--sizes", default="100,1000,10000",
                        help="pack sizes in files, comma-separated (default %(default)s)")
    parser.add_argument("--repeat", type=int, default=5, help="timed rounds per size")
    parser.add_argument("--min-size", type=parse_size, default=parse_size("4K"))
    parser.add_argument("--max-size", type=parse_size, default=parse_size("2M"))
    parser.add_argument("--large-wave", type=parse_size, default=parse_size("500M"))
    parser.add_argument("--window-runs", type=int, default=10)
    parser.add_argument("--no-window", action="store_true", help="skip the window timing")
    parser.add_argument("--no-memory", action="store_true", help="skip the large-wave pack")
    parser.add_argument("--cold", action="store_true",
                        help="drop the page cache before every timed run (root only)")
    parser.add_argument("--work", help="where packs and prefixes go; they are kept there "
                        "and used again by later runs with the same options (default: a new "
                        "directory under $TMPDIR or /var/tmp, removed at the end)")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("--threads", type=parse_threads,
                        help=f"copy thread counts to time, comma-separated, each set as "
                        f"{THREADS_VARIABLE}, own for the installer's own choice (default: "
                        "own; with --smoke 1,4)")
    parser.add_argument("--smoke", action="store_true",
                        help="smallest size once, no window or memory runs; checks only "
                        "that the runs succeed and the trees match")
    args = parser.parse_args()
    if args.smoke:
        args.sizes, args.repeat, args.no_window, args.no_memory = "100", 1, True, True
    thread_counts = args.threads or ([1, 4] if args.smoke else [None])
    sizes = sorted(int(s) for s in args.sizes.split(","))
    if sizes[0] <= BASE_PACK_FILES:
        fail(f"a pack has at least {BASE_PACK_FILES + 1} files")
    cginstall = find_tool("cginstall", args.cginstall, args.build)
    cgdemo = find_tool("cgdemo", args.cgdemo, args.build)
    if args.cold and not drop_caches():
        fail("--cold: the page cache cannot be dropped here")

    if args.work:
        os.makedirs(args.work, exist_ok=True)
        work = os.path.abspath(args.work)
    else:
        work = tempfile.mkdtemp(prefix="cgbench-",
                                dir=os.environ.get("TMPDIR") or "/var/tmp")
    try:
        report(args, sizes, thread_counts, cginstall, cgdemo, work)
    finally:
        if args.keep or args.work:
            print(f"packs kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def copy_table_row(name, samples, copies):
    """One run's cells for both installs: ms until on the disk, the cp + sync beside it,
    the median ratio to that and its range, the ratio to cp alone, us per file."""
    cells = []
    for which in ("1", "2"):
        on_disk = median_ms(samples[which])
        if name == "cp":
            ratios = f"{'':>5} {'':>9} {on_disk / median_ms(samples['plain' + which]):>5.2f}"
            beside = on_disk
        else:
            ratio = samples["ratio" + which]
            ratios = (f"{statistics.median(ratio):>5.2f} "
                      f"{f'{min(ratio):.2f}-{max(ratio):.2f}':>9} "
                      f"{statistics.median(samples['plain_ratio' + which]):>5.2f}")
            beside = median_ms(samples["cp" + which])
        cells.append(f"{on_disk:>8.1f} {beside:>8.1f} {ratios} "
                     f"{on_disk * 1000 / copies:>7.1f}")
    return f"{describe(name):>12} | {cells[0]} | {cells[1]}"


def print_requests(rows, runs):
    """The disk's requests per run, medians of each kind: many small writes where cp + sync
    makes few large ones show a disk that is busy with requests rather than bytes."""
    if not all("requests1" in row["samples"]["cp"] for row in rows):
        return
    kinds = ("writes", "merged", "discards", "flushes")
    columns = " ".join(f"{kind:>8}" for kind in kinds)
    print(f"\nthe disk's requests per run (medians; the whole disk's, so another program's "
          f"show too)\n{'run':>12} | {'first install':^{len(columns)}} | "
          f"{'second install':^{len(columns)}}\n{'':>12} | {columns} | {columns}")
    for row in rows:
        print(f"{row['size']} files")
        for name in runs:
            cells = []
            for which in ("1", "2"):
                counts = zip(*row["samples"][name]["requests" + which])
                cells.append(" ".join(f"{statistics.median(kind):>8.0f}" for kind in counts))
            print(f"{describe(name):>12} | {cells[0]} | {cells[1]}")


def report(args, sizes, thread_counts, cginstall, cgdemo, work):
    print(f"date {datetime.date.today()}, {os.cpu_count()} CPUs ({cpu_model()}), "
          f"kernel {platform.release()}, file system {file_system_of(work)} ({work}), "
          f"disk {disk_description(work)}")
    print(f"{'cold' if args.cold else 'warm'} page cache, medians of {args.repeat} "
          f"rounds; extras {args.min_size} to {args.max_size} bytes")
    print(f"copy threads ({THREADS_VARIABLE}): "
          f"{', '.join(describe(threads) for threads in thread_counts)}; the installer's "
          f"own choice here: {own_choice(work)}")
    print()
    columns = (("ms", 8), ("cp+sync", 8), ("ratio", 5), ("range", 9), ("/cp", 5),
               ("us/file", 7))
    run_columns = " ".join(f"{name:>{width}}" for name, width in columns)
    header = f"{'run':>12} | {run_columns} | {run_columns}"
    half = len(run_columns)
    print(f"{'':12} | {'first install':^{half}} | {'second install':^{half}}")
    print(header)
    log = os.path.join(work, "run.log")
    rows = []
    for size in sizes:
        fixture = Fixture(work, f"pack{size}", cgdemo, cginstall,
                          ["--extra", str(size - BASE_PACK_FILES - 1),
                           "--extra-min", str(args.min_size), "--extra-max", str(args.max_size)])
        if fixture.files != size:
            fail(f"the pack of {size} has {fixture.files} files")
        samples, peak_kib = time_copies(fixture, thread_counts, args.repeat, args.cold, log)
        row = dict(size=size, copies=len(fixture.copies), samples=samples,
                   peak_mib=peak_kib[0] / 1024.0, peak2_mib=peak_kib[1] / 1024.0,
                   fixture=fixture)
        rows.append(row)
        print("-" * len(header))
        print(f"{size} files, {row['copies']} copied, {fixture.bytes / 1e6:.1f} MB; peak RSS "
              f"{row['peak_mib']:.1f} MiB, {row['peak2_mib']:.1f} MiB over its own files, with "
              f"{describe(most_threads(thread_counts))}")
        for name in ["cp", PARALLEL_CP_RUN] + thread_counts:
            print(copy_table_row(name, samples[name], row["copies"]), flush=True)
        row["dry_run"] = time_dry_run(fixture, args.repeat)
    print(f"\ntimes in ms; each run is timed next to a run of the cp reference script, "
          f"alternating;\nms: until the copies are on the disk (the installer ends with a "
          f"syncfs, the cp runs get one);\ncp+sync: the cp runs beside it; ratio: the "
          f"median of the ratios to them, range: their lowest\nand highest; /cp: the ratio "
          f"to cp without its syncfs; {PARALLEL_CP_RUN}: the same copies dealt out\nto "
          f"{PARALLEL_CP} cp processes at once; us/file: time per copied file")

    print_requests(rows, ["cp", PARALLEL_CP_RUN] + thread_counts)

    print("\n--dry-run over an installed pack (ms, median and range):")
    for row in rows:
        dry = row["dry_run"]
        print(f"{row['size']:>8} files: {median_ms(dry):>8.1f} "
              f"({min(dry) * 1000:.1f}-{max(dry) * 1000:.1f})")

    if args.smoke:
        print("\nsmoke run: every run succeeded and every tree matched")
        return

    window = None
    if not args.no_window:
        try:
            window = time_window(rows[-1]["fixture"], args.window_runs, args.cold)
            print(f"\nwindow mapped after (ms, {len(window)} runs, {rows[-1]['size']}-file "
                  f"pack): median {statistics.median(window):.1f}, first {window[0]:.1f}, "
                  f"max {max(window):.1f}")
        except RuntimeError as error:
            print(f"\nwindow timing skipped: {error}")

    memory = {}
    if not args.no_memory:
        large = Fixture(work, "large", cgdemo, cginstall,
                        ["--large-wave", str(args.large_wave), "--streamed"])
        threads = most_threads(thread_counts)
        kib, method = peak_memory(large, threads, with_window=False)
        memory["no display"] = kib / 1024.0
        if not args.no_window:
            try:
                memory["Xvfb window"] = peak_memory(large, threads, with_window=True)[0] / 1024.0
            except RuntimeError as error:
                print(f"windowed memory run skipped: {error}")
        print(f"\npeak resident memory ({method}), pack with a {args.large_wave >> 20} MiB "
              f"wave, {describe(threads)}: "
              + ", ".join(f"{k} {v:.1f} MiB" for k, v in memory.items()))

    print("\ntargets (the median ratios of each thread count):")
    # (description, limit, value per thread count, a change rather than a ratio, whether
    # it counts for the choice of a thread count: install / cp cannot be met by a run
    # that waits for the disk and cp does not, see README.md)
    copy_targets = []
    for row in rows:
        many_small = row["size"] >= 10000 and args.min_size == args.max_size
        first_limit = TARGETS["durable_many_small" if many_small else "durable_first"]
        for which, limit in (("1", first_limit), ("2", TARGETS["durable_second"])):
            samples = row["samples"]
            copy_targets.append((f"{row['size']} files, install {which} / (cp + sync)", limit,
                                 {t: statistics.median(samples[t]["ratio" + which])
                                  for t in thread_counts}, False, True))
            copy_targets.append((f"{row['size']} files, install {which} / cp", TARGETS["ratio"],
                                 {t: statistics.median(samples[t]["plain_ratio" + which])
                                  for t in thread_counts}, False, False))
    per_file = {row["size"]: row for row in rows}
    if 1000 in per_file and 10000 in per_file:
        for which in ("1", "2"):
            spreads = {}
            for t in thread_counts:
                small, large = (median_ms(per_file[n]["samples"][t][which]) / per_file[n]["copies"]
                                for n in (1000, 10000))
                spreads[t] = large / small - 1
            copy_targets.append((f"install {which}, time per file 1,000 -> 10,000 files",
                                 TARGETS["per_file_spread"], spreads, True, True))
    # Per thread count, each deciding target's value over its limit: above 1 it misses.
    shares = {t: [] for t in thread_counts}
    for text, limit, values, change, decides in copy_targets:
        cells = []
        for t, value in values.items():
            met = abs(value) <= limit
            if decides:
                shares[t].append(abs(value) / limit)
            shown = f"{value:+.0%}" if change else f"{value:.2f}"
            cells.append(f"{describe(t)} {shown}" + ("" if met else " MISS"))
        bound = f"within {limit:.0%}" if change else f"at most {limit}"
        print(f"  {text} ({bound}): " + ", ".join(cells))
    # The fewest threads whose worst target is met, else whose worst is nearest its limit.
    closest = min(thread_counts, key=lambda t: (max(max(shares[t]), 1.0), t or 0))
    worst = max(shares[closest])
    targets = "every target against cp + sync and of time per file"
    if worst <= 1:
        print(f"  fewest threads meeting {targets}: {describe(closest)}")
    else:
        print(f"  no thread count meets {targets}; closest: {describe(closest)} (its worst "
              f"at {worst:.2f} x the limit)")
    verdicts = []
    peaks = [(f"{row['size']} files", row["peak_mib"]) for row in rows]
    peaks += [(f"{row['size']} files, installed again", row["peak2_mib"]) for row in rows]
    peaks += list(memory.items())
    for what, mib in peaks:
        verdicts.append((mib < TARGETS["memory_mib"],
                         f"peak memory, {what}: {mib:.1f} MiB (under {TARGETS['memory_mib']})"))
    if window:
        shown = statistics.median(window)
        verdicts.append((shown <= TARGETS["window_ms"],
                         f"window shown after {shown:.1f} ms (within {TARGETS['window_ms']})"))
    for met, text in verdicts:
        print(f"  {'met ' if met else 'MISS'} {text}")


if __name__ == "__main__":
    main()
