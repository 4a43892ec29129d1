#!/usr/bin/env bash
# Draws the mesh viewer's screenshot for the README, examples/meshes/screenshot.png:
# the harvester on the software device, one still frame. Needs the examples
# built (bash tools/build.sh); without a display it runs in a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${KENGINE_BUILD_DIR:-$root/build}"
viewer="$build/examples/meshes/meshes"
if [ ! -x "$viewer" ]; then
  echo "no $viewer: build the examples first (bash tools/build.sh)" >&2
  exit 1
fi
args=("$root/examples/data/meshes/harvester.ase" --screenshot "$root/examples/meshes/screenshot.png")
if [ -n "${DISPLAY:-}" ]; then
  "$viewer" "${args[@]}"
else
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$viewer" "${args[@]}"
fi
echo "wrote examples/meshes/screenshot.png"
