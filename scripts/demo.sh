#!/usr/bin/env bash
# The main job on a demo installation: installs what the build needs, builds
# the program, makes a demo installation in ./demo, runs a "DateProblemen"
# presentation on its map from a script (the colours dialog confirmed with
# "Akkoord"), and paints the coloured map with its legend to demo/kaart.png.
# Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target arvelon arvdemo
build/release/tools/demo/arvdemo --root demo --replace --login demo \
  --program build/release/app/arvelon
demo/acad15/vta/arvelon --drawing demo/project/tekeningen/Centrum.dxf --login demo \
  --settings demo/settings.ini --script scripts/demo-presentation.txt \
  --picture demo/kaart.png DateProblemen
echo "The coloured map: demo/project/tekeningen/Centrum.dxf, its picture: demo/kaart.png"
