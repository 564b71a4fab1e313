#!/bin/sh
# Takes the pictures of the Win32 dialogs for the README: the pictures
# program runs under Wine's X11 driver in an X server of its own, in a
# 32-bit prefix of its own with Dutch as the user's language (so a question
# says "Ja" and "Nee"), Wine's own fonts (fonts-wine: the frames' symbols)
# and Wine drawing the windows' frames itself, as Windows does; the BMP
# files it writes become PNG files.
# usage: tests/platform/win/ui/dialog_pictures.sh [BUILD_DIR [OUT_DIR]]
set -eu
build=$(realpath "${1:-build/win32}")
out=$(realpath "${2:-docs}")
program="$build/tests/platform/win/ui/arv_win_dialog_pictures.exe"
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
export WINEARCH=win32 WINEPREFIX="$build/wine-pictures" WINEDEBUG=-all
export LANG=nl_NL.UTF-8 LC_ALL=nl_NL.UTF-8
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  "wineboot -i >/dev/null 2>&1
   cp /usr/share/wine/fonts/*.ttf '$WINEPREFIX/drive_c/windows/Fonts/'
   wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
   wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
   wine '$program' 'Z:$shots'; wineserver -k"
for bmp in "$shots"/*.bmp; do
  /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' \
    "$bmp" "$out/$(basename "$bmp" .bmp).png"
done
