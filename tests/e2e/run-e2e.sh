#!/bin/sh
# Runs one end-to-end scenario with the system's Python, which holds pyatspi.
if [ ! -x /usr/bin/python3 ]; then
    echo "skipped: /usr/bin/python3 is not installed"
    exit 77
fi
PYTHONDONTWRITEBYTECODE=1 exec /usr/bin/python3 "$(dirname "$0")/run_scenario.py" "$@"
