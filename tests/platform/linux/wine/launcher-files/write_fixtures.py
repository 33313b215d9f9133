#!/usr/bin/env python3
"""Writes the launcher files of the tests as Lutris and Bottles write them: PyYAML's safe_dump."""
import yaml


def lutris(prefix):
    return {
        "game": {"arch": "win64", "exe": prefix + "/drive_c/Games/Brasmoor/Brasmoor.exe",
                 "prefix": prefix},
        "game_slug": "brasmoor", "name": "Brasmoor", "runner": "wine", "script": {},
        "slug": "brasmoor", "system": {"prefix_command": ""},
        "wine": {"version": "lutris-GE-Proton8-26-x86_64"}, "year": 1999,
    }


FILES = {
    # Non-ASCII: a double-quoted scalar with \x escapes.
    "lutris-non-ascii.yml": lutris("/home/jos\u00e9/Jeux/Biblioth\u00e8que/brasmoor"),
    # Past about 80 columns: folded onto the next line.
    "lutris-long.yml": lutris("/home/someone/a folder with a rather long name/"
                              "another folder with a long name/brasmoor prefix"),
    # ": " makes it single-quoted, and the ' inside is doubled.
    "lutris-quote.yml": lutris("/home/u/Games/Brasmoor: Tom's Edition"),
    "lutris-home-variable.yml": lutris("$HOME/Games/brasmoor"),
    # Both at once: escaped and folded, in Bottles' own settings.
    "bottles-data.yml": {
        "custom_bottles_path": "/mnt/disque dur/biblioth\u00e8que de bouteilles Wine "
                               "pour les jeux anciens/bottles",
        "library": {},
    },
}

for name, content in FILES.items():
    with open(name, "w", encoding="utf-8") as out:
        yaml.safe_dump(content, out, default_flow_style=False)
