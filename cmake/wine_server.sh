#!/bin/sh
# start: makes the Wine prefix (WINEPREFIX, from the preset) if needed and
# leaves a persistent wineserver running for it, detached from every output.
# Windows are made on Wine's null display driver, so message boxes and
# dialogs exist (and can be found, read and answered) without a display;
# the desktop takes the driver when it starts, hence the restart. A program
# that crashes ends at once instead of waiting in a debugger nobody sees.
# stop: ends that wineserver and every Windows program still running on it.
case "$1" in
  start)
    (
      wineboot -i
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
      wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f
      wineserver -k
      wineserver -w
      wineserver -p
      wine cmd /c exit
    ) </dev/null >/dev/null 2>&1
    ;;
  stop) wineserver -k </dev/null >/dev/null 2>&1; exit 0 ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
