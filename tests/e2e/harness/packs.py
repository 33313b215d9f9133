"""Packs and Wine prefixes written by cgdemo, and what an installation must leave behind."""

import filecmp
import fnmatch
import os
import shutil
import subprocess

from .waiting import Failure, check

GAME_LOCATION = os.path.join("drive_c", "Games", "Brasmoor")


class Demo:
    """Writes packs with the installer in them and prefixes with the game registered."""

    def __init__(self, cgdemo, cginstall, work):
        self.cgdemo = cgdemo
        self.cginstall = cginstall
        self.work = work

    def _run(self, *arguments):
        done = subprocess.run([self.cgdemo, *arguments], capture_output=True, text=True,
                              timeout=600)
        if done.returncode != 0:
            raise Failure(f"cgdemo {' '.join(arguments)} failed: {done.stderr.strip()}")

    def pack(self, *options, name="pack"):
        directory = os.path.join(self.work, name)
        self._run("pack", directory, *options)
        shutil.copy2(self.cginstall, os.path.join(directory, "cginstall"))
        return directory

    def prefix(self, *options, name="prefix"):
        directory = os.path.join(self.work, name)
        self._run("prefix", directory, *options)
        return directory


def add_large_files(pack, group, per_kind, size):
    """Large player pictures, voices, talk files and shared waves, spread over the players
    of the group, so that an installation of the pack lasts a few seconds. Their content
    is random: a copy that is cut short or mixed up cannot pass for its source."""
    chunk = 1 << 20
    for index in range(per_kind):
        player = 4 * group - 3 + index % 4
        for name in (f"p{player}Large{index:02d}.bmp", f"p{player}Large{index:02d}.wav",
                     f"Large{index:02d}_{player}.tlk", f"Large{index:02d}.wav"):
            with open(os.path.join(pack, name), "wb") as file:
                for _ in range(size // chunk):
                    file.write(os.urandom(chunk))


def add_huge_file(pack, name, size):
    """One file of size bytes of data (no holes), written fast: a random MiB over and over,
    each time with its number in front."""
    chunk = bytearray(os.urandom(1 << 20))
    with open(os.path.join(pack, name), "wb") as file:
        for index in range(size >> 20):
            chunk[:8] = index.to_bytes(8, "little")
            file.write(chunk)


def game_directory(prefix):
    return os.path.join(prefix, GAME_LOCATION)


def pack_names(pack):
    """The pack's files, in the file list's order: by name without regard to case."""
    return sorted((name for name in os.listdir(pack)
                   if os.path.isfile(os.path.join(pack, name)) and not name.startswith(".")),
                  key=str.lower)


def _matching(names, pattern):
    return [name for name in names if fnmatch.fnmatchcase(name.lower(), pattern.lower())]


def _is_talk_file_of(name, player):
    dot = name.find(".")
    return dot >= 1 and name[dot - 1] == str(player)


def expected_copies(pack, group):
    """Target path under the game directory, lower-cased, mapped to the source file:
    the copies an installation of the pack makes, kind by kind."""
    names = pack_names(pack)
    copies = {}

    def copy(directory, name):
        copies[os.path.join(directory, name).lower()] = os.path.join(pack, name)

    for name in _matching(names, f"opponent{group}.dta") + _matching(names, "AddInfo*.dta"):
        copy("Data", name)
    for player in range(4 * group - 3, 4 * group + 1):
        home = f"p{player}"
        for name in _matching(names, f"p{player}TPlace.txt"):
            copy(os.path.join(home, "Pos"), name)
        for name in _matching(names, f"*{player}.tlk"):
            if _is_talk_file_of(name, player):
                copy(os.path.join(home, "Text"), name)
        for name in _matching(names, f"p{player}*.bmp"):
            copy(os.path.join(home, "Pics"), name)
        for name in _matching(names, f"p{player}*.wav"):
            copy(os.path.join(home, "Voice"), name)
    for name in _matching(names, "*.wav"):
        if not name.lower().startswith("p"):
            copy("Wave", name)
    return copies


def tree(root):
    """Every entry under root, by path relative to it: "dir" or the file's bytes."""
    entries = {}
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories:
            entries[os.path.relpath(os.path.join(directory, name), root)] = "dir"
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as file:
                entries[os.path.relpath(path, root)] = file.read()
    return entries


RECORD_FOLDER = ".cginstall"


def files_under(root):
    """Files under root, relative path lower-cased mapped to the full path."""
    found = {}
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, root).lower()] = path
    return found


def temporaries_under(root):
    return [path for path in files_under(root).values()
            if fnmatch.fnmatch(os.path.basename(path), ".cginstall-*.tmp")]


def check_unchanged(before, root, what):
    after = tree(root)
    added = sorted(set(after) - set(before))
    removed = sorted(set(before) - set(after))
    changed = sorted(path for path in set(before) & set(after) if before[path] != after[path])
    check(not (added or removed or changed),
          f"{what} changed: added {added}, removed {removed}, changed {changed}")


def _check_copies(game, pack, group, game_before):
    """Checks that the game directory holds what it held before and whole copies of the
    pack's files, each where it belongs, and nothing else. Returns the copies an
    installation makes and those of them present."""
    temporaries = temporaries_under(game)
    check(not temporaries, f"temporary files left: {temporaries}")
    copies = expected_copies(pack, group)
    previous = {path.lower() for path, entry in game_before.items() if entry != "dir"}
    # The installer's own folder of records and kept copies is no copy of the pack's.
    present = {path: full for path, full in files_under(game).items()
               if not path.startswith(RECORD_FOLDER + os.sep)}
    unexpected = sorted(set(present) - set(copies) - previous)
    check(not unexpected, f"files in the game directory that are no copy: {unexpected}")
    installed = sorted(target for target in copies if target in present)
    differing = [target for target in installed
                 if not filecmp.cmp(copies[target], present[target], shallow=False)]
    check(not differing, f"installed files that differ from the pack: {differing}")
    return copies, installed


def check_installed(game, pack, group, game_before):
    """The game directory holds what it held before plus exactly the pack's copies, and
    every player of the group has its directories."""
    copies, installed = _check_copies(game, pack, group, game_before)
    missing = sorted(set(copies) - set(installed))
    check(not missing, f"files not installed: {missing}")
    for player in range(4 * group - 3, 4 * group + 1):
        for part in ("Pos", "Text", "Pics", "Voice"):
            path = _existing_path(game, f"p{player}", part)
            check(path and os.path.isdir(path), f"p{player}\\{part} was not created")


def check_partly_installed(game, pack, group, game_before):
    """Like check_installed, but some copies may be missing. Returns how many of how many
    copies are there."""
    copies, installed = _check_copies(game, pack, group, game_before)
    return len(installed), len(copies)


def _existing_path(root, *parts):
    """The path of root/parts, each part matched without regard to case."""
    path = root
    for part in parts:
        if not os.path.isdir(path):
            return None
        names = [name for name in os.listdir(path) if name.lower() == part.lower()]
        if not names:
            return None
        path = os.path.join(path, names[0])
    return path
