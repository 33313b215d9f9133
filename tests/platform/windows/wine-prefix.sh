#!/bin/sh
# start PREFIX: a fresh Wine prefix made by wineboot, and an X display (Xvfb with
# openbox) for the window tests, its name in PREFIX.display.
# stop PREFIX: ends the prefix's wineserver and the display.
# Every process started here writes to files, never to the caller's pipes.
set -eu
action="$1"
prefix="$2"
export WINEPREFIX="$prefix" WINEDEBUG=-all

stop() {
  [ -d "$prefix" ] && wineserver -k >/dev/null 2>&1 || true
  for name in openbox xvfb; do
    if [ -s "$prefix.$name.pid" ]; then
      kill "$(cat "$prefix.$name.pid")" 2>/dev/null || true
      rm -f "$prefix.$name.pid"
    fi
  done
  rm -f "$prefix.display"
}

case "$action" in
  start)
    stop
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    log="$prefix.log"
    : >"$log"
    if command -v Xvfb >/dev/null 2>&1; then
      displayfd="$prefix.displayfd"
      rm -f "$displayfd"
      setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfd" \
        </dev/null >>"$log" 2>&1 &
      echo $! >"$prefix.xvfb.pid"
      for _ in $(seq 100); do
        [ -s "$displayfd" ] && break
        sleep 0.1
      done
      display=":$(cat "$displayfd")"
      rm -f "$displayfd"
      if command -v openbox >/dev/null 2>&1; then
        DISPLAY="$display" setsid openbox </dev/null >>"$log" 2>&1 &
        echo $! >"$prefix.openbox.pid"
      fi
      echo "$display" >"$prefix.display"
      export DISPLAY="$display"
    fi
    wineboot -i </dev/null >>"$log" 2>&1
    # The registry is on disk once the prefix's wineserver has ended.
    wineserver -w </dev/null >>"$log" 2>&1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
