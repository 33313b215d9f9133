#!/bin/sh
# Stops the wineserver of every test prefix left under the directory $1, then removes it.
# Programs that end normally leave nothing there.
root=$1
[ -d "$root" ] || exit 0
if command -v wineserver >/dev/null 2>&1; then
  for prefix in "$root"/*/prefix; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  done
fi
# rm does not follow the links in dosdevices (z: points at /).
rm -rf "$root"
