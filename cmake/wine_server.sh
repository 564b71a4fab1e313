#!/bin/sh
# start: makes the Wine prefix (WINEPREFIX, from the preset) if needed and
# leaves a persistent wineserver running for it, detached from every output.
# stop: ends that wineserver and every Windows program still running on it.
case "$1" in
  start) (wineboot -i; wineserver -p; wine cmd /c exit) </dev/null >/dev/null 2>&1 ;;
  stop) wineserver -k </dev/null >/dev/null 2>&1; exit 0 ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
