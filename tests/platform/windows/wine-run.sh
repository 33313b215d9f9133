#!/bin/sh
# Runs a Windows program with Wine in the test prefix (CG_WINE_PREFIX), on the test
# display when one was started. The program's output goes through a file: Wine's helper
# processes inherit standard output and can hold a pipe open long after the program
# ends, and CTest reads its tests through pipes.
set -u
prefix="${CG_WINE_PREFIX:?CG_WINE_PREFIX names the test prefix}"
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}"
# Wine names host files in the locale's character set: the tests' non-ASCII names need
# UTF-8, as a player's desktop has.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi
if [ -s "$prefix.display" ]; then
  DISPLAY="$(cat "$prefix.display")"
  export DISPLAY
fi
output="$(mktemp)"
wine "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
exit $status
