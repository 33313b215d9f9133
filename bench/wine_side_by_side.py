#!/usr/bin/env python3
"""Times the Linux build and the Windows build under Wine on the same pack, in turn.

Both install unattended without a display (/cgi) into a fresh copy of the same game
tree; the Windows build runs in a Wine prefix of its own made by wineboot. Prints each
round and the medians, and the ratio of the .exe's median to the Linux build's."""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

GROUP = 2
BASE_PACK_FILES = 40  # what cgdemo writes for a group without extras
GAME = os.path.join("drive_c", "Games", "Brasmoor")
KEY = "HKCU\\Software\\VB and VBA Program Settings\\Brasmoor\\Settings"


def quiet_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d", **extra)
    return env


def timed(command, cwd, env):
    subprocess.run(["sync"], check=True)
    start = time.monotonic()
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        raise SystemExit(f"{command[-2]} ended with status {done.returncode}")
    return seconds


def fresh_game(pristine, game):
    shutil.rmtree(game, ignore_errors=True)
    shutil.copytree(pristine, game, symlinks=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the Linux build's directory")
    parser.add_argument("--windows-build", default="build-windows")
    parser.add_argument("--files", type=int, default=5040, help="files in the pack")
    parser.add_argument("--min-size", default="4096")
    parser.add_argument("--max-size", default="20480")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--work", help="where pack and prefixes go (kept)")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="cg-wine-bench-")
    os.makedirs(work, exist_ok=True)
    pack = os.path.join(work, "pack")
    linux_prefix = os.path.join(work, "linux-prefix")
    wine_prefix = os.path.join(work, "wine-prefix")
    cgdemo = os.path.join(args.build, "bin", "cgdemo")
    shutil.rmtree(pack, ignore_errors=True)
    shutil.rmtree(linux_prefix, ignore_errors=True)
    subprocess.run([cgdemo, "pack", pack, "--group", str(GROUP), "--extra",
                    str(args.files - BASE_PACK_FILES - 1), "--extra-min", args.min_size,
                    "--extra-max", args.max_size], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([cgdemo, "prefix", linux_prefix], check=True, stdout=subprocess.DEVNULL)
    shutil.copy2(os.path.join(args.build, "bin", "cginstall"), pack)

    wine_env = quiet_env(WINEPREFIX=wine_prefix)
    if not os.path.exists(os.path.join(wine_prefix, "system.reg")):
        subprocess.run(["wineboot", "-i"], env=wine_env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "reg", "add", KEY, "/v", "Program Path", "/d",
                    "C:\\Games\\Brasmoor", "/f"], env=wine_env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wine_pack = os.path.join(wine_prefix, "drive_c", "pack")
    shutil.rmtree(wine_pack, ignore_errors=True)
    shutil.copytree(pack, wine_pack)
    os.unlink(os.path.join(wine_pack, "cginstall"))
    shutil.copy2(os.path.join(args.windows_build, "bin", "cginstall.exe"), wine_pack)
    pristine = os.path.join(work, "pristine-game")
    shutil.rmtree(pristine, ignore_errors=True)
    shutil.copytree(os.path.join(linux_prefix, GAME), pristine, symlinks=True)
    # One wineserver for every round (or the one still running), so that no round pays
    # for starting it.
    subprocess.run(["wineserver", "-p", "60"], env=wine_env)

    linux, windows = [], []
    try:
        for round_ in range(args.repeat):
            fresh_game(pristine, os.path.join(linux_prefix, GAME))
            linux.append(timed(["./cginstall", "/cgi"], pack,
                               quiet_env(WINEPREFIX=linux_prefix)))
            fresh_game(pristine, os.path.join(wine_prefix, GAME))
            windows.append(timed(["wine", "cginstall.exe", "/cgi"], wine_pack, wine_env))
            print(f"round {round_ + 1}: linux {linux[-1]:.2f} s, exe under wine "
                  f"{windows[-1]:.2f} s", flush=True)
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env)
    linux_median, windows_median = statistics.median(linux), statistics.median(windows)
    print(f"{args.files} files: linux {linux_median:.2f} s, exe under wine "
          f"{windows_median:.2f} s (medians of {args.repeat}), ratio "
          f"{windows_median / linux_median:.1f}")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
