#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Without a display
# the game runs inside a virtual X server (Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
program="$root/build/game/mirzan-worms"
[ -x "$program" ] || program="$root/build/examples/window_events/window_events"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: running inside Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
fi
exec "$program"
